// Damaged and swapped copies of tables built by zelphbuild, handed to the engine as a
// GUI hands it a tablebase directory: each case is a fresh engine that registers the
// total tables and loads the triple tables of one damaged copy, then searches a few
// positions the tables (or their captures) cover, with and without a clock.  Whatever
// the files hold, the engine must answer every search with a legal move (and a move
// whenever there is one), keep answering, and end with status 0 at "quit"; under the
// sanitizers any report ends it at once and fails the case.  The one end allowed is
// the one the decoder has by design: a Huffman code longer than 24 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "built_tables.h"
#include "engine_setup.h"
#include "tb_writer.h"
#include "uci_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kShards = 8;
constexpr int kCasesPerShard = 40;

bool Begins(const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; }

// The built files of each material, by path below the tables' directory
// ("ZelphTotalBase/3/COMP.Q"; the index is the same path with "iCOMP.").
struct MaterialFiles {
  std::string data, index, triple;
};
const std::map<std::string, MaterialFiles> &Files() {
  static const std::map<std::string, MaterialFiles> files = [] {
    std::map<std::string, MaterialFiles> f;
    const fs::path root = BuiltTables();
    for (const auto &e : fs::recursive_directory_iterator(root)) {
      const std::string rel = fs::relative(e.path(), root).string(), name = e.path().filename().string();
      if (Begins(name, "COMP.")) {
        f[name.substr(5)].data = rel;
        f[name.substr(5)].index = fs::path(rel).parent_path() / ("i" + name);
      }
      if (Begins(name, "TRIPLE.")) f[name.substr(7)].triple = rel;
    }
    return f;
  }();
  return files;
}

// The colour twin of a material: the same units with the other side to move.
std::string Twin(const std::string &m) {
  std::string t = m;
  for (char &c : t)
    if (c != 'Z') c = (char)(isupper(c) ? tolower(c) : toupper(c));
  if (t.size() == 2 && islower(t[0])) std::swap(t[0], t[1]);
  return t;
}
// Materials whose tables have the same number of positions.
bool SameGeometry(const std::string &a, const std::string &b) {
  auto kind = [](const std::string &m) -> size_t {
    if (m.size() != 1) return m.size() * 10;
    return m == "Z" ? 1 : m == "P" || m == "p" ? 2 : 3;
  };
  return kind(a) == kind(b);
}

// One damaged copy of the built tables: every file a symbolic link to the built one,
// except those a damage rewrote.  The damages: the files of one table under the
// name of another (its colour twin, one of the same size, or any), a few bytes
// overwritten, a file cut short, and triple files with outcome codes out of range.
class Damage {
 public:
  explicit Damage(std::mt19937 &rng) : rng_(rng), dir_(tbw::TempDir("fuzz")) {
    const int edits = 1 + (int)(rng_() % 3);
    for (int i = 0; i < edits; i++) {
      const std::string m = Material([](const std::string &) { return true; });
      touched_.push_back(m);
      const MaterialFiles &f = Files().at(m);
      switch (rng_() % 9) {
        case 0:
        case 1: Swap(m, true); break;
        case 2:
        case 3: Swap(m, false); break;
        case 4: DamageBytes(rng_() % 3 ? f.data : f.index, 40); break;
        case 5: Truncate(rng_() % 2 ? f.data : f.index); break;
        case 6: DamageBytes(f.triple, 16); break;
        case 7: TripleCodes(f.triple); break;
        default: Truncate(f.triple); break;
      }
    }
    for (const auto &[m, f] : Files())
      for (const std::string &path : {f.data, f.index, f.triple})
        if (!Has(path)) {
          fs::create_directories(fs::path(dir_ + "/" + path).parent_path());
          fs::create_symlink(fs::path(BuiltTables()) / path, dir_ + "/" + path);
        }
  }

  const std::string &Dir() const { return dir_; }
  const std::string &Text() const { return text_; }
  // The materials whose files were damaged.
  const std::vector<std::string> &Touched() const { return touched_; }

 private:
  std::mt19937 &rng_;
  std::string dir_, text_;
  std::vector<std::string> written_, touched_;

  template <class Keep>
  std::string Material(Keep keep) {
    std::vector<std::string> all;
    for (const auto &[m, f] : Files())
      if (keep(m)) all.push_back(m);
    return all[rng_() % all.size()];
  }
  bool Has(const std::string &f) const { return std::find(written_.begin(), written_.end(), f) != written_.end(); }
  tbw::Bytes Current(const std::string &f) const { return tbw::ReadFile((Has(f) ? dir_ : BuiltTables()) + "/" + f); }
  void Write(const std::string &f, const tbw::Bytes &b) {
    fs::create_directories(fs::path(dir_ + "/" + f).parent_path());
    tbw::WriteFile(dir_ + "/" + f, b);
    if (!Has(f)) written_.push_back(f);
  }

  // The total or the triple files of another material under the name of m: mostly
  // its colour twin or a material of the same size, which registration cannot tell
  // from the right one.
  void Swap(const std::string &m, bool total) {
    const int how = (int)(rng_() % 10);
    const std::string from = how < 5   ? Twin(m)
                             : how < 8 ? Material([&](const std::string &o) { return SameGeometry(o, m); })
                                       : Material([](const std::string &) { return true; });
    const MaterialFiles &a = Files().at(m), &b = Files().at(from);
    const std::string root = BuiltTables() + "/";
    if (total) {
      Write(a.data, tbw::ReadFile(root + b.data));
      Write(a.index, tbw::ReadFile(root + b.index));
    } else {
      Write(a.triple, tbw::ReadFile(root + b.triple));
    }
    text_ += std::string(total ? " total \"" : " triple \"") + m + "\" <- \"" + from + "\"";
  }
  // A few bytes overwritten, most of them in the first `head` bytes, where the
  // headers and the first block lie.
  void DamageBytes(const std::string &f, size_t head) {
    tbw::Bytes b = Current(f);
    if (b.empty()) return;
    const int n = 1 + (int)(rng_() % 6);
    for (int i = 0; i < n; i++) {
      const size_t at = rng_() % 4 ? rng_() % std::min(head, b.size()) : rng_() % b.size();
      b[at] = (uint8_t)rng_();
      text_ += " " + f + "[" + std::to_string(at) + "]=" + std::to_string(b[at]);
    }
    Write(f, b);
  }
  void Truncate(const std::string &f) {
    tbw::Bytes b = Current(f);
    b.resize(b.empty() ? 0 : rng_() % b.size());
    Write(f, b);
    text_ += " " + f + " cut to " + std::to_string(b.size());
  }
  // A triple file's outcome codes: a single outcome of any code, or the three codes
  // of the full form moved by a multiple of 32 (so that their low five bits still
  // read 1, 2 and 3).
  void TripleCodes(const std::string &f) {
    tbw::Bytes b = Current(f);
    if (b.size() < 16 || rng_() % 3 == 0) {
      b = {(uint8_t)(rng_() % 4 ? 1 + rng_() % 3 : rng_()), 0};
    } else {
      const int shift = 32 * (int)(1 + rng_() % 7);
      for (int j = 0; j < 3; j++) b[j] = (uint8_t)((b[j] & 31) + shift);
    }
    Write(f, b);
    text_ += " " + f + " codes " + std::to_string(b[0]) + "," + std::to_string(b[1]);
  }
};

// A random legal position of the material (units as in the solver's names, "Z" a
// blocked pawn pair), no castling and no en passant.
std::string RandomFen(std::mt19937 &rng, const std::string &units) {
  InitEngineTables();
  for (;;) {
    solver::Board b{};
    const int wk = (int)(rng() % 64), bk = (int)(rng() % 64);
    if (std::abs(wk % 8 - bk % 8) <= 1 && std::abs(wk / 8 - bk / 8) <= 1) continue;
    b[wk] = 6, b[bk] = -6;
    bool ok = true;
    for (char u : units) {
      static const std::string letters = "PNBRQ";
      const int s = (int)(rng() % 64);
      const bool pawn = u == 'P' || u == 'p' || u == 'Z';
      if (b[s] || (pawn && (s < 8 || s >= 56)) || (u == 'Z' && (s >= 48 || b[s + 8]))) {
        ok = false;
        break;
      }
      if (u == 'Z') {
        b[s] = 1, b[s + 8] = -1;
      } else {
        const int man = (int)letters.find((char)toupper(u)) + 1;
        b[s] = (int8_t)(isupper(u) ? man : -man);
      }
    }
    if (!ok) continue;
    const bool wtm = rng() & 1;
    ProbeBoard pb;
    pb.Set(b, wtm);
    // The side not to move may not stand in check.
    const uint64 other_king = wtm ? pb.P.bitboard[bEnumK] : pb.P.bitboard[wEnumK];
    if (other_king & (wtm ? pb.P.DYN->wAtt : pb.P.DYN->bAtt)) continue;
    return FenOf(b, wtm);
  }
}

// Materials the built tables cover, and larger ones whose captures reach them.
const char *const kMaterials[] = {"",   "Q",  "R",  "B",  "N",  "P",  "Z",   "q",   "r",   "b",   "n",   "p",
                                  "Qr", "Rq", "QR", "Qn", "Rp", "Pp", "QRr", "Qrn", "QZr", "RPr", "QRrb"};

// One case: a fresh engine with the damaged copy, three positions, two searches each.
// True when the engine ended by the decoder's design.
bool RunCase(int number) {
  std::mt19937 rng((uint32_t)(7919 * number + 1));
  const Damage d(rng);
  SCOPED_TRACE("case " + std::to_string(number) + ":" + d.Text());
  Engine e(HALDRIN_PATH);
  std::vector<std::string> sent;
  auto send = [&](const std::string &l) {
    sent.push_back(l);
    e.Send(l);
  };
  // The engine has ended, after printing `lines`.
  auto ended = [&](const std::vector<std::string> &lines) {
    const int code = e.p.Wait(20000);
    if (code == 1 && !lines.empty() && Begins(lines.back(), "huffman_annul lun ")) return true;
    std::string input;
    for (const std::string &l : sent) input += "\n  " + l;
    ADD_FAILURE() << "the engine ended with status " << code << " after" << input
                  << (lines.empty() ? "" : "\nlast line: " + lines.back());
    return false;
  };
  send("setoption name ZelphTotalBaseDirectory value " + d.Dir() + "/ZelphTotalBase");
  send("setoption name RegisterZelphTotalBases");
  send("setoption name ZelphTripleBaseDirectory value " + d.Dir() + "/ZelphTripleBase");
  send("setoption name LoadZelphTripleBases");
  if (!e.Ready()) return ended(e.ReadyLines());
  for (int i = 0; i < 3; i++) {
    // Mostly a material whose tables were damaged, with either side to move.
    const std::string units =
        rng() % 4 ? d.Touched()[rng() % d.Touched().size()] : kMaterials[rng() % std::size(kMaterials)];
    const std::string position = "fen " + RandomFen(rng, units);
    const std::vector<std::string> legal = Legal(position);
    for (const char *go : {"go depth 2", "go depth 3 wtime 100000 btime 100000"}) {
      send("position " + position);
      send(go);
      bool found = false;
      std::vector<std::string> lines = e.p.ReadUntil("bestmove", 60000, &found);
      if (!found) return ended(lines);
      SCOPED_TRACE(position + ", " + go);
      // The shortcut's line names the move it plays.
      const auto shortcut = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
        return Matches(l, {"info", "depth", "0", "score", "cp", "-#", "pv", "M"});
      });
      std::string table_move;
      if (shortcut != lines.end()) {
        table_move = Words(*shortcut).back();
        lines.erase(shortcut);
      }
      const std::string best = CheckLines(lines, position);
      if (!table_move.empty()) {
        EXPECT_EQ(best, table_move);
      }
      if (legal.empty()) {
        EXPECT_EQ(best, "NULL");
      } else {
        EXPECT_NE(best, "NULL") << "no move, with " << legal.size() << " legal moves";
      }
    }
  }
  send("quit");
  const std::vector<std::string> rest = e.p.ReadAll(20000);
  return e.p.Wait(20000) != 0 && ended(rest);
}

class TablebaseFuzz : public ::testing::TestWithParam<int> {};

TEST_P(TablebaseFuzz, DamagedTablesLeaveTheEnginePlayingLegalMoves) {
  int huffman_ends = 0;
  for (int i = 0; i < kCasesPerShard; i++) {
    huffman_ends += RunCase(GetParam() * kCasesPerShard + i);
    if (HasFailure()) return;
  }
  // The decoder's end by design is rare: most cases reach the searches.
  EXPECT_LT(huffman_ends, kCasesPerShard / 4);
}

INSTANTIATE_TEST_SUITE_P(Shards, TablebaseFuzz, ::testing::Range(0, kShards));

}  // namespace

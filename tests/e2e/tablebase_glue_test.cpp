// The engine's tablebase options as a GUI uses them, with tables built by zelphbuild:
// the two buttons and their lines, the root shortcut that answers a search from the
// total tables (its info line and move checked against the table), whole games of
// KQK and KRK mated within the table's distance, and damaged or missing directories
// and table files that are FIFOs, after which the engine keeps playing, and table
// files under a lease, which are read once the lease is given up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "built_tables.h"
#include "engine_process.h"
#include "tb_setup.h"
#include "tb_writer.h"
#include "uci_session.h"

namespace {

namespace fs = std::filesystem;

bool Begins(const std::string &s, const std::string &p) { return s.rfind(p, 0) == 0; }

// A GUI's session with the tablebase options at hand.
struct Session {
  Engine e;
  explicit Session(RunAs as = RunAs::kTester) : e(HALDRIN_PATH, as) { Lines({}); }

  // Sends the lines, then "isready", and returns what came before "readyok".
  std::vector<std::string> Lines(const std::vector<std::string> &lines) {
    for (const std::string &l : lines) EXPECT_TRUE(e.Send(l));
    EXPECT_TRUE(e.Ready());
    std::vector<std::string> out = e.ReadyLines();
    if (!out.empty()) out.pop_back();
    return out;
  }
  std::vector<std::string> Register(const std::string &dir) {
    return Lines({"setoption name ZelphTotalBaseDirectory value " + dir, "setoption name RegisterZelphTotalBases"});
  }
  std::vector<std::string> Load(const std::string &dir) {
    return Lines({"setoption name ZelphTripleBaseDirectory value " + dir, "setoption name LoadZelphTripleBases"});
  }
  // The lines of one search, "bestmove" last.
  std::vector<std::string> Go(const std::string &position, const std::string &go = "go wtime 2000 btime 2000") {
    std::vector<std::string> out = Search(e, position, go);
    EXPECT_FALSE(out.empty()) << position;
    return out;
  }
};

std::string BestMove(const std::vector<std::string> &lines) {
  if (lines.empty() || !Begins(lines.back(), "bestmove ")) return "";
  const std::string b = lines.back().substr(9);
  return b.substr(0, b.find(' '));
}

// The root shortcut's line, or "" when the search ran.
std::string ShortcutLine(const std::vector<std::string> &lines) {
  for (const std::string &l : lines)
    if (Begins(l, "info depth 0 ")) return l;
  return "";
}

std::string MoveText(const solver::Move &m) {
  std::string t = {(char)('a' + m.from % 8), (char)('1' + m.from / 8), (char)('a' + m.to % 8), (char)('1' + m.to / 8)};
  if (m.promo) t += " nbrq"[(m.promo > 0 ? m.promo : -m.promo) - 1];
  return t;
}

solver::Board Played(solver::Board b, const solver::Move &m) {
  b[m.to] = m.promo ? (int8_t)m.promo : b[m.from];
  b[m.from] = 0;
  return b;
}

// The fastest win of the side to move: the smallest loss value among the children.
int FastestWin(const solver::Board &b, bool wtm) {
  int best = 255;
  for (const solver::Move &m : solver::LegalMoves(b, wtm)) {
    const int c = TotalValue(Played(b, m), !wtm);
    if (c >= 3) best = std::min(best, c);
  }
  return best;
}

// The values a won position's table move may have: those of the captures and
// promotions that keep the opponent lost (the first of them in generator order is
// played), else the fastest win.
std::vector<int> WinningMoveValues(const solver::Board &b, bool wtm) {
  std::vector<int> conversions;
  for (const solver::Move &m : solver::LegalMoves(b, wtm)) {
    const int c = TotalValue(Played(b, m), !wtm);
    if (c >= 3 && (m.capture || m.promo)) conversions.push_back(c);
  }
  return conversions.empty() ? std::vector<int>{FastestWin(b, wtm)} : conversions;
}

std::string Directory(const std::string &root, const std::string &kind) { return root + "/" + kind; }

// Lines of a scan of a directory tree whose subdirectories do not exist.
std::vector<std::string> MissingTree(const std::string &dir, const std::vector<std::string> &subs) {
  std::vector<std::string> l = {"info string Reading directory " + dir};
  for (const std::string &s : subs) {
    l.push_back("info string Reading directory " + dir + "/" + s);
    l.push_back("info string Directory " + dir + "/" + s + " not found");
  }
  return l;
}

TEST(TablebaseGlue, ButtonsRegisterAndLoadTheBuiltTables) {
  const std::string root = BuiltTables();
  Session e;
  const std::string total = Directory(root, "ZelphTotalBase"), triple = Directory(root, "ZelphTripleBase");
  std::vector<std::string> reg = e.Register(total);
  ASSERT_FALSE(reg.empty());
  EXPECT_EQ(reg.front(), "Optional ZelphTotalBaseDirectory " + total);
  EXPECT_EQ(
      std::count_if(reg.begin(), reg.end(), [](const std::string &l) { return Begins(l, "info string Register"); }),
      14);
  EXPECT_EQ(reg.back(), "info string 14 ZelphTotalBases registered with 87 indici 0mb");
  // A second press adds nothing new.
  reg = e.Lines({"setoption name RegisterZelphTotalBases"});
  EXPECT_EQ(reg.back(), "info string 14 ZelphTotalBases registered with 87 indici 0mb");

  std::vector<std::string> load = e.Load(triple);
  ASSERT_FALSE(load.empty());
  const std::string stats = load.back();
  EXPECT_TRUE(Begins(stats, "info string 14 ZelphTripleBases (1mb): ")) << stats;
  EXPECT_NE(std::find(load.begin(), load.end(), "info string Reading directory " + triple + "/5"), load.end());
  EXPECT_NE(std::find(load.begin(), load.end(), "info string Directory " + triple + "/Z not found"), load.end());
  // Loading again leaves exactly the same tables.
  load = e.Lines({"setoption name LoadZelphTripleBases"});
  EXPECT_EQ(load.back(), stats);
}

TEST(TablebaseGlue, ShortcutLinesAgreeWithTheTable) {
  const std::string root = BuiltTables();
  UseBuiltTables(false);
  Session e;
  e.Register(Directory(root, "ZelphTotalBase"));
  struct Case {
    const char *fen;
    const char *line;  // the shortcut's line, "" for a search
    const char *best;
  } cases[] = {
      // Drawn: the bare king takes the undefended queen.
      {"8/8/8/8/8/8/1Q6/k6K b - - 0 1", "info depth 0 score cp 0 pv a1b2", "a1b2"},
      // Stalemate: no move to choose, and the search finds none either.
      {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", "", "NULL"},
      // A castling right: the search runs.
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "", nullptr},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> out = e.Go(std::string("fen ") + c.fen);
    EXPECT_EQ(ShortcutLine(out), c.line) << c.fen;
    if (c.best) {
      EXPECT_EQ(BestMove(out), c.best) << c.fen;
    }
    if (!c.best) {
      EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string &l) {
        return Begins(l, "info") && l.find(" depth ") != std::string::npos && l.find(" pv ") != std::string::npos;
      })) << c.fen;
    }
  }
  // KQKR with either side to move: the line's score is the table's distance of the
  // chosen move, and that move is the table's best.
  std::mt19937 rng(17);
  int outcomes[4] = {};
  for (int n = 0; n < 60;) {
    solver::Board b{};
    const int k1 = (int)(rng() % 64), k2 = (int)(rng() % 64), q = (int)(rng() % 64), r = (int)(rng() % 64);
    if (k1 == k2 || k1 == q || k1 == r || k2 == q || k2 == r || q == r) continue;
    b[k1] = 6, b[k2] = -6, b[q] = 5, b[r] = -4;
    const bool wtm = rng() & 1;
    const int v = TotalValue(b, wtm);
    if (v == 0) continue;
    n++;
    outcomes[std::min(v, 3)]++;
    const std::vector<std::string> out = e.Go("fen " + FenOf(b, wtm));
    const std::string line = ShortcutLine(out), best = BestMove(out);
    ASSERT_EQ(line, "info depth 0 score cp " + line.substr(22, line.find(" pv ") - 22) + " pv " + best)
        << FenOf(b, wtm);
    const int cp = std::stoi(line.substr(22));
    solver::Move played{};
    for (const solver::Move &m : solver::LegalMoves(b, wtm))
      if (MoveText(m) == best) played = m;
    ASSERT_NE(played.from, played.to) << best;
    const solver::Board child = Played(b, played);
    const int c = TotalValue(child, !wtm);
    if (v == 1) {
      const std::vector<int> values = WinningMoveValues(b, wtm);
      EXPECT_NE(std::find(values.begin(), values.end(), c), values.end()) << FenOf(b, wtm) << " " << best;
      EXPECT_EQ(cp, 28000 - 4000 - c) << FenOf(b, wtm);
    } else if (v == 2) {
      EXPECT_EQ(c, 2);
      EXPECT_EQ(cp, 0);
    } else {
      // The slowest loss: after the chosen move the opponent's table move wins no
      // faster than after any other.
      const int w = cp + 28000 - 4000;
      const std::vector<int> values = WinningMoveValues(child, !wtm);
      EXPECT_NE(std::find(values.begin(), values.end(), w), values.end()) << FenOf(b, wtm) << " " << best;
      for (const solver::Move &m : solver::LegalMoves(b, wtm)) {
        const std::vector<int> other = WinningMoveValues(Played(b, m), !wtm);
        EXPECT_LE(*std::min_element(other.begin(), other.end()), w) << FenOf(b, wtm) << " " << MoveText(m);
      }
    }
  }
  // Won, drawn and lost roots all came up.
  EXPECT_GT(outcomes[1], 0);
  EXPECT_GT(outcomes[2], 0);
  EXPECT_GT(outcomes[3], 0);
}

// One game from a won position: the engine plays both sides, each move through the
// root shortcut; the side with the piece mates in exactly the table's distance.
void PlayToMate(Session &e, const solver::Board &start, bool wtm) {
  const int moves = FastestWin(start, wtm) - 3 + 1;
  const std::string fen = FenOf(start, wtm);
  solver::Board b = start;
  bool side = wtm;
  std::string played;
  for (int ply = 0; ply < 2 * moves; ply++) {
    const std::vector<std::string> out = e.Go("fen " + fen + (played.empty() ? "" : " moves" + played));
    const std::string best = BestMove(out);
    ASSERT_FALSE(ShortcutLine(out).empty()) << fen << played;
    bool found = false;
    for (const solver::Move &m : solver::LegalMoves(b, side))
      if (MoveText(m) == best) {
        b = Played(b, m);
        found = true;
      }
    ASSERT_TRUE(found) << fen << played << ": " << best;
    played += " " + best;
    side = !side;
    if (solver::LegalMoves(b, side).empty()) {
      EXPECT_EQ(TotalValue(b, side), 3) << "not mate: " << fen << played;
      EXPECT_EQ(ply, 2 * moves - 2) << fen << played;
      EXPECT_EQ(BestMove(e.Go("fen " + fen + " moves" + played)), "NULL");
      return;
    }
  }
  ADD_FAILURE() << "no mate in " << moves << " moves: " << fen << played;
}

TEST(TablebaseGlue, FiftyKqkAndFiftyKrkPositionsAreMatedWithinTheTablesDistance) {
  const std::string root = BuiltTables();
  UseBuiltTables(false);
  Session e;
  e.Register(Directory(root, "ZelphTotalBase"));
  std::mt19937 rng(2024);
  for (int piece : {5, 4}) {
    int games = 0;
    while (games < 50) {
      solver::Board b{};
      const int k1 = (int)(rng() % 64), k2 = (int)(rng() % 64), s = (int)(rng() % 64);
      if (k1 == k2 || k1 == s || k2 == s) continue;
      const bool white = rng() & 1;  // the side with the piece, which is to move
      b[k1] = 6, b[k2] = -6, b[s] = (int8_t)(white ? piece : -piece);
      if (TotalValue(b, white) != 1) continue;
      PlayToMate(e, b, white);
      if (HasFatalFailure()) return;
      games++;
    }
  }
}

TEST(TablebaseGlue, MissingAndDamagedDirectoriesLeaveTheEnginePlaying) {
  const std::string root = BuiltTables();
  Session e;
  const std::string none = "/nonexistent/tables";
  std::vector<std::string> want = {"Optional ZelphTotalBaseDirectory " + none};
  std::vector<std::string> tree = MissingTree(none, {"3", "4", "5", "6", "Z"});
  tree.insert(tree.begin() + 1, "info string Directory " + none + " not found");
  want.insert(want.end(), tree.begin(), tree.end());
  want.push_back("info string 0 ZelphTotalBases registered with 0 indici 0mb");
  EXPECT_EQ(e.Register(none), want);
  std::vector<std::string> load = e.Load(none);
  EXPECT_EQ(load.back(), "info string 0 ZelphTripleBases (1mb): 0 data 0+0 indici");

  // A damaged index is refused with its line; a damaged data file is registered but
  // answers nothing, and the search plays.
  const std::string bad = tbw::TempDir("damaged");
  fs::create_directories(bad + "/3");
  const std::string from = root + "/ZelphTotalBase/3/";
  fs::copy_file(from + "iCOMP.Q", bad + "/3/iCOMP.Q");
  fs::copy_file(from + "COMP.Q", bad + "/3/COMP.Q");
  fs::copy_file(from + "iCOMP.R", bad + "/3/iCOMP.R");
  fs::copy_file(from + "COMP.R", bad + "/3/COMP.R");
  std::ofstream(bad + "/3/iCOMP.R", std::ios::binary | std::ios::trunc) << "not an index";
  {
    std::fstream data(bad + "/3/COMP.Q", std::ios::binary | std::ios::in | std::ios::out);
    // Bytes below 25: every code length the damage writes is one the decoder
    // accepts (a longer one ends the engine with exit status 1).
    std::mt19937 rng(5);
    for (int i = 0; i < 4096; i++) data.put((char)(rng() % 25));
  }
  fs::create_directories(bad + "/triple/3");
  std::ofstream(bad + "/triple/3/TRIPLE.Q", std::ios::binary) << "\x01\x02\x03";
  const std::vector<std::string> reg = e.Register(bad);
  EXPECT_NE(std::find(reg.begin(), reg.end(), "DATA failed " + bad + "/3/iCOMP.R"), reg.end());
  EXPECT_EQ(reg.back(), "info string 1 ZelphTotalBases registered with 2 indici 0mb");
  load = e.Load(bad + "/triple");
  EXPECT_NE(std::find(load.begin(), load.end(), "TRIPLE failed " + bad + "/triple/3/TRIPLE.Q"), load.end());
  EXPECT_EQ(load.back(), "info string 0 ZelphTripleBases (1mb): 0 data 0+0 indici");
  for (const char *fen : {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "8/8/8/4k3/8/8/8/KR6 w - - 0 1"}) {
    const std::vector<std::string> out = e.Go(std::string("fen ") + fen);
    const std::string best = BestMove(out);
    EXPECT_EQ(best.size(), 4u) << fen;
    EXPECT_EQ(ShortcutLine(out), "") << fen;
  }
}

// A copy of one kind of the built tables ("ZelphTotalBase" or "ZelphTripleBase") in
// which each listed file (a path below the kind's directory) is replaced by the
// given bytes.
std::string DamagedCopy(const std::string &kind, const std::vector<std::pair<std::string, tbw::Bytes>> &files) {
  const std::string dir = tbw::TempDir("contradicting");
  fs::copy(Directory(BuiltTables(), kind), dir, fs::copy_options::recursive);
  for (const auto &[name, bytes] : files) tbw::WriteFile(dir + "/" + name, bytes);
  return dir;
}
tbw::Bytes Built(const std::string &kind, const std::string &name) {
  return tbw::ReadFile(Directory(BuiltTables(), kind) + "/" + name);
}

TEST(TablebaseGlue, TablesThatContradictEachOtherLeaveTheSearchToPlay) {
  const std::string total = "ZelphTotalBase", triple = "ZelphTripleBase";
  // KRK answered from the table of the bare king's side: both tables give every
  // position as lost for the side to move, so the table moves of a lost root lead
  // only to positions lost again; and the other way round.
  const std::string krk_from_kkr =
      DamagedCopy(total, {{"3/iCOMP.R", Built(total, "3/iCOMP.r")}, {"3/COMP.R", Built(total, "3/COMP.r")}});
  const std::string kkr_from_krk =
      DamagedCopy(total, {{"3/iCOMP.r", Built(total, "3/iCOMP.R")}, {"3/COMP.r", Built(total, "3/COMP.R")}});
  // The bare king's triple table in the single-outcome form of the queen's side: the
  // root is won, yet every move leaves the opponent winning.
  const std::string kqk_won_both_ways = DamagedCopy(triple, {{"3/TRIPLE.q", Built(triple, "3/TRIPLE.Q")}});
  ASSERT_EQ(Built(triple, "3/TRIPLE.Q"), (tbw::Bytes{1, 0}));
  struct Case {
    std::string total, triple;
    const char *fen, *go;
  } cases[] = {
      {krk_from_kkr, "", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go depth 1"},
      {krk_from_kkr, "", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go wtime 2000 btime 2000"},
      {krk_from_kkr, "", "8/8/8/4K3/8/8/8/r3k3 b - - 0 1", "go depth 1"},
      {kkr_from_krk, "", "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", "go depth 1"},
      {"", kqk_won_both_ways, "7k/8/8/8/8/8/8/KQ6 w - - 0 1", "go wtime 2000 btime 2000"},
      {"", kqk_won_both_ways, "7K/8/8/8/8/8/8/kq6 b - - 0 1", "go wtime 2000 btime 2000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.go + " " + c.total + c.triple);
    Session e;
    if (!c.total.empty()) e.Register(c.total);
    if (!c.triple.empty()) e.Load(c.triple);
    const std::string position = std::string("fen ") + c.fen;
    const std::vector<std::string> out = e.Go(position, c.go);
    if (out.empty()) continue;  // the engine died
    // No table answers for the root: the search plays, and a legal move.
    EXPECT_EQ(ShortcutLine(out), "");
    EXPECT_TRUE(IsLegal(position, CheckLines(out, position)));
    EXPECT_TRUE(e.e.Ready());
  }
}

TEST(TablebaseGlue, SearchmovesRestrictTheShortcutOnlyWhereTheyRestrictTheSearch) {
  const std::string root = BuiltTables();
  Session e;
  e.Register(Directory(root, "ZelphTotalBase"));
  const std::string position = "fen 8/8/8/4k3/8/8/8/KQ6 w - - 0 1";
  const std::string table_move = BestMove(e.Go(position));
  ASSERT_NE(table_move, "");
  ASSERT_NE(table_move, "a1a2");
  struct Case {
    std::string go;
    bool shortcut;
    std::string best;
  } cases[] = {
      // With a clock the search ignores the list, and so does the shortcut.
      {"go depth 3 wtime 1000 btime 1000 searchmoves a1a2", true, table_move},
      {"go wtime 1000 btime 1000 searchmoves a1b1 a1b2", true, table_move},
      // An analysis searches only the listed moves; the table's move answers when it
      // is one of them.
      {"go depth 3 searchmoves a1a2", false, "a1a2"},
      {"go depth 3 searchmoves a1a2 " + table_move, true, table_move},
  };
  for (const Case &c : cases) {
    const std::vector<std::string> out = e.Go(position, c.go);
    EXPECT_EQ(!ShortcutLine(out).empty(), c.shortcut) << c.go;
    EXPECT_EQ(BestMove(out), c.best) << c.go;
  }
}

TEST(TablebaseGlue, TripleTablesAnswerInsideTheSearch) {
  const std::string root = BuiltTables();
  Session e;
  e.Load(Directory(root, "ZelphTripleBase"));
  auto hits = [](const std::vector<std::string> &out) {
    return std::any_of(out.begin(), out.end(), [](const std::string &l) { return !Field(l, "tbhits").empty(); });
  };
  // No table covers the root, nor decides it through a capture: the evaluation
  // probes the positions after the captures, and the search sees the win.
  std::vector<std::string> out = e.Go("fen 7k/8/8/2n5/8/8/5r2/KQ6 w - - 0 1", "go depth 8");
  EXPECT_TRUE(hits(out));
  ASSERT_GE(out.size(), 2u);
  EXPECT_GT(std::stoi(Field(out[out.size() - 2], "cp")), 15000) << out[out.size() - 2];
  // A root the tables cover: the root filter probes every move, and no total table
  // answers first.
  out = e.Go("fen 8/8/8/3k4/8/8/3r4/KQ6 w - - 0 1");
  EXPECT_TRUE(hits(out));
  EXPECT_EQ(ShortcutLine(out), "");
}

// A FIFO in the place of a table file, as a user may leave one by mistake: nothing
// writes to it, so an open that waits for a writer would hold the engine for good.
// The engine takes it for no table file: the button refuses it with the line of a
// missing file, or, planted after the button, the table answers nothing; the search
// plays, and the engine goes on answering and ends normally.
TEST(TablebaseGlue, AFifoInPlaceOfATableFileLeavesTheEngineAnswering) {
  const std::string position = "fen 8/8/8/4k3/8/8/3QK3/7r w - - 0 1";
  struct Case {
    const char *kind, *file;
    bool after_button;  // planted after the button was pressed, before the search
    const char *line;   // the button's line for it, "" for none
    const char *summary;
  } cases[] = {
      // The data file is opened at the table's first probe, by the search.
      {"ZelphTotalBase", "4/COMP.Qr", true, "", "info string 14 ZelphTotalBases registered with 87 indici 0mb"},
      {"ZelphTotalBase", "4/COMP.Qr", false, "STAT failed ",
       "info string 13 ZelphTotalBases registered with 57 indici 0mb"},
      {"ZelphTotalBase", "4/iCOMP.Qr", false, "FOPEN failed ",
       "info string 13 ZelphTotalBases registered with 57 indici 0mb"},
      {"ZelphTripleBase", "4/TRIPLE.Qr", false, "No file ", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.after_button ? " after the button" : " before the button"));
    const std::string dir = DamagedCopy(c.kind, {});
    const std::string fifo = dir + "/" + c.file;
    auto plant = [&] {
      ASSERT_TRUE(fs::remove(fifo));
      ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    };
    Session e;
    const bool total = std::string(c.kind) == "ZelphTotalBase";
    if (!c.after_button) plant();
    const std::vector<std::string> lines = total ? e.Register(dir) : e.Load(dir);
    if (c.after_button) plant();
    ASSERT_FALSE(lines.empty());
    if (*c.line) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line + fifo), lines.end());
    }
    if (c.summary) {
      EXPECT_EQ(lines.back(), c.summary);
    }
    e.e.Send("position " + position);
    e.e.Send("go depth 2");
    const std::vector<std::string> out = e.e.Result(10000);
    if (out.empty()) {
      ADD_FAILURE() << "no bestmove within 10 s";
      continue;
    }
    EXPECT_EQ(ShortcutLine(out), "");
    EXPECT_TRUE(IsLegal(position, CheckLines(out, position)));
    EXPECT_TRUE(e.e.Ready());
    EXPECT_TRUE(e.e.Send("quit"));
    EXPECT_EQ(e.e.p.Wait(5000), 0);
  }
}

// A write lease on a file, as a file server on the same machine holds one while a
// client has the file open for writing.  A child process opens the file and takes
// the lease; an open by any other process breaks it: the kernel signals the holder,
// and the open waits, or fails at once when it asked not to wait, until the lease is
// given up.  The holder gives it up 300 ms after the signal, as a server does once it
// has written back what its client wrote.
class LeaseHolder {
 public:
  explicit LeaseHolder(const std::string &path) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      error_ = errno;
      return;
    }
    pid_ = fork();
    if (pid_ == 0) Hold(path.c_str(), fds[1]);
    close(fds[1]);
    report_ = fds[0];
    if (pid_ < 0)
      error_ = errno;
    else if (!Read(&error_, sizeof error_, 5000))
      error_ = ECHILD;
  }
  ~LeaseHolder() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0) close(report_);
  }
  LeaseHolder(const LeaseHolder &) = delete;
  LeaseHolder &operator=(const LeaseHolder &) = delete;

  // 0 when the lease is held, else the reason it could not be taken.
  int error() const { return error_; }
  // Waits for the holder to give the lease up; true when another process's open
  // broke it, false when none did within 10 s.
  bool Broken() {
    char broken = 0;
    const bool got = error_ == 0 && Read(&broken, 1, 15000);
    if (pid_ > 0 && waitpid(pid_, nullptr, 0) == pid_) pid_ = -1;
    return got && broken;
  }

 private:
  // In the child: reports 0 or the reason the lease could not be taken, and, once the
  // lease is given up, whether it was broken.
  [[noreturn]] static void Hold(const char *path, int report) {
    // Only the report stays open: the engine's pipes close when the test closes them.
    if (report > 3) close_range(3, report - 1, 0);
    close_range(report + 1, ~0U, 0);
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_BLOCK, &io, nullptr);
    const int fd = open(path, O_RDONLY);
    const int err = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 0 : errno;
    if (write(report, &err, sizeof err) != sizeof err || err) _exit(0);
    const struct timespec limit = {10, 0}, grace = {0, 300 * 1000 * 1000};
    const char broken = sigtimedwait(&io, nullptr, &limit) == SIGIO;
    if (broken) nanosleep(&grace, nullptr);
    fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    if (write(report, &broken, 1) != 1) _exit(1);
    _exit(0);
  }
  bool Read(void *to, size_t n, int timeout_ms) {
    struct pollfd p = {report_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return false;
    return read(report_, to, n) == (ssize_t)n;
  }

  pid_t pid_ = -1;
  int report_ = -1;
  int error_ = 0;
};

// A table file under a write lease, met by the button that reads it, by the first
// probe of the table, which opens its data file, or by the builder's statistics: the
// program waits until the lease is given up and then reads the file as if no lease
// had been, and the table answers then and afterwards.  Each run is compared with the
// same run without a lease.
TEST(TablebaseGlue, ATableFileUnderALeaseIsReadOnceTheLeaseIsGivenUp) {
  const std::string position = "fen 8/8/8/8/8/2k5/8/KQ5r w - - 0 1";
  enum When { kButton, kFirstProbe, kStatistics };
  struct Case {
    const char *kind, *file;
    When when;
  } cases[] = {
      {"ZelphTotalBase", "4/COMP.Qr", kFirstProbe}, {"ZelphTotalBase", "4/COMP.Qr", kButton},
      {"ZelphTotalBase", "4/iCOMP.Qr", kButton},    {"ZelphTripleBase", "4/TRIPLE.Qr", kButton},
      {"ZelphTotalBase", "4/COMP.Qr", kStatistics},
  };
  {
    const std::string dir = DamagedCopy("ZelphTotalBase", {});
    const LeaseHolder probe(dir + "/4/COMP.Qr");
    if (probe.error() != 0) GTEST_SKIP() << "no write lease on a table file here: " << strerror(probe.error());
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.when == kFirstProbe ? " at the first probe"
                                        : c.when == kButton   ? " at the button"
                                                              : " in the statistics"));
    const bool total = std::string(c.kind) == "ZelphTotalBase";
    // The statistics run in a directory holding the tables' directory.
    const std::string base = tbw::TempDir("lease");
    const std::string dir = c.when == kStatistics ? base + "/" + c.kind : DamagedCopy(c.kind, {});
    if (c.when == kStatistics) fs::copy(Directory(BuiltTables(), c.kind), dir, fs::copy_options::recursive);
    // What the run prints, with or without the lease.
    auto run = [&](bool leased) {
      std::vector<std::string> seen;
      std::optional<LeaseHolder> lease;
      auto take = [&] {
        if (!leased) return;
        lease.emplace(dir + "/" + c.file);
        EXPECT_EQ(lease->error(), 0) << strerror(lease->error());
      };
      if (c.when == kStatistics) {
        take();
        const RunResult r = RunWithInput(ZELPHBUILD_PATH, "", 20000, {"--noload-triple", "--stats", "Qr"}, base);
        seen = r.lines;
        seen.push_back("exit " + std::to_string(r.code));
      } else {
        Session e;
        if (c.when == kButton) take();
        seen = total ? e.Register(dir) : e.Load(dir);
        if (c.when == kFirstProbe) take();
        for (int probe = 0; probe < 2; probe++) {
          const std::vector<std::string> out = e.Go(position, "go depth 1");
          seen.push_back(ShortcutLine(out));
          seen.push_back(BestMove(out));
        }
      }
      if (lease) {
        EXPECT_TRUE(lease->Broken()) << "nothing opened the file under the lease";
      }
      return seen;
    };
    const std::vector<std::string> plain = run(false), leased = run(true);
    EXPECT_EQ(leased, plain);
    // Without the lease the tables answer: a total table through the root shortcut's
    // line, the statistics with their counts.
    if (c.when == kStatistics) {
      EXPECT_EQ(plain.back(), "exit 0");
    } else if (total) {
      EXPECT_NE(plain.end()[-2], "");
    }
  }
}

// A directory path of exactly `length` characters below `base`, made of real nested
// directories (a path component holds at most 255 characters).
std::string LongDirectory(const std::string &base, size_t length) {
  std::string path = base;
  while (length - path.size() > 201) {
    path += "/" + std::string(100, 'd');
    fs::create_directory(path);
  }
  path += "/" + std::string(length - path.size() - 1, 'e');
  fs::create_directory(path);
  return path;
}

// Table files and directories that exist but cannot be used, each named in the
// button's lines with what is wrong with it, as the engine's user meets them: the
// engine runs as an unprivileged user, for whom a file of mode 000 is unreadable.
TEST(TablebaseGlue, UnusableTableFilesAndDirectoriesAreNamedWithTheirCause) {
  const std::string root = BuiltTables();
  const std::string too_long = "too long for a table's record: at most 1022 characters";
  const std::string no_total = "info string 0 ZelphTotalBases registered with 0 indici 0mb";
  const std::string no_triple = "info string 0 ZelphTripleBases (1mb): 0 data 0+0 indici";
  struct Case {
    const char *what;
    bool total;     // the total tables' button, else the triple tables'
    size_t length;  // of the directory named by the option, 0 for a short one
    // The file of the table Q in the subdirectory "3" that is made unreadable, or "".
    const char *file;
    // Lines expected in this order among the button's lines, the last of them its
    // summary; "@" stands for the directory named by the option.
    std::vector<std::string> lines;
  } cases[] = {
      {"a total directory one character past the limit",
       true,
       1021,
       "",
       {"info string Reading directory @/3", "info string Directory @/3 " + too_long, no_total}},
      {"a triple directory one character past the limit",
       false,
       1021,
       "",
       {"info string Reading directory @/3", "info string Directory @/3 " + too_long, no_triple}},
      {"a total directory at the limit",
       true,
       1020,
       "",
       {"info string Reading directory @/3", "info string Register ZelphTotalBase #0 Q",
        "info string 1 ZelphTotalBases registered with 2 indici 0mb"}},
      {"an unreadable total data file",
       true,
       0,
       "COMP.Q",
       {"info string Register ZelphTotalBase #0 Q", "Cannot read @/3/COMP.Q: Permission denied", no_total}},
      {"an unreadable total index file",
       true,
       0,
       "iCOMP.Q",
       {"info string Register ZelphTotalBase #0 Q", "FOPEN failed @/3/iCOMP.Q", no_total}},
      {"an unreadable triple file", false, 0, "TRIPLE.Q", {"Cannot read @/3/TRIPLE.Q: Permission denied", no_triple}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = tbw::TempDir("unusable");
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    const std::string dir = c.length ? LongDirectory(base, c.length) : base;
    ASSERT_EQ(dir.size(), c.length ? c.length : base.size());
    const std::string kind = c.total ? "ZelphTotalBase" : "ZelphTripleBase";
    fs::create_directory(dir + "/3");
    for (const char *prefix : c.total ? std::vector<const char *>{"iCOMP.", "COMP."} : std::vector{"TRIPLE."})
      fs::copy_file(Directory(root, kind) + "/3/" + prefix + "Q", dir + "/3/" + prefix + "Q");
    if (*c.file) {
      ASSERT_EQ(chmod((dir + "/3/" + c.file).c_str(), 0), 0);
    }
    const std::string unreachable = UnreachableWhenUnprivileged({HALDRIN_PATH, dir + "/3"});
    if (!unreachable.empty()) GTEST_SKIP() << "the unprivileged user cannot reach " << unreachable;

    Session e(RunAs::kUnprivileged);
    const std::vector<std::string> lines = c.total ? e.Register(dir) : e.Load(dir);
    auto at = lines.begin();
    for (std::string want : c.lines) {
      for (size_t k; (k = want.find('@')) != std::string::npos;) want.replace(k, 1, dir);
      at = std::find(at, lines.end(), want);
      EXPECT_TRUE(at != lines.end()) << "missing: " << want;
      if (at == lines.end()) break;
    }
    EXPECT_TRUE(!lines.empty() && lines.back() == c.lines.back()) << (lines.empty() ? "" : lines.back());
    // The directory exists: it is never reported missing.
    const std::string missing = "info string Directory " + dir + "/3 not found";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), missing), 0) << missing;
  }
}

}  // namespace

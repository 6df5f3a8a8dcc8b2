// Triple tables: the square orders, loading both file forms with their block tables,
// the run decoder on a worked vector and on written files, the position number
// against the file order, a table of damaged files, and the engine's probe with its
// capture and evasion search, blocked pairs and hit count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "board/bits.h"
#include "engine_setup.h"
#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

namespace {

std::string Load(const std::string &dir) {
  return Printed([&] { GetTripleBase(dir.c_str()); });
}

// A directory with the given triple files.
std::string Dir(const std::vector<std::pair<std::string, tbw::Bytes>> &files) {
  const std::string dir = tbw::TempDir("triple");
  for (const auto &[name, bytes] : files) tbw::WriteFile(dir + "/" + name, bytes);
  return dir;
}

// Random runs of outcomes, with many single positions between equal runs.
std::vector<uint8_t> Runs(uint64 n, unsigned seed, int longest = 90) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  uint8_t o = 2;
  while (out.size() < n) {
    const uint8_t next = (uint8_t)(1 + (o + rng() % 2) % 3);
    const uint64 len = rng() % 3 == 0 ? 1 : 1 + rng() % (unsigned)longest;
    for (uint64 k = 0; k < len && out.size() < n; k++) out.push_back(next);
    o = next;
  }
  return out;
}

TEST(TablebaseTriple, SquareOrdersAndTheirInverses) {
  InitTablebases();
  uint64 all = 0, dark = 0;
  for (int i = 0; i < 64; i++) {
    all |= Bit(ENUMn[i]);
    dark |= ENUM_ALF[i] < 64 ? Bit(ENUM_ALF[i]) : 0;
    EXPECT_EQ(nMUNE[ENUMn[i]], i);
    EXPECT_EQ(alfMUNE[ENUM_ALF[i]], i);
  }
  EXPECT_EQ(all, ~0ULL);
  EXPECT_EQ(dark, ~0ULL);
  for (int i = 0; i < 32; i++) EXPECT_TRUE(DARK >> ENUM_ALF[i] & 1) << i;  // dark squares first
  EXPECT_EQ(ENUMn[64], 255);
  EXPECT_EQ(ENUM_ALF[64], 255);
  for (int i = 0; i < 48; i++) {
    EXPECT_EQ(bipedMUNE[ENUM_BI_PED[i]], i);
    EXPECT_EQ(nepedMUNE[ENUM_NE_PED[i]], i);
  }
  EXPECT_EQ(ENUM_NE_PED[0], A7);
  EXPECT_EQ(ENUM_NE_PED[47], H2);
  for (int i = 0; i < 40; i++) EXPECT_EQ(BLOCKED_MUNE[ENUM_BLOCKED[i]], i);
}

TEST(TablebaseTriple, WorkedVectorDecodes) {
  InitTablebases();
  // 40 draws, 1 win, 5 draws, 3 losses: ranks draw, loss, win.
  uint8 stream[16] = {0x88, 0x01, 0x65, 0x03};
  int ind[2] = {3, 49 * 4};
  ZelphTripleBase R = {};
  R.data = stream;
  R.ind = ind;
  R.prop_ind = 16;
  R.w[1] = 2, R.w[2] = 3, R.w[3] = 1;
  R.wi[2] = 1, R.wi[3] = 2, R.wi[1] = 3;
  R.cnt = 49;
  R.index = 1;
  R.by = 16;
  R.bs = -1;
  for (int n = 0; n < 49; n++) EXPECT_EQ(triple_esito(&R, n), n < 40 || (n > 40 && n < 46) ? 2 : n == 40 ? 1 : 3) << n;
  EXPECT_EQ(triple_esito(&R, 49), 0);
  EXPECT_EQ(triple_esito(&R, -1), 0);
}

TEST(TablebaseTriple, LoadingBothFormsAndTheStatistics) {
  ResetTablebases();
  const tbw::Geometry q = tbw::TripleGeometry("Q");
  const std::vector<uint8_t> runs = Runs(q.pro, 1);
  const tbw::Bytes full = tbw::TripleFile("Q", runs);
  // A table of one block and one of five, from one long run each of the others.
  std::vector<uint8_t> one(tbw::TripleGeometry("R").pro, 2);
  one[5] = 1;
  std::vector<uint8_t> five;
  for (int singles = 20; singles < 60; singles++) {
    five.assign(tbw::TripleGeometry("B").pro, 2);
    for (int k = 0; k < singles; k++) five[400 * k] = (uint8_t)(k % 2 ? 1 : 3);
    uint32 by;
    memcpy(&by, &tbw::TripleFile("B", five)[4], 4);
    if (by == 5 * 16) break;
  }
  const std::string dir = Dir({{"TRIPLE.", {2, 0}},
                               {"triple.Q", full},
                               {"TRIPLE.Kwr", tbw::TripleFile("R", one)},
                               {"TRIPLE.B", tbw::TripleFile("B", five)},
                               {"TRIPLE.N", {3, 0}}});
  // The lower-case entry is opened under the upper-case prefix, which does not
  // exist here.
  const std::string out = Load(dir);
  EXPECT_NE(out.find("info string Reading directory " + dir + "\n"), std::string::npos);
  EXPECT_NE(out.find("No file " + dir + "/TRIPLE.Q\n"), std::string::npos) << out;
  tbw::WriteFile(dir + "/TRIPLE.Q", full);
  CleanupTriple();
  EXPECT_EQ(Load(dir).find("No file"), std::string::npos);
  ASSERT_EQ(NUM_TRIPLE_BASES, 6);  // the lower-case entry now loads Q a second time

  const ZelphTripleBase *kings = cog_triple("");
  ASSERT_NE(kings, nullptr);
  EXPECT_EQ(kings->data, nullptr);
  EXPECT_EQ(kings->w[1], 2);
  EXPECT_EQ(kings->w[2], 0);
  EXPECT_EQ(triple_esito(kings, 100), 2);
  const ZelphTripleBase *r = cog_triple("R");  // registered from its king form
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->nome, "R");
  EXPECT_EQ(r->bs, -1);
  EXPECT_EQ(r->index, 1);
  EXPECT_EQ(r->ind[1], r->cnt * 4);
  const ZelphTripleBase *b = cog_triple("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->by / b->prop_ind, 5);
  EXPECT_EQ(b->index, 7);
  EXPECT_EQ(b->bs, 1);
  for (int k = 5; k < 8; k++) EXPECT_EQ(b->ind[k], b->cnt * 4);
  for (int n = 0; n < b->cnt; n += 7) ASSERT_EQ(triple_esito(b, n), five[n]) << n;
  const ZelphTripleBase *qt = cog_triple("Q");
  for (int n = 0; n < qt->cnt; n++) ASSERT_EQ(triple_esito(qt, n), runs[n]) << n;

  // Statistics, and the same after loading again.
  const std::string stats = Printed([] { triple_statistica(); });
  char want[200];
  snprintf(want, sizeof want, "info string 6 ZelphTripleBases (%dmb): %lld data %lld+%lld indici\n",
           (int)(6 / 256 + (bytesTRIPLE + 4 * indTRIPLE) / (1 << 20) + 1), (long long)bytesTRIPLE, (long long)indTRIPLE,
           (long long)indTRIPLEx);
  EXPECT_EQ(stats, want);
  EXPECT_EQ(bytesTRIPLE, (uint64)(2 * qt->by + r->by + b->by));
  CleanupTriple();
  EXPECT_EQ(NUM_TRIPLE_BASES, 0);
  EXPECT_EQ(cog_triple("Q"), nullptr);
  Load(dir);
  EXPECT_EQ(Printed([] { triple_statistica(); }), stats);
  EXPECT_EQ(Load("/no/such"), "info string Reading directory /no/such\ninfo string Directory /no/such not found\n");
}

TEST(TablebaseTriple, RunsOfEveryShapeRoundTrip) {
  InitTablebases();
  // Three letters: blocks of 64 bytes; long runs need continuation bytes, which
  // are cut at block ends; a stream may end on a block boundary.
  struct Case {
    const char *name;
    int longest;
    unsigned seed;
  } cases[] = {{"ZZZ", 40, 2}, {"Q", 5000, 3}, {"Q", 3, 4}, {"Pp", 200000, 5}};
  for (const Case &c : cases) {
    ResetTablebases();
    const tbw::Geometry g = tbw::TripleGeometry(c.name);
    const std::vector<uint8_t> out = Runs(g.pro, c.seed, c.longest);
    const std::string dir = Dir({{std::string("TRIPLE.") + c.name, tbw::TripleFile(c.name, out)}});
    Load(dir);
    const ZelphTripleBase *t = cog_triple(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    ASSERT_NE(t->data, nullptr);
    EXPECT_EQ(t->prop_ind, strlen(c.name) == 3 ? 64 : 16);
    const uint64 step = g.pro / 50000 + 1;
    for (uint64 n = 0; n < g.pro; n += step) ASSERT_EQ(triple_esito(t, (int)n), out[n]) << c.name << " " << n;
    ASSERT_EQ(triple_esito(t, (int)g.pro - 1), out.back());
  }
  // A stream that ends exactly where a block does gets one more block of zeros.
  for (int len = 1; len < 300; len++) {
    std::vector<uint8_t> o(29568, 2);
    for (int k = 0; k < len; k++) o[k * 3] = 1;
    const tbw::Bytes f = tbw::TripleFile("Q", o);
    uint32 by;
    memcpy(&by, &f[4], 4);
    // Only streams whose last block holds nothing but zeros.
    if (by < 32 || std::any_of(f.end() - 16, f.end(), [](uint8 b) { return b; }) ||
        std::all_of(f.end() - 32, f.end() - 16, [](uint8 b) { return b == 0; }))
      continue;
    ResetTablebases();
    Load(Dir({{"TRIPLE.Q", f}}));
    const ZelphTripleBase *t = cog_triple("Q");
    ASSERT_NE(t, nullptr);
    for (int n = 0; n < 29568; n += 5) ASSERT_EQ(triple_esito(t, n), o[n]) << len << " " << n;
  }
}

// The triple number of a material's positions in file order, as the writer counts
// them: slices, then each slot's list, like slots only below the one before.
void CheckFileOrder(const char *name, int slice_step) {
  ResetTablebases();
  ZelphTripleBase *R = &TABLE_TRIPLE_BASES[0];
  ASSERT_TRUE(zelph_triple_utilita(R, name));
  R->data = (uint8 *)malloc(16);
  R->cnt = (int)tbw::TripleGeometry(name).pro;
  NUM_TRIPLE_BASES = 1;
  const bool pawns = strpbrk(name, "PpZ") != nullptr;
  const int slices = pawns ? 1806 : 462;
  int c[3];
  for (int j = 0; j < 3; j++) c[j] = R->p[j];
  const uint8 *L[3] = {triple_lista(c[0]), triple_lista(c[1]), triple_lista(c[2])};
  int len[3];
  for (int j = 0; j < 3; j++) {
    len[j] = 0;
    while (L[j][len[j]] != 255) len[j]++;
  }
  for (int s = 0; s < slices; s += slice_step) {
    const uint16 k = pawns ? inverso_pedone_re[s] : inverso_normale_re[s];
    int counter = (int)((uint64)s * R->m[0] * R->m[1] * R->m[2]);
    for (int a = 0; a < len[0]; a++)
      for (int b = 0; b < (c[1] && c[1] == c[0] ? a : len[1]); b++)
        for (int d = 0; d < (c[2] && c[2] == c[1] ? b : len[2]); d++) {
          type_PiSq PQ = {};
          int n = 0;
          const int at[3] = {a, b, d};
          for (int j = 0; j < 3; j++)
            if (c[j]) PQ.pi[n] = (uint8)c[j], PQ.sq[n] = L[j][at[j]], n++;
          PQ.n = (uint32)n;
          PQ.wK = (uint8)(k >> 6);
          PQ.bK = (uint8)(k & 63);
          PQ.wtm = 1;
          int num, pos;
          ASSERT_TRUE(TRIPLE_opera(&PQ, &num, &pos)) << name;
          ASSERT_EQ(pos, counter) << name << " slice " << s << " " << a << " " << b << " " << d;
          counter++;
        }
  }
}

TEST(TablebaseTriple, PositionNumbersFollowTheFileOrder) {
  CheckFileOrder("", 1);
  CheckFileOrder("Q", 1);
  CheckFileOrder("Bb", 23);
  CheckFileOrder("QQ", 29);
  CheckFileOrder("Pp", 101);
  CheckFileOrder("ZP", 101);
  CheckFileOrder("NNN", 151);
  CheckFileOrder("RRq", 301);
  CheckFileOrder("Qrr", 301);
}

// Probes through the engine's entry point, with the attack sets filled as the
// evaluation leaves them.
struct Answer {
  bool ok;
  int value;
  uint64 hits;
};

Answer Value(const std::string &fen) {
  TestPosition P;
  P.SetFen(fen);
  Mobility(P.get());
  P->tbhits = 0;
  Answer a{false, 9, 0};
  a.ok = TRIPLE_VALUE(P.get(), &a.value);
  a.hits = P->tbhits;
  EXPECT_EQ(P->DYN, P->DYN_ROOT + 1) << "the probe leaves the position as it was";
  return a;
}

void LoadOnly(const std::vector<std::pair<std::string, tbw::Bytes>> &files) {
  ResetTablebases();
  Load(Dir(files));
}

TEST(TablebaseTriple, TableAnswersWithoutCaptures) {
  const std::vector<uint8_t> runs = Runs(tbw::TripleGeometry("Q").pro, 8);
  LoadOnly({{"TRIPLE.Q", tbw::TripleFile("Q", runs)}});
  // Kings a3 and c1 give slice 101; the queen's h8 is place 48 of its list.
  const Answer a = Value("7Q/8/8/8/8/K7/8/2k5 w - - 0 1");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, 2 - runs[101 * 64 + 48]);
  EXPECT_EQ(a.hits, 1u);
  std::mt19937 rng(4);
  for (int trial = 0; trial < 300; trial++) {
    const int wk = (int)(rng() % 64), bk = (int)(rng() % 64), q = (int)(rng() % 64);
    if (wk == bk || wk == q || bk == q) continue;
    if (std::max(abs((wk & 7) - (bk & 7)), abs((wk >> 3) - (bk >> 3))) <= 1) continue;
    type_PiSq PQ = {};
    PQ.pi[0] = 7, PQ.sq[0] = (uint8)q, PQ.n = 1, PQ.wK = (uint8)wk, PQ.bK = (uint8)bk, PQ.wtm = 1;
    int num, pos;
    ASSERT_TRUE(TRIPLE_opera(&PQ, &num, &pos));
    // Mirrored and rotated boards read the same entry.
    for (int t = 1; t < 8; t++) {
      auto f = [t](int s) {
        if (t & 4) s ^= 7;
        if (t & 2) s ^= 56;
        if (t & 1) s = (s & 7) * 8 + (s >> 3);
        return s;
      };
      type_PiSq M = PQ;
      M.sq[0] = (uint8)f(q), M.wK = (uint8)f(wk), M.bK = (uint8)f(bk);
      int num2, pos2;
      ASSERT_TRUE(TRIPLE_opera(&M, &num2, &pos2));
      // Kings that both end on the diagonal leave the reflected men a number of
      // their own.
      const int n = oLANC[wk][bk];
      const int a = lanc_norm[n][wk], b = lanc_norm[n][bk];
      if ((a & 7) == (a >> 3) && (b & 7) == (b >> 3)) continue;
      EXPECT_EQ(triple_esito(&TABLE_TRIPLE_BASES[num2], pos2), runs[pos]) << wk << " " << bk << " " << q;
    }
  }
}

TEST(TablebaseTriple, RefusedPositions) {
  LoadOnly({{"TRIPLE.QR", {1, 0}}, {"TRIPLE.Pp", {1, 0}}, {"TRIPLE.Qn", {2, 0}}});
  EXPECT_TRUE(Value("7Q/8/8/8/8/8/8/R3K1k1 w - - 0 1").ok);
  EXPECT_FALSE(Value("7Q/8/8/8/8/8/8/R3K1k1 w Q - 0 1").ok);  // a castling right
  EXPECT_TRUE(Value("k7/8/8/3pP3/8/8/8/4K3 w - - 0 1").ok);
  EXPECT_FALSE(Value("k7/8/8/3pP3/8/8/8/4K3 w - d6 0 1").ok);  // en passant
  // A capture into a material with no table.
  EXPECT_FALSE(Value("6k1/8/8/8/8/K7/8/2n4Q w - - 0 1").ok);
}

TEST(TablebaseTriple, CapturesAndEvasionsAreSearched) {
  // The table says White loses, but White, in check, takes the rook into a
  // position Black loses: a win, read from the child alone.
  LoadOnly({{"TRIPLE.Qr", {3, 0}}, {"TRIPLE.q", {3, 0}}});
  Answer a = Value("6k1/8/8/8/r6Q/K7/8/8 w - - 0 1");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(a.hits, 1u);
  // Black to move takes the queen: king and rook against king, drawn by this table,
  // above the own table's loss; lost for White, a win.
  LoadOnly({{"TRIPLE.Rq", {3, 0}}, {"TRIPLE.r", {2, 0}}});
  a = Value("6k1/8/8/8/r6Q/8/8/1K6 b - - 0 1");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(a.hits, 2u);
  LoadOnly({{"TRIPLE.Rq", {3, 0}}, {"TRIPLE.r", {3, 0}}});
  a = Value("6k1/8/8/8/r6Q/8/8/1K6 b - - 0 1");
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(a.hits, 1u);
  // Five men, in check, no evasion: lost without any table.
  LoadOnly({});
  a = Value("8/p7/8/8/8/5k2/P5q1/7K w - - 0 1");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, -1);
  EXPECT_EQ(a.hits, 0u);
  // Five men in check with three king moves, each into "RNq" with Black to move and
  // nothing to take.
  const char *check = "7Q/2k5/8/4r3/8/1n6/8/K7 w - - 0 1";
  LoadOnly({{"TRIPLE.RNq", {3, 0}}});
  a = Value(check);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, 1);
  EXPECT_EQ(a.hits, 1u);
  LoadOnly({{"TRIPLE.RNq", {2, 0}}});
  a = Value(check);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, 0);
  EXPECT_EQ(a.hits, 3u);
  LoadOnly({});
  EXPECT_FALSE(Value(check).ok);
}

TEST(TablebaseTriple, BlockedPairsAndTheirRetry) {
  const char *fen = "k7/8/8/1p6/1P6/8/8/4K3 w - - 0 1";
  LoadOnly({{"TRIPLE.Z", {1, 0}}, {"TRIPLE.Pp", {3, 0}}});
  EXPECT_EQ(Value(fen).value, 1);
  LoadOnly({{"TRIPLE.Pp", {3, 0}}});
  const Answer a = Value(fen);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, -1);
  LoadOnly({});
  EXPECT_FALSE(Value(fen).ok);
}

TEST(TablebaseTriple, TablesBeyondAFullRegistryAreNamed) {
  // The same material found again takes a new record, so one directory scanned over
  // and over fills the registry.
  ResetTablebases();
  const std::string one = Dir({{"TRIPLE.Q", {1, 0}}});
  Printed([&] {
    for (int i = 0; i < MAX_TRIPLE_BASES; i++) GetTripleBase(one.c_str());
  });
  ASSERT_EQ(NUM_TRIPLE_BASES, MAX_TRIPLE_BASES);
  const std::string two = Dir({{"TRIPLE.R", {2, 0}}, {"TRIPLE.Kwbbr", {3, 0}}});
  const std::string out = Load(two);
  EXPECT_NE(out.find("info string ZelphTripleBase R not loaded: registry full\n"), std::string::npos) << out;
  EXPECT_NE(out.find("info string ZelphTripleBase Br not loaded: registry full\n"), std::string::npos) << out;
  EXPECT_EQ(NUM_TRIPLE_BASES, MAX_TRIPLE_BASES);
  EXPECT_EQ(cog_triple("R"), nullptr);
  EXPECT_EQ(cog_triple("Br"), nullptr);
}

TEST(TablebaseTriple, DamagedFilesAreRefused) {
  const tbw::Geometry g = tbw::TripleGeometry("Q");
  const tbw::Bytes good = tbw::TripleFile("Q", Runs(g.pro, 11));
  auto set = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    tbw::Bytes b = good;
    for (uint8_t v : bytes) b[at++] = v;
    return b;
  };
  auto cut = [&](size_t n) { return tbw::Bytes(good.begin(), good.begin() + (long)n); };
  uint32 by;
  memcpy(&by, &good[4], 4);
  const size_t nb = by / 16;
  struct Case {
    const char *what;
    tbw::Bytes file;
  } cases[] = {
      {"codes not a permutation", set(0, {1, 1, 3})},
      {"code 4", set(0, {4, 2, 3})},
      // Codes whose powers of two, taken modulo the width of an int, look like 1, 2, 3.
      {"codes 33 34 35", set(0, {33, 34, 35})},
      {"codes 225 226 227", set(0, {225, 226, 227})},
      {"codes 0 1 2", set(0, {0, 1, 2})},
      {"single code 0", {0, 0}},
      {"single code 5", {5, 0}},
      {"one byte", {2}},
      {"block size 0", set(12, {0, 0})},
      {"length not whole blocks", set(4, {(uint8_t)(by + 1), (uint8_t)((by + 1) >> 8), 0, 0})},
      {"no blocks", set(4, {0, 0, 0, 0})},
      {"count against the geometry", set(8, {1, 0, 0, 0})},
      {"huge count", set(8, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"header cut", cut(10)},
      {"entries cut", cut(16 + 2 * nb)},
      {"stream cut", cut(good.size() - 1)},
      {"first entry not 0", set(16, {0x07, 0, 0, 0})},
      {"entry code 0", set(16 + 4, {0, 0x10, 0, 0})},
      {"entries falling", set(16 + 8, {0x01, 0, 0, 0})},
      {"entry past the count", set(16 + 4, {0xF1, 0xFF, 0xFF, 0x0F})},
  };
  for (const Case &c : cases) {
    // A good table of the same material stays in force.
    ResetTablebases();
    const std::string ok = Dir({{"TRIPLE.Q", good}});
    Load(ok);
    const std::string bad = Dir({{"TRIPLE.Q", c.file}});
    const std::string out = Load(bad);
    EXPECT_NE(out.find("TRIPLE failed " + bad + "/TRIPLE.Q\n"), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(NUM_TRIPLE_BASES, 1) << c.what;
    EXPECT_EQ(cog_triple("Q"), &TABLE_TRIPLE_BASES[0]) << c.what;
    EXPECT_EQ(Value("7Q/8/8/8/8/K7/8/2k5 w - - 0 1").ok, true) << c.what;
  }
  // Names that cannot be a triple table, and entries that are not files.
  ResetTablebases();
  const std::string dir = Dir({{"TRIPLE.QRqr", {2, 0}}, {"TRIPLE.QrQ", {2, 0}}, {"TRIPLE.Q.bak", {2, 0}}});
  mkdir((dir + "/TRIPLE.R").c_str(), 0755);
  mkfifo((dir + "/TRIPLE.B").c_str(), 0644);
  const std::string out = Load(dir);
  for (const char *n : {"QRqr", "QrQ", "Q.bak"})
    EXPECT_NE(out.find("TRIPLE failed " + dir + "/TRIPLE." + n), std::string::npos) << n;
  EXPECT_NE(out.find("No file " + dir + "/TRIPLE.R\n"), std::string::npos);
  EXPECT_NE(out.find("No file " + dir + "/TRIPLE.B\n"), std::string::npos);
  EXPECT_EQ(NUM_TRIPLE_BASES, 0);
}

}  // namespace

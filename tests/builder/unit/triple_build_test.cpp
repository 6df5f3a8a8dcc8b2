// The triple builder's run coder and outcome ranking against the test-only writer of
// triple files, which was written from the file format alone; and its probes of the
// total tables.
#include <gtest/gtest.h>

#include <random>

#include "../../src/tablebase/ZelphTripleBase.h"
#include "builder_setup.h"
#include "tb_writer.h"

namespace {

// Outcomes in runs of random length up to `longest`, with a random outcome each.
std::vector<uint8_t> Runs(size_t count, unsigned seed, int longest) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < count) {
    const size_t len = 1 + rng() % longest;
    const uint8_t o = (uint8_t)(1 + rng() % 3);
    for (size_t k = 0; k < len && out.size() < count; k++) out.push_back(o);
  }
  return out;
}

std::vector<uint8> Packed(const std::vector<uint8_t> &outcome) {
  std::vector<uint8> p(outcome.size() / 4 + 1, 0);
  for (size_t i = 0; i < outcome.size(); i++) p[i / 4] |= (uint8)(outcome[i] << (2 * (i % 4)));
  return p;
}

std::vector<uint8> Coded(const std::string &name, const std::vector<uint8_t> &outcome) {
  uint64 C[4] = {};
  for (uint8_t o : outcome) C[o]++;
  int ranked[3];
  TripleRank(C, ranked);
  const std::vector<uint8> packed = Packed(outcome);
  return TripleFullForm(packed.data(), outcome.size(), ranked, (int)name.size());
}

TEST(TripleBuild, RankingPutsDrawsBeforeWinsBeforeLossesOnEqualCounts) {
  struct Case {
    uint64 C[4];
    int want[3];
  } cases[] = {
      {{0, 0, 0, 0}, {2, 1, 3}}, {{0, 5, 5, 5}, {2, 1, 3}}, {{0, 7, 5, 7}, {1, 3, 2}},
      {{0, 1, 2, 3}, {3, 2, 1}}, {{0, 9, 0, 0}, {1, 2, 3}}, {{0, 0, 0, 4}, {3, 2, 1}},
  };
  for (const Case &c : cases) {
    int got[3];
    TripleRank(c.C, got);
    EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(c.want, c.want + 3)) << c.C[1] << c.C[2] << c.C[3];
  }
}

TEST(TripleBuild, RunCodingAgreesWithTheFileFormat) {
  // Short runs make exceptions, long ones continuation bytes cut at block ends; one,
  // two and three letters give blocks of 16 and 64 bytes.
  struct Case {
    const char *name;
    size_t count;
    int longest;
    unsigned seed;
  } cases[] = {{"Q", 29568, 2, 1},     {"Q", 29568, 3, 2},      {"Qr", 100000, 40, 3},       {"QRB", 200000, 3, 4},
               {"QRB", 200000, 40, 5}, {"Pp", 300000, 5000, 6}, {"ZZZ", 1000000, 200000, 7}, {"", 462, 1, 8}};
  for (const Case &c : cases) {
    const std::vector<uint8_t> out = Runs(c.count, c.seed, c.longest);
    EXPECT_EQ(Coded(c.name, out), tbw::TripleFile(c.name, out)) << c.name << " " << c.longest;
  }
  // Streams of every length around the block boundaries, one of which ends exactly
  // at the end of a block.
  for (int len = 1; len < 200; len++) {
    std::vector<uint8_t> o(29568, 2);
    for (int k = 0; k < len; k++) o[k * 3] = 1;
    o[29567] = 3;
    ASSERT_EQ(Coded("Q", o), tbw::TripleFile("Q", o)) << len;
  }
}

// The last line a piece of output ends with.
std::string LastLine(const std::string &out) {
  const size_t end = out.size() && out.back() == '\n' ? out.size() - 1 : out.size();
  const size_t start = out.rfind('\n', end ? end - 1 : 0);
  return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// A capture whose position no registered table answers, found in the middle of the
// build: whether it decides the position is not known, so the table is not written.
TEST(TripleBuild, ACaptureIntoAMaterialWithoutATableWritesNothing) {
  TempDir d;
  ResetRegistry();
  SetTotalBaseCache(16);
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s/ZelphTotalBase", d.path().c_str());
  MEMORIA = 1;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(TotalBasePrepare("r", 1));
  testing::internal::GetCapturedStdout();
  MEMORIA = 0;
  // The rook's tables without the kings-only table that the king's capture of the
  // rook leads to.
  ResetRegistry();
  SetTotalBaseCache(16);
  const std::string three = d.path() + "/ZelphTotalBase/3";
  ASSERT_GE(ZelphTotal_registro("r", three.c_str()), 0);
  ASSERT_GE(ZelphTotal_registro("R", three.c_str()), 0);
  char keep[TB_DIR_SIZE];
  snprintf(keep, sizeof keep, "%s", TRIPLE_DIR);
  snprintf(TRIPLE_DIR, sizeof TRIPLE_DIR, "%s/ZelphTripleBase", d.path().c_str());
  TestBoard b;
  testing::internal::CaptureStdout();
  const bool made = TripleBaseMake(&b.P, codice_lettera('r'), 0, 0, "r");
  const std::string out = testing::internal::GetCapturedStdout();
  snprintf(TRIPLE_DIR, sizeof TRIPLE_DIR, "%s", keep);
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", "ZelphTotalBase");
  ResetRegistry();
  EXPECT_FALSE(made);
  EXPECT_EQ(LastLine(out), "Needed dependency  unavailable") << out;
  // No triple file, no lock file.
  EXPECT_TRUE(RegularFiles(d.path() + "/ZelphTripleBase").empty());
}

}  // namespace

// Move generation, make and undo checked by perft against the published counts, in
// each position and in its colour-mirrored twin, with every position reached checked
// against values computed from scratch.
#include <gtest/gtest.h>

#include "engine_setup.h"
#include "perft.h"
#include "perft_cases.h"

namespace {

class PerftTest : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftTest, CountsMatchAndEveryNodeIsConsistent) {
  const PerftCase &c = GetParam();
  TestPosition P;
  P.Set(c.command);
  const char *failure = nullptr;
  EXPECT_EQ(Perft(P.get(), c.depth, true, &failure), c.nodes);
  EXPECT_EQ(failure, nullptr) << failure;
}

TEST_P(PerftTest, MirroredTwinGivesTheSameCount) {
  const PerftCase &c = GetParam();
  TestPosition P;
  P.Set(c.command);
  std::string fen = P.Fen();  // after the moves of the command
  TestPosition M;
  M.SetFen(MirrorFen(fen));
  const char *failure = nullptr;
  EXPECT_EQ(Perft(M.get(), c.depth, true, &failure), c.nodes) << MirrorFen(fen);
  EXPECT_EQ(failure, nullptr) << failure;
}

INSTANTIATE_TEST_SUITE_P(Positions, PerftTest, ::testing::ValuesIn(kPerftCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

// The result output: the best move is tested before it is made, and a ponder move
// from the hash is tested in its turn.
#include <gtest/gtest.h>

#include <string>

#include "engine_setup.h"
#include "search/control.h"

namespace {

std::string Output(TestPosition &p) {
  testing::internal::CaptureStdout();
  OutputBestMove(p.get());
  return testing::internal::GetCapturedStdout();
}

TEST(OutputBestMove, PlaysOnlyAMoveOfThePosition) {
  TestPosition p;
  HashClear();
  p.Set("startpos");
  ROOT_BEST_MOVE = E2 << 6 | E4;
  EXPECT_EQ(Output(p), "bestmove e2e4 ponder NULL\n");
  const std::string before = p.Fen();
  // Moves of another position: an empty origin, a piece of the wrong side, a pinned
  // piece that would leave its king in check.
  ROOT_BEST_MOVE = E4 << 6 | E5;
  EXPECT_EQ(Output(p), "bestmove NULL\n");
  ROOT_BEST_MOVE = E7 << 6 | E5;
  EXPECT_EQ(Output(p), "bestmove NULL\n");
  p.SetFen("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
  ROOT_BEST_MOVE = E2 << 6 | D3;
  EXPECT_EQ(Output(p), "bestmove NULL\n");
  ROOT_BEST_MOVE = 0;
  EXPECT_EQ(Output(p), "bestmove NULL\n");
  p.Set("startpos");
  EXPECT_EQ(p.Fen(), before);
}

TEST(OutputBestMove, PonderMoveFromThePvHashIsTested) {
  TestPosition p;
  HashClear();
  p.Set("startpos moves e2e4");
  const uint64 key = p->DYN->HASH;
  // A stored reply that is legal, then one that is not.
  HashExactNew(key, E7 << 6 | E5, 10, 0, HASH_EXACT);
  p.Set("startpos");
  ROOT_BEST_MOVE = E2 << 6 | E4;
  EXPECT_EQ(Output(p), "bestmove e2e4 ponder e7e5\n");
  HashExactNew(key, E2 << 6 | E3, 10, 0, HASH_EXACT);
  EXPECT_EQ(Output(p), "bestmove e2e4 ponder NULL\n");
  HashClear();
}

}  // namespace

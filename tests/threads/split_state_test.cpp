// The thread state that threaded searches leave behind, searched in this process with
// its standard input replaced by a pipe: whether a search ends by its depth, by its
// clock or by "stop", no position slot is still taken and no split point still
// active afterwards, the helpers did take part, and the root position is as it was.
// And a node that split hands back its best move where every node does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "engine_setup.h"
#include "search/control.h"
#include "search/node_rules.h"
#include "search/smp.h"
#include "search_harness.h"

namespace {

// Standard input replaced by a pipe that stays open: the search reads what the test
// writes and never sees the end of its input.
class InputPipe {
 public:
  InputPipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    saved_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    write_ = fds[1];
  }
  ~InputPipe() {
    dup2(saved_, 0);
    close(saved_);
    close(write_);
  }
  void Line(const std::string &l) {
    const std::string s = l + "\n";
    EXPECT_EQ(write(write_, s.data(), s.size()), (ssize_t)s.size());
  }

 private:
  int saved_, write_;
};

// Runs one search of the position with the go line; `stop_after_ms` sends "stop"
// from another thread that long after the start (never when negative).  Returns
// what the search printed.
std::string RunSearch(TestPosition &root, InputPipe &in, const std::string &go, int stop_after_ms) {
  std::string text = go;
  InitSearch(root.get(), text.data());
  testing::internal::CaptureStdout();
  std::thread stopper;
  if (stop_after_ms >= 0)
    stopper = std::thread([&in, stop_after_ms] {
      usleep(stop_after_ms * 1000);
      in.Line("stop");
    });
  Search(root.get());
  if (stopper.joinable()) stopper.join();
  return testing::internal::GetCapturedStdout();
}

void ExpectNothingInUse() {
  for (auto &row : ROOT_POSITION)
    for (const typePOS &slot : row) EXPECT_FALSE(slot.used);
  for (const SPLITPUNKT &sp : ROOT_SP) EXPECT_FALSE(sp.aktiv);
}

uint64 HelperNodes() {
  uint64 n = 0;
  for (int i = 1; i < MAX_CPUS; i++)
    for (const typePOS &slot : ROOT_POSITION[i]) n += slot.nodes;
  return n;
}

TEST(SplitState, SearchesLeaveNoSlotOrSplitPointInUse) {
  InputPipe in;
  TestPosition root;
  static char line[INPUT_BUFFER_SIZE];
  if (!INPUT_BUFFER) INPUT_BUFFER = line;
  TITANIC_MODE = 1;
  CPUS_SIZE = 4;
  const char *const positions[] = {
      "fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
      "fen r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13",
  };
  struct Case {
    const char *go;
    int stop_after_ms;
  };
  const Case cases[] = {{"go depth 12", -1}, {"go infinite", 300}, {"go movetime 200", -1},
                        {"go infinite", 0},  {"go depth 2", -1},   {"go infinite", 40}};
  uint64 helper_nodes = 0;
  for (const char *position : positions)
    for (const Case &c : cases) {
      root.Set(position);
      const std::string fen = root.Fen();
      const std::string out = RunSearch(root, in, c.go, c.stop_after_ms);
      SCOPED_TRACE(std::string(position) + " " + c.go);
      EXPECT_NE(out.find("bestmove "), std::string::npos);
      ExpectNothingInUse();
      EXPECT_EQ(SMP_THREADS, 4);
      EXPECT_EQ(root.Fen(), fen);
      EXPECT_EQ(root->DYN, root->DYN_ROOT + 1);
      helper_nodes += HelperNodes();
    }
  EXPECT_GT(helper_nodes, 0u);
  TITANIC_MODE = 0;
  CPUS_SIZE = 1;
}

// A PV node that splits and finds its best move among the moves searched at the split
// point leaves that move in the record after its own, as the search that calls it
// again (internal iterative deepening) expects; the record of the move that led to
// the node keeps that move.
TEST(SplitState, ANodeThatSplitHandsBackItsBestMove) {
  TestPosition root;
  TITANIC_MODE = 1;
  CPUS_SIZE = 4;
  const char *const positions[] = {
      "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
      "fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11 moves a2a3",
      "fen 2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28 moves h2h1",
  };
  int split = 0;
  for (const char *position : positions) {
    SCOPED_TRACE(position);
    HashClear();
    root.Set(position);
    PrepareSearch(root);
    typePOS *S = oskel_init_smp(root.get());
    const uint16 own = S->DYN->move;
    ASSERT_NE(own, 0);
    const int v = S->wtm ? PVNodeWhite(S, -MATE, MATE, 20, 0) : PVNodeBlack(S, -MATE, MATE, 20, 0);
    const uint32 handed = (S->DYN + 1)->move;
    // The node's exact result in the PV hash names its best move.
    uint32 best = 0;
    const typePVHash *pv = PVHashTable + (S->DYN->HASH & 0xFFFC);
    for (int i = 0; i < 4; i++)
      if (pv[i].hash == S->DYN->HASH) best = pv[i].move;
    split += HelperNodes() > 0;
    oskel_end_smp();
    EXPECT_GT(v, -MATE);
    EXPECT_EQ(S->DYN->move, own);
    EXPECT_NE(handed, 0u);
    EXPECT_EQ(handed, best);
    ExpectNothingInUse();
  }
  EXPECT_GT(split, 0);
  TITANIC_MODE = 0;
  CPUS_SIZE = 1;
}

}  // namespace

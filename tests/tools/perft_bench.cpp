// Reports the speed of move generation, make and undo: perft of the start position
// (default depth 6, 119,060,324 leaves) in nodes per second.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine_setup.h"
#include "perft.h"

int main(int argc, char **argv) {
  int depth = argc > 1 ? atoi(argv[1]) : 6;
  const char *command = argc > 2 ? argv[2] : "startpos";
  static TestPosition P;
  P.Set(command);
  uint64 start = GetClock();
  uint64 nodes = Perft(P.get(), depth, false);
  uint64 us = GetClock() - start;
  printf("perft %d: %" PRIu64 " nodes in %.3f s, %.0f nodes/s\n", depth, nodes, us / 1e6, us ? nodes * 1e6 / us : 0.0);
  return 0;
}

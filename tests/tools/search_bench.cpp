// Reports the speed of the node searches on one thread: a fixed set of positions,
// each searched from a new game to the given depth (default 12 plies), with the
// nodes and time of every iteration, the effective branching factor from one
// iteration to the next, and the nodes per second of the whole set.
//
//   search_bench [plies]
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "search/position_command.h"
#include "search_harness.h"

namespace {

const char *const kPositions[] = {
    "startpos",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "fen r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "fen 2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen 6k1/5ppp/p3p3/1p1r4/3R4/P3P3/1P3PPP/6K1 w - - 0 30",
};
constexpr int kMaxPlies = 40;

}  // namespace

int main(int argc, char **argv) {
  const int plies = argc > 1 ? atoi(argv[1]) : 12;
  if (plies < 1 || plies > kMaxPlies) {
    fprintf(stderr, "plies must lie within 1 and %d\n", kMaxPlies);
    return 2;
  }
  uint64 total_nodes = 0, total_us = 0;
  double log_ebf = 0;
  int ebf_count = 0;
  for (const char *position : kPositions) {
    static TestPosition tp;
    NewGame(tp.get(), true);
    tp.Set(position);
    uint64 nodes[kMaxPlies + 1] = {};
    const uint64 start = GetClock();
    const RootResult r = SearchToDepth(tp, 2 * plies, nodes);
    const uint64 us = GetClock() - start;
    printf("%s\n  best %s score %d, %" PRIu64 " nodes in %.3f s, %.0f nodes/s\n  nodes by ply:", position,
           MoveText(r.move).c_str(), r.score, r.nodes, us / 1e6, us ? r.nodes * 1e6 / us : 0.0);
    for (int d = 1; d <= plies; d++) printf(" %" PRIu64, nodes[d] - nodes[d - 1]);
    printf("\n  branching:");
    for (int d = 2; d <= plies; d++) {
      const double a = (double)(nodes[d - 1] - nodes[d - 2]), b = (double)(nodes[d] - nodes[d - 1]);
      printf(" %.2f", a > 0 ? b / a : 0.0);
      // The geometric mean is taken over the deeper half, where the search is no
      // longer dominated by the fixed cost of the first plies.
      if (d > plies / 2 && a > 0 && b > 0) {
        log_ebf += std::log(b / a);
        ebf_count++;
      }
    }
    printf("\n");
    total_nodes += r.nodes;
    total_us += us;
  }
  printf("total: %" PRIu64 " nodes in %.3f s, %.0f nodes/s, branching factor %.2f\n", total_nodes, total_us / 1e6,
         total_us ? total_nodes * 1e6 / total_us : 0.0, ebf_count ? std::exp(log_ebf / ebf_count) : 0.0);
  return 0;
}

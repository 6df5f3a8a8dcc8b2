// Reports the speed of the full static evaluation: full evaluations per second over a
// fixed set of middlegame positions, with a warm pawn hash (as in a search) and with
// the pawn entry recomputed every time.  The evaluation-hash entry of each position
// is emptied before each call so that the full path runs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine_setup.h"
#include "eval/terms.h"

namespace {

const char *const POSITIONS[] = {
    "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq - 0 6",
    "2kr3r/ppp2ppp/2n5/3q4/3P4/2P2N2/P4PPP/R2QR1K1 b - - 0 15",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/R4RK1 w - - 0 12",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 0 6",
    "r4rk1/pp1n1ppp/2pbpn2/q7/2PP4/2N1PN2/PPQ2PPP/R3KB1R w KQ - 0 11",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB1QBPPP/2RR2K1 w - - 0 12",
    "r1bq1rk1/pp3pbp/2np1np1/2p1p3/2P1P3/2NP1NP1/PP3PBP/R1BQ1RK1 w - - 0 9",
    "3r1rk1/pp2qppp/2n1bn2/2bpp3/4P3/2PP1N2/PPBN1PPP/R1BQR1K1 w - - 0 11",
    "r2qr1k1/1p1bbppp/p1nppn2/8/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 11",
    "r1b1k2r/1pqnbppp/p2ppn2/8/3NPP2/2N1B3/PPP1B1PP/R2Q1RK1 w kq - 0 10",
    "rn3rk1/pbppq1pp/1p2pb2/4N2Q/3PN3/3B4/PPP2PPP/R3K2R w KQ - 0 11",
    "r1bqr1k1/pp1nbppp/2p2n2/3p2B1/3P4/2NBP3/PPQ1NPPP/R3K2R w KQ - 0 10",
    "2r2rk1/1bqnbppp/pp1ppn2/8/2P1P3/1PN1BN2/P2QBPPP/2RR2K1 w - - 0 14",
};
constexpr int COUNT = sizeof(POSITIONS) / sizeof(POSITIONS[0]);

// Full evaluations per second over `passes` passes.
double Measure(std::vector<TestPosition> &P, int passes, bool cold_pawns) {
  const uint64 start = GetClock();
  sint64 sum = 0;
  for (int pass = 0; pass < passes; pass++)
    for (TestPosition &p : P) {
      typeDYNAMIC *D = p->DYN;
      __atomic_store_n(&EvalHashEntry(D->HASH), 0, __ATOMIC_RELAXED);
      if (cold_pawns) __atomic_store_n((uint64 *)&PawnHash[D->PAWN_HASH & (PawnHashSize - 1)], 0, __ATOMIC_RELAXED);
      Eval(p.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
      sum += D->Value;
    }
  const uint64 us = GetClock() - start;
  if (sum == 0x7FFFFFFFFFFFLL) printf(" ");  // keeps the work
  return us ? (double)passes * COUNT * 1e6 / (double)us : 0.0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int passes = argc > 1 ? atoi(argv[1]) : 20000;
  const int runs = argc > 2 ? atoi(argv[2]) : 7;
  InitEngineTables();
  RANDOM_COUNT = 0;
  std::vector<TestPosition> P(COUNT);
  for (int i = 0; i < COUNT; i++) P[i].SetFen(POSITIONS[i]);
  Measure(P, passes / 10 + 1, false);  // warm-up
  for (bool cold : {false, true}) {
    std::vector<double> rates;
    for (int r = 0; r < runs; r++) rates.push_back(Measure(P, passes, cold));
    printf("full evaluations, %s pawn hash: median %.0f per second (%d runs of %d)\n", cold ? "cold" : "warm",
           Median(rates), runs, passes * COUNT);
  }
  return 0;
}

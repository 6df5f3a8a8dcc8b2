// Checks built tables against the independent solver, every legal position of each
// named material with either side to move, through the engine's probe.  The solver
// solves every smaller material it needs itself; with --oracle it takes them from the
// built tables instead.  Not run by CI: the whole chain below a pawn material takes
// minutes.
//
//   solver_check [--oracle] [--threads N] <ZelphTotalBase directory> <material>...
//
// A material is written in internal form ("Qr", "ZZ"); "-" stands for the kings alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builder_setup.h"

int main(int argc, char **argv) {
  bool oracle = false;
  int threads = 8, a = 1;
  for (; a < argc && argv[a][0] == '-' && argv[a][1] == '-'; a++) {
    if (!strcmp(argv[a], "--oracle"))
      oracle = true;
    else if (!strcmp(argv[a], "--threads") && a + 1 < argc)
      threads = atoi(argv[++a]);
  }
  if (a >= argc) {
    fprintf(stderr, "usage: solver_check [--oracle] [--threads N] <ZelphTotalBase directory> <material>...\n");
    return 2;
  }
  InitArrays();
  InitTotalBaseUtility(true);
  iniz_vario();
  InitInitTotalBaseCache(64);
  RegisterTables(argv[a++]);
  solver::Solver s(threads);
  if (oracle) s.UseOracle(ProbeValue);
  int failures = 0;
  for (; a < argc; a++) {
    const std::string m = strcmp(argv[a], "-") ? argv[a] : "";
    const uint64 start = GetClock();
    uint64 n = 0, wrong = 0;
    s.ForEach(m, [&](const solver::Board &b, bool wtm, int v) {
      n++;
      const int got = ProbeValue(b, wtm);
      if (got != v && wrong++ < 5) {
        TestBoard t;
        ToPosition(b, wtm, &t.P);
        printf("%s, %s to move: solver %d, table %d\n", m.c_str(), wtm ? "White" : "Black", v, got);
        DrawBoard(&t.P);
      }
    });
    printf("%s: %llu positions, %llu differ, %.1fs\n", m.c_str(), (unsigned long long)n, (unsigned long long)wrong,
           (double)(GetClock() - start) / 1e6);
    fflush(stdout);
    failures += wrong != 0;
  }
  return failures ? 1 : 0;
}

// Built tables against the independent solver, read through the engine's probe:
// every legal position of each material with either side to move.  The known mate
// distances of KQK, KRK, KBBK and KBNK bound the deepest losses.
#include <gtest/gtest.h>

#include "builder_setup.h"
#include "zelphbuild_run.h"

namespace {

// Builds the tables in `dir` (with their dependencies) and registers them here.
void Build(const std::string &dir, const std::vector<std::string> &names) {
  std::vector<std::string> args = {"--mem", "--recurse", "--noload-triple"};
  args.insert(args.end(), names.begin(), names.end());
  const RunResult r = Zelphbuild(dir, args);
  ASSERT_EQ(r.code, 0) << (r.lines.empty() ? "" : r.lines.back());
  RegisterTables(dir + "/ZelphTotalBase");
}

// Compares every position of a material; `oracle` takes the smaller materials from
// the built tables instead of solving them.
void Check(const std::string &units, bool oracle) {
  solver::Solver s(8);
  if (oracle) s.UseOracle(ProbeValue);
  uint64 n = 0, wrong = 0;
  s.ForEach(units, [&](const solver::Board &b, bool wtm, int v) {
    n++;
    const int got = ProbeValue(b, wtm);
    if (got != v && wrong++ < 3) {
      TestBoard t;
      ToPosition(b, wtm, &t.P);
      DrawBoard(&t.P);
      ADD_FAILURE() << units << (wtm ? " White" : " Black") << " to move: solver " << v << ", table " << got;
    }
  });
  EXPECT_EQ(wrong, 0u) << units << ": " << n << " positions";
  EXPECT_GT(n, 0u);
}

TEST(SolverCheck, TablesOfAtMostOneUnit) {
  TempDir d;
  Build(d.path(), {"Q", "R", "B", "N", "P", "Z"});
  for (const char *m : {"", "Q", "R", "B", "N", "P", "Z"}) Check(m, false);
}

#if BUILDER_FULL_CHECKS
TEST(SolverCheck, QueenAgainstRookAndTheTwoBishops) {
  TempDir d;
  Build(d.path(), {"Qr", "BB"});
  Check("Qr", false);
  Check("BB", false);
}

TEST(SolverCheck, BishopAndKnight) {
  TempDir d;
  Build(d.path(), {"BN"});
  Check("BN", false);
}

TEST(SolverCheck, PawnAgainstPawnWithEnPassant) {
  TempDir d;
  Build(d.path(), {"Pp"});
  Check("Pp", true);
}

TEST(SolverCheck, DeepestLossesAreTheKnownMateDistances) {
  TempDir d;
  Build(d.path(), {"Q", "R", "BB", "BN"});
  // The side with the men mates in at most 10, 16, 19 and 33 moves.
  const std::pair<const char *, int> cases[] = {{"q", 10}, {"r", 16}, {"bb", 19}, {"bn", 33}};
  for (auto &[name, depth] : cases) {
    const RunResult r = Zelphbuild(d.path(), {"--noload-triple", "--stats", name});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.lines.back().substr(0, r.lines.back().find(' ')), std::to_string(3 + depth)) << name;
  }
}
#endif

}  // namespace

// The limits of "go", both time managers and the stop checks, driven directly: the
// budgets for worked clocks, their bounds over a grid of clocks, and when a check
// halts a search.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "search/control.h"
#include "search/position_command.h"

namespace {

struct Budgets {
  sint64 absolute, desired, easy, ordinary, battle;
};
Budgets Now() { return {ABSOLUTE_TIME, DESIRED_TIME, EASY_TIME, ORDINARY_TIME, BATTLE_TIME}; }

void Go(TestPosition &p, const std::string &line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back(0);
  text.push_back(0);
  InitSearch(p.get(), text.data());
}

class GoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineTables();
    SetOptionDefaults();
    NEW_GAME = 1;
    old_mtg = 0;
  }
  void TearDown() override { SetOptionDefaults(); }
  TestPosition p;
};

TEST_F(GoTest, DefaultManagerWorkedClocks) {
  Go(p, "go wtime 60000 btime 60000");
  EXPECT_EQ(ANALYSING, 0);
  Budgets b = Now();
  EXPECT_EQ(b.absolute, 14990000);
  EXPECT_EQ(b.desired, 1362727);
  EXPECT_EQ(b.easy, 340681);
  EXPECT_EQ(b.ordinary, 1022045);
  EXPECT_EQ(b.battle, 1362727);

  Go(p, "go wtime 60000 btime 60000 movestogo 1");
  EXPECT_EQ(ABSOLUTE_TIME, 58000000);
  EXPECT_EQ(DESIRED_TIME, 58000000);

  Go(p, "go wtime 60000 btime 60000 movestogo 2");
  b = Now();
  EXPECT_EQ(b.absolute, 23000000);
  EXPECT_EQ(b.desired, 23000000);
  EXPECT_EQ(b.easy, 5750000);
  EXPECT_EQ(b.ordinary, 17250000);

  // With Ponder on, the easy limit is a third of the planned time.
  UCI_PONDER = 1;
  Go(p, "go wtime 60000 btime 60000");
  EXPECT_EQ(EASY_TIME, 1362727 / 3);
}

TEST_F(GoTest, AlternativeManagerWorkedClock) {
  USE_ALTERNATIVE_TIME = 1;
  Go(p, "go wtime 60000 btime 60000");
  EXPECT_EQ(total_white_time, 59500000);
  Budgets b = Now();
  EXPECT_EQ(b.desired, 1190000);
  EXPECT_EQ(b.absolute, 11900000);
  EXPECT_EQ(b.easy, 297500);
  EXPECT_EQ(b.ordinary, 892500);
}

TEST_F(GoTest, TheSideToMoveChoosesTheClock) {
  p.Set("startpos moves e2e4");
  Go(p, "go wtime 1000 btime 60000 winc 7 binc 9");
  EXPECT_EQ(ABSOLUTE_TIME, 14990000);
  EXPECT_EQ(INCREMENT, 9000);
  // A clock for the other side only is no clock: the search is an analysis.
  Go(p, "go wtime 60000");
  EXPECT_EQ(ANALYSING, 1);
  EXPECT_EQ(ABSOLUTE_TIME, NO_LIMIT);
  EXPECT_EQ(DESIRED_TIME, NO_LIMIT);
}

TEST_F(GoTest, LimitsWithoutAClock) {
  struct Case {
    const char *line;
    sint32 depth;
    sint64 absolute;
    uint8 infinite, ponder;
  };
  const Case cases[] = {
      {"go", 255, NO_LIMIT, 0, 0},
      {"go movetime 5000", 255, 5000000, 0, 0},
      {"go movetime 1", 255, 1000, 0, 0},
      {"go movetime 0", 255, 1000, 0, 0},
      {"go movetime -5", 255, 1000, 0, 0},
      {"go depth 0", 1, NO_LIMIT, 0, 0},
      {"go depth -3", 1, NO_LIMIT, 0, 0},
      {"go depth 12", 12, NO_LIMIT, 0, 0},
      {"go depth infinite", 1, NO_LIMIT, 0, 0},  // a value word is taken whatever it is
      {"go   infinite    depth 5", 5, NO_LIMIT, 1, 0},
      {"go ponder", 255, NO_LIMIT, 0, 1},
      {"go depth", 255, NO_LIMIT, 0, 0},  // a value word missing at the end is ignored
      {"go depth 99999999999999999999999", 0x7FFFFFFF, NO_LIMIT, 0, 0},
      {"go movetime 99999999999999999999999", 255, 1000000000000000LL, 0, 0},
  };
  for (const Case &c : cases) {
    Go(p, c.line);
    EXPECT_EQ(ANALYSING, 1) << c.line;
    EXPECT_EQ(DEPTH, c.depth) << c.line;
    EXPECT_EQ(ABSOLUTE_TIME, c.absolute) << c.line;
    EXPECT_EQ(DESIRED_TIME, NO_LIMIT) << c.line;
    EXPECT_EQ(BATTLE_TIME, NO_LIMIT) << c.line;
    EXPECT_EQ(DO_INFINITE, c.infinite) << c.line;
    EXPECT_EQ(DO_PONDER, c.ponder) << c.line;
    EXPECT_EQ(STOP, 0) << c.line;
  }
  // The buffer time does not make a move time into a clock.
  BUFFER_TIME = 100;
  Go(p, "go movetime 3000");
  EXPECT_EQ(ANALYSING, 1);
  EXPECT_EQ(ABSOLUTE_TIME, 3000000);
}

TEST_F(GoTest, ExtremeClocksGiveBudgetsInsideTheClock) {
  // Negative clocks count as none left; huge ones stop at a bound instead of
  // overflowing.
  Go(p, "go wtime -5000 btime -5000");
  EXPECT_EQ(ANALYSING, 0);
  EXPECT_EQ(ABSOLUTE_TIME, 1000);
  EXPECT_EQ(DESIRED_TIME, 1000);
  Go(p, "go wtime 99999999999999999999 btime 1 winc 99999999999999999999 movestogo 99999999999999");
  EXPECT_GT(ABSOLUTE_TIME, 0);
  EXPECT_LE(DESIRED_TIME, ABSOLUTE_TIME);
  EXPECT_LT(ABSOLUTE_TIME, 1000000000000000LL);
  // The buffer time comes off the clock.
  BUFFER_TIME = 10000;
  Go(p, "go wtime 5000 btime 5000");
  EXPECT_EQ(ABSOLUTE_TIME, 1000);
}

// Both managers over a grid of clocks, increments, moves to go and control totals:
// the hard limit stays inside the clock with a reserve, the planned time inside the
// hard limit, and the soft limits inside the planned time.
TEST_F(GoTest, BudgetsStayInsideTheClockForEveryManager) {
  const sint64 times[] = {0,
                          1,
                          999,
                          5000,
                          20000,
                          100000,
                          499999,
                          500000,
                          999999,
                          1000000,
                          1999999,
                          2000000,
                          9999999,
                          10000000,
                          60000000,
                          600000000,
                          13600000000LL,
                          86400000000LL,
                          1000000000000000LL};
  const sint64 incs[] = {0, 1000, 100000, 3000000, 30000000};
  const sint32 mtgs[] = {0, 1, 2, 3, 10, 40, 0x7FFFFFFF};
  const sint64 totals[] = {-1, 0, 1, 30000000, 60000000, 1000000000000000LL};
  const sint32 controls[] = {0, 1, 40};
  for (int alternative = 0; alternative < 2; alternative++)
    for (sint64 T : times)
      for (sint64 inc : incs)
        for (sint32 mtg : mtgs)
          for (sint64 total : totals)
            for (sint32 control : controls) {
              if (!alternative && (total != totals[0] || control != controls[0])) continue;
              moves_in_control = control;
              if (alternative)
                TimeManagerAlternative(total, T, inc, mtg);
              else
                TimeManager(T, inc, mtg);
              const sint64 reserve = T / 10 < 50000 ? T / 10 : 50000;
              const sint64 cap = T - reserve > 1000 ? T - reserve : 1000;
              SCOPED_TRACE(testing::Message() << "alt " << alternative << " T " << T << " inc " << inc << " mtg " << mtg
                                              << " total " << total << " control " << control);
              ASSERT_LE(ABSOLUTE_TIME, cap);
              ASSERT_GE(ABSOLUTE_TIME, 1000);
              ASSERT_LE(DESIRED_TIME, ABSOLUTE_TIME);
              ASSERT_GT(DESIRED_TIME, 0);
              ASSERT_LE(EASY_TIME, DESIRED_TIME);
              ASSERT_LE(ORDINARY_TIME, DESIRED_TIME);
              ASSERT_EQ(BATTLE_TIME, DESIRED_TIME);
            }
}

TEST_F(GoTest, AlternativeHardLimitNoLongerOutrunsTheClock) {
  // 60 s left, 3 s increment, 10 moves to go, 1.19 times ahead of the schedule: the
  // rule alone would allow about 65 s.
  USE_ALTERNATIVE_TIME = 1;
  moves_in_control = 40;
  const sint64 T = 60000000, TIME = 60500000;
  TimeManagerAlternative((sint64)((double)T * 40 / (1.19 * 10)), TIME, 3000000, 10);
  EXPECT_NEAR(time_factor, 1.19, 0.001);
  EXPECT_LE(ABSOLUTE_TIME, TIME - 50000);
  // A control that started with no time left gives a factor of 1.
  TimeManagerAlternative(0, TIME, 0, 10);
  EXPECT_EQ(time_factor, 1.0f);
}

TEST_F(GoTest, TotalsAreTakenAtANewTimeControl) {
  USE_ALTERNATIVE_TIME = 1;
  Go(p, "go wtime 100000 btime 90000 movestogo 40");
  EXPECT_EQ(moves_in_control, 40);
  EXPECT_EQ(total_white_time, 99500000);
  EXPECT_EQ(total_black_time, 89500000);
  EXPECT_EQ(old_mtg, 40);
  NEW_GAME = 0;
  Go(p, "go wtime 50000 btime 50000 movestogo 20");
  EXPECT_EQ(total_white_time, 99500000);  // the same control goes on
  EXPECT_GT(time_factor, 0.99f);
  Go(p, "go wtime 80000 btime 80000 movestogo 40");
  EXPECT_EQ(total_white_time, 79500000);  // the moves to go grew: a new control
}

TEST_F(GoTest, SearchMovesTakeOnlyWellFormedMoves) {
  p.SetFen("r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
  Go(p, "go searchmoves e1g1 e5d6 b7a8q b7b8n zz e2 e1c1x a1a2 e9e8 depth 6 e1c1 h1h1h");
  EXPECT_EQ(DEPTH, 6);
  EXPECT_EQ(DO_SEARCH_MOVES, 1);
  const uint32 expected[] = {E1 << 6 | G1 | MOVE_CASTLE,
                             E5 << 6 | D6 | MOVE_EP,
                             B7 << 6 | A8 | MOVE_PROMOTE_Q,
                             B7 << 6 | B8 | MOVE_PROMOTE_N,
                             A1 << 6 | A2,
                             E1 << 6 | C1 | MOVE_CASTLE,
                             0};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; i++) EXPECT_EQ(SEARCH_MOVES[i], expected[i]) << i;

  // At most 255 moves are kept.
  std::string line = "go searchmoves";
  for (int i = 0; i < 300; i++) line += " a1a2";
  Go(p, line);
  for (int i = 0; i < 255; i++) ASSERT_EQ(SEARCH_MOVES[i], (uint32)(A1 << 6 | A2)) << i;
  EXPECT_EQ(SEARCH_MOVES[255], 0u);
}

// ---------------------------------------------------------------------------------
// Stop checks, run as a search would run them: with a live jump target and the clock
// set back by the elapsed time to test.

class StopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineTables();
    SetOptionDefaults();
    // The input poll must find nothing waiting.
    ASSERT_EQ(pipe(pipe_), 0);
    saved_stdin_ = dup(0);
    dup2(pipe_[0], 0);
    SUPPRESS_INPUT = 0;
    DEPTH = 255;
    DO_PONDER = DO_INFINITE = NEW_PONDERHIT = 0;
    EASY_MOVE = BATTLE_MOVE = BAD_MOVE = 0;
    STOP = 0;
    LAST_MESSAGE = 0;
    INCREASED_DEPTH = 0;
    time_factor = 1.0f;
    OUTPUT_DELAY = 60000;  // no periodic lines but in the test of them
    ABSOLUTE_TIME = 10000000;
    BATTLE_TIME = 4000000;
    ORDINARY_TIME = 3000000;
    EASY_TIME = 1000000;
  }
  void TearDown() override {
    dup2(saved_stdin_, 0);
    close(saved_stdin_);
    close(pipe_[0]);
    close(pipe_[1]);
    JUMP_IS_SET = 0;
    SUPPRESS_INPUT = 0;
    SetOptionDefaults();
  }
  // Runs one check at `elapsed` microseconds into the search; true when it halted.
  bool Halts(int d, sint64 elapsed) {
    START_CLOCK = GetClock() - (uint64)elapsed;
    STOP = 0;
    if (setjmp(J) == 0) {
      JUMP_IS_SET = 1;
      CheckDone(p.get(), d);
      JUMP_IS_SET = 0;
      return false;
    }
    JUMP_IS_SET = 0;
    SUPPRESS_INPUT = 0;
    EXPECT_EQ(STOP, 1);
    EXPECT_EQ(DO_PONDER, 0);
    EXPECT_EQ(DO_INFINITE, 0);
    return true;
  }
  int pipe_[2];
  int saved_stdin_;
  TestPosition p;
};

TEST_F(StopTest, HardLimitAppliesInsideIterationsAndAfterTheSeventh) {
  EXPECT_FALSE(Halts(0, 9000000));
  EXPECT_TRUE(Halts(0, 10000001));
  EXPECT_TRUE(Halts(8, 10000001));
  for (int d = 1; d <= 7; d++) EXPECT_FALSE(Halts(d, 20000000)) << d;
  // The soft limits wait for the end of an iteration.
  EXPECT_FALSE(Halts(0, 5000000));
  EXPECT_TRUE(Halts(8, 5000000));
}

TEST_F(StopTest, SoftLimitsFollowTheMoveFlags) {
  struct Case {
    uint8 easy, battle, bad;
    sint64 elapsed;
    bool halts;
  };
  const Case cases[] = {
      {0, 0, 0, 2900000, false}, {0, 0, 0, 3000000, true},   // ordinary
      {0, 1, 0, 3100000, false}, {0, 1, 0, 4000000, true},   // battle
      {1, 1, 0, 1000000, true},  {1, 0, 1, 1000000, true},   // easy
      {0, 0, 1, 9900000, false}, {0, 1, 1, 10000001, true},  // a fallen move runs to the hard limit
  };
  for (const Case &c : cases) {
    EASY_MOVE = c.easy, BATTLE_MOVE = c.battle, BAD_MOVE = c.bad;
    EXPECT_EQ(Halts(10, c.elapsed), c.halts) << (int)c.easy << (int)c.battle << (int)c.bad << " " << c.elapsed;
  }
}

TEST_F(StopTest, DepthHaltsEvenWhilePonderingButTimeDoesNot) {
  DEPTH = 5;
  DO_PONDER = 1;
  EXPECT_FALSE(Halts(0, 50000000));
  EXPECT_FALSE(Halts(4, 50000000));
  EXPECT_TRUE(Halts(5, 0));
  DO_INFINITE = 1;
  EXPECT_FALSE(Halts(9, 50000000));
  EXPECT_TRUE(Halts(5, 0));
}

TEST_F(StopTest, PonderhitStartsTheHardLimitAndTheSoftTestsAtOnce) {
  DO_PONDER = 1;
  START_CLOCK = GetClock() - 4000000;
  ponderhit();
  EXPECT_EQ(DO_PONDER, 0);
  EXPECT_EQ(PONDER_HIT, 1);
  EXPECT_EQ(NEW_PONDERHIT, 1);
  EXPECT_GE(ABSOLUTE_TIME, 14000000);
  EXPECT_LT(ABSOLUTE_TIME, 14500000);
  // The soft limits are tested at the first check after the ponderhit, inside an
  // iteration too.
  BAD_MOVE = 1;
  EXPECT_FALSE(Halts(0, 5000000));
  EXPECT_EQ(NEW_PONDERHIT, 0);
  BAD_MOVE = 0;
  EXPECT_FALSE(Halts(0, 5000000));
  // Without pondering, ponderhit does nothing.
  const sint64 before = ABSOLUTE_TIME;
  ponderhit();
  EXPECT_EQ(ABSOLUTE_TIME, before);
}

TEST_F(StopTest, AlternativeCheckGrantsOneMoreIterationWhenAhead) {
  USE_ALTERNATIVE_TIME = 1;
  time_factor = 1.2f;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(Halts(10, 3500000));
  EXPECT_EQ(INCREASED_DEPTH, 1);
  EXPECT_TRUE(Halts(12, 3500000));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("DebugTimeA: NEW_PONDERHIT 0 INCREASED_DEPTH 0 time_factor 1.200000 MOVES: EASY 0 BATTLE 0 "
                     "BAD 0  TIMES: EASY 1000000 BATTLE 4000000 ORDINARY 3000000 CLOCK "),
            std::string::npos)
      << out;
  // Not ahead: the first soft limit halts.
  INCREASED_DEPTH = 0;
  time_factor = 1.0f;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(Halts(10, 3500000));
  testing::internal::GetCapturedStdout();
}

TEST_F(StopTest, PeriodicInfoLineOncePerSecondAfterTheDelay) {
  OUTPUT_DELAY = 0;
  testing::internal::CaptureStdout();
  DO_OUTPUT = 0;
  EXPECT_FALSE(Halts(0, 900000));
  EXPECT_EQ(DO_OUTPUT, 0);
  EXPECT_FALSE(Halts(0, 1500000));
  EXPECT_EQ(DO_OUTPUT, 1);
  const sint64 first = LAST_MESSAGE;
  EXPECT_GE(first, 1500000);
  EXPECT_FALSE(Halts(0, 2000000));
  EXPECT_EQ(LAST_MESSAGE, first);
  OUTPUT_DELAY = 3000;
  LAST_MESSAGE = 0;
  DO_OUTPUT = 0;
  EXPECT_FALSE(Halts(0, 2500000));
  EXPECT_EQ(DO_OUTPUT, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("info time 150", 0), 0u) << out;
  EXPECT_NE(out.find(" nodes "), std::string::npos) << out;
  EXPECT_NE(out.find(" cpuload "), std::string::npos) << out;
  EXPECT_EQ(out.find("info", 1), std::string::npos) << out;
}

TEST_F(StopTest, NoCheckWithoutASearchOrWhileInputIsSuppressed) {
  JUMP_IS_SET = 0;
  START_CLOCK = GetClock() - 20000000;
  CheckDone(p.get(), 0);  // would jump to a dead target if it acted
  EXPECT_EQ(STOP, 0);
  SUPPRESS_INPUT = 1;
  EXPECT_FALSE(Halts(0, 20000000));
}

}  // namespace

// Searches driven as a GUI drives them: the limits of "go", stopping, pondering,
// the waits of infinite and ponder searches, and the exact form of the "info" and
// "bestmove" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"
#include "uci_session.h"

namespace {

TEST(Search, DepthLimitAndTheInfoLines) {
  Engine e(HALDRIN_PATH);
  const std::string start = "startpos moves e2e4 e7e5 g1f3";
  std::vector<std::string> lines = Search(e, start, "go depth 5");
  const std::string best = CheckLines(lines, start);
  EXPECT_NE(best, "NULL");
  // The first iteration never prints its depth line: output starts after it.
  std::vector<std::string> depths;
  for (const std::string &l : lines)
    if (DepthLine(l)) depths.push_back(l);
  ASSERT_FALSE(depths.empty());
  EXPECT_EQ(depths.front(), "info depth 2");
  EXPECT_EQ(depths.back(), "info depth 5");
  // The last line before "bestmove" is the final one of the search, with no bound.
  ASSERT_GE(lines.size(), 2u);
  const std::string &last = lines[lines.size() - 2];
  EXPECT_TRUE(PvLine(last)) << last;
  EXPECT_EQ(Field(last, "depth"), "5");
  EXPECT_EQ(last.find("bound"), std::string::npos);
  EXPECT_EQ(Field(last, "pv"), best);
}

TEST(Search, MateScores) {
  struct Case {
    const char *fen;
    const char *score;
  };
  const Case cases[] = {
      {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "mate 1"},
      {"7k/8/5K2/8/8/8/8/6Q1 b - - 0 1", "mate -1"},
      {"k7/8/1K6/8/8/8/8/1R6 w - - 0 1", "mate 2"},
  };
  Engine e(HALDRIN_PATH);
  for (const Case &c : cases) {
    const std::string position = std::string("fen ") + c.fen;
    std::vector<std::string> lines = Search(e, position, "go depth 6");
    CheckLines(lines, position);
    ASSERT_GE(lines.size(), 2u) << c.fen;
    const std::string &last = lines[lines.size() - 2];
    EXPECT_NE(last.find(std::string(" score ") + c.score + " depth"), std::string::npos) << c.fen << ": " << last;
  }
  // Mate in 1 is played as mate.
  const std::string mate = "fen 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1";
  const std::string best = CheckLines(Search(e, mate, "go depth 4"), mate);
  EXPECT_TRUE(Legal(After(mate, best)).empty());
}

TEST(Search, NoLegalMoveGivesBestmoveNullAndNoLine) {
  Engine e(HALDRIN_PATH);
  for (const char *fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {
    std::vector<std::string> lines = Search(e, std::string("fen ") + fen, "go depth 3");
    EXPECT_EQ(lines, std::vector<std::string>{"bestmove NULL"}) << fen;
  }
}

TEST(Search, MoveTimeAndClocksAreKept) {
  Engine e(HALDRIN_PATH);
  struct Case {
    const char *go;
    double max_ms;  // the limit the answer must come inside
    double min_ms;  // a fixed move time is used up
  };
  const Case cases[] = {
      {"go movetime 300", 300 + 250, 250},
      {"go wtime 2000 btime 2000 winc 100 binc 100", 2000, 0},
      {"go wtime 1000 btime 50000 movestogo 1", 1000, 0},
      {"go wtime 300 btime 300", 300, 0},
      {"go wtime 400 btime 400 movestogo 2", 400, 0},
  };
  const std::string start = "startpos moves d2d4 d7d5";
  for (const Case &c : cases) {
    const std::string go = c.go;
    e.Send("position " + start);
    const double t0 = NowMs();
    e.Send(go);
    std::vector<std::string> lines = e.Result();
    const double used = NowMs() - t0;
    EXPECT_NE(CheckLines(lines, start), "NULL") << go;
    EXPECT_LT(used, c.max_ms + kSlackMs) << go;
    EXPECT_GE(used, c.min_ms) << go;
  }
}

// A stalemate: the search ends at once and then waits.
const std::string kStalemate = "fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";

// Short clocks with both managers, with and without increments and moves to go: the
// answer always comes before the clock runs out.
TEST(Search, BothManagersAnswerInsideShortClocks) {
  const std::string pos = "startpos moves e2e4 e7e6 d2d4 d7d5";
  for (const char *alternative : {"false", "true"}) {
    Engine e(HALDRIN_PATH);
    e.Send(std::string("setoption name AlternativeTimeUsage value ") + alternative);
    ASSERT_TRUE(e.Ready());
    for (int clock : {400, 1000})
      for (int mtg : {0, 1, 7})
        for (int inc : {0, 30}) {
          std::string go = "go wtime " + std::to_string(clock) + " btime " + std::to_string(clock) + " winc " +
                           std::to_string(inc) + " binc " + std::to_string(inc);
          if (mtg) go += " movestogo " + std::to_string(mtg);
          e.Send("position " + pos);
          const double t0 = NowMs();
          e.Send(go);
          std::vector<std::string> lines = e.Result(clock + 5000);
          const double used = NowMs() - t0;
          std::vector<std::string> answer;
          for (const std::string &l : lines)
            if (l.rfind("DebugTimeA", 0) != 0) answer.push_back(l);
          EXPECT_NE(CheckLines(answer, pos), "NULL") << go;
          EXPECT_LT(used, clock + kSlackMs) << alternative << " " << go;
        }
  }
}

TEST(Search, InfiniteWaitsForStopEvenWhenDone) {
  Engine e(HALDRIN_PATH);
  e.Send("position " + kStalemate);
  e.Send("go infinite");
  EXPECT_TRUE(e.NoAnswer(300));
  // While it waits, only quit, stop, isready, ponderhit and ucinewgame act: a new
  // search, a new position and an option are dropped.
  e.Send("position startpos");
  e.Send("go depth 2");
  e.Send("setoption name MultiPV value 3");
  e.Send("uci");
  ASSERT_TRUE(e.Ready());
  EXPECT_TRUE(e.ReadyLines().size() == 1) << e.ReadyLines().front();
  const double t0 = NowMs();
  e.Send("stop");
  EXPECT_EQ(e.Result(2000), std::vector<std::string>{"bestmove NULL"});
  EXPECT_LT(NowMs() - t0, 500 + kSlackMs);
  // Only one answer, and the position is still the one searched.
  e.Send("isready");
  std::string line;
  ASSERT_TRUE(e.p.ReadLine(&line, 2000));
  EXPECT_EQ(line, "readyok");
  e.Send("go depth 2");
  EXPECT_EQ(e.Result(), std::vector<std::string>{"bestmove NULL"});
}

TEST(Search, UcinewgameOnlyEndsTheWait) {
  Engine e(HALDRIN_PATH);
  e.Send("position " + kStalemate);
  e.Send("go infinite");
  EXPECT_TRUE(e.NoAnswer(300));
  e.Send("ucinewgame");
  EXPECT_EQ(e.Result(2000), std::vector<std::string>{"bestmove NULL"});
  // The new game did not take place.
  e.Send("go depth 2");
  EXPECT_EQ(e.Result(), std::vector<std::string>{"bestmove NULL"});
}

TEST(Search, StopAndIsreadyDuringASearch) {
  Engine e(HALDRIN_PATH);
  const std::string start = "startpos";
  e.Send("position startpos");
  e.Send("go infinite");
  EXPECT_TRUE(e.NoAnswer(200));
  double t0 = NowMs();
  ASSERT_TRUE(e.Ready());
  EXPECT_LT(NowMs() - t0, 500 + kSlackMs);
  e.Send("position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1");  // dropped
  t0 = NowMs();
  e.Send("stop");
  const std::string best = CheckLines(e.Result(2000), start);
  EXPECT_LT(NowMs() - t0, 500 + kSlackMs);
  EXPECT_NE(best, "NULL");
  // A stop at once still gives a legal move, however little was searched.
  for (int i = 0; i < 5; i++) {
    e.Send("position startpos moves e2e4");
    e.Send("go depth 60");
    e.Send("stop");
    EXPECT_NE(CheckLines(e.Result(5000), "startpos moves e2e4"), "NULL");
  }
  // Nine queens a side: the captures of the first root move alone outlast the first
  // stop check, so the halt comes before any move has a score.
  const std::string queens = "fen rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w KQkq - 0 1";
  e.Send("position " + queens);
  e.Send("go depth 20");
  e.Send("stop");
  EXPECT_NE(CheckLines(e.Result(5000), queens), "NULL");
  // "stop" with no search running changes nothing.
  e.Send("stop");
  EXPECT_TRUE(e.Ready());
}

TEST(Search, DepthEndsInfiniteAndPonderSearches) {
  Engine e(HALDRIN_PATH);
  for (const char *go : {"go infinite depth 3", "go ponder depth 3 wtime 100000 btime 100000"}) {
    std::vector<std::string> lines = Search(e, "startpos", go);
    ASSERT_FALSE(lines.empty()) << go;
    CheckLines(lines, "startpos");
  }
}

TEST(Search, PonderThenPonderhitOrStop) {
  Engine e(HALDRIN_PATH);
  const std::string pos = "startpos moves e2e4 c7c5";
  // No time limit while pondering; after the ponderhit the clock counts from then.
  e.Send("position " + pos);
  e.Send("go ponder wtime 1000 btime 1000");
  EXPECT_TRUE(e.NoAnswer(1200));
  double t0 = NowMs();
  e.Send("ponderhit");
  CheckLines(e.Result(3000), pos);
  EXPECT_LT(NowMs() - t0, 1000 + kSlackMs);
  // "stop" ends pondering with an answer.
  e.Send("go ponder wtime 1000 btime 1000");
  EXPECT_TRUE(e.NoAnswer(300));
  t0 = NowMs();
  e.Send("stop");
  CheckLines(e.Result(2000), pos);
  EXPECT_LT(NowMs() - t0, 500 + kSlackMs);
  // A ponder search that has finished answers at the ponderhit.
  e.Send("position " + kStalemate);
  e.Send("go ponder wtime 1000 btime 1000");
  EXPECT_TRUE(e.NoAnswer(500));
  e.Send("ponderhit");
  EXPECT_EQ(e.Result(2000), std::vector<std::string>{"bestmove NULL"});
}

TEST(Search, PonderOptionGivesAPonderMove) {
  Engine e(HALDRIN_PATH);
  e.Send("setoption name Ponder value true");
  ASSERT_TRUE(e.Ready());
  const std::string pos = "startpos moves g1f3";
  std::vector<std::string> lines = Search(e, pos, "go depth 4");
  CheckLines(lines, pos);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(Words(lines.back()).back(), "NULL") << lines.back();
}

TEST(Search, OutputDelayHoldsBackTheInfoLines) {
  Engine e(HALDRIN_PATH);
  e.Send("setoption name OutputDelay value 3000");
  std::vector<std::string> lines = Search(e, "startpos", "go movetime 400");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.size(), 2u);  // the echo and "bestmove"
  EXPECT_EQ(lines[0], "Optional OutputDelay 3000");
  CheckLines({lines.back()}, "startpos");
}

bool HasDepthLines(const std::vector<std::string> &lines) {
  for (const std::string &l : lines)
    if (DepthLine(l)) return true;
  return false;
}

// After a deep search, the same position is answered from the hash without a search
// when no other move comes near; never twice in a row, never with Ponder on or the
// option off.
TEST(Search, InstantMoveFromTheHash) {
  const std::string queen_taken = "fen rnbQkbnr/ppp2ppp/8/4p3/4P3/8/PPP2PPP/RNB1KBNR b KQkq - 0 4";
  const std::string go = "go wtime 10000 btime 10000";
  // The earlier search has a clock: an analysis leaves no instant move behind.
  const std::string deep = "go depth 12 wtime 1000000 btime 1000000";
  {
    Engine e(HALDRIN_PATH);
    CheckLines(Search(e, queen_taken, deep), queen_taken);
    const double t0 = NowMs();
    std::vector<std::string> lines = Search(e, queen_taken, go);
    EXPECT_LT(NowMs() - t0, 500 + kSlackMs);
    EXPECT_EQ(CheckLines(lines, queen_taken), "e8d8");
    EXPECT_FALSE(HasDepthLines(lines));
    EXPECT_TRUE(HasDepthLines(Search(e, queen_taken, go)));
  }
  for (const char *option : {"AllowInstantMoveFromHash value false", "Ponder value true"}) {
    Engine e(HALDRIN_PATH);
    e.Send(std::string("setoption name ") + option);
    ASSERT_TRUE(e.Ready());
    CheckLines(Search(e, queen_taken, deep), queen_taken);
    EXPECT_TRUE(HasDepthLines(Search(e, queen_taken, go))) << option;
  }
}

// The current move lines come only from 11 plies on, and only with SendCurrmove.
TEST(Search, CurrentMoveLinesInDeepIterations) {
  const std::string pawn = "fen 8/5k2/8/3K4/8/8/3P4/8 w - - 0 1";
  // The lines of one search: how many, checking that they come from the given ply on
  // and number the moves of each iteration from 1.
  auto count_lines = [&](const std::vector<std::string> &lines, int from) {
    int depth = 0, next = 1, count = 0;
    for (const std::string &l : lines) {
      if (DepthLine(l)) {
        depth = std::stoi(Field(l, "depth"));
        next = 1;
      }
      if (CurrMoveLine(l)) {
        EXPECT_GE(depth, from) << l;
        EXPECT_EQ(Field(l, "currmovenumber"), std::to_string(next++)) << l;
        EXPECT_TRUE(IsLegal(pawn, Field(l, "currmove"))) << l;
        count++;
      }
    }
    return count;
  };
  for (bool on : {true, false}) {
    Engine e(HALDRIN_PATH);
    e.Send(std::string("setoption name SendCurrmove value ") + (on ? "true" : "false"));
    ASSERT_TRUE(e.Ready());
    // With a clock, the option decides, from the 11-ply iteration on.
    std::vector<std::string> lines = Search(e, pawn, "go depth 12 wtime 1000000 btime 1000000");
    CheckLines(lines, pawn);
    const int count = count_lines(lines, 11);
    if (on)
      EXPECT_GT(count, 0);
    else
      EXPECT_EQ(count, 0);
    // An analysis announces its moves from the 12-ply iteration on, whatever the
    // option says.
    e.Send("ucinewgame");
    lines = Search(e, pawn, "go depth 12");
    CheckLines(lines, pawn);
    EXPECT_GT(count_lines(lines, 12), 0);
  }
}

TEST(Search, QuitDuringASearchEndsAtOnce) {
  EngineProcess p(HALDRIN_PATH);
  p.Send("go infinite");
  p.Send("isready");
  bool found = false;
  p.ReadUntil("readyok", 5000, &found);
  ASSERT_TRUE(found);
  p.Send("quit");
  std::vector<std::string> rest = p.ReadAll(5000);
  for (const std::string &l : rest) EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << l;
  EXPECT_EQ(p.Wait(5000), 0);
}

}  // namespace

// Analysis searches (no clock) and MultiPV, driven as a GUI drives them: the lines
// of MultiPV are distinct legal moves in order of their scores, MultiPV 250 at depth
// 1 lists every legal move, "searchmoves" restricts an analysis but not a search
// with a clock, and a search with a clock prints its best move only, however many
// lines an earlier analysis printed.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_setup.h"
#include "perft.h"
#include "uci_session.h"

namespace {

// The last block of MultiPV lines before "bestmove": the lines from the last one
// numbered 1 on, in order, each of them a principal-variation line.
std::vector<std::string> LastBlock(const std::vector<std::string> &lines) {
  size_t from = lines.size();
  while (from > 0 && lines[from - 1].rfind("info multipv ", 0) != 0) from--;
  while (from > 0 && lines[from - 1].rfind("info multipv ", 0) == 0 && Field(lines[from], "multipv") != "1") from--;
  std::vector<std::string> block;
  for (size_t i = from; i < lines.size() && lines[i].rfind("info multipv ", 0) == 0; i++) {
    EXPECT_TRUE(PvLine(lines[i], "#")) << lines[i];
    block.push_back(lines[i]);
  }
  return block;
}

int Score(const std::string &l) {
  const std::vector<std::string> w = Words(l);
  for (size_t i = 0; i + 2 < w.size(); i++)
    if (w[i] == "score") {
      const int v = std::stoi(w[i + 2]);
      // Mates rank above every centipawn score, the nearest first.
      if (w[i + 1] == "mate") return v > 0 ? 100000 - v : -100000 - v;
      return v;
    }
  return 0;
}

// Every line of a MultiPV block is a legal principal variation; the block holds
// lines 1 to n, each with another first move, at one depth, scores not rising.
void CheckBlock(const std::vector<std::string> &block, const std::string &position, size_t n) {
  ASSERT_EQ(block.size(), n) << position;
  std::set<std::string> first;
  for (size_t i = 0; i < block.size(); i++) {
    const std::string &l = block[i];
    EXPECT_EQ(Field(l, "multipv"), std::to_string(i + 1)) << l;
    EXPECT_EQ(Field(l, "depth"), Field(block[0], "depth")) << l;
    if (i) {
      EXPECT_LE(Score(l), Score(block[i - 1])) << l;
    }
    first.insert(Field(l, "pv"));
    ExpectLegalPv(l, position);
  }
  EXPECT_EQ(first.size(), n) << position;
}

TEST(MultiPV, LinesAreDistinctLegalMovesInOrder) {
  Engine e(HALDRIN_PATH);
  const char *const positions[] = {
      "startpos",
      "fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
      "fen 2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
      "fen k7/8/1K6/8/8/8/8/1R6 w - - 0 1",
  };
  for (int n : {2, 5}) {
    e.Send("setoption name MultiPV value " + std::to_string(n));
    ASSERT_TRUE(e.Ready());
    for (const char *position : positions) {
      const std::vector<std::string> lines = Search(e, position, "go depth 7");
      ASSERT_FALSE(lines.empty()) << position;
      CheckBlock(LastBlock(lines), position, (size_t)n);
      // The best move is the first line's.
      EXPECT_EQ(Words(lines.back())[1], Field(LastBlock(lines)[0], "pv")) << position;
    }
  }
  // A position with fewer legal moves than lines lists them all.
  e.Send("setoption name MultiPV value 5");
  ASSERT_TRUE(e.Ready());
  const std::string two = "fen 7k/8/8/8/8/8/6q1/K7 w - - 0 1";
  ASSERT_EQ(Legal(two).size(), 1u);
  CheckBlock(LastBlock(Search(e, two, "go depth 4")), two, 1);
}

// The report a GUI reads when it stops an analysis: after the last "info depth"
// line, the last block of lines before "bestmove" holds lines 1 to n, n the smaller
// of MultiPV and the number of legal moves, each a legal line with another first
// move, line 1 starting with the best move.  Lines that the unfinished iteration
// had not reached come from the iteration before it, one ply shallower.
void CheckStoppedReport(const std::vector<std::string> &lines, const std::string &position, size_t n) {
  ASSERT_FALSE(lines.empty()) << "no bestmove";
  size_t from = 0;
  for (size_t i = 0; i < lines.size(); i++)
    if (DepthLine(lines[i])) from = i + 1;
  std::vector<std::string> block;
  for (size_t i = from; i + 1 < lines.size(); i++) {
    if (lines[i].rfind("info multipv ", 0) != 0) continue;
    if (Field(lines[i], "multipv") == "1") block.clear();
    block.push_back(lines[i]);
  }
  ASSERT_EQ(block.size(), n) << position << "\n" << (block.empty() ? lines.back() : block.back());
  std::set<std::string> first;
  for (size_t i = 0; i < n; i++) {
    const std::string &l = block[i];
    EXPECT_TRUE(PvLine(l, std::to_string(i + 1).c_str())) << l;
    ExpectLegalPv(l, position);
    first.insert(Field(l, "pv"));
    const int depth = std::stoi(Field(l, "depth")), top = std::stoi(Field(block[0], "depth"));
    EXPECT_TRUE(depth == top || depth == top - 1) << l;
    if (i) {
      EXPECT_LE(depth, std::stoi(Field(block[i - 1], "depth"))) << l;
    }
  }
  EXPECT_EQ(first.size(), n) << position;
  EXPECT_EQ(Words(lines.back())[1], Field(block[0], "pv")) << position;
}

// Analyses stopped after pseudo-random moments from 50 ms to 1 s, mostly in the
// middle of an iteration: three lines after 1. e4, and two in a position with only
// two legal moves.
void StopAnalyses(Engine &e, int runs, unsigned seed) {
  const std::string opening = "startpos moves e2e4";
  const std::string two = "fen r5k1/pp3ppp/2n5/8/8/8/PP2BPPP/3r2K1 w - - 0 1";
  ASSERT_EQ(Legal(two).size(), 2u);
  e.Send("setoption name MultiPV value 3");
  ASSERT_TRUE(e.Ready());
  std::mt19937 random(seed);
  for (int i = 0; i < runs; i++) {
    const std::string &position = i % 4 == 3 ? two : opening;
    e.Send("position " + position);
    e.Send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 951));
    e.Send("stop");
    CheckStoppedReport(e.Result(), position, position == two ? 2 : 3);
  }
}

TEST(MultiPV, AStoppedAnalysisReportsEveryLine) {
  Engine e(HALDRIN_PATH);
  StopAnalyses(e, 16, 6);
}

TEST(MultiPV, AStoppedThreadedAnalysisReportsEveryLine) {
  Engine e(HALDRIN_PATH);
  e.Send("setoption name TitanicMode value true");
  e.Send("setoption name TitanicCPUsSizings value 4");
  StopAnalyses(e, 12, 7);
}

// A "stop" waiting with the "go" is read at the first check of the input, here
// inside the search of the first root move: the report still names the move the
// engine plays.
TEST(MultiPV, AnAnalysisStoppedBeforeItsFirstLineReportsItsMove) {
  Engine e(HALDRIN_PATH);
  e.Send("setoption name MultiPV value 2");
  ASSERT_TRUE(e.Ready());
  const std::string position = "fen 4k3/2rqqr2/2nbbn2/3QQ3/3qq3/2NBBN2/2RQQR2/4K3 w - - 0 1";
  e.Send("position " + position);
  e.p.SendRaw("go infinite\nstop\n");
  CheckStoppedReport(e.Result(), position, 1);
}

// Positions reached by random legal plies from a few starting points, checks,
// promotions, castling and en passant among them.
std::vector<std::string> RandomPositions(int count) {
  const char *const roots[] = {
      "startpos",
      "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
  };
  std::mt19937 random(5);
  std::vector<std::string> out;
  while ((int)out.size() < count) {
    std::string position = roots[out.size() % 4];
    const int plies = (int)(random() % 24);
    for (int i = 0; i < plies; i++) {
      const std::vector<std::string> moves = Legal(position);
      if (moves.empty()) break;
      position = After(position, moves[random() % moves.size()]);
    }
    if (!Legal(position).empty()) out.push_back(position);
  }
  return out;
}

TEST(MultiPV, AllLinesAtDepthOneAreAllTheLegalMoves) {
  Engine e(HALDRIN_PATH);
  e.Send("setoption name MultiPV value 250");
  ASSERT_TRUE(e.Ready());
  for (const std::string &position : RandomPositions(300)) {
    const std::vector<std::string> lines = Search(e, position, "go depth 1");
    const std::vector<std::string> block = LastBlock(lines);
    std::set<std::string> listed;
    for (const std::string &l : block) listed.insert(Field(l, "pv"));
    const std::vector<std::string> legal = Legal(position);
    EXPECT_EQ(listed, std::set<std::string>(legal.begin(), legal.end())) << position;
    EXPECT_EQ(block.size(), legal.size()) << position;
  }
}

TEST(Analysis, SearchmovesRestrictsOnlyASearchWithoutAClock) {
  Engine e(HALDRIN_PATH);
  // A mate in one that "searchmoves" leaves out.
  const std::string mate = "fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
  std::vector<std::string> lines = Search(e, mate, "go depth 5 searchmoves g1f1 g1h1");
  for (const std::string &l : lines)
    if (PvLine(l)) {
      EXPECT_TRUE(Field(l, "pv") == "g1f1" || Field(l, "pv") == "g1h1") << l;
    }
  const std::string best = CheckLines(lines, mate);
  EXPECT_TRUE(best == "g1f1" || best == "g1h1") << best;
  // With a clock, AlwaysAnalyze runs the same search, and "searchmoves" is ignored.
  e.Send("setoption name AlwaysAnalyze value true");
  ASSERT_TRUE(e.Ready());
  EXPECT_EQ(CheckLines(Search(e, mate, "go wtime 5000 btime 5000 depth 5 searchmoves g1f1 g1h1"), mate), "a1a8");
  e.Send("setoption name AlwaysAnalyze value false");
  ASSERT_TRUE(e.Ready());
  // A list that matches no legal move leaves nothing to search.
  EXPECT_EQ(Search(e, mate, "go depth 4 searchmoves a1b2"), std::vector<std::string>{"bestmove NULL"});
  EXPECT_EQ(Search(e, "startpos", "go depth 3 searchmoves e2e5"), std::vector<std::string>{"bestmove NULL"});
}

TEST(MultiPV, ASearchWithAClockPrintsOnlyItsBestMove) {
  Engine e(HALDRIN_PATH);
  e.Send("setoption name MultiPV value 4");
  ASSERT_TRUE(e.Ready());
  const std::string first = "fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11";
  CheckBlock(LastBlock(Search(e, first, "go depth 6")), first, 4);
  // The lines of that analysis belong to another position.
  const std::string other = "fen 6k1/1p3pp1/p2p4/3P1P2/P1Bpn3/1P2q3/2P4P/5Q1K b - - 0 33";
  const std::vector<std::string> lines = Search(e, other, "go wtime 3000 btime 3000");
  EXPECT_NE(CheckLines(lines, other), "NULL");
  for (const std::string &l : lines) EXPECT_FALSE(PvLine(l, "#") && !PvLine(l, "1")) << l;
}

}  // namespace

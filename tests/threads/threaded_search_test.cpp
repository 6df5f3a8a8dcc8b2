// Threaded searches driven as a GUI drives them: legal answers from four threads,
// "stop", "isready" and "quit" answered at once however busy the threads are, many
// quick go/stop cycles, thread counts that change between searches, pondering, and
// one thread in threaded mode searching exactly as no thread does.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "uci_session.h"

namespace {

// How soon "stop", "isready" and "quit" act during a search as a rule, and how late
// a single answer may come on a machine busy with other work.
constexpr double kPromptMs = 50;
constexpr double kLatestMs = 5 * kPromptMs;

const char *const kPositions[] = {
    "startpos",
    "fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11",
    "fen 2kn4/ppN1R3/3p4/6rp/2NP3n/2P5/PP5r/4KR2 b - - 4 28",
    "fen 6k1/1p3pp1/p2p4/3P1P2/P1Bpn3/1P2q3/2P4P/5Q1K b - - 0 33",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen 8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
};

void Threads(Engine &e, int cpus) {
  e.Send("setoption name TitanicMode value true");
  e.Send("setoption name TitanicCPUsSizings value " + std::to_string(cpus));
  ASSERT_TRUE(e.Ready());
}

void Pause(double ms) {
  const double until = NowMs() + ms;
  while (NowMs() < until) {
  }
}

// Reads up to the line that begins with `prefix` and returns how long it took.
double Latency(Engine &e, const std::string &prefix, std::vector<std::string> *lines, double t0) {
  bool found = false;
  *lines = e.p.ReadUntil(prefix, 30000, &found);
  EXPECT_TRUE(found) << "no " << prefix;
  return NowMs() - t0;
}

TEST(ThreadedSearch, FourThreadsAnswerWithLegalMoves) {
  Engine e(HALDRIN_PATH);
  Threads(e, 4);
  for (const char *position : kPositions) {
    const std::string best = CheckLines(Search(e, position, "go depth 10"), position);
    EXPECT_NE(best, "NULL") << position;
  }
  // A mate is found as without threads.
  const std::string mate = "fen k7/8/1K6/8/8/8/8/1R6 w - - 0 1";
  std::vector<std::string> lines = Search(e, mate, "go depth 8");
  CheckLines(lines, mate);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find(" score mate 2 "), std::string::npos) << lines[lines.size() - 2];
}

// Fifty searches stopped after a random moment, some asked "isready" first, mixed
// with short searches to a fixed depth: every search answers once, with a legal
// move, and every "stop" and "isready" acts at once.
TEST(ThreadedSearch, StopGoCyclesAnswerPromptly) {
  Engine e(HALDRIN_PATH);
  Threads(e, 4);
  // The first threaded search starts the workers.
  CheckLines(Search(e, "startpos", "go depth 3"), "startpos");
  std::mt19937 random(11);
  std::vector<double> stops, readies;
  for (int i = 0; i < 50; i++) {
    const std::string position = kPositions[random() % (sizeof kPositions / sizeof *kPositions)];
    e.Send("position " + position);
    if (i % 5 == 4) {
      std::string go = "go depth ";
      go += std::to_string(1 + random() % 10);
      EXPECT_NE(CheckLines(Search(e, position, go), position), "NULL") << go;
      continue;
    }
    e.Send("go infinite");
    Pause((double)(random() % 150));
    std::vector<std::string> lines;
    if (random() % 2) {
      const double t0 = NowMs();
      e.Send("isready");
      readies.push_back(Latency(e, "readyok", &lines, t0));
    }
    const double t0 = NowMs();
    e.Send("stop");
    stops.push_back(Latency(e, "bestmove", &lines, t0));
    EXPECT_NE(CheckLines(lines, position), "NULL") << position;
  }
  // No second answer to any search.
  ASSERT_TRUE(e.Ready());
  EXPECT_TRUE(e.ReadyLines().size() == 1) << e.ReadyLines().front();
  // Each acts at once: within 50 ms as a rule, and never later than a machine busy
  // with other work can explain.
  for (std::vector<double> *times : {&stops, &readies}) {
    ASSERT_FALSE(times->empty());
    std::sort(times->begin(), times->end());
    EXPECT_LT((*times)[times->size() / 2], kPromptMs + kSlackMs);
    EXPECT_LT(times->back(), kLatestMs + kSlackMs);
  }
  e.Send("quit");
  EXPECT_EQ(e.p.Wait(5000), 0);
}

TEST(ThreadedSearch, QuitEndsABusySearchAtOnce) {
  Engine e(HALDRIN_PATH);
  Threads(e, 4);
  e.Send("position " + std::string(kPositions[1]));
  e.Send("go infinite");
  EXPECT_TRUE(e.NoAnswer(700));
  [[maybe_unused]] const double t0 = NowMs();
  e.Send("quit");
  EXPECT_EQ(e.p.Wait(5000), 0);
#ifndef HALDRIN_SANITIZED
  // (The sanitizers' own work at the exit takes longer than the engine's.)
  EXPECT_LT(NowMs() - t0, kLatestMs);
#endif
}

TEST(ThreadedSearch, ThreadCountChangesBetweenSearches) {
  Engine e(HALDRIN_PATH);
  for (int cpus : {2, 4, 1, 3, 4}) {
    Threads(e, cpus);
    for (const char *position : {kPositions[1], kPositions[3]}) {
      EXPECT_NE(CheckLines(Search(e, position, "go depth 9"), position), "NULL") << cpus << " " << position;
      e.Send("position " + std::string(position));
      e.Send("go infinite");
      EXPECT_TRUE(e.NoAnswer(100));
      e.Send("stop");
      EXPECT_NE(CheckLines(e.Result(5000), position), "NULL") << cpus;
    }
  }
  // Back to one thread without threaded mode.
  e.Send("setoption name TitanicMode value false");
  EXPECT_NE(CheckLines(Search(e, kPositions[2], "go depth 8"), kPositions[2]), "NULL");
}

TEST(ThreadedSearch, PonderThenPonderhitOrStop) {
  Engine e(HALDRIN_PATH);
  Threads(e, 4);
  const std::string pos = "startpos moves e2e4 c7c5";
  e.Send("position " + pos);
  e.Send("go ponder wtime 1000 btime 1000");
  EXPECT_TRUE(e.NoAnswer(1200));
  double t0 = NowMs();
  e.Send("ponderhit");
  std::vector<std::string> hit = e.Result(3000);
  EXPECT_LT(NowMs() - t0, 1000 + kSlackMs);
  CheckLines(hit, pos);
  e.Send("go ponder wtime 1000 btime 1000");
  EXPECT_TRUE(e.NoAnswer(300));
  t0 = NowMs();
  e.Send("stop");
  const std::vector<std::string> lines = e.Result(2000);
  EXPECT_LT(NowMs() - t0, kLatestMs + kSlackMs);
  CheckLines(lines, pos);
}

// The clock is kept with four threads as with one.
TEST(ThreadedSearch, MoveTimeAndClocksAreKept) {
  Engine e(HALDRIN_PATH);
  Threads(e, 4);
  const std::string pos = kPositions[1];
  for (const char *go : {"go movetime 400", "go wtime 1500 btime 1500 winc 50 binc 50", "go wtime 600 btime 600"}) {
    const double limit = std::string(go).find("movetime") != std::string::npos ? 400 + 60 : 1500;
    e.Send("position " + pos);
    const double t0 = NowMs();
    e.Send(go);
    const std::vector<std::string> lines = e.Result(10000);
    EXPECT_LT(NowMs() - t0, limit + kSlackMs) << go;
    EXPECT_NE(CheckLines(lines, pos), "NULL") << go;
  }
}

// The node count of the last line of an answer.
std::string Nodes(const std::vector<std::string> &lines) {
  return lines.size() >= 2 ? Field(lines[lines.size() - 2], "nodes") : "";
}

// With one thread, threaded mode searches on a copy of the root position: the same
// search, node for node, as without threads.
TEST(ThreadedSearch, OneThreadSearchesAsWithoutThreads) {
  Engine e(HALDRIN_PATH);
  for (const char *position : {kPositions[1], kPositions[2], kPositions[4]}) {
    std::vector<std::string> counts;
    for (const char *mode : {"false", "true"}) {
      e.Send(std::string("setoption name TitanicMode value ") + mode);
      e.Send("ucinewgame");
      std::vector<std::string> lines = Search(e, position, "go depth 9");
      CheckLines(lines, position);
      counts.push_back(Nodes(lines));
    }
    EXPECT_EQ(counts[0], counts[1]) << position;
    EXPECT_NE(counts[0], "");
  }
}

}  // namespace

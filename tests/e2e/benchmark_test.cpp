// The "benchmark" command: 16 searches with their normal output, a line per position
// and the totals; the same node counts on every run with one thread, threaded mode
// with one thread included; a go text that lines read during the benchmark do not
// change, and one far longer than any work buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uci_session.h"

namespace {

struct Benchmark {
  std::vector<std::string> positions;  // "Position i: Nodes: n Time: tms"
  std::vector<std::string> totals;     // "Total Nodes: ..." and "Total NPS: ..."
  int answers = 0;                     // "bestmove" lines
};

// Runs the benchmark line in a fresh engine after the given lines; `during` is sent
// right after it, while the benchmark runs.
Benchmark RunBenchmark(const std::string &line, const std::vector<std::string> &before = {},
                       const std::vector<std::string> &during = {}) {
  Engine e(HALDRIN_PATH);
  for (const std::string &l : before) e.Send(l);
  e.Send(line);
  for (const std::string &l : during) e.Send(l);
  Benchmark b;
  bool found = false;
  for (const std::string &l : e.p.ReadUntil("Total NPS: ", 60000, &found)) {
    if (l.rfind("Position ", 0) == 0) b.positions.push_back(l);
    if (l.rfind("Total ", 0) == 0) b.totals.push_back(l);
    if (l.rfind("bestmove ", 0) == 0) b.answers++;
  }
  EXPECT_TRUE(found) << line;
  // The engine takes commands again.
  EXPECT_TRUE(e.Ready());
  return b;
}

// The node counts of the position lines.
std::vector<long long> Nodes(const Benchmark &b) {
  std::vector<long long> n;
  for (const std::string &l : b.positions) n.push_back(std::stoll(Words(l)[3]));
  return n;
}

TEST(Benchmark, SixteenPositionsThenTheTotals) {
  const Benchmark b = RunBenchmark("benchmark go depth 5");
  ASSERT_EQ(b.positions.size(), 16u);
  EXPECT_EQ(b.answers, 16);
  long long sum = 0;
  for (size_t i = 0; i < b.positions.size(); i++) {
    EXPECT_TRUE(Matches(b.positions[i], {"Position", std::to_string(i + 1) + ":", "Nodes:", "#", "Time:", "#ms"}))
        << b.positions[i];
    sum += Nodes(b)[i];
  }
  ASSERT_EQ(b.totals.size(), 2u);
  EXPECT_EQ(b.totals[0].rfind("Total Nodes: " + std::to_string(sum) + " Time: ", 0), 0u) << b.totals[0];
  EXPECT_TRUE(Matches(b.totals[0], {"Total", "Nodes:", "#", "Time:", "#ms"})) << b.totals[0];
  EXPECT_TRUE(Matches(b.totals[1], {"Total", "NPS:", "#"})) << b.totals[1];
}

// With one thread a benchmark to a fixed depth is the same search every time.
TEST(Benchmark, SameNodesOnEveryRunWithOneThread) {
  const std::vector<long long> first = Nodes(RunBenchmark("benchmark go depth 7"));
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(Nodes(RunBenchmark("benchmark go depth 7")), first);
  EXPECT_EQ(Nodes(RunBenchmark("benchmark go depth 7", {"setoption name TitanicMode value true"})), first);
}

TEST(Benchmark, TheGoTextStaysAsItWasGiven) {
  const std::vector<long long> plain = Nodes(RunBenchmark("benchmark go depth 6"));
  ASSERT_EQ(plain.size(), 16u);
  // Lines read and dropped during the searches fill the input buffer the go text
  // came from.
  const std::vector<std::string> during = {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "ponderhit",
                                           "setoption name MultiPV value 3", "go infinite"};
  EXPECT_EQ(Nodes(RunBenchmark("benchmark go depth 6", {}, during)), plain);
  // A go text far longer than a line of the usual commands.
  EXPECT_EQ(Nodes(RunBenchmark("benchmark go" + std::string(5000, ' ') + "depth 6")), plain);
}

}  // namespace

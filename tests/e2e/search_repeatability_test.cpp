// A search to a fixed depth after a new game is repeatable: the same position and
// depth give the same node count, score and principal variation, in one process and
// in a fresh one, as a tester that compares engine versions by their node counts
// relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// The last "info multipv" line of a search, without its time and speed fields.
std::string Search(EngineProcess &engine, const std::string &position, int depth) {
  std::string command = "position ";
  command.append(position);
  engine.Send("ucinewgame");
  engine.Send(command);
  command = "go depth ";
  command.append(std::to_string(depth));
  engine.Send(command);
  bool found = false;
  const std::vector<std::string> lines = engine.ReadUntil("bestmove", 60000, &found);
  EXPECT_TRUE(found);
  std::string last;
  for (const std::string &l : lines)
    if (l.rfind("info multipv", 0) == 0) last = l;
  EXPECT_NE(last.find(" nodes "), std::string::npos) << position;
  // Drop "time T" and "nps N", which follow the clock.
  std::string kept;
  size_t i = 0;
  bool skip = false;
  while (i < last.size()) {
    size_t j = last.find(' ', i);
    if (j == std::string::npos) j = last.size();
    const std::string w = last.substr(i, j - i);
    if (skip) {
      skip = false;
    } else if (w == "time" || w == "nps") {
      skip = true;
    } else {
      kept.append(w).append(" ");
    }
    i = j + 1;
  }
  return kept.append("| ").append(lines.back());
}

TEST(SearchRepeatability, SameDepthSameTreeAfterANewGame) {
  const std::vector<std::string> positions = {
      "startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"};
  std::vector<std::string> first;
  {
    EngineProcess engine(HALDRIN_PATH);
    for (const std::string &p : positions) {
      first.push_back(Search(engine, p, 10));
      EXPECT_EQ(Search(engine, p, 10), first.back()) << p;
    }
    engine.Send("quit");
    EXPECT_EQ(engine.Wait(), 0);
  }
  EngineProcess engine(HALDRIN_PATH);
  for (size_t i = 0; i < positions.size(); i++) EXPECT_EQ(Search(engine, positions[i], 10), first[i]);
  engine.Send("quit");
  EXPECT_EQ(engine.Wait(), 0);
}

}  // namespace

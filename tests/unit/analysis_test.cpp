// The analysis top level, run in this process on a table with planted entries for
// the root: the move it searches first is the move of the deepest lower bound in the
// root's bucket (the earlier slot on a tie), and nothing stored goes first when that
// entry has no move.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "search/control.h"
#include "search/node_rules.h"

namespace {

struct Planted {
  int slot;
  bool own_key;     // the entry belongs to the root, not to another key of its bucket
  int depth_lower;  // 0: the entry holds only an upper bound
  const char *move;
};

uint32 MoveOf(const char *text) {
  if (!*text) return 0;
  return (uint32)(Square(text) << 6 | Square(text + 2));
}

// The first move of the first principal-variation line of an analysis of the start
// position to one ply: the first move in the order of the root list.
std::string FirstSearched(const std::vector<Planted> &planted) {
  TestPosition p;
  HashClear();
  p.Set("startpos");
  const uint64 key = p->DYN->HASH;
  typeHash *bucket = HashBucket(key);
  for (const Planted &e : planted) {
    typeHash &h = bucket[e.slot];
    h.hash = HashCheck(key) ^ (e.own_key ? 0 : 1);
    h.age = (uint8)AGE;
    h.move = (uint16)MoveOf(e.move);
    h.DepthLower = (uint8)e.depth_lower;
    h.ValueLower = 0;
    h.DepthUpper = e.depth_lower ? 0 : 4;
    h.ValueUpper = 0;
    h.flags = e.depth_lower ? HASH_LOWER : HASH_UPPER;
  }
  std::string go = "go depth 1";
  std::vector<char> text(go.begin(), go.end());
  text.push_back(0);
  text.push_back(0);
  InitSearch(p.get(), text.data());
  EXPECT_TRUE(ANALYSING);
  testing::internal::CaptureStdout();
  Search(p.get());
  std::istringstream out(testing::internal::GetCapturedStdout());
  HashClear();
  for (std::string line; std::getline(out, line);) {
    const size_t pv = line.find(" pv ");
    if (line.rfind("info multipv 1 ", 0) == 0 && pv != std::string::npos) return line.substr(pv + 4, 4);
  }
  return "";
}

TEST(AnalysisHashMove, DeepestLowerBoundOfTheRoot) {
  SetOptionDefaults();
  // With nothing stored, the root list starts with its highest move word.
  const std::string unordered = FirstSearched({});
  ASSERT_EQ(unordered.size(), 4u);
  ASSERT_NE(unordered, "b1c3");
  ASSERT_NE(unordered, "g1f3");
  struct Case {
    const char *name;
    std::vector<Planted> planted;
    const char *first;  // empty: the order without a hash move
  };
  const Case cases[] = {
      {"only entry", {{2, true, 6, "g1f3"}}, "g1f3"},
      {"deeper later slot", {{1, true, 4, "b1c3"}, {3, true, 12, "g1f3"}}, "g1f3"},
      {"deeper earlier slot", {{0, true, 12, "b1c3"}, {2, true, 4, "g1f3"}}, "b1c3"},
      {"tie: earlier slot", {{0, true, 8, "b1c3"}, {3, true, 8, "g1f3"}}, "b1c3"},
      {"deepest has no move", {{0, true, 6, "b1c3"}, {1, true, 10, ""}}, ""},
      {"upper bound only", {{0, true, 0, "b1c3"}, {1, true, 2, "g1f3"}}, "g1f3"},
      {"upper bound only, alone", {{1, true, 0, "b1c3"}}, ""},
      {"another key", {{0, false, 30, "b1c3"}, {2, true, 10, "g1f3"}}, "g1f3"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FirstSearched(c.planted), *c.first ? std::string(c.first) : unordered) << c.name;
  }
  SetOptionDefaults();
}

}  // namespace

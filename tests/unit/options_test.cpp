// Side effects of the options that a reply line cannot show: the piece scales
// rebuild the material table and empty the evaluation hash, and the noise options
// are the signed 32-bit numbers the evaluation reads.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "engine_setup.h"
#include "eval/terms.h"
#include "search/control.h"

namespace {

void Set(TestPosition &p, const std::string &text) {
  std::vector<char> t(text.begin(), text.end());
  t.push_back(0);
  t.push_back(0);
  testing::internal::CaptureStdout();
  SetOption(p.get(), t.data());
  testing::internal::GetCapturedStdout();
}

TEST(Options, PieceScaleRebuildsTheMaterialTableAndEmptiesTheEvaluationHash) {
  TestPosition p;
  p.SetFen("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  const int index = (int)((p->DYN->material >> 8) & 0x7FFFF);
  const sint16 before = MATERIAL[index].Value;
  Eval(p.get(), -0x7FFF0000, 0x7FFF0000, 0);
  EvalHash[0] = 12345;
  Set(p, "UCI_QueenScale (centipawns) value 2000");
  EXPECT_EQ(UCI_QueenScale, 1500u);
  EXPECT_NE(MATERIAL[index].Value, before);
  for (uint64 e : EvalHash) ASSERT_EQ(e, 0u);
  Set(p, "UCI_QueenScale value 950");
  EXPECT_EQ(MATERIAL[index].Value, before);
}

TEST(Options, NoiseOptionsAreSigned32Bit) {
  static_assert(std::is_same_v<decltype(RANDOM_COUNT), sint32>);
  static_assert(std::is_same_v<decltype(RANDOM_BITS), sint32>);
  TestPosition p;
  Set(p, "RandomCount value 5");
  Set(p, "RandomBits value 2");
  EXPECT_EQ(RANDOM_COUNT, 5);
  EXPECT_EQ(RANDOM_BITS, 2);
  SetOptionDefaults();
  EXPECT_EQ(RANDOM_COUNT, 0);
  EXPECT_EQ(RANDOM_BITS, 1);
}

TEST(Options, ValueIsTheTextAfterTheFirstValueWord) {
  TestPosition p;
  Set(p, "MultiPV value 7 value 9");
  EXPECT_EQ(MULTI_PV, 7);
  Set(p, "MultiPV value");  // an empty value reads 0
  EXPECT_EQ(MULTI_PV, 1);
  Set(p, "MultiPVvalue 12");  // found anywhere
  EXPECT_EQ(MULTI_PV, 12);
  SetOptionDefaults();
}

}  // namespace

// The won-position pass at the edges of the pass numbering: losses of passes up to
// 114 are coded in the work byte, later ones go to the SUPP file, and a loss deeper
// than a value byte can hold ends the build before anything is written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../src/builder/unmove.h"
#include "builder_setup.h"
#include "tb_writer.h"

namespace {

// The kings-only table, its own colour twin, with every position at its last move
// and one position won: the pass takes that position and its predecessors lose.
ZelphTotalBase *KingsAtTheirLastMove(const std::string &dir, uint64 *won) {
  ResetRegistry();
  EXPECT_TRUE(MakeDirectories(dir.c_str()));
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
  char name[4] = "";
  EXPECT_TRUE(ZelphTotal_add(tb, name, dir.c_str()));
  tb->PawnMult8 = 1;
  tb->MEMORIA = 1;
  tb->simm = 1;
  tb->Fsupp = nullptr;
  AllocateWorkData(tb);
  memset(tb->data, 1, (size_t)tb->pro);
  *won = 0;  // the first king slice: a legal pair of kings
  SetBit(tb->MAR, BitByte(tb, *won, 0), 0);
  return tb;
}

uint64 Losses(const ZelphTotalBase *tb, uint8 code) {
  uint64 n = 0;
  for (uint64 p = 0; p < tb->pro; p++) n += tb->data[p] == code;
  return n;
}

TEST(Passes, Pass114CodesItsLossesInTheWorkByte) {
  TempDir d;
  uint64 won;
  ZelphTotalBase *tb = KingsAtTheirLastMove(d.path() + "/3", &won);
  EXPECT_EQ(fareMARCO(tb, 113, tb), 1u);
  EXPECT_GT(Losses(tb, 244), 0u);
  EXPECT_EQ(tb->Fsupp, nullptr);
  EXPECT_TRUE(GetBit(tb->VIT, BitByte(tb, won, 0), 0));
  FreeWorkData(tb);
}

TEST(Passes, Pass115RecordsItsLossesInTheSuppFile) {
  TempDir d;
  uint64 won;
  ZelphTotalBase *tb = KingsAtTheirLastMove(d.path() + "/3", &won);
  // A link planted under the SUPP file's name is replaced, not written through.
  const std::string supp = d.path() + "/3/SUPP.", other = d.path() + "/other";
  std::ofstream(other) << "kept";
  ASSERT_EQ(symlink(other.c_str(), supp.c_str()), 0);
  EXPECT_EQ(fareMARCO(tb, 114, tb), 1u);
  EXPECT_EQ(std::filesystem::file_size(other), 4u);
  EXPECT_FALSE(std::filesystem::is_symlink(supp));
  const uint64 lost = Losses(tb, WB_LOST_SUPP);
  EXPECT_GT(lost, 0u);
  EXPECT_EQ(tb->supp, lost);
  ASSERT_NE(tb->Fsupp, nullptr);
  fflush(tb->Fsupp);
  EXPECT_EQ(std::filesystem::file_size(supp), 8 * (1 + lost));
  FILE *F = fopen(supp.c_str(), "rb");
  uint8 marker[8];
  ASSERT_EQ(fread(marker, 1, 8, F), 8u);
  fclose(F);
  const uint8 want[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x73, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(memcmp(marker, want, 8), 0);
  fclose(tb->Fsupp);
  tb->Fsupp = nullptr;
  FreeWorkData(tb);
}

TEST(PassesDeathTest, ALossBeyondWhatAValueByteHoldsEndsTheBuild) {
  TempDir d;
  uint64 won;
  ZelphTotalBase *tb = KingsAtTheirLastMove(d.path() + "/3", &won);
  const std::string supp = d.path() + "/3/SUPP.";
  tb->Fsupp = fopen(supp.c_str(), "w+");
  ASSERT_NE(tb->Fsupp, nullptr);
  // The builder's messages go to standard output; the death test reads the error output.
  EXPECT_EXIT((dup2(2, 1), fareMARCO(tb, MAX_LOSS_DEPTH, tb)), ::testing::ExitedWithCode(1),
              "Table  has a loss found in pass 248, deeper than the 247 a value byte holds");
  fclose(tb->Fsupp);
  tb->Fsupp = nullptr;
  FreeWorkData(tb);
}

}  // namespace

namespace {

TEST(WorkDataDeathTest, ATableTooLargeForMemoryPointsToDiskMode) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends the process itself when an allocation fails";
#else
  TempDir d;
  ResetRegistry();
  ASSERT_TRUE(MakeDirectories((d.path() + "/6").c_str()));
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
  char name[8] = "QRBP";
  ASSERT_TRUE(ZelphTotal_add(tb, name, (d.path() + "/6").c_str()));
  tb->PawnMult8 = (tb->PawnMult + 7) >> 3;
  // Far more work bytes than any machine holds (the largest real table has 22.7
  // billion positions), so that the first allocation fails at once.
  tb->pro = 1ULL << 45;
  EXPECT_EXIT((dup2(2, 1), AllocateWorkData(tb)), ::testing::ExitedWithCode(1), "build it in disk mode");
#endif
}

// The value of an en-passant reply comes from the table of what is left after it; a
// block of that table that does not decode ends the build rather than read as a reply
// that refutes nothing.
TEST(PassesDeathTest, ADamagedTableOfAnEnPassantReplyEndsTheBuild) {
  TempDir d;
  const std::string dir = d.path() + "/3";
  ASSERT_TRUE(MakeDirectories(dir.c_str()));
  tbw::WriteTotal(dir, "p", [](uint64) { return (uint8_t)2; });
  DamageBlocks(dir, "p");
  RegisterTables(d.path());
  ASSERT_NE(ZelphTotal_scop("p"), -1);
  // White's pawn has just stepped to e4, beside Black's pawn on d4; the kings on a1
  // and h8.
  tipo_fPOS f{};
  f.pi[0] = 1, f.sq[0] = 28, f.pi[1] = 9, f.sq[1] = 27;
  f.wK = 0, f.bK = 63;
  EXPECT_EXIT((dup2(2, 1), EnPassantReply(f, 0, 28, 27)), ::testing::ExitedWithCode(1),
              "Cannot read .*/3/COMP.p for the position 7k/8/8/8/8/4p3/8/K7 w - - 0 1");
  ResetRegistry();
}

}  // namespace

// Finishing a table: work bytes, won bits and the SUPP file of late losses become
// value bytes in compressed blocks that the engine's reader gives back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "builder_setup.h"

namespace {

// A table record with memory-mode work data, registered under a temporary directory.
ZelphTotalBase *WorkTable(const std::string &dir, const char *name) {
  ResetRegistry();
  SetTotalBaseCache(4);
  EXPECT_TRUE(MakeDirectories(dir.c_str()));
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
  char n[16];
  snprintf(n, sizeof n, "%s", name);
  EXPECT_TRUE(ZelphTotal_add(tb, n, dir.c_str()));
  tb->PawnMult8 = (tb->PawnMult + 7) >> 3;
  tb->MEMORIA = 1;
  tb->Fsupp = nullptr;
  AllocateWorkData(tb);
  return tb;
}

void Put(FILE *F, uint32 a, uint32 b) {
  uint8 r[8];
  for (int k = 0; k < 4; k++) r[k] = (uint8)(a >> (8 * k)), r[4 + k] = (uint8)(b >> (8 * k));
  ASSERT_EQ(fwrite(r, 1, 8, F), 8u);
}

// Reads every value of the finished table back through the registration and the page
// cache, as the engine does.
std::vector<uint8> ReadBack(const std::string &dir, const char *name, uint64 pro) {
  ZelphTotal_sott(name);
  EXPECT_EQ(ZelphTotal_registro(name, dir.c_str()), 1);
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[ZelphTotal_scop(name) & 0xFFFF];
  std::vector<uint8> v(pro);
  for (uint64 p = 0; p < pro; p++) v[p] = (uint8)tot_valu(tb, p);
  return v;
}

std::vector<std::string> Files(const std::string &dir) {
  std::vector<std::string> out;
  for (auto &e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Finishing, WorkBytesBecomeValueBytes) {
  TempDir d;
  const std::string dir = d.path() + "/3";
  ZelphTotalBase *tb = WorkTable(dir, "Q");
  std::vector<uint8> want(tb->pro);
  const uint8 codes[] = {1, 77, 125, 126, 127, 129, 130, 131, 244};
  for (uint64 p = 0; p < tb->pro; p++) {
    const uint64 s = p / tb->PawnMult, i = p % tb->PawnMult;
    uint8 b = codes[p % 9];
    const bool won = p % 7 == 0;
    tb->data[p] = b;
    if (won) SetBit(tb->VIT, BitByte(tb, s, i), i);
    want[p] = b == 126 ? 0 : won ? 1 : b <= 125 ? 2 : (uint8)(b - 127);
  }
  fine_rtb_memoria(tb);
  EXPECT_EQ(ReadBack(dir, "Q", want.size()), want);
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"COMP.Q", "iCOMP.Q"}));
}

// Losses past pass 114 take their pass number from the SUPP file.  With every value
// from 0 to 250 at random the first block codes to more than the 65536 bytes it holds,
// so that a block stored in place would overwrite the next one.
TEST(Finishing, LateLossesTakeTheirPassFromTheSuppFile) {
  TempDir d;
  const std::string dir = d.path() + "/3";
  ZelphTotalBase *tb = WorkTable(dir, "Z");
  ASSERT_EQ(tb->PawnMult, 40u);
  ASSERT_EQ(tb->pro, 72240u);  // two blocks, the second short
  const std::string supp = dir + "/SUPP.Z";
  tb->Fsupp = fopen(supp.c_str(), "w+");
  ASSERT_TRUE(tb->Fsupp);
  std::mt19937 rng(11);
  std::vector<uint8> want(tb->pro);
  for (uint64 p = 0; p < tb->pro; p++) {
    want[p] = (uint8)(rng() % 251);
    // Values up to 117 come from the work byte alone (127 + v), the rest from a loss
    // in pass v - 3.
    tb->data[p] = want[p] < 3 + SUPP_FIRST_PASS ? (uint8)(127 + want[p]) : (uint8)WB_LOST_SUPP;
  }
  for (int N = SUPP_FIRST_PASS; N <= MAX_LOSS_DEPTH; N++) {
    Put(tb->Fsupp, 0xFFFFFFFFu, 0xFFFF0000u | (uint32)N);
    for (uint64 p = 0; p < tb->pro; p++)
      if (tb->data[p] == WB_LOST_SUPP && want[p] == 3 + N) {
        Put(tb->Fsupp, (uint32)(p % tb->PawnMult), (uint32)(p / tb->PawnMult));
        tb->supp++;
      }
  }
  fine_rtb_memoria(tb);
  EXPECT_EQ(ReadBack(dir, "Z", want.size()), want);
  EXPECT_EQ(Files(dir), (std::vector<std::string>{"COMP.Z", "iCOMP.Z"}));
  const ZelphTotalBase *read = &TABLE_TOTAL_BASES[ZelphTotal_scop("Z") & 0xFFFF];
  EXPECT_GT(read->indici[1] - read->indici[0], 65536u) << "the first block should code to more than it holds";
}

TEST(Finishing, SuppSplitCopiesMarkersToEveryGroup) {
  TempDir d;
  const std::string dir = d.path() + "/3";
  ZelphTotalBase *tb = WorkTable(dir, "Q");  // 462 slices: 11 per group
  const std::string supp = dir + "/SUPP.Q";
  tb->Fsupp = fopen(supp.c_str(), "w+");
  Put(tb->Fsupp, 0xFFFFFFFFu, 0xFFFF0073u);
  Put(tb->Fsupp, 5, 0);
  Put(tb->Fsupp, 6, 461);
  Put(tb->Fsupp, 0xFFFFFFFFu, 0xFFFF0074u);
  Put(tb->Fsupp, 7, 22);
  // A link planted under the name of a group file is replaced, not written through.
  const std::string other = d.path() + "/other";
  std::ofstream(other) << "kept";
  ASSERT_EQ(symlink(other.c_str(), (dir + "/SUPP5.Q").c_str()), 0);
  uint64 count[42];
  supp_42_iniz(tb, count);
  EXPECT_EQ(std::filesystem::file_size(other), 4u);
  EXPECT_EQ(count[0], 1u);
  EXPECT_EQ(count[41], 1u);
  EXPECT_EQ(count[2], 1u);
  struct stat st;
  EXPECT_NE(stat(supp.c_str(), &st), 0) << "the SUPP file is removed";
  for (int g = 0; g < 42; g++) {
    const std::string path = dir + "/SUPP" + std::to_string(g) + ".Q";
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << g;
    EXPECT_EQ((uint64)st.st_size, 16 + 8 * count[g]) << g;
    std::filesystem::remove(path);
  }
  FreeWorkData(tb);
}

}  // namespace

// A smaller table whose blocks no longer decode, as a user meets it: the index is
// sound, so the table registers, but a build that probes it would take its missing
// values for positions without a value and write a wrong table.  The build ends with
// the table's file and the position instead, and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder_setup.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// The under-promotion of KPK to a knight is probed in the table of a lone knight.
TEST(DamagedTables, APromotionTableEndsThePopulation) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Q", "R", "B", "N"}).code, 0);
  const std::vector<std::string> before = RegularFiles(d.path());
  DamageBlocks(d.path() + "/ZelphTotalBase/3", "n");
  const RunResult r = Zelphbuild(d.path(), {"--noload-triple", "P"});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_TRUE(StartsWith(r.lines.back(), "Cannot read ZelphTotalBase/3/COMP.n for the position ")) << r.lines.back();
  // A FEN another program reads: its full-move number starts at 1.
  EXPECT_EQ(r.lines.back().substr(r.lines.back().size() - 4), " 0 1") << r.lines.back();
  // No table of KPK, no work or lock file.
  EXPECT_EQ(RegularFiles(d.path()), before);
}

// Two damaged blocks of KQKR: the triple table would come out with wrong outcomes.
TEST(DamagedTables, ATotalTableEndsTheTripleBuild) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Qr"}).code, 0);
  ASSERT_EQ(Zelphbuild(d.path(), {"--ZelphTripleBase", "--recurse", "Qr"}).code, 0);
  const std::string triple = d.path() + "/ZelphTripleBase/4";
  ASSERT_TRUE(fs::remove(triple + "/TRIPLE.Qr"));
  DamageBlocks(d.path() + "/ZelphTotalBase/4", "Qr", {3, 17});
  const RunResult r = Zelphbuild(d.path(), {"--ZelphTripleBase", "Qr"});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_TRUE(StartsWith(r.lines.back(), "Cannot read ZelphTotalBase/4/COMP.Qr for the position ")) << r.lines.back();
  EXPECT_TRUE(fs::is_empty(triple));
}

}  // namespace

// A smaller table whose blocks no longer decode, as a user meets it: the index is
// sound, so the table registers, but a build that probes it would take its missing
// values for positions without a value and write a wrong table.  The build ends with
// the table's file and the position instead, and leaves nothing behind.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "builder_setup.h"
#include "tb_writer.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// The sum of the counts that the statistics printed, one "value count" line each.
long long Counted(const std::vector<std::string> &lines) {
  long long sum = 0;
  for (const std::string &l : lines)
    if (!l.empty() && isdigit((unsigned char)l[0])) sum += std::stoll(l.substr(l.find(' ') + 1));
  return sum;
}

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

// A block of KRK that no longer yields its positions: one flipped bit leaves a block
// that still decodes, only to fewer positions than it holds, and a broken Huffman
// stream one that does not decode at all.  A build of KQKR that probes the table
// stops at either, and the statistics refuse it too instead of counting what they
// got.
TEST(DamagedTables, StatisticsRefuseEveryBlockTheProbesRefuse) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Q", "r"}).code, 0);
  const std::string dir = d.path() + "/ZelphTotalBase/3", data = dir + "/COMP.r";
  const tbw::Bytes intact = tbw::ReadFile(data);
  const std::vector<std::string> before = RegularFiles(d.path());

  // The intact table: counts for the 29568 positions, which add up.
  const RunResult whole = Zelphbuild(d.path(), {"--noload-triple", "--stats", "r"});
  ASSERT_EQ(whole.code, 0);
  EXPECT_EQ(Counted(whole.lines), 29568);

  struct Case {
    const char *damage;
    std::function<void()> apply;
  };
  const Case cases[] = {
      {"a flipped bit",
       [&] {
         tbw::Bytes b = intact;
         b.at(15) ^= 1;
         tbw::WriteFile(data, b);
       }},
      {"a broken Huffman stream", [&] { DamageBlocks(dir, "r", {0}); }},
  };
  for (const Case &c : cases) {
    c.apply();
    const RunResult stats = Zelphbuild(d.path(), {"--noload-triple", "--stats", "r"});
    EXPECT_EQ(stats.code, 1) << c.damage;
    ASSERT_FALSE(stats.lines.empty()) << c.damage;
    EXPECT_EQ(stats.lines.back(), "Block 0 of ZelphTotalBase/3/COMP.r does not decode") << c.damage;
    EXPECT_EQ(Counted(stats.lines), 0) << c.damage;

    const RunResult build = Zelphbuild(d.path(), {"--mem", "--noload-triple", "Qr"});
    EXPECT_EQ(build.code, 1) << c.damage;
    ASSERT_FALSE(build.lines.empty()) << c.damage;
    EXPECT_TRUE(StartsWith(build.lines.back(), "Cannot read ZelphTotalBase/3/COMP.r for the position "))
        << c.damage << ": " << build.lines.back();
    EXPECT_EQ(RegularFiles(d.path()), before) << c.damage;
    tbw::WriteFile(data, intact);
  }
}

}  // namespace

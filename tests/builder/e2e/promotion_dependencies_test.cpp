// The tables a promotion that captures leads to, as a user meets a gap among them: a
// pawn table rebuilt beside a three-man table that is truncated, removed or unreadable
// is not built (and the run goes on with the next name), and with --recurse the
// missing table is built first and the pawn table comes out as it did the first time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "builder_setup.h"
#include "tb_writer.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

using Snapshot = std::map<std::string, tbw::Bytes>;

Snapshot Files(const std::string &dir) {
  Snapshot s;
  for (const std::string &f : RegularFiles(dir)) s[f] = tbw::ReadFile(dir + "/" + f);
  return s;
}

// The pawn table with every table it needs, built once in each test process: the pawn
// takes the other side's piece as it promotes, which leads to the three-man tables of
// the promoted piece.
const std::string &Reference(const std::string &name) {
  static std::map<std::string, TempDir> built;
  auto [at, fresh] = built.try_emplace(name);
  if (fresh) {
    EXPECT_EQ(Zelphbuild(at->second.path(), {"--mem", "--recurse", "--noload-triple", name}).code, 0);
  }
  return at->second.path();
}

// A fresh copy of the tables of `name`, readable by every user.
void CopyReference(const std::string &name, const std::string &to) {
  fs::copy(Reference(name), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ASSERT_EQ(chmod(to.c_str(), 0755), 0);
}

enum class Damage { kTruncated, kRemoved, kUnreadable };

// Applies the damage to the table `name` of three men; false when the unprivileged
// user cannot reach the tables and the case is to be skipped.
bool Apply(Damage damage, const std::string &root, const std::string &name) {
  const std::string dir = root + "/ZelphTotalBase/3";
  switch (damage) {
    case Damage::kTruncated: EXPECT_EQ(truncate((dir + "/COMP." + name).c_str(), 100), 0); return true;
    case Damage::kRemoved:
      EXPECT_TRUE(fs::remove(dir + "/COMP." + name));
      EXPECT_TRUE(fs::remove(dir + "/iCOMP." + name));
      return true;
    case Damage::kUnreadable:
      EXPECT_EQ(chmod((dir + "/COMP." + name).c_str(), 0), 0);
      // A rebuild writes its files and locks into the table directories.
      for (const char *men : {"3", "4"}) EXPECT_EQ(chmod((root + "/ZelphTotalBase/" + men).c_str(), 0777), 0);
      return UnreachableWhenUnprivileged({ZELPHBUILD_PATH, dir, root + "/ZelphTotalBase/4"}).empty();
  }
  return false;
}

// Each damage in its own test, so that the three run side by side.
class PromotionDependencyTest : public testing::TestWithParam<Damage> {};

TEST_P(PromotionDependencyTest, AMissingTableOfAPromotionThatCapturesIsNeededFirst) {
  struct Case {
    std::vector<std::string> args;
    bool recurse;
  };
  const Case cases[] = {
      {{"--mem", "Pq"}, false},
      {{"Pq"}, false},
      {{"--mem", "--recurse", "Pq"}, true},
  };
  const Damage damage = GetParam();
  const Snapshot reference = Files(Reference("Pq"));
  for (const Case &c : cases) {
    const std::string what = c.args.front() + " " + c.args.back();
    TempDir d;
    CopyReference("Pq", d.path());
    if (!Apply(damage, d.path(), "r")) {
      ADD_FAILURE() << "the unprivileged user cannot reach the tables: " << what;
      continue;
    }
    const Snapshot before = Files(d.path());
    std::vector<std::string> args = {"--noload-triple"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunAs as = damage == Damage::kUnreadable ? RunAs::kUnprivileged : RunAs::kTester;
    const RunResult r = RunWithInput(ZELPHBUILD_PATH, "", 600000, args, d.path(), as);
    ASSERT_FALSE(r.lines.empty()) << what;
    if (c.recurse) {
      // The rook's table and its twin are built again, then the pawn table, and every
      // table file is what the first build wrote.
      EXPECT_EQ(r.code, 0) << what;
      EXPECT_TRUE(Contains(r.lines, "Recursing r")) << what;
      EXPECT_EQ(Untimed(r.lines).back(), "Fine Pq: Ts") << what;
      EXPECT_TRUE(Files(d.path()) == reference) << what;
    } else {
      EXPECT_EQ(r.code, 1) << what;
      EXPECT_EQ(r.lines.back(), "Needed dependency r unavailable") << what;
      EXPECT_FALSE(Contains(Untimed(r.lines), "Fine Pq: Ts")) << what;
      EXPECT_TRUE(Files(d.path()) == before) << what;
    }
  }
}

const char *DamageText(Damage d) {
  switch (d) {
    case Damage::kTruncated: return "Truncated";
    case Damage::kRemoved: return "Removed";
    case Damage::kUnreadable: return "Unreadable";
  }
  return "";
}
void PrintTo(Damage d, std::ostream *os) { *os << DamageText(d); }
std::string DamageName(const testing::TestParamInfo<Damage> &info) { return DamageText(info.param); }

INSTANTIATE_TEST_SUITE_P(Rook, PromotionDependencyTest,
                         testing::Values(Damage::kTruncated, Damage::kRemoved, Damage::kUnreadable), DamageName);

// The queen's table missing beside KPKR: the run goes on with the next name, and
// --recurse builds the queen's table first.
TEST(PromotionDependencies, TheRunGoesOnWithTheNextName) {
  const Snapshot reference = Files(Reference("Pr"));
  {
    TempDir d;
    CopyReference("Pr", d.path());
    ASSERT_TRUE(Apply(Damage::kRemoved, d.path(), "q"));
    const Snapshot before = Files(d.path());
    const RunResult r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "Pr", "R"});
    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> lines = Untimed(r.lines);
    EXPECT_TRUE(Contains(lines, "Needed dependency q unavailable"));
    EXPECT_FALSE(Contains(lines, "Fine Pr: Ts"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Fine R: Ts");
    EXPECT_TRUE(Files(d.path()) == before);
  }
  TempDir d;
  CopyReference("Pr", d.path());
  ASSERT_TRUE(Apply(Damage::kRemoved, d.path(), "q"));
  const RunResult r = Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Pr"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.lines, "Recursing q"));
  EXPECT_TRUE(Files(d.path()) == reference);
}

}  // namespace

// zelphbuild as a user meets it: the lines of a build in a fresh directory, the
// statistics, missing dependencies, refused names and options, and failing writes,
// after which no table is left that a reader would register.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "builder_setup.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

// The start-up lines in a directory without tables.
std::vector<std::string> StartupLines() {
  std::vector<std::string> l = {"TotalBaseCache is 64mb + (1mb)"};
  for (int n = 3; n <= 6; n++) {
    l.push_back("info string Reading directory ZelphTotalBase/" + std::to_string(n));
    l.push_back("info string Directory ZelphTotalBase/" + std::to_string(n) + " not found");
  }
  for (int n = 2; n <= 6; n++) {
    l.push_back("info string Reading directory ZelphTripleBase/" + std::to_string(n));
    l.push_back("info string Directory ZelphTripleBase/" + std::to_string(n) + " not found");
  }
  return l;
}

std::vector<std::string> Listing(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto &e : fs::recursive_directory_iterator(dir, ec)) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

bool Contains(const std::vector<std::string> &lines, const std::string &l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(Zelphbuild, BuildOfKqkInAFreshDirectory) {
  TempDir d;
  const RunResult r = Zelphbuild(d.path(), {"--mem", "--recurse", "Q"});
  EXPECT_EQ(r.code, 0);
  std::vector<std::string> want = StartupLines();
  const std::vector<std::string> build = {
      "Recursing ", "info string Register ZelphTotalBase #0 ", "INIZ  [Ts]", "NON RIMA 0 [Ts]", "Mossa 0",
      "MARCO 0 [Ts]", "info string Register ZelphTotalBase #1 ", "Fine : Ts",
      "info string Register ZelphTotalBase #2 Q", "info string Register ZelphTotalBase #3 q", "INIZ Q [Ts]",
      "INIZ q [Ts]",
      // Loop A: the side with the queen mates in at most ten moves.
      "NON RIMA 46 [Ts]", "Mossa 0", "MARCO 306 [Ts]", "NON RIMA 169 [Ts]", "Mossa 1", "MARCO 629 [Ts]",
      "NON RIMA 372 [Ts]", "Mossa 2", "MARCO 1135 [Ts]", "NON RIMA 936 [Ts]", "Mossa 3", "MARCO 2499 [Ts]",
      "NON RIMA 1773 [Ts]", "Mossa 4", "MARCO 3273 [Ts]", "NON RIMA 3190 [Ts]", "Mossa 5", "MARCO 4010 [Ts]",
      "NON RIMA 4997 [Ts]", "Mossa 6", "MARCO 4016 [Ts]", "NON RIMA 6769 [Ts]", "Mossa 7", "MARCO 1877 [Ts]",
      "NON RIMA 5483 [Ts]", "Mossa 8", "MARCO 335 [Ts]", "NON RIMA 1417 [Ts]", "Mossa 9", "MARCO 1 [Ts]",
      "NON RIMA 8 [Ts]", "Mossa 10", "MARCO 0 [Ts]",
      // Loop B: the bare king never wins.
      "NON RIMA 0 [Ts]", "Mossa 0", "MARCO 0 [Ts]", "info string Register ZelphTotalBase #4 Q",
      "info string Register ZelphTotalBase #5 q", "Fine Q: Ts"};
  want.insert(want.end(), build.begin(), build.end());
  EXPECT_EQ(Untimed(r.lines), want);
  EXPECT_EQ(Listing(d.path()),
            (std::vector<std::string>{"ZelphTotalBase", "ZelphTotalBase/3", "ZelphTotalBase/3/COMP.",
                                      "ZelphTotalBase/3/COMP.Q", "ZelphTotalBase/3/COMP.q", "ZelphTotalBase/3/iCOMP.",
                                      "ZelphTotalBase/3/iCOMP.Q", "ZelphTotalBase/3/iCOMP.q"}));

  // The options may stand anywhere; the tables found at start-up are registered.
  const RunResult again = Zelphbuild(d.path(), {"Q", "--recurse", "--mem", "--noload-triple"});
  EXPECT_EQ(again.code, 0);
  const std::regex kings("info string Register ZelphTotalBase #[0-9]+ ");
  EXPECT_TRUE(std::any_of(again.lines.begin(), again.lines.end(),
                          [&](const std::string &l) { return std::regex_match(l, kings); }));
  EXPECT_FALSE(Contains(again.lines, "Recursing "));
  EXPECT_EQ(Untimed(again.lines).back(), "Fine Q: Ts");
}

TEST(Zelphbuild, StatisticsOfTheKingsOnlyTable) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", ""}).code, 0);
  const RunResult r = Zelphbuild(d.path(), {"--noload", "--noload-triple", "--stats", ""});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"TotalBaseCache is 64mb + (1mb)",
                                               "info string Register ZelphTotalBase #0 ", "2 462"}));
  const RunResult missing = Zelphbuild(d.path(), {"--noload", "--noload-triple", "--stats", "KQK"});
  EXPECT_EQ(missing.lines.back(), "File not found KQK");
}

TEST(Zelphbuild, MissingDependencyWithoutRecursion) {
  TempDir d;
  // A pawn needs its promotions first, the queen first of all.
  RunResult r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "P"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.lines.back(), "Needed dependency Q unavailable");
  r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "Q"});
  EXPECT_EQ(r.lines.back(), "Needed dependency  unavailable");
  EXPECT_TRUE(Listing(d.path()).empty());
}

TEST(Zelphbuild, SecondNameFindsTheFirstWithoutRecursion) {
  TempDir d;
  const RunResult r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "", "N"});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(Contains(r.lines, "Needed dependency  unavailable"));
  EXPECT_EQ(Untimed(r.lines).back(), "Fine N: Ts");
}

TEST(Zelphbuild, RefusedNamesAndOptionsBuildNothing) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"--mem", "--MEM", "Q"}, {"Unknown option --MEM"}},
      {{"--mem", "--recurse=1", "Q"}, {"Unknown option --recurse=1"}},
      {{"--mem", "Q-R"}, {"Bad table name \"Q-R\""}},
      {{"--mem", "QRBNP", "x", "Q"}, {"Bad table name \"QRBNP\"", "Bad table name \"x\""}},
      {{"--mem", "../Q"}, {"Bad table name \"../Q\""}},
      {{"Q"}, {"Disk mode is not available yet: give --mem to build in memory"}},
  };
  for (const Case &c : cases) {
    TempDir d;
    const RunResult r = Zelphbuild(d.path(), c.args);
    EXPECT_EQ(r.code, 1) << c.args.back();
    std::vector<std::string> want = {"TotalBaseCache is 64mb + (1mb)"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(r.lines, want) << c.args.back();
    EXPECT_TRUE(Listing(d.path()).empty()) << c.args.back();
  }
  TempDir d;
  const RunResult none = Zelphbuild(d.path(), {});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.lines, StartupLines());
}

// After a failed build no index file is left that the engine's scan would register.
void ExpectNoTable(const std::string &dir) {
  for (const std::string &f : Listing(dir)) {
    EXPECT_EQ(f.find("iCOMP."), std::string::npos) << f;
    EXPECT_EQ(f.find("SUPP"), std::string::npos) << f;
  }
}

TEST(Zelphbuild, AFullDiskEndsTheBuildWithoutATable) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", ""}).code, 0);
  // The data file of Q is written through a link to a device that is always full.
  const std::string dir = d.path() + "/ZelphTotalBase/3/";
  ASSERT_EQ(symlink("/dev/full", (dir + ".part.COMP.Q").c_str()), 0);
  const RunResult r = Zelphbuild(d.path(), {"--mem", "Q"});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "Cannot write ZelphTotalBase/3/.part.COMP.Q: No space left on device");
  EXPECT_FALSE(Contains(Untimed(r.lines), "Fine Q: Ts"));
  EXPECT_FALSE(fs::exists(dir + "iCOMP.Q"));
  EXPECT_FALSE(fs::exists(dir + "COMP.Q"));
  EXPECT_FALSE(fs::exists(dir + ".part.iCOMP.Q"));
  EXPECT_TRUE(fs::exists(dir + "iCOMP."));  // the kings-only table stays
}

TEST(Zelphbuild, AnUnwritableTreeEndsTheBuild) {
  TempDir d;
  // The directory of three-man tables cannot be made: a file stands in its place.
  fs::create_directories(d.path() + "/ZelphTotalBase");
  std::ofstream(d.path() + "/ZelphTotalBase/3") << "not a directory";
  const RunResult r = Zelphbuild(d.path(), {"--mem", "--noload", ""});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines.back(), "Cannot create directory ZelphTotalBase/3: File exists");
  ExpectNoTable(d.path());
}

TEST(Zelphbuild, AReadOnlyDirectoryEndsTheBuild) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir ro;
  fs::create_directories(ro.path() + "/ZelphTotalBase/3");
  chmod((ro.path() + "/ZelphTotalBase/3").c_str(), 0555);
  const RunResult w = Zelphbuild(ro.path(), {"--mem", ""});
  EXPECT_EQ(w.code, 1);
  ExpectNoTable(ro.path());
  chmod((ro.path() + "/ZelphTotalBase/3").c_str(), 0755);
}

}  // namespace

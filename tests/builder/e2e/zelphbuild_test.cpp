// zelphbuild as a user meets it: the lines of a build in a fresh directory, the
// statistics, missing dependencies, refused names and options, and failing writes,
// after which no table is left that a reader would register.
#include <gtest/gtest.h>
#include <signal.h>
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
  // Gives 1 + 4 * 2 + 5 * 2 = 19 lines, since the total tables are looked for under 3 to 6 and the
  // triple tables under 2 to 6.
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

// Lists directories as well as files, unlike RegularFiles, so an empty result also proves that a
// run created no directory.
std::vector<std::string> Listing(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto &e : fs::recursive_directory_iterator(dir, ec)) out.push_back(fs::relative(e.path(), dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Text(const std::string &path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Links planted under the names of the work, temporary and lock files: those in
// `names` point at files of their own, those in `dangling` at files not there, which
// following the link would create.
struct PlantedLinks {
  std::string dir, other;
  std::vector<std::string> names, dangling;
  PlantedLinks(const std::string &root, const std::string &d, const std::vector<std::string> &n,
               const std::vector<std::string> &g)
      : dir(root + "/" + d + "/"), other(root + "/other/" + d + "/"), names(n), dangling(g) {
    fs::create_directories(dir);
    fs::create_directories(other);
    for (const std::string &f : names) {
      std::ofstream(other + f) << "kept " << f;
      EXPECT_EQ(symlink((other + f).c_str(), (dir + f).c_str()), 0) << f;
    }
    for (const std::string &f : dangling) EXPECT_EQ(symlink((other + f).c_str(), (dir + f).c_str()), 0) << f;
  }
  void ExpectUntouched() const {
    for (const std::string &f : names) EXPECT_EQ(Text(other + f), "kept " + f) << f;
    for (const std::string &f : dangling) EXPECT_FALSE(fs::exists(other + f)) << f;
  }
};

std::vector<std::string> Links(const std::string &dir) {
  std::vector<std::string> out;
  for (auto &e : fs::recursive_directory_iterator(dir))
    if (e.is_symlink()) out.push_back(e.path().filename().string());
  return out;
}

TEST(Zelphbuild, BuildOfKqkInAFreshDirectory) {
  TempDir d;
  const RunResult r = Zelphbuild(d.path(), {"--mem", "--recurse", "Q"});
  EXPECT_EQ(r.code, 0);
  std::vector<std::string> want = StartupLines();
  // Each table is registered twice, before INIZ and again after the last MARCO. The kings-only
  // table takes #0 and #1; Q and its colour-swapped q are built together and take #2 and #3, then
  // #4 and #5.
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
  // One build of Q leaves a data file and an index file for each of Q and q, and the listing would
  // also show a lock or a .part. file left behind.
  EXPECT_EQ(Listing(d.path()),
            (std::vector<std::string>{"ZelphTotalBase", "ZelphTotalBase/3", "ZelphTotalBase/3/COMP.",
                                      "ZelphTotalBase/3/COMP.Q", "ZelphTotalBase/3/COMP.q", "ZelphTotalBase/3/iCOMP.",
                                      "ZelphTotalBase/3/iCOMP.Q", "ZelphTotalBase/3/iCOMP.q"}));

  // The options may stand anywhere; the tables found at start-up are registered.
  const RunResult again = Zelphbuild(d.path(), {"Q", "--recurse", "--mem", "--noload-triple"});
  EXPECT_EQ(again.code, 0);
  // The kings-only table, found at start-up, is registered under an empty name.
  const std::string reg = "info string Register ZelphTotalBase #";
  // An empty name leaves the line ending in the space after the number. The first space after the
  // prefix must therefore be the last character: "#0 " matches, "#3 q" does not. The number itself
  // is left open.
  EXPECT_TRUE(std::any_of(again.lines.begin(), again.lines.end(), [&](const std::string &l) {
    return l.rfind(reg, 0) == 0 && l.back() == ' ' && l.find(' ', reg.size()) == l.size() - 1;
  }));
  // The kings-only table is already registered, so --recurse has nothing to build.
  EXPECT_FALSE(Contains(again.lines, "Recursing "));
  EXPECT_EQ(Untimed(again.lines).back(), "Fine Q: Ts");
}

TEST(Zelphbuild, StatisticsOfTheKingsOnlyTable) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", ""}).code, 0);
  const RunResult r = Zelphbuild(d.path(), {"--noload", "--noload-triple", "--stats", ""});
  EXPECT_EQ(r.code, 0);
  // With both scans off no directory line appears, so the single Register line comes from the
  // statistics run itself.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"TotalBaseCache is 64mb + (1mb)",
                                               "info string Register ZelphTotalBase #0 ", "2 462"}));
  // Only the kings-only table exists here; the message repeats the name as it was typed.
  const RunResult missing = Zelphbuild(d.path(), {"--noload", "--noload-triple", "--stats", "KQK"});
  EXPECT_EQ(missing.lines.back(), "File not found KQK");
}

// The re-indexed copy, installed under the normal names, gives every position the
// value of the original.
TEST(Zelphbuild, ReindexedCopyReadsTheSame) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Qr"}).code, 0);
  PlantedLinks links(d.path(), "ZelphTotalBase/4", {"NEWiCOMP.Qr", ".part.NEWCOMP.Qr"},
                     {"NEWCOMP.Qr", ".part.NEWiCOMP.Qr"});
  const RunResult r = Zelphbuild(d.path(), {"--noload-triple", "--reindici", "KQKR"});
  EXPECT_EQ(r.code, 0);
  links.ExpectUntouched();
  EXPECT_EQ(r.lines.back(), "Force (28+1) indici to (2+1)");  // 29 blocks, 2 superblocks
  const std::string from = d.path() + "/ZelphTotalBase/4/", to = d.path() + "/copy/ZelphTotalBase/4/";
  fs::create_directories(to);
  fs::copy_file(from + "NEWiCOMP.Qr", to + "iCOMP.Qr");
  fs::copy_file(from + "NEWCOMP.Qr", to + "COMP.Qr");
  RegisterTables(d.path() + "/ZelphTotalBase");
  ZelphTotalBase *a = &TABLE_TOTAL_BASES[ZelphTotal_scop("Qr") & 0xFFFF];
  const uint64 pro = a->PawnMult * 462;
  std::vector<uint8> original(pro);
  for (uint64 p = 0; p < pro; p++) original[p] = (uint8)tot_valu(a, p);
  RegisterTables(d.path() + "/copy/ZelphTotalBase");
  ZelphTotalBase *b = &TABLE_TOTAL_BASES[ZelphTotal_scop("Qr") & 0xFFFF];
  EXPECT_EQ(b->BLOCCO_pro, 1u << 20);
  uint64 differ = 0;
  for (uint64 p = 0; p < pro; p++) differ += original[p] != (uint8)tot_valu(b, p);
  EXPECT_EQ(differ, 0u);
  const RunResult again = Zelphbuild(d.path() + "/copy", {"--noload-triple", "--reindici", "Qr"});
  EXPECT_EQ(again.lines.back(), "Done already reindici Qr");
}

TEST(Zelphbuild, MissingDependencyWithoutRecursion) {
  TempDir d;
  // A pawn needs its promotions first, the queen first of all.
  RunResult r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "P"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.lines.back(), "Needed dependency Q unavailable");
  r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "Q"});
  EXPECT_EQ(r.lines.back(), "Needed dependency  unavailable");
  EXPECT_TRUE(Listing(d.path()).empty());
}

// Every action that gives up on a name says why and goes on with the next name, and
// the run then ends with status 1.
TEST(Zelphbuild, ANameNotBuiltOrFoundEndsTheRunWithStatus1) {
  struct Case {
    std::vector<std::string> args;
    std::string last;
  };
  const Case cases[] = {
      {{"QR"}, "Needed dependency R unavailable"},
      {{"RNr"}, "Needed dependency rN unavailable"},
      {{"--stats", "QR"}, "File not found QR"},
      {{"--reindici", "QR"}, "File not found QR"},
      {{"--ZelphTripleBase", "Qr"}, "Needed dependency Qr unavailable"},
      {{"--ZelphTripleBase", "--recurse", "Qr"}, "Needed dependency Qr unavailable"},
  };
  for (const Case &c : cases) {
    TempDir d;
    const RunResult r = Zelphbuild(d.path(), c.args);
    EXPECT_EQ(r.code, 1) << c.args.back();
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), c.last) << c.args.back();
  }
  // The names after one given up on are still built.
  TempDir d;
  const RunResult r = Zelphbuild(d.path(), {"--mem", "--noload-triple", "Q", ""});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.lines, "Needed dependency  unavailable"));
  EXPECT_EQ(Untimed(r.lines).back(), "Fine : Ts");
  EXPECT_TRUE(fs::exists(d.path() + "/ZelphTotalBase/3/iCOMP."));
}

TEST(Zelphbuild, AFullRegistryIsFoundBeforeTheBuild) {
  TempDir d;
  // Every build of the kings-only table, its own colour twin, takes two of the 1024
  // records, one to build it and one for its finished files: 511 builds leave two,
  // and Q with its twin needs four.
  std::vector<std::string> args = {"--mem", "--noload-triple"};
  args.insert(args.end(), 511, "");
  args.push_back("Q");
  const RunResult r = Zelphbuild(d.path(), args);
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "The table registry is full: cannot build Q");
  EXPECT_FALSE(Contains(Untimed(r.lines), "INIZ Q [Ts]"));
  EXPECT_EQ(Listing(d.path()), (std::vector<std::string>{"ZelphTotalBase", "ZelphTotalBase/3", "ZelphTotalBase/3/COMP.",
                                                         "ZelphTotalBase/3/iCOMP."}));
}

TEST(Zelphbuild, SecondNameFindsTheFirstWithoutRecursion) {
  TempDir d;
  // The empty name builds the kings-only table, which N needs. It has to come first, as nothing
  // here asks for recursion.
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
  // Valid names stand beside the bad ones on purpose: Q must not be built when another argument is
  // refused. The fourth case also shows that every bad name is reported, not just the first.
  const Case cases[] = {
      {{"--mem", "--MEM", "Q"}, {"Unknown option --MEM"}},
      {{"--mem", "--recurse=1", "Q"}, {"Unknown option --recurse=1"}},
      {{"--mem", "Q-R"}, {"Bad table name \"Q-R\""}},
      {{"--mem", "QRBNP", "x", "Q"}, {"Bad table name \"QRBNP\"", "Bad table name \"x\""}},
      {{"--mem", "../Q"}, {"Bad table name \"../Q\""}},
  };
  for (const Case &c : cases) {
    TempDir d;
    const RunResult r = Zelphbuild(d.path(), c.args);
    EXPECT_EQ(r.code, 1) << c.args.back();
    // Only the cache line precedes the refusal, so arguments are checked before any table
    // directory is read.
    std::vector<std::string> want = {"TotalBaseCache is 64mb + (1mb)"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(r.lines, want) << c.args.back();
    EXPECT_TRUE(Listing(d.path()).empty()) << c.args.back();
  }
  TempDir d;
  // No names at all is not an error: the run does its start-up scan and ends with 0.
  const RunResult none = Zelphbuild(d.path(), {});
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.lines, StartupLines());
}

// After a failed build no index file is left that the engine's scan would register.
void ExpectNoTable(const std::string &dir) {
  // The substring search also catches an index still under its temporary name, such as
  // .part.iCOMP.Q. A data file alone passes, since "COMP.Q" does not contain "iCOMP.".
  for (const std::string &f : Listing(dir)) {
    EXPECT_EQ(f.find("iCOMP."), std::string::npos) << f;
    EXPECT_EQ(f.find("SUPP"), std::string::npos) << f;
  }
}

TEST(Zelphbuild, AFullDiskEndsTheBuildWithoutATable) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", ""}).code, 0);
  // The data file of Q (1441 bytes) cannot be written whole.
  const std::string dir = d.path() + "/ZelphTotalBase/3/";
  const RunResult r = ZelphbuildWithFilesUpTo(d.path(), {"--mem", "Q"}, 512);
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "Cannot write ZelphTotalBase/3/.part.COMP.Q: File too large");
  EXPECT_FALSE(Contains(Untimed(r.lines), "Fine Q: Ts"));
  EXPECT_FALSE(fs::exists(dir + "iCOMP.Q"));
  EXPECT_FALSE(fs::exists(dir + "COMP.Q"));
  EXPECT_FALSE(fs::exists(dir + ".part.iCOMP.Q"));
  EXPECT_TRUE(fs::exists(dir + "iCOMP."));  // the kings-only table stays
}

// A file-size limit set by the shell that starts the builder (`ulimit -f`) makes a
// write past it raise SIGXFSZ, which ends a process by default.  The builder ignores
// it, so the write fails like one on a full disk: a line and status 1, and no work,
// lock or partly written file is left (a table finished before the failing write
// stays, whole).
TEST(Zelphbuild, AShellFileSizeLimitEndsTheBuildWithALine) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "Q", "R"}).code, 0);
  signal(SIGXFSZ, SIG_DFL);
  for (const char *mode : {"", "--mem "}) {
    const std::string command = std::string("ulimit -f 64; exec ") + ZELPHBUILD_PATH + " " + mode + "--recurse QR";
    const RunResult r = RunWithInput("/bin/bash", "", 600000, {"-c", command}, d.path());
    EXPECT_EQ(r.code, 1) << command;
    ASSERT_FALSE(r.lines.empty()) << command;
    EXPECT_EQ(r.lines.back().rfind("Cannot write ", 0), 0u) << r.lines.back();
    EXPECT_NE(r.lines.back().find(": File too large"), std::string::npos) << r.lines.back();
    const std::string dir = d.path() + "/ZelphTotalBase/4/";
    for (const std::string &f : Listing(dir)) {
      const bool index = f.rfind("iCOMP.", 0) == 0;
      EXPECT_TRUE(index || f.rfind("COMP.", 0) == 0) << command << ": " << f;
      if (index) {
        EXPECT_TRUE(fs::exists(dir + f.substr(1))) << command << ": " << f;
      }
    }
  }
}

// The builder makes its files afresh, never writes through a link planted under their
// names and leaves no such link behind.
TEST(Zelphbuild, PlantedLinksAreNeverWrittenThrough) {
  TempDir d;
  PlantedLinks total(d.path(), "ZelphTotalBase/3",
                     {"RIMA.", "MARC.", "VITT.", "PERD.", "LOCK.", ".part.COMP.", ".part.iCOMP.", "RIMA.Q", "MARC.q",
                      "VITT.Q", "PERD.q", ".part.COMP.Q", ".part.iCOMP.q", "LOCK.Q"},
                     {"LOCK.q", "RIMA.q"});
  const RunResult r = Zelphbuild(d.path(), {"--recurse", "--noload-triple", "Q"});
  EXPECT_EQ(r.code, 0) << (r.lines.empty() ? "" : r.lines.back());
  total.ExpectUntouched();
  EXPECT_EQ(Listing(total.dir),
            (std::vector<std::string>{"COMP.", "COMP.Q", "COMP.q", "iCOMP.", "iCOMP.Q", "iCOMP.q"}));
  EXPECT_EQ(Links(d.path() + "/ZelphTotalBase"), std::vector<std::string>{});

  PlantedLinks triple(d.path(), "ZelphTripleBase/2", {".part.TRIPLE."}, {"LOCK.TRIPLE."});
  const RunResult t = Zelphbuild(d.path(), {"--ZelphTripleBase", ""});
  EXPECT_EQ(t.code, 0) << (t.lines.empty() ? "" : t.lines.back());
  triple.ExpectUntouched();
  EXPECT_EQ(Listing(triple.dir), std::vector<std::string>{"TRIPLE."});
  EXPECT_EQ(Links(d.path() + "/ZelphTripleBase"), std::vector<std::string>{});
}

TEST(Zelphbuild, AnUnwritableTreeEndsTheBuild) {
  TempDir d;
  // The directory of three-man tables cannot be made: a file stands in its place.
  fs::create_directories(d.path() + "/ZelphTotalBase");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // builder starts.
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
  // Mode 0555 keeps reading and searching but takes away writing, so the directory can be scanned
  // while no file can be created in it.
  chmod((ro.path() + "/ZelphTotalBase/3").c_str(), 0555);
  const RunResult w = Zelphbuild(ro.path(), {"--mem", ""});
  EXPECT_EQ(w.code, 1);
  ExpectNoTable(ro.path());
  // Write permission comes back before `ro` is destroyed, because removing anything left in the
  // directory needs it. The checks above are EXPECTs, which do not return early, so this line is
  // reached even when they fail.
  chmod((ro.path() + "/ZelphTotalBase/3").c_str(), 0755);
}

}  // namespace

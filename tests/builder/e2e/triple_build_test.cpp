// zelphbuild --ZelphTripleBase as a user meets it: the files and their names, the
// dependencies it builds or reports, and no file at all when the total tables the
// values come from are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "builder_setup.h"
#include "tb_writer.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Building(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (const std::string &l : lines)
    if (l.rfind("Recursing", 0) == 0 || l.rfind("Needed", 0) == 0 || l.rfind("ZelphTriple_fare", 0) == 0 ||
        l.rfind("No position", 0) == 0)
      out.push_back(l);
  return out;
}

TEST(TripleBuild, TablesAndTheirDependenciesFromTheTotalTables) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Qr"}).code, 0);
  // The triple king form, with the material's captures and the colour-swapped
  // tables the probe reads after them.
  const RunResult r = Zelphbuild(d.path(), {"--ZelphTripleBase", "--recurse", "Kwqbr"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Building(r.lines),
            (std::vector<std::string>{"Recursing r", "Recursing ", "ZelphTriple_fare ", "ZelphTriple_fare r",
                                      "Recursing R", "ZelphTriple_fare R", "Recursing Q", "ZelphTriple_fare Q",
                                      "Recursing q", "ZelphTriple_fare q", "ZelphTriple_fare Qr"}));
  // The counts of KQKR: every position enumerated is accounted for once.
  const auto at = std::find(r.lines.begin(), r.lines.end(), "ZelphTriple_fare Qr");
  ASSERT_LE(at + 4, r.lines.end());
  EXPECT_EQ(at[3], "tot:1892352/1892352 pb:10134/10134");
  const std::string T = "ZelphTripleBase/";
  EXPECT_EQ(RegularFiles(d.path() + "/" + T), (std::vector<std::string>{"2/TRIPLE.", "3/TRIPLE.Q", "3/TRIPLE.R",
                                                                        "3/TRIPLE.q", "3/TRIPLE.r", "4/TRIPLE.Qr"}));
  // One outcome only: the two-byte form.
  EXPECT_EQ(tbw::ReadFile(d.path() + "/" + T + "2/TRIPLE."), (tbw::Bytes{2, 0}));
  EXPECT_EQ(tbw::ReadFile(d.path() + "/" + T + "3/TRIPLE.Q"), (tbw::Bytes{1, 0}));
  EXPECT_EQ(tbw::ReadFile(d.path() + "/" + T + "4/TRIPLE.Qr").size(), 24296u);

  // A name in another order is the same table; the next run finds every dependency.
  const RunResult again = Zelphbuild(d.path(), {"--ZelphTripleBase", "rQ"});
  EXPECT_EQ(Building(again.lines), (std::vector<std::string>{"ZelphTriple_fare Qr"}));
  EXPECT_EQ(RegularFiles(d.path() + "/" + T).size(), 6u);
  const RunResult refused = Zelphbuild(d.path(), {"--ZelphTripleBase", "QRBN"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.lines.back(), "Bad table name \"QRBN\"");
}

TEST(TripleBuild, ABlockedPairInTheTripleKingForm) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Z"}).code, 0);
  const RunResult r = Zelphbuild(d.path(), {"--ZelphTripleBase", "--recurse", "Kwz"});
  EXPECT_EQ(r.code, 0);
  const std::vector<std::string> built = Building(r.lines);
  ASSERT_FALSE(built.empty());
  EXPECT_EQ(built.back(), "ZelphTriple_fare Z");
  EXPECT_TRUE(fs::is_regular_file(d.path() + "/ZelphTripleBase/3/TRIPLE.Z"));
  // A Black "z" is no unit at all.
  const RunResult black = Zelphbuild(d.path(), {"--ZelphTripleBase", "Kbz"});
  EXPECT_EQ(black.code, 1);
  EXPECT_EQ(black.lines.back(), "Bad table name \"Kbz\"");
}

TEST(TripleBuild, ATableWrittenInTheRunIsADependencyOfTheNextName) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Q"}).code, 0);
  const RunResult r = Zelphbuild(d.path(), {"--ZelphTripleBase", "", "q", "Q"});
  EXPECT_EQ(Building(r.lines),
            (std::vector<std::string>{"ZelphTriple_fare ", "ZelphTriple_fare q", "ZelphTriple_fare Q"}));
}

TEST(TripleBuild, NoFileWithoutTheTotalTables) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Q"}).code, 0);
  // Without recursion the missing triple dependency stops the table.
  RunResult r = Zelphbuild(d.path(), {"--ZelphTripleBase", "Q"});
  EXPECT_EQ(Building(r.lines), (std::vector<std::string>{"Needed dependency  unavailable"}));
  // The total tables are there but not registered: nothing is written, rather than
  // a table of nothing but draws, and no dependency is built first.
  r = Zelphbuild(d.path(), {"--ZelphTripleBase", "--recurse", "--noload", "Q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Building(r.lines), (std::vector<std::string>{"Needed dependency Q unavailable"}));
  EXPECT_FALSE(fs::exists(d.path() + "/ZelphTripleBase"));
}

// FNV-1a of a file's bytes.
uint64_t Fingerprint(const std::string &path) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint8_t b : tbw::ReadFile(path)) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

std::map<std::string, uint64_t> Fingerprints(const std::string &dir) {
  std::map<std::string, uint64_t> out;
  for (const std::string &f : RegularFiles(dir)) out[f] = Fingerprint(dir + "/" + f);
  return out;
}

void RemoveTotalTable(const std::string &dir, const std::string &name) {
  const std::string three = dir + "/ZelphTotalBase/3/";
  ASSERT_TRUE(fs::remove(three + "iCOMP." + name)) << name;
  ASSERT_TRUE(fs::remove(three + "COMP." + name)) << name;
}

// Every total table whose positions the build probes must be there: the capture and
// promotion probes into a missing one would answer nothing, and the table would come
// out other than from the complete set.  The run says which table is missing, ends
// with status 1 and writes no triple file; the complete set still gives its files.
TEST(TripleBuild, EveryTotalTableItProbesIsNeeded) {
  TempDir base;
  ASSERT_EQ(Zelphbuild(base.path(), {"--mem", "--recurse", "--noload-triple", "Qr", "P", "Z"}).code, 0);
  ASSERT_EQ(Zelphbuild(base.path(), {"--ZelphTripleBase", "--recurse", "Qr", "P", "Z"}).code, 0);
  const std::string T = "/ZelphTripleBase";
  const std::map<std::string, uint64_t> complete = Fingerprints(base.path() + T);
  EXPECT_EQ(complete, (std::map<std::string, uint64_t>{
                          {"2/TRIPLE.", 0x8395407b4f1363fULL},
                          {"3/TRIPLE.B", 0x8395407b4f1363fULL},
                          {"3/TRIPLE.N", 0x8395407b4f1363fULL},
                          {"3/TRIPLE.P", 0x7ba98d23b7728c59ULL},
                          {"3/TRIPLE.Q", 0x82f2207b4e88cc4ULL},
                          {"3/TRIPLE.R", 0x82f2207b4e88cc4ULL},
                          {"3/TRIPLE.Z", 0x4c01a3d26644a9e2ULL},
                          {"3/TRIPLE.b", 0x8395407b4f1363fULL},
                          {"3/TRIPLE.n", 0x8395407b4f1363fULL},
                          {"3/TRIPLE.p", 0xc71eec9f4cb53eaaULL},
                          {"3/TRIPLE.q", 0xa48062470b21773eULL},
                          {"3/TRIPLE.r", 0xfbba968f008ca32eULL},
                          {"4/TRIPLE.Qr", 0xe03f329b4176052bULL},
                      }));

  struct Case {
    std::string total;   // the total table removed
    std::string triple;  // the triple file removed, empty for all of them
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // The kings-only table, which the king's capture of a lone rook leads to: the
      // recursion stops at the first triple table that cannot be made.
      {"", "", {"--ZelphTripleBase", "--recurse", "Qr"}, {"Recursing r", "Needed dependency  unavailable"}},
      {"", "3/TRIPLE.r", {"--ZelphTripleBase", "r"}, {"Needed dependency  unavailable"}},
      // A lone queen, which a promotion leads to with Black to move.
      {"q", "3/TRIPLE.P", {"--ZelphTripleBase", "P"}, {"Needed dependency q unavailable"}},
      // A lone Black pawn, left when a blocked pair loses its Black pawn.
      {"p", "3/TRIPLE.Z", {"--ZelphTripleBase", "Z"}, {"Needed dependency p unavailable"}},
  };
  for (const Case &c : cases) {
    TempDir d;
    fs::copy(base.path(), d.path(), fs::copy_options::recursive);
    RemoveTotalTable(d.path(), c.total);
    std::map<std::string, uint64_t> kept;
    if (!c.triple.empty()) {
      ASSERT_TRUE(fs::remove(d.path() + T + "/" + c.triple));
      kept = complete;
      kept.erase(c.triple);
    } else {
      fs::remove_all(d.path() + T);
    }
    const RunResult r = Zelphbuild(d.path(), c.args);
    EXPECT_EQ(r.code, 1) << c.args.back();
    EXPECT_EQ(Building(r.lines), c.lines) << c.args.back();
    EXPECT_EQ(Fingerprints(d.path() + T), kept) << c.args.back();
  }
}

// A pawn's promotion that captures a piece on the last rank leads to a lone queen,
// which no other capture or promotion of KPKR reaches.
TEST(TripleBuild, APromotionThatCapturesNeedsItsTable) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Pr"}).code, 0);
  ASSERT_EQ(Zelphbuild(d.path(), {"--ZelphTripleBase", "--recurse", "Pr"}).code, 0);
  const std::string T = d.path() + "/ZelphTripleBase";
  ASSERT_TRUE(fs::remove(T + "/4/TRIPLE.Pr"));
  const std::map<std::string, uint64_t> before = Fingerprints(T);
  RemoveTotalTable(d.path(), "q");
  const RunResult r = Zelphbuild(d.path(), {"--ZelphTripleBase", "Pr"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Building(r.lines), (std::vector<std::string>{"Needed dependency q unavailable"}));
  EXPECT_EQ(Fingerprints(T), before);
}

}  // namespace

// zelphbuild --ZelphTripleBase as a user meets it: the files and their names, the
// dependencies it builds or reports, and no file at all when the total tables the
// values come from are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
  // a table of nothing but draws.
  r = Zelphbuild(d.path(), {"--ZelphTripleBase", "--recurse", "--noload", "Q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Building(r.lines),
            (std::vector<std::string>{"Recursing ", "Needed ZelphTotalBase  unavailable: no ZelphTripleBase ",
                                      "Needed ZelphTotalBase Q unavailable: no ZelphTripleBase Q"}));
  EXPECT_FALSE(fs::exists(d.path() + "/ZelphTripleBase"));
}

}  // namespace

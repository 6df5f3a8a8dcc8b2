// The population's probes of the tables its captures and promotions lead to: a move
// into a material without a registered table ends the build with the table's name,
// before anything is written, whatever kind of move it is.  The build is started
// here without its dependency check, which would otherwise refuse it first.
#include <gtest/gtest.h>
#include <unistd.h>

#include "builder_setup.h"

namespace {

struct Case {
  const char *built;  // the material built and registered first, "-" for none
  const char *name;   // the table whose population meets the gap
  const char *line;
};

TEST(PopulationDeathTest, AMoveIntoAMaterialWithoutATableEndsTheBuild) {
  const Case cases[] = {
      // White's king takes the queen: the kings-only table.
      {"-", "q", "Needed dependency  unavailable"},
      // The pawn promotes to a queen, with Black to move.
      {"", "P", "Needed dependency q unavailable"},
      // The pawn promotes to a rook, where a queen's promotion finds its table.
      {"Q", "P", "Needed dependency r unavailable"},
  };
  for (const Case &c : cases) {
    TempDir d;
    const std::string root = d.path() + "/ZelphTotalBase";
    snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", root.c_str());
    MEMORIA = 1;
    ResetRegistry();
    SetTotalBaseCache(16);
    if (strcmp(c.built, "-") != 0) {
      testing::internal::CaptureStdout();
      const bool built = TotalBasePrepare(c.built, 1);
      testing::internal::GetCapturedStdout();
      ASSERT_TRUE(built) << c.built;
    }
    const std::vector<std::string> before = RegularFiles(d.path());
    EXPECT_EXIT((dup2(2, 1), RTBfare(c.name, 0)), ::testing::ExitedWithCode(1), c.line) << c.name << " " << c.built;
    // No table, work or lock file is left.
    EXPECT_EQ(RegularFiles(d.path()), before) << c.name << " " << c.built;
    MEMORIA = 0;
    snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", "ZelphTotalBase");
    ResetRegistry();
  }
}

}  // namespace

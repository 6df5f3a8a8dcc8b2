// What zelphbuild makes of the table files it finds at start-up: a triple file whose
// outcome codes are no permutation of 1, 2, 3 is refused with its line, however its
// bytes happen to look, a file it cannot read is named with the reason, and the run
// goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "builder_setup.h"
#include "tb_writer.h"
#include "zelphbuild_run.h"

namespace {

TEST(ZelphbuildStartup, TripleFilesWithCodesOutsideOneToThreeAreRefused) {
  TempDir d;
  const std::string dir = d.path() + "/ZelphTripleBase/3";
  std::filesystem::create_directories(dir);
  const tbw::Geometry g = tbw::TripleGeometry("Q");
  std::vector<uint8_t> outcome(g.pro);
  for (uint64_t n = 0; n < g.pro; n++) outcome[n] = (uint8_t)(1 + n / 7 % 3);
  const tbw::Bytes good = tbw::TripleFile("Q", outcome);
  // Powers of two of these codes, taken modulo the width of an int, are 2, 4 and 8.
  const uint8_t codes[][3] = {{33, 34, 35}, {225, 226, 227}};
  const char *names[] = {"Q", "R"};
  for (int i = 0; i < 2; i++) {
    tbw::Bytes bad = good;
    std::copy(codes[i], codes[i] + 3, bad.begin());
    tbw::WriteFile(dir + "/TRIPLE." + names[i], bad);
  }
  const RunResult r = Zelphbuild(d.path(), {});
  EXPECT_EQ(r.code, 0);
  for (const char *n : names) {
    const std::string line = std::string("TRIPLE failed ZelphTripleBase/3/TRIPLE.") + n;
    EXPECT_TRUE(std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end()) << line;
  }
}

// Table files of mode 000, as a user other than root meets them (run as root, the
// test starts zelphbuild as an unprivileged user): each is refused with its path and
// the system's reason, and the run goes on.
TEST(ZelphbuildStartup, UnreadableTableFilesAreNamedWithTheReason) {
  TempDir d;
  ASSERT_EQ(chmod(d.path().c_str(), 0755), 0);
  const std::string total = d.path() + "/ZelphTotalBase/3", triple = d.path() + "/ZelphTripleBase/3";
  std::filesystem::create_directories(total);
  std::filesystem::create_directories(triple);
  tbw::WriteTotal(total, "Q", {});
  const tbw::Geometry g = tbw::TripleGeometry("Q");
  tbw::WriteFile(triple + "/TRIPLE.Q", tbw::TripleFile("Q", std::vector<uint8_t>(g.pro, 1)));
  for (const std::string &f : {total + "/COMP.Q", triple + "/TRIPLE.Q"}) {
    ASSERT_EQ(chmod(f.c_str(), 0), 0);
  }
  const std::string unreachable = UnreachableWhenUnprivileged({ZELPHBUILD_PATH, total, triple});
  if (!unreachable.empty()) GTEST_SKIP() << "the unprivileged user cannot reach " << unreachable;

  const RunResult r = RunWithInput(ZELPHBUILD_PATH, "", 20000, {}, d.path(), RunAs::kUnprivileged);
  EXPECT_EQ(r.code, 0);
  for (const char *line : {"Cannot read ZelphTotalBase/3/COMP.Q: Permission denied",
                           "Cannot read ZelphTripleBase/3/TRIPLE.Q: Permission denied"})
    EXPECT_TRUE(std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end()) << "missing: " << line;
}

}  // namespace

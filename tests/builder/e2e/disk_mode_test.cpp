// Disk mode, zelphbuild's default, as a user meets it: the same files as a build in
// memory, no work file left behind, and a table that another zelphbuild is building
// in the same directory left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "builder_setup.h"
#include "tb_writer.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

TEST(DiskModeBuild, SameFilesAsAMemoryBuildAndNoWorkFilesLeft) {
#if BUILDER_FULL_CHECKS
  const std::vector<std::string> names = {"Q", "R", "B", "N", "P", "Z", "Qr"};
#else
  const std::vector<std::string> names = {"Q", "R", "B", "N", "P", "Z"};
#endif
  TempDir mem, disk;
  std::vector<std::string> args = {"--recurse", "--noload-triple"};
  args.insert(args.end(), names.begin(), names.end());
  const RunResult d = Zelphbuild(disk.path(), args);
  ASSERT_EQ(d.code, 0) << (d.lines.empty() ? "" : d.lines.back());
  args.insert(args.begin(), "--mem");
  const RunResult m = Zelphbuild(mem.path(), args);
  ASSERT_EQ(m.code, 0) << (m.lines.empty() ? "" : m.lines.back());
  // The same lines but for the timings, and the same files byte for byte.
  EXPECT_EQ(Untimed(d.lines), Untimed(m.lines));
  const std::vector<std::string> files = RegularFiles(mem.path());
  EXPECT_EQ(RegularFiles(disk.path()), files);
  for (const std::string &f : files)
    EXPECT_EQ(tbw::ReadFile(mem.path() + "/" + f), tbw::ReadFile(disk.path() + "/" + f)) << f;
}

TEST(DiskModeBuild, ATableBeingBuiltElsewhereIsLeftAlone) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {""}).code, 0);
  // Another builder holds the lock of Q.
  const std::string lock = d.path() + "/ZelphTotalBase/3/LOCK.Q";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const RunResult r = Zelphbuild(d.path(), {"Q"});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "Q is being built by another zelphbuild (ZelphTotalBase/3/LOCK.Q)");
  EXPECT_EQ(RegularFiles(d.path()),
            (std::vector<std::string>{"ZelphTotalBase/3/COMP.", "ZelphTotalBase/3/LOCK.Q", "ZelphTotalBase/3/iCOMP."}));
  close(fd);
  // Once it is gone the table builds, and its lock goes with the build.
  const RunResult again = Zelphbuild(d.path(), {"Q"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(Untimed(again.lines).back(), "Fine Q: Ts");
  EXPECT_FALSE(fs::exists(lock));
}

// A block of the kings-only table whose Huffman code of its first symbol is 25 bits
// long: the decoder ends the build of Q while the twin q probes it, and the work and
// lock files of both go with it.
TEST(DiskModeBuild, ABlockTheDecoderCannotReadLeavesNoWorkFiles) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {""}).code, 0);
  const std::string data = d.path() + "/ZelphTotalBase/3/COMP.";
  tbw::Bytes b = tbw::ReadFile(data);
  // The block: primary index, symbol count, table size, the bytes FB FC, then the
  // (symbol, code length) pairs.
  ASSERT_GT(b.size(), 12u);
  ASSERT_EQ(b[9], 0xFB);
  ASSERT_EQ(b[10], 0xFC);
  b[12] = 25;
  tbw::WriteFile(data, b);
  const RunResult r = Zelphbuild(d.path(), {"Q"});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "huffman_annul lun 0 25");
  EXPECT_EQ(RegularFiles(d.path()), (std::vector<std::string>{"ZelphTotalBase/3/COMP.", "ZelphTotalBase/3/iCOMP."}));
}

}  // namespace

// Disk mode, zelphbuild's default, as a user meets it: the same files as a build in
// memory, no work file left behind, and a table that another zelphbuild is building
// in the same directory left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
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

// A build confined to one processor (by taskset, or a container's processor set)
// starts the threads of a one-processor machine, not those of every processor the
// machine has: more threads there would only take turns.  Main, buffer, one I/O and
// one helper thread.
TEST(DiskModeBuild, ABuildConfinedToOneProcessorStartsItsThreadsOnly) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "Q", "R"}).code, 0);
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const pid_t pid = StartZelphbuild(d.path(), {"QR"});
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  ASSERT_GT(pid, 0);
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  int most = 0, status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    std::error_code e;
    int n = 0;
    for (fs::directory_iterator it(tasks, e), end; !e && it != end; it.increment(e)) n++;
    most = std::max(most, n);
    usleep(1000);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(most, 1);
  EXPECT_LE(most, 4);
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

// A build killed while it works leaves its lock and work files beside the table.  When
// the table is complete (here a rebuild of a finished table is killed), the next run
// that finds it as a dependency takes its lock and removes them, unless another
// zelphbuild holds that lock.
TEST(DiskModeBuild, AKilledBuildsFilesGoWhenItsTableIsFoundComplete) {
  TempDir d;
  ASSERT_EQ(Zelphbuild(d.path(), {"--mem", "--recurse", "--noload-triple", "Qq"}).code, 0);
  const std::string dir = d.path() + "/ZelphTotalBase/4/";
  const tbw::Bytes index = tbw::ReadFile(dir + "iCOMP.Qq"), data = tbw::ReadFile(dir + "COMP.Qq");
  const std::vector<std::string> left = {"LOCK.Qq", "MARC.Qq", "PERD.Qq", "RIMA.Qq", "VITT.Qq"};
  // The rebuild is killed as soon as its last work file is there, long before it
  // finishes; an attempt that came too late, on a machine slow to poll, is made again
  // on the table restored.
  bool killed = false;
  for (int attempt = 0; attempt < 5 && !killed; attempt++) {
    tbw::WriteFile(dir + "iCOMP.Qq", index);
    tbw::WriteFile(dir + "COMP.Qq", data);
    const pid_t pid = StartZelphbuild(d.path(), {"--noload-triple", "Qq"});
    ASSERT_GT(pid, 0);
    int status = 0;
    for (;;) {
      if (fs::exists(dir + "PERD.Qq")) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      usleep(200);
    }
    killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && tbw::ReadFile(dir + "iCOMP.Qq") == index;
  }
  ASSERT_TRUE(killed);
  for (const std::string &f : left) EXPECT_TRUE(fs::exists(dir + f)) << f;

  // KPKQ needs KQKQ first of all, then stops at the next table, which is missing.
  const int fd = open((dir + "LOCK.Qq").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  RunResult r = Zelphbuild(d.path(), {"--noload-triple", "Pq"});
  EXPECT_EQ(r.lines.back(), "Needed dependency Rq unavailable");
  for (const std::string &f : left) EXPECT_TRUE(fs::exists(dir + f)) << f << " of a table being built";
  close(fd);
  r = Zelphbuild(d.path(), {"--noload-triple", "Pq"});
  EXPECT_EQ(r.lines.back(), "Needed dependency Rq unavailable");
  for (const std::string &f : left) EXPECT_FALSE(fs::exists(dir + f)) << f;
  EXPECT_EQ(tbw::ReadFile(dir + "iCOMP.Qq"), index);
  EXPECT_EQ(tbw::ReadFile(dir + "COMP.Qq"), data);
}

}  // namespace

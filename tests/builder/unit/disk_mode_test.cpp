// Disk mode: work slices that read back as written and never outgrow their areas,
// the pass numbering's SUPP records, whole builds through the update buffers and
// worker threads (also with buffers so small that they are handed over in the
// middle of every slice) against memory-mode builds, and the watchdog of its waits.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "../../src/builder/disk.h"
#include "builder_setup.h"
#include "tb_writer.h"

namespace {

namespace fs = std::filesystem;

FILE *Scratch(const std::string &path) {
  FILE *F = fopen(path.c_str(), "w+");
  EXPECT_NE(F, nullptr);
  return F;
}

TEST(DiskMode, CounterSlicesNeverOutgrowTheirArea) {
  TempDir d;
  FILE *F = Scratch(d.path() + "/RIMA.x");
  std::mt19937 rng(3);
  for (uint64 R : {64, 1023, 1024, 1128, 4096}) {
    // Slice 1 first, then slice 0 in front of it: random bytes, which no coding
    // shortens, and then bytes that code well.
    std::vector<uint8> noise(R + SLICE_SLACK), runs(R + SLICE_SLACK), next(R + SLICE_SLACK), back(R + SLICE_SLACK);
    for (uint64 i = 0; i < R; i++) {
      noise[i] = (uint8)(rng() % 251);
      next[i] = (uint8)(1 + rng() % 125);
      runs[i] = (uint8)(i < R / 2 ? 7 : 126);
    }
    const int n1 = DISCO_FWRITE1(next.data(), R, F, R);
    const int n0 = DISCO_FWRITE1(noise.data(), R, F, 0);
    EXPECT_EQ((uint64)n0, R) << R;
    EXPECT_LE((uint64)n1, R) << R;
    DISCO_FREAD1(back.data(), R, F, 0, n0);
    EXPECT_TRUE(std::equal(noise.begin(), noise.begin() + (long)R, back.begin())) << R;
    DISCO_FREAD1(back.data(), R, F, R, n1);
    EXPECT_TRUE(std::equal(next.begin(), next.begin() + (long)R, back.begin())) << R;
    const int c = DISCO_FWRITE1(runs.data(), R, F, 0);
    if (R >= 1024) {
      EXPECT_LT((uint64)c, R / 8) << R;
    }
    DISCO_FREAD1(back.data(), R, F, 0, c);
    EXPECT_TRUE(std::equal(runs.begin(), runs.begin() + (long)R, back.begin())) << R;
  }
  // Bit slices: raw up to 256 bytes or when coding does not shorten them.
  for (uint64 R : {1, 97, 256, 257, 300, 1000}) {
    std::vector<uint8> bits(R + SLICE_SLACK), back(R + SLICE_SLACK);
    for (int pattern = 0; pattern < 2; pattern++) {
      for (uint64 i = 0; i < R; i++) bits[i] = pattern ? (uint8)rng() : (uint8)(i % 50 == 0);
      const int n = DISCO_FWRITE2(bits.data(), R, F, 0);
      EXPECT_LE((uint64)n, R);
      if (R <= 256) {
        EXPECT_EQ((uint64)n, R);
      }
      DISCO_FREAD2(back.data(), R, F, 0, n);
      EXPECT_TRUE(std::equal(bits.begin(), bits.begin() + (long)R, back.begin())) << R << " " << pattern;
    }
  }
  fclose(F);
}

// Builds the named tables with their dependencies in `dir`, on disk or in memory, in
// this process.
void Build(const std::string &dir, const std::vector<std::string> &names, bool memory) {
  ResetRegistry();
  SetTotalBaseCache(16);
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s/ZelphTotalBase", dir.c_str());
  MEMORIA = memory ? 1 : 0;
  testing::internal::CaptureStdout();
  for (const std::string &n : names) TotalBasePrepare(n.c_str(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Fine " + names.back() + ":"), std::string::npos) << out.substr(out.size() - 300);
  MEMORIA = 0;
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", "ZelphTotalBase");
  ResetRegistry();
}

void ExpectSameTables(const std::vector<std::string> &names, int buffer_entries, int io_threads,
                      uint64 cache_room = DISK_CACHE_ROOM) {
  TempDir mem, disk;
  Build(mem.path(), names, true);
  const int keep = DISK_BUFFER_ENTRIES, keep_threads = DISK_IO_THREADS;
  const uint64 keep_room = DISK_CACHE_ROOM;
  DISK_BUFFER_ENTRIES = buffer_entries;
  DISK_IO_THREADS = io_threads;
  DISK_CACHE_ROOM = cache_room;
  Build(disk.path(), names, false);
  DISK_BUFFER_ENTRIES = keep;
  DISK_IO_THREADS = keep_threads;
  DISK_CACHE_ROOM = keep_room;
  const std::vector<std::string> files = RegularFiles(mem.path());
  // Nothing but the tables is left: no work, SUPP or lock file.
  EXPECT_EQ(RegularFiles(disk.path()), files);
  for (const std::string &f : files)
    EXPECT_EQ(tbw::ReadFile(mem.path() + "/" + f), tbw::ReadFile(disk.path() + "/" + f)) << f;
}

TEST(DiskMode, BuildsMatchMemoryBuilds) { ExpectSameTables({"Q", "R", "P", "Z"}, 1 << 20, 1); }

// Several I/O threads load and write back destination slices at once, through the
// caches of 32 slices that large tables have.
TEST(DiskMode, TinyUpdateBuffersAreHandedOverInsideEverySlice) { ExpectSameTables({"Q", "R", "P", "Z"}, 16, 4, 0); }

// While it lives, the newest thread of the process, whenever one is started, gets the
// processor only when no other thread of the process wants it.  In a disk-mode pass
// that is the buffer thread, started after the I/O threads: it falls behind the scan.
class StarveNewestThread {
 public:
  StarveNewestThread() {
    thread_ = std::thread([this] {
      pid_t newest = (pid_t)syscall(SYS_gettid);
      while (!stop_.load(std::memory_order_relaxed)) {
        pid_t t = 0;
        for (const auto &e : fs::directory_iterator("/proc/self/task"))
          t = std::max(t, (pid_t)std::stol(e.path().filename().string()));
        if (t > newest) {
          newest = t;
          sched_param p{};
          sched_setscheduler(t, SCHED_IDLE, &p);
        }
        usleep(500);
      }
    });
  }
  ~StarveNewestThread() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A forked child: builds q on disk `builds` times, alone on processor `cpu` with its
// buffer thread starved, through caches of 32 slices; its lines go to `root`.lines.
// With a watchdog minute of a fifth of a second, a stall ends it with status 1 after
// two seconds without progress.
[[noreturn]] void StarvedBuilds(const std::string &root, int cpu, int builds) {
  if (!freopen((root + ".lines").c_str(), "w", stdout)) _exit(3);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(3);
  DISK_IO_THREADS = 4;
  DISK_CACHE_ROOM = 0;
  DISK_WATCHDOG_MINUTE_US = 200000;
  {
    StarveNewestThread starve;
    for (int i = 0; i < builds; i++) {
      const std::string dir = root + "/" + std::to_string(i);
      ResetRegistry();
      SetTotalBaseCache(16);
      snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s/ZelphTotalBase", dir.c_str());
      if (!TotalBasePrepare("q", 1)) _exit(2);
      ResetRegistry();
      fs::remove_all(dir);
    }
  }
  fflush(stdout);
  _exit(0);
}

// Disk-mode builds on a busy machine: however far the buffer thread falls behind the
// scan, past the steps that hand nothing over, the slices it still has to update and
// those of the steps being scanned fit in the caches, and every build runs to its
// end.  Eight run at once, each on a processor of its own where it can.
TEST(DiskMode, BuildsWithTheBufferThreadStarvedRunToTheirEnd) {
  TempDir d;
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  fflush(stdout);
  std::vector<pid_t> pids;
  for (size_t c = 0; c < 8; c++) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) StarvedBuilds(d.path() + "/" + std::to_string(c), cpus[c % cpus.size()], 6);
    pids.push_back(pid);
  }
  // A child that outlives its watchdog by far is stuck where the watchdog does not
  // look: it is ended and reported.
  const uint64 until = GetClock() + 120000000;
  std::vector<int> status(pids.size(), -1);
  for (size_t left = pids.size(); left > 0;) {
    for (size_t c = 0; c < pids.size(); c++)
      if (status[c] == -1 && waitpid(pids[c], &status[c], WNOHANG) == pids[c]) left--;
    if (left > 0 && GetClock() > until) {
      for (size_t c = 0; c < pids.size(); c++)
        if (status[c] == -1) {
          kill(pids[c], SIGKILL);
          waitpid(pids[c], &status[c], 0);
        }
      break;
    }
    usleep(20000);
  }
  for (size_t c = 0; c < pids.size(); c++) {
    if (WIFEXITED(status[c]) && WEXITSTATUS(status[c]) == 0) continue;
    std::ifstream in(d.path() + "/" + std::to_string(c) + ".lines");
    std::string watchdog;
    for (std::string line; std::getline(in, line);)
      if (line.find("No progress") != std::string::npos || line.find("stalled") != std::string::npos)
        watchdog += line + "\n";
    ADD_FAILURE() << "builds on processor " << cpus[c % cpus.size()] << " ended with status " << status[c] << "\n"
                  << watchdog;
  }
}

#if BUILDER_FULL_CHECKS
// Counter slices of 4096 positions, stored coded.
TEST(DiskMode, TwoUnitBuildsMatchMemoryBuilds) { ExpectSameTables({"Qr"}, 1000, DiskIoThreadsDefault()); }
#endif

// The kings-only table with every position at its last move and one won: on disk
// too, pass 114 codes its losses in the work byte and pass 115 records them in the
// SUPP file after its marker.
TEST(DiskMode, LateLossesGoToTheSuppFile) {
  for (int iter : {113, 114}) {
    TempDir d;
    ResetRegistry();
    const std::string dir = d.path() + "/3";
    ASSERT_TRUE(MakeDirectories(dir.c_str()));
    ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
    char name[4] = "";
    ASSERT_TRUE(ZelphTotal_add(tb, name, dir.c_str()));
    tb->PawnMult8 = 1;
    tb->simm = 1;
    tb->Fsupp = nullptr;
    tb->MEMORIA = 0;
    DiskCreateWorkFiles(tb);
    for (int s = 0; s < 462; s++) {
      tb->sbuf[0] = 1;
      tb->mbuf[0] = s == 0;
      tb->vbuf[0] = tb->pbuf[0] = 0;
      tb->rima_pro[s] = DISCO_FWRITE1(tb->sbuf, 1, tb->Frima, (uint64)s);
      tb->mar_pro[s] = DISCO_FWRITE2(tb->mbuf, 1, tb->Fmar, (uint64)s);
      tb->vit_pro[s] = DISCO_FWRITE2(tb->vbuf, 1, tb->Fvit, (uint64)s);
      tb->per_pro[s] = DISCO_FWRITE2(tb->pbuf, 1, tb->Fper, (uint64)s);
    }
    iniz_una(tb);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fareMARCO(tb, iter, tb), 1u);
    testing::internal::GetCapturedStdout();
    fine_una();
    std::set<uint64> lost;
    for (uint64 s = 0; s < 462; s++) {
      uint8 b, per;
      DISCO_FREAD1(&b, 1, tb->Frima, s, tb->rima_pro[s]);
      DISCO_FREAD2(&per, 1, tb->Fper, s, tb->per_pro[s]);
      if (b != 1) {
        EXPECT_EQ(b, iter == 113 ? 244 : WB_LOST_SUPP) << s;
        EXPECT_EQ(per, 1) << s;
        lost.insert(s);
      }
    }
    EXPECT_FALSE(lost.empty());
    if (iter == 113) {
      EXPECT_EQ(tb->Fsupp, nullptr);
    } else {
      ASSERT_NE(tb->Fsupp, nullptr);
      EXPECT_EQ(tb->supp, lost.size());
      fflush(tb->Fsupp);
      const tbw::Bytes f = tbw::ReadFile(dir + "/SUPP.");
      ASSERT_EQ(f.size(), 8 * (lost.size() + 1));
      EXPECT_EQ(tbw::Bytes(f.begin(), f.begin() + 8), (tbw::Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x73, 0x00, 0xFF, 0xFF}));
      std::set<uint64> recorded;
      for (size_t r = 8; r < f.size(); r += 8) {
        EXPECT_EQ(f[r] | f[r + 1] | f[r + 2] | f[r + 3], 0);  // the index
        recorded.insert((uint64)(f[r + 4] | f[r + 5] << 8));
      }
      EXPECT_EQ(recorded, lost);
      fclose(tb->Fsupp);
      tb->Fsupp = nullptr;
      unlink((dir + "/SUPP.").c_str());
    }
    DiskRemoveWorkFiles(tb);
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

// The watchdog of the disk-mode waits, with its minute shortened to a tenth of a
// second: a stall is reported after each minute without movement and outlived, and
// only ten minutes without any end the build.
struct ShortWatchdogMinute {
  ShortWatchdogMinute() { DISK_WATCHDOG_MINUTE_US = 100000; }
  ~ShortWatchdogMinute() { DISK_WATCHDOG_MINUTE_US = 60000000; }
};

TEST(DiskMode, AStallOfSomeMinutesIsReportedAndOutlived) {
  ShortWatchdogMinute minute;
  const uint64 until = GetClock() + 5 * DISK_WATCHDOG_MINUTE_US + DISK_WATCHDOG_MINUTE_US / 2;
  testing::internal::CaptureStdout();
  DiskWait("waiting for a test", "QRr", [until] { return GetClock() >= until; });
  const std::string out = testing::internal::GetCapturedStdout();
  // One line a minute, in order; a busy machine may drop the last one.
  std::string four;
  for (int m = 1; m <= 4; m++)
    four += "No progress for " + std::to_string(m) + (m == 1 ? " minute" : " minutes") + " waiting for a test (QRr)\n";
  const std::string five = four + "No progress for 5 minutes waiting for a test (QRr)\n";
  EXPECT_TRUE(out == four || out == five) << out;
}

TEST(DiskModeDeathTest, TenMinutesWithoutProgressEndTheBuild) {
  ShortWatchdogMinute minute;
  EXPECT_EXIT((dup2(2, 1), DiskWait("waiting for a test", "QRr", [] { return false; })), ::testing::ExitedWithCode(1),
              "No progress for 1 minute waiting for a test \\(QRr\\)\n.*"
              "No progress for 9 minutes waiting for a test \\(QRr\\)\n"
              "Disk mode stalled waiting for a test \\(QRr\\): no progress for 10 minutes\n");
}

}  // namespace

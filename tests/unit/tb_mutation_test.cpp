// Real fixture files with random damage, registered, loaded and probed in a child
// process each: nothing may crash or trip the sanitizers, every answer must be a
// value byte or no answer, and the only way out other than a normal end is the
// over-long code's exit with status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "engine_setup.h"
#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

namespace {

struct Child {
  int code;
  std::string out;
};

// Runs f in a child process with its output (both streams) captured.
Child InChild(const std::function<void()> &f) {
  fflush(stdout);
  int fd[2];
  if (pipe(fd) != 0) abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    dup2(fd[1], 1);
    dup2(fd[1], 2);
    f();
    fflush(stdout);
    _exit(0);
  }
  close(fd[1]);
  Child c{-1, ""};
  char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) c.out.append(buf, (size_t)n);
  close(fd[0]);
  int status;
  waitpid(pid, &status, 0);
  c.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return c;
}

const char *const POSITIONS[] = {
    "7Q/8/8/8/8/K7/8/2k5 w - - 0 1",    "7Q/8/8/8/8/K7/8/2k5 b - - 0 1",    "k7/6p1/8/8/8/8/1P6/4K3 w - - 0 1",
    "k7/6p1/8/8/8/8/1P6/4K3 b - - 0 1", "k7/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "k7/8/8/1p6/1P6/8/8/4K3 w - - 0 1",
    "q7/8/8/8/8/K7/8/2k5 w - - 0 1",    "6QQ/8/8/8/8/K7/8/2k5 w - - 0 1",
};

// Registers and loads what the directory holds, then probes: every answer must be
// a value the format can hold.
void ProbeAll(const std::string &dir) {
  ResetTablebases();
  GetTotalBase(dir.c_str());
  GetTripleBase(dir.c_str());
  for (const char *fen : POSITIONS) {
    TestPosition P;
    P.SetFen(fen);
    int v;
    if (ZelphTotalBaseScore(P.get(), &v) && (v < 1 || v > 250)) printf("BAD total %d\n", v);
    Mobility(P.get());
    if (TRIPLE_VALUE(P.get(), &v) && (v < -1 || v > 1)) printf("BAD triple %d\n", v);
  }
  for (int t = 0; t < NUM_TOTAL_BASES; t++) {
    ZelphTotalBase *tb = &TABLE_TOTAL_BASES[t];
    for (uint64 n = 0; n < tb->pro; n += tb->pro / 4 + 1)
      if (tot_valu(tb, n) > 250) printf("BAD value\n");
  }
  for (int t = 0; t < NUM_TRIPLE_BASES; t++) {
    const ZelphTripleBase *tr = &TABLE_TRIPLE_BASES[t];
    for (int n = 0; n < tr->cnt; n += 997)
      if (triple_esito(tr, n) > 3) printf("BAD outcome\n");
  }
}

TEST(TablebaseMutation, DamagedFilesNeverCrashTheReaders) {
  InitTablebases();
  const std::string base = tbw::TempDir("mutbase");
  tbw::WriteTotal(base, "Q", nullptr);
  tbw::WriteTotal(base, "Pp", nullptr);
  tbw::WriteTotal(base, "QQ", nullptr, true);  // the superblock layout
  std::mt19937 rng(2024);
  std::vector<uint8_t> runs;
  for (uint8_t o = 1; runs.size() < 29568; o = (uint8_t)(o % 3 + 1))
    for (unsigned k = 1 + rng() % 70; k-- && runs.size() < 29568;) runs.push_back(o);
  tbw::WriteFile(base + "/TRIPLE.Q", tbw::TripleFile("Q", runs));
  tbw::WriteFile(base + "/TRIPLE.q", {3, 0});
  const char *files[] = {"iCOMP.Q", "COMP.Q", "iCOMP.Pp", "COMP.Pp", "iCOMP.QQ", "COMP.QQ", "TRIPLE.Q"};

  // The undamaged files answer every probe.
  Child c = InChild([&] { ProbeAll(base); });
  ASSERT_EQ(c.code, 0) << c.out;
  ASSERT_EQ(c.out.find("failed"), std::string::npos) << c.out;

  int exits = 0, refused = 0;
  for (int trial = 0; trial < 100; trial++) {
    const std::string dir = tbw::TempDir("mut");
    for (const char *f : files) tbw::WriteFile(dir + "/" + f, tbw::ReadFile(base + "/" + f));
    tbw::WriteFile(dir + "/TRIPLE.q", {3, 0});
    // Damage one file: bytes changed, mostly near its start where the headers and
    // code tables are, or the file cut short.
    const std::string victim = dir + "/" + files[rng() % 7];
    tbw::Bytes b = tbw::ReadFile(victim);
    if (b.empty()) continue;
    const int kind = (int)(rng() % 4);
    if (kind == 0) {
      b.resize(rng() % b.size());
    } else {
      for (int k = 1 + (int)(rng() % 6); k--;) {
        const size_t at = kind == 1 ? rng() % std::min<size_t>(b.size(), 64) : rng() % b.size();
        b[at] = kind == 3 ? (uint8_t)rng() : (uint8_t)(b[at] ^ (1u << (rng() % 8)));
      }
    }
    tbw::WriteFile(victim, b);
    c = InChild([&] { ProbeAll(dir); });
    const bool sanitizer =
        c.out.find("Sanitizer") != std::string::npos || c.out.find("runtime error") != std::string::npos;
    EXPECT_FALSE(sanitizer) << c.out;
    EXPECT_EQ(c.out.find("BAD"), std::string::npos) << c.out;
    if (c.code == 1 && c.out.find("huffman_annul lun ") != std::string::npos) {
      exits++;
      continue;
    }
    EXPECT_EQ(c.code, 0) << victim << "\n" << c.out;
    refused += c.out.find("failed") != std::string::npos;
  }
  EXPECT_GT(refused, 0);
  RecordProperty("exits", exits);
}

}  // namespace

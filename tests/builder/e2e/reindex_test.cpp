// Re-indexing as a user meets it on a large table: a run killed part-way leaves under
// the names of the copy either nothing, the finished data file alone or the finished
// pair, never a pair that looks finished and is not; and the next run writes the pair
// whatever the killed one left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "builder_setup.h"
#include "tb_writer.h"
#include "zelphbuild_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kTable = "QRB";
const std::string kDir = "/ZelphTotalBase/5/";

// A table of five men with a data file of 15 MB, written straight from the file
// format: re-indexing copies the stored blocks without decoding them, so any bytes
// serve, and a copy of this size takes a moment.
void WriteLargeTable(const std::string &root) {
  fs::create_directories(root + kDir);
  const tbw::Geometry g = tbw::TotalGeometry(kTable);
  const uint64_t blocks = (g.pro + 65535) / 65536;
  const uint32_t len = 8192;
  tbw::Bytes index = {0xCA, 0x7F, 0x0B, 0xAA};
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; k++) index.push_back((uint8_t)(v >> (8 * k)));
  };
  put(5u << 28 | 65536);
  put(0);
  put((uint32_t)blocks + 1);
  for (uint64_t k = 0; k <= blocks; k++) put((uint32_t)(k * len));
  tbw::Bytes data(blocks * len);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + i / len);
  tbw::WriteFile(root + kDir + "iCOMP." + kTable, index);
  tbw::WriteFile(root + kDir + "COMP." + kTable, data);
}

using Condition = std::function<bool(const std::string &dir)>;

// Any file beside the table's own two that has bytes in it: the copy is being written.
bool Writing(const std::string &dir) {
  for (const auto &e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (f != "iCOMP." + kTable && f != "COMP." + kTable && e.is_regular_file() && e.file_size() > 0) return true;
  }
  return false;
}

// Starts a re-indexing and kills it as soon as `when` holds of the table's directory;
// false when it came to its end first.
bool KilledWhen(const std::string &root, const Condition &when) {
  const pid_t pid = StartZelphbuild(root, {"--noload-triple", "--reindici", kTable});
  EXPECT_GT(pid, 0);
  int status = 0;
  for (;;) {
    if (when(root + kDir)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    usleep(100);
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Kills a re-indexing while it writes the copy.  A run that came to its end first, on
// a machine slow to poll, is made again on the table alone.
bool KilledWhileWriting(const std::string &root) {
  for (int attempt = 0; attempt < 5; attempt++) {
    if (KilledWhen(root, Writing)) return true;
    for (const auto &e : fs::directory_iterator(root + kDir)) {
      const std::string f = e.path().filename().string();
      if (f != "iCOMP." + kTable && f != "COMP." + kTable) fs::remove(e.path());
    }
  }
  return false;
}

// "finished" when the file holds the bytes of the finished one.
std::string Describe(const std::string &path, const tbw::Bytes &finished) {
  if (!fs::exists(path)) return "absent";
  const tbw::Bytes b = tbw::ReadFile(path);
  return b == finished ? "finished" : std::to_string(b.size()) + " bytes of " + std::to_string(finished.size());
}

TEST(Reindex, AKilledRunLeavesNothingHalfMadeUnderTheNamesOfTheCopy) {
  // The lines and the pair of a run that is not killed.
  TempDir whole;
  WriteLargeTable(whole.path());
  const std::vector<std::string> table = RegularFiles(whole.path());
  const RunResult reference = Zelphbuild(whole.path(), {"--noload-triple", "--reindici", kTable});
  ASSERT_EQ(reference.code, 0);
  const std::string index_name = "NEWiCOMP." + kTable, data_name = "NEWCOMP." + kTable;
  const tbw::Bytes new_index = tbw::ReadFile(whole.path() + kDir + index_name),
                   new_data = tbw::ReadFile(whole.path() + kDir + data_name);
  ASSERT_FALSE(new_data.empty());
  const std::vector<std::string> files = RegularFiles(whole.path());

  struct Case {
    const char *when;
    Condition holds;
  };
  const Case cases[] = {
      {"while the copy is written", nullptr},
      {"once the data file is under its name", [&](const std::string &dir) { return fs::exists(dir + data_name); }},
      {"once the index file is under its name", [&](const std::string &dir) { return fs::exists(dir + index_name); }},
  };
  for (const Case &c : cases) {
    TempDir d;
    WriteLargeTable(d.path());
    // The first kill must come while the run works; the others may find it done.
    if (c.holds)
      KilledWhen(d.path(), c.holds);
    else
      ASSERT_TRUE(KilledWhileWriting(d.path()));
    const std::string dir = d.path() + kDir;
    const std::string index = Describe(dir + index_name, new_index), data = Describe(dir + data_name, new_data);
    EXPECT_TRUE((index == "absent" && data == "absent") || (index == "absent" && data == "finished") ||
                (index == "finished" && data == "finished"))
        << "killed " << c.when << ": " << index_name << " " << index << ", " << data_name << " " << data;

    // What the killed run left neither fails the next one nor is taken for a table,
    // and it is gone after it.
    const RunResult again = Zelphbuild(d.path(), {"--noload-triple", "--reindici", kTable});
    EXPECT_EQ(again.code, 0) << c.when;
    EXPECT_EQ(again.lines, reference.lines) << c.when;
    EXPECT_EQ(Describe(dir + index_name, new_index), "finished") << c.when;
    EXPECT_EQ(Describe(dir + data_name, new_data), "finished") << c.when;
    EXPECT_EQ(RegularFiles(d.path()), files) << c.when;
  }

  // A build that finds the table complete, here as the first dependency of KQQRBK,
  // takes its lock and removes what a killed re-indexing left, as it does the files
  // of a killed build.
  TempDir d;
  WriteLargeTable(d.path());
  ASSERT_TRUE(KilledWhileWriting(d.path()));
  EXPECT_NE(RegularFiles(d.path()), table);
  const RunResult build = Zelphbuild(d.path(), {"--noload-triple", "QQRB"});
  EXPECT_EQ(build.code, 1);
  EXPECT_EQ(RegularFiles(d.path()), table);
}

// While another zelphbuild holds the table, building it or re-indexing it, the table
// is not re-indexed.
TEST(Reindex, ATableAnotherZelphbuildHoldsIsLeftAlone) {
  TempDir d;
  WriteLargeTable(d.path());
  const std::string lock = d.path() + kDir + "LOCK." + kTable;
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::vector<std::string> files = RegularFiles(d.path());
  const RunResult r = Zelphbuild(d.path(), {"--noload-triple", "--reindici", kTable});
  EXPECT_EQ(r.code, 1);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), kTable + " is being built by another zelphbuild (ZelphTotalBase/5/LOCK." + kTable + ")");
  EXPECT_EQ(RegularFiles(d.path()), files);
  close(fd);
}

}  // namespace

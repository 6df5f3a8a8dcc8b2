/*
 * Runs the builder's start-up calls once before the first test, and gives the tests helpers for
 * temporary directories, table files and the table registry. That registry is global to the
 * process, so RegisterTables goes through ResetRegistry before it adds the tables of another root.
 */
#include "builder_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tb_writer.h"

namespace {

class BuilderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitArrays();
    InitTotalBaseUtility(true);
    TotalBaseInit();
    InitInitTotalBaseCache(16);
    iniz_vario();
  }
};

// Registered during static initialization, before the tests run; GoogleTest owns the object and
// deletes it.
const ::testing::Environment *const kEnvironment = ::testing::AddGlobalTestEnvironment(new BuilderEnvironment);

}  // namespace

TempDir::TempDir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zelphbuild-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the path is kept only after the call.
  if (!mkdtemp(pattern.data())) abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> RegularFiles(const std::string &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With `ec`, a directory that cannot be opened gives an empty list instead of an exception.
  for (auto &e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), dir).string());
  // Directory iteration has no fixed order, and tests compare these lists directly.
  std::sort(out.begin(), out.end());
  return out;
}

void ResetRegistry() {
  for (ZelphTotalBase &tb : TABLE_TOTAL_BASES) {
    // Unlike free, fclose must not be given a null pointer.
    if (tb.Fdata) fclose(tb.Fdata);
    free(tb.indici);
  }
  fc = 0;
  TotalBaseInit();
}

void RegisterTables(const std::string &root) {
  ResetRegistry();
  SetTotalBaseCache(128);
  for (int men = 3; men <= 4; men++) GetTotalBase((root + "/" + std::to_string(men)).c_str());
}

void DamageBlocks(const std::string &dir, const std::string &name, const std::vector<uint32> &blocks) {
  const tbw::Bytes index = tbw::ReadFile(dir + "/iCOMP." + name);
  tbw::Bytes data = tbw::ReadFile(dir + "/COMP." + name);
  auto word = [&](size_t at) {
    uint32 v = 0;
    for (int k = 0; k < 4; k++) v |= (uint32)index.at(at + k) << (8 * k);
    return v;
  };
  // The offsets follow the index header of four words; the last one ends the data.
  const uint32 count = word(12);
  std::vector<uint32> which = blocks;
  // The last offset starts no block: a count of 3 selects blocks 0 and 1.
  if (which.empty())
    for (uint32 k = 0; k + 1 < count; k++) which.push_back(k);
  for (uint32 k : which) {
    const uint32 at = word(16 + 4 * k);
    // Bytes 4 to 7 of a block hold its symbol count, after the four-byte primary index.
    for (int j = 4; j < 8; j++) data.at(at + j) = 0xFF;
  }
  tbw::WriteFile(dir + "/COMP." + name, data);
}

int ProbeValue(const solver::Board &b, bool wtm) {
  static TestBoard board;
  ToPosition(b, wtm, &board.P);
  int v = 0;
  // A stored value of 0 looks the same as no answer.
  return ZelphTotalBaseScore(&board.P, &v) ? v : 0;
}

// Registration, the page cache and the total-table probes, on fixture tables whose
// value reveals the position number (3 + number mod 200): hand-computed numbers
// through the whole path from board to file, Black to move, blocked-pair retries,
// en-passant captures, the superblock layout, offsets beyond 4 and 8 GiB, and a
// table of damaged index and data files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "engine_setup.h"
#include "tablebase/ZelphTotalBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

namespace {

// One directory per fixture table, each written when a test first needs it.
std::string TableDir(const std::string &name, bool superblock = false) {
  static const std::string root = tbw::TempDir("total");
  static std::map<std::string, std::string> made;
  const std::string key = name + (superblock ? "+" : "");
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  std::string dir = root + "/t";
  dir += key;
  mkdir(dir.c_str(), 0755);
  tbw::WriteTotal(dir, name, nullptr, superblock);
  return made[key] = dir;
}

std::string Register(std::initializer_list<const char *> tables) {
  ResetTablebases();
  std::string out;
  for (const char *t : tables) out += Printed([&] { GetTotalBase(TableDir(t).c_str()); });
  return out;
}

struct Probe {
  bool ok;
  int value;
};

Probe Score(const std::string &fen, bool full = true) {
  TestPosition P;
  P.SetFen(fen);
  Probe r;
  r.ok = full ? ZelphTotalBaseScore(P.get(), &r.value) : TotalBaseScore(P.get(), &r.value);
  return r;
}

int Revealing(uint64 n) { return 3 + (int)(n % 200); }

TEST(TablebaseProbe, FixtureValuesThroughTheWholePath) {
  Register({"", "Q", "QQ", "P", "Z", "Pp"});
  struct Case {
    const char *fen;
    uint64 number;
  } cases[] = {
      {"8/8/8/8/8/K7/8/2k5 w - - 0 1", 101},
      {"7Q/8/8/8/8/K7/8/2k5 w - - 0 1", 101 * 64 + 63},
      {"7Q/6Q1/8/8/8/K7/8/2k5 w - - 0 1", 101 * 2016 + 1953 + 54},
      {"k7/8/8/8/8/8/4P3/4K3 w - - 0 1", 1576 * 48 + 4},
      {"k7/8/8/3p4/3P4/8/8/4K3 w - - 0 1", 1576 * 40 + 19},
      {"k7/6p1/8/8/8/8/1P6/4K3 w - - 0 1", 1576ull * 2304 + 1 * 48 + 46},
  };
  for (const Case &c : cases) {
    const Probe p = Score(c.fen);
    EXPECT_TRUE(p.ok) << c.fen;
    EXPECT_EQ(p.value, Revealing(c.number)) << c.fen;
    // The colour-swapped twin with the other side to move reads the same entry.
    const Probe t = Score(MirrorFen(c.fen));
    EXPECT_TRUE(t.ok) << MirrorFen(c.fen);
    EXPECT_EQ(t.value, Revealing(c.number)) << MirrorFen(c.fen);
  }
  // A material with no table, or more than four units.
  EXPECT_FALSE(Score("7R/8/8/8/8/K7/8/2k5 w - - 0 1").ok);
  EXPECT_FALSE(Score("7Q/8/8/8/8/K7/8/2k5 b - - 0 1").ok);  // "q" is not registered
  EXPECT_FALSE(Score("QQ1QQ3/Q7/8/8/8/K7/8/2k5 w - - 0 1").ok);
  int v = 9;
  TestPosition P;
  P.SetFen("7R/8/8/8/8/K7/8/2k5 w - - 0 1");
  EXPECT_FALSE(TotalBaseScore(P.get(), &v));
  EXPECT_EQ(v, 0);
}

TEST(TablebaseProbe, RegistrationLinesAndRepeatedScans) {
  ResetTablebases();
  const std::string dir = TableDir("Q");
  tbw::WriteFile(dir + "/notes.txt", {1, 2, 3});
  EXPECT_EQ(Printed([&] { GetTotalBase(dir.c_str()); }),
            "info string Reading directory " + dir + "\ninfo string Register ZelphTotalBase #0 Q\n");
  EXPECT_EQ(Printed([&] { GetTotalBase(dir.c_str()); }), "info string Reading directory " + dir + "\n");
  EXPECT_EQ(NUM_TOTAL_BASES, 1);
  EXPECT_EQ(TOT_INDICI, 2u);
  const ZelphTotalBase &t = TABLE_TOTAL_BASES[0];
  EXPECT_EQ(t.BLOCCO_pro, 65536u);
  EXPECT_EQ(t.BWT, 5u);
  EXPECT_EQ(t.indici_num, 2u);
  EXPECT_EQ(t.Fdata, nullptr);  // opened by the first probe only
  for (uint32 w : t.supp_indice) EXPECT_EQ(w, 0xFFFFFFFFu);
  EXPECT_EQ(Printed([&] { GetTotalBase("/no/such/dir"); }),
            "info string Reading directory /no/such/dir\ninfo string Directory /no/such/dir not found\n");
  // A directory whose paths would not fit is named too long, and none of its tables
  // is registered.
  std::string deep = tbw::TempDir("deep");
  while (deep.size() < (size_t)TB_DIR_SIZE) deep += "/" + std::string(200, 'd');
  std::filesystem::create_directories(deep);
  tbw::WriteFile(deep + "/iCOMP.Q", tbw::ReadFile(dir + "/iCOMP.Q"));
  EXPECT_EQ(Printed([&] { GetTotalBase(deep.c_str()); }),
            "info string Reading directory " + deep + "\ninfo string Directory " + deep +
                " too long for a table's record: at most 1022 characters\n");
  EXPECT_EQ(NUM_TOTAL_BASES, 1);
  // Lower-case prefixes are scanned; the index opened is always "iCOMP.".
  ResetTablebases();
  const std::string low = tbw::TempDir("lower");
  const tbw::TotalFiles f = tbw::TotalTable("P", nullptr);
  tbw::WriteFile(low + "/icomp.P", f.index);
  tbw::WriteFile(low + "/COMP.P", f.data);
  EXPECT_EQ(Printed([&] { GetTotalBase(low.c_str()); }),
            "info string Reading directory " + low + "\ninfo string Register ZelphTotalBase #0 P\nFOPEN failed " + low +
                "/iCOMP.P\n");
  EXPECT_EQ(ZelphTotal_scop("P"), -1);
}

// The table Q, written with one change, registered from its own directory.
std::string Damaged(const std::function<void(tbw::TotalFiles &)> &change, const char *name = "Q", bool data = true) {
  ResetTablebases();
  const std::string dir = tbw::TempDir("bad");
  tbw::TotalFiles f = tbw::TotalTable(name, nullptr);
  change(f);
  tbw::WriteFile(dir + "/iCOMP." + name, f.index);
  if (data) tbw::WriteFile(dir + "/COMP." + name, f.data);
  // The directory's name is written "D" in the lines returned.
  const std::string out = Printed([&] { GetTotalBase(dir.c_str()); });
  std::string r;
  for (size_t at = 0;;) {
    const size_t next = out.find(dir, at);
    r.append(out, at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) return r;
    r.append("D");
    at = next + dir.size();
  }
}

void Put32(tbw::Bytes &b, size_t at, uint32 v) { memcpy(&b[at], &v, 4); }

TEST(TablebaseProbe, DamagedIndexFilesAreRefusedWithTheirLine) {
  struct Case {
    const char *what;
    std::function<void(tbw::TotalFiles &)> change;
    const char *line;
  } cases[] = {
      {"wrong magic", [](tbw::TotalFiles &f) { f.index[0] ^= 1; }, "DATA failed "},
      {"no header", [](tbw::TotalFiles &f) { f.index.resize(3); }, "DATA failed "},
      {"short header", [](tbw::TotalFiles &f) { f.index.resize(14); }, "DATA failed "},
      {"count 0", [](tbw::TotalFiles &f) { Put32(f.index, 12, 0); }, "DATA failed "},
      {"count 1", [](tbw::TotalFiles &f) { Put32(f.index, 12, 1); }, "DATA failed "},
      {"count past the file", [](tbw::TotalFiles &f) { Put32(f.index, 12, 0xFFFFFFFF); }, "DATA failed "},
      {"offsets cut short", [](tbw::TotalFiles &f) { f.index.resize(f.index.size() - 1); }, "DATA failed "},
      {"block size 32768", [](tbw::TotalFiles &f) { Put32(f.index, 4, 0x50008000); }, "DATA failed "},
      {"data shorter than the offsets", [](tbw::TotalFiles &f) { f.data.pop_back(); }, "DATA failed "},
      {"data file missing", [](tbw::TotalFiles &) {}, "STAT failed "},
  };
  for (const Case &c : cases) {
    const bool data = strcmp(c.what, "data file missing") != 0;
    const std::string out = Damaged(c.change, "Q", data);
    EXPECT_EQ(out.substr(0, out.find('\n', 30) + 1), "info string Reading directory D\n") << c.what;
    EXPECT_NE(out.find(std::string("info string Register ZelphTotalBase #0 Q\n") += c.line), std::string::npos)
        << c.what << ": " << out;
    EXPECT_EQ(NUM_TOTAL_BASES, 0) << c.what;
    EXPECT_EQ(ZelphTotal_scop("Q"), -1) << c.what;
    EXPECT_EQ(TOT_INDICI, 0u) << c.what;
  }
  // Nine wrap points are more than the record keeps.
  const std::string nine = Damaged(
      [](tbw::TotalFiles &f) {
        for (uint32 e = 1; e < 16; e++) Put32(f.index, 16 + 4 * e, 1000 - e);
      },
      "QQ");
  EXPECT_NE(nine.find("DATA failed D/iCOMP.QQ"), std::string::npos) << nine;
  EXPECT_EQ(NUM_TOTAL_BASES, 0);
  // Names that are no table of this registry, and files that are not regular.
  ResetTablebases();
  const std::string dir = tbw::TempDir("names");
  const std::string longname(70, 'Q');
  tbw::WriteFile(dir + "/iCOMP." + longname, {});
  tbw::WriteFile(dir + "/iCOMP.QrQ", {});
  mkdir((dir + "/iCOMP.R").c_str(), 0755);
  mkfifo((dir + "/iCOMP.B").c_str(), 0644);
  const std::string out = Printed([&] { GetTotalBase(dir.c_str()); });
  EXPECT_NE(out.find("NAME failed " + longname + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("NAME failed QrQ\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FOPEN failed " + dir + "/iCOMP.R\n"), std::string::npos) << out;
  EXPECT_NE(out.find("FOPEN failed " + dir + "/iCOMP.B\n"), std::string::npos) << out;
  EXPECT_EQ(NUM_TOTAL_BASES, 0);
}

TEST(TablebaseProbe, AnIndexClaimingMoreEntriesKeepsOnlyWhatItsTableNeeds) {
  // Three index files rewritten to claim 2^24 entries (sparse files of 64 MB): each
  // table keeps the offsets of its own blocks, and reads as before.
  ResetTablebases();
  const std::string dir = tbw::TempDir("claims");
  const uint32 claimed = 1u << 24;
  for (const char *name : {"Q", "R", "P"}) {
    tbw::TotalFiles f = tbw::TotalTable(name, nullptr);
    Put32(f.index, 12, claimed);
    tbw::WriteFile(dir + "/iCOMP." + name, f.index);
    tbw::WriteFile(dir + "/COMP." + name, f.data);
    ASSERT_EQ(truncate((dir + "/iCOMP." + name).c_str(), 16 + 4 * (off_t)claimed), 0);
  }
  Printed([&] { GetTotalBase(dir.c_str()); });
  ASSERT_EQ(NUM_TOTAL_BASES, 3);
  uint64 kept = 0;
  for (int n = 0; n < 3; n++) {
    const ZelphTotalBase &t = TABLE_TOTAL_BASES[n];
    EXPECT_EQ(t.indici_num, (t.pro + 65535) / 65536 + 1) << t.string;
    kept += t.indici_num;
  }
  EXPECT_EQ(kept, 2u + 2u + 3u);
  EXPECT_EQ(TOT_INDICI, kept);
  const Probe q = Score("7Q/8/8/8/8/K7/8/2k5 w - - 0 1");
  EXPECT_TRUE(q.ok);
  EXPECT_EQ(q.value, Revealing(101 * 64 + 63));
  const Probe p = Score("k7/8/8/8/8/8/4P3/4K3 w - - 0 1");
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.value, Revealing(1576 * 48 + 4));
}

TEST(TablebaseProbe, TablesBeyondAFullRegistryAreNamed) {
  // Records taken and given up again (a removed table keeps its record) leave room
  // for two more; a directory of five tables then registers two and names three.
  ResetTablebases();
  Printed([] {
    for (int i = 0; i < MAX_TOTAL_BASES - 2; i++) {
      char n[4] = "N";
      ZelphTotal_add(&TABLE_TOTAL_BASES[NUM_TOTAL_BASES], n, "d");
      ZelphTotal_sott("N");
    }
  });
  ASSERT_EQ(NUM_TOTAL_BASES, MAX_TOTAL_BASES - 2);
  const std::string dir = tbw::TempDir("full");
  for (const char *name : {"Q", "R", "B", "N", "P"}) tbw::WriteTotal(dir, name, nullptr);
  const std::string out = Printed([&] { GetTotalBase(dir.c_str()); });
  EXPECT_EQ(NUM_TOTAL_BASES, MAX_TOTAL_BASES);
  // Each table is either registered or named in one line, never both, never neither.
  int named = 0;
  for (const char *name : {"Q", "R", "B", "N", "P"}) {
    const std::string line = std::string("info string ZelphTotalBase ") + name + " not registered: registry full\n";
    const bool full = out.find(line) != std::string::npos;
    EXPECT_NE(ZelphTotal_scop(name) != -1, full) << name << ": " << out;
    named += full;
  }
  EXPECT_EQ(named, 3) << out;
  EXPECT_NE(out.find("info string Register ZelphTotalBase #1023 "), std::string::npos) << out;
  // The tables already registered stay silent in a second scan; the others are
  // named again.
  const std::string again = Printed([&] { GetTotalBase(dir.c_str()); });
  size_t lines = 0;
  for (size_t at = 0; (at = again.find("registry full\n", at)) != std::string::npos; at++) lines++;
  EXPECT_EQ(lines, 3u) << again;
  EXPECT_EQ(again.find("Register"), std::string::npos) << again;
}

TEST(TablebaseProbe, PageCacheSizesAndHits) {
  InitTablebases();
  EXPECT_EQ(Printed([] { SetTotalBaseCache(3); }), "TotalBaseCache is 2mb + (1mb)\n");
  EXPECT_EQ(TB_CACHE_COUNT, 8u);
  EXPECT_EQ(Printed([] { SetTotalBaseCache(0); }), "TotalBaseCache is 1mb + (1mb)\n");
  EXPECT_EQ(Printed([] { SetTotalBaseCache(-7); }), "TotalBaseCache is 1mb + (1mb)\n");
  EXPECT_EQ(TB_CACHE_COUNT, 4u);  // 16 pages of 64 KB in four ways
  Register({"QQ"});
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[0];
  const uint32 misses = espul_conto;
  EXPECT_EQ(tot_valu(tb, 70000), Revealing(70000));
  EXPECT_EQ(tot_valu(tb, 70001), Revealing(70001));
  EXPECT_EQ(tot_valu(tb, 131071), Revealing(131071));
  EXPECT_EQ(espul_conto, misses + 1);  // one block, decoded once
  EXPECT_EQ(tot_valu(tb, tb->pro - 1), Revealing(tb->pro - 1));
  EXPECT_EQ(tot_valu(tb, tb->pro), 0);
  // A king slice preloads every block it touches.
  const uint32 before = espul_conto;
  re_fetta(tb, 33);  // positions 66528 .. 68543 lie in block 1, already cached
  EXPECT_EQ(espul_conto, before);
  re_fetta(tb, 65);  // 131040 .. 133055: blocks 1 and 2
  EXPECT_EQ(espul_conto, before + 1);
}

TEST(TablebaseProbe, BlockedPairsAreSplitOnRetry) {
  const char *fen = "k7/8/8/1p6/1P6/8/8/4K3 w - - 0 1";
  Register({"Pp"});
  Probe p = Score(fen);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.value, Revealing(1576ull * 2304 + 17 * 48 + 25));
  Register({"Pp", "Z"});
  p = Score(fen);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.value, Revealing(1576 * 40 + 17));
  Register({"Z"});
  EXPECT_TRUE(Score(fen).ok);
  // With two units besides the pair there is no retry with five.
  Register({"Pp"});
  EXPECT_FALSE(Score("k7/8/8/1p6/1P6/8/8/4K1Q1 w - - 0 1").ok);
}

TEST(TablebaseProbe, EnPassantCaptures) {
  // The table says the side to move loses; taking en passant leaves the opponent
  // lost (every revealing value is a loss): a win.
  const char *ep = "k7/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
  Register({"Pp", "p"});
  Probe p = Score(ep);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.value, 1);
  EXPECT_EQ(Score(ep, false).value, Revealing(1576ull * 2304 + 28 * 48 + 27));
  EXPECT_EQ(Score(MirrorFen(ep)).value, 1);
  // The capture's child cannot be probed: no answer.
  Register({"Pp"});
  EXPECT_FALSE(Score(ep).ok);
  // The position's own probe fails: no answer, whatever the capture would give.
  Register({"p"});
  EXPECT_FALSE(Score(ep).ok);
  // The capturing pawn is pinned: the table's value stands.
  Register({"Pbp"});
  const char *pinned = "k7/6b1/8/3pP3/8/2K5/8/8 w - d6 0 1";
  p = Score(pinned);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.value, Score(pinned, false).value);
  EXPECT_GE(p.value, 3);
}

TEST(TablebaseProbe, SuperblockLayoutReadsTheSameValues) {
  ResetTablebases();
  Printed([] { GetTotalBase(TableDir("QQ", true).c_str()); });
  ASSERT_EQ(NUM_TOTAL_BASES, 1);
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[0];
  EXPECT_EQ(tb->BLOCCO_pro, 1u << 20);
  EXPECT_EQ(tb->indici_num, 2u);  // 15 blocks in one superblock
  for (uint64 n : {0ull, 65535ull, 65536ull, 500000ull, 931391ull}) EXPECT_EQ(tot_valu(tb, n), Revealing(n)) << n;
}

TEST(TablebaseProbe, DataFilesOpenOnDemandAndCloseAllAtSixtyThree) {
  Register({"Q", "P"});
  ZelphTotalBase *q = &TABLE_TOTAL_BASES[0], *pawn = &TABLE_TOTAL_BASES[1];
  if (q->p[0] != 7) std::swap(q, pawn);
  fc = 62;
  EXPECT_EQ(tot_valu(q, 5), Revealing(5));
  EXPECT_NE(q->Fdata, nullptr);
  EXPECT_EQ(fc, 63);
  EXPECT_EQ(tot_valu(pawn, 70000), Revealing(70000));
  EXPECT_EQ(q->Fdata, nullptr);  // closed with all others
  EXPECT_EQ(fc, 1);
  Printed([] { SetTotalBaseCache(1); });
  EXPECT_EQ(tot_valu(q, 6), Revealing(6));  // opened again
  EXPECT_EQ(fc, 2);
  // Removing a table closes its file.
  ZelphTotal_sott("Q");
  EXPECT_EQ(q->Fdata, nullptr);
}

TEST(TablebaseProbe, UnreadableDataFailsTheProbeAndLeavesNoPage) {
  // The data file disappears after registration: the probe fails, and the open is
  // not tried again.
  ResetTablebases();
  const std::string dir = tbw::TempDir("gone");
  tbw::WriteTotal(dir, "Q", nullptr);
  Printed([&] { GetTotalBase(dir.c_str()); });
  unlink((dir + "/COMP.Q").c_str());
  EXPECT_FALSE(Score("7Q/8/8/8/8/K7/8/2k5 w - - 0 1").ok);
  EXPECT_EQ(fc, 0);
  EXPECT_EQ(TABLE_TOTAL_BASES[0].Fdata_rotto, 1);
  EXPECT_FALSE(Score("7Q/8/8/8/8/K7/8/2k5 w - - 0 1").ok);

  // A damaged block: every probe of it fails, none answers from a half-filled page,
  // and the pages of other tables stay right.
  const std::string bad = tbw::TempDir("badblock");
  tbw::TotalFiles f = tbw::TotalTable("P", nullptr);
  f.data[f.data.size() - 30] ^= 0x55;
  tbw::WriteFile(bad + "/iCOMP.P", f.index);
  tbw::WriteFile(bad + "/COMP.P", f.data);
  Register({"QQ"});
  Printed([&] { GetTotalBase(bad.c_str()); });
  ZelphTotalBase *qq = &TABLE_TOTAL_BASES[0], *p = &TABLE_TOTAL_BASES[1];
  for (int round = 0; round < 3; round++)
    for (uint64 n = 0; n < 14; n++) {
      EXPECT_EQ(tot_valu(qq, n * 65536), Revealing(n * 65536));
      const int v = tot_valu(p, 86687);
      EXPECT_TRUE(v == 0 || v == Revealing(86687)) << v;
      EXPECT_EQ(tot_valu(p, 86687), v);
    }
}

TEST(TablebaseProbe, OffsetsBeyondFourAndEightGiB) {
  // Units of 1 MB for the first 9000 blocks put the later ones past two wrap
  // points; the file is sparse except for the blocks probed.
  ResetTablebases();
  const std::string dir = tbw::TempDir("wrap");
  const tbw::Geometry g = tbw::TotalGeometry("QRBN");
  const uint64 blocks = (g.pro + 65535) / 65536;
  tbw::Bytes index = {0xCA, 0x7F, 0x0B, 0xAA, 0, 0, 1, 0x50, 0, 0, 0, 0};
  index.resize(16 + 4 * (blocks + 1));
  Put32(index, 12, (uint32)(blocks + 1));
  std::vector<uint64> start(blocks + 1, 0);
  for (uint64 b = 0; b < blocks; b++) start[b + 1] = start[b] + (b < 9000 ? (1u << 20) : 4096);
  for (uint64 b = 0; b <= blocks; b++) Put32(index, 16 + 4 * b, (uint32)start[b]);
  tbw::WriteFile(dir + "/iCOMP.QRBN", index);
  const int fd = open((dir + "/COMP.QRBN").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  if (ftruncate(fd, (off_t)start[blocks]) != 0) {
    close(fd);
    GTEST_SKIP() << "no room for a sparse file of " << start[blocks] << " bytes";
  }
  const uint64 probed[] = {100, 4500, 8500, 8999, 9000, blocks - 1};
  for (uint64 b : probed) {
    tbw::Bytes page(65536);
    for (uint64 i = 0; i < 65536; i++) page[i] = (uint8)Revealing(b * 65536 + i);
    const tbw::Bytes block = tbw::Block(page.data(), page.size());
    ASSERT_LE(block.size(), 4096u);
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), (off_t)start[b]), (ssize_t)block.size());
  }
  close(fd);
  EXPECT_EQ(Printed([&] { GetTotalBase(dir.c_str()); }),
            "info string Reading directory " + dir + "\ninfo string Register ZelphTotalBase #0 QRBN\n");
  ASSERT_EQ(NUM_TOTAL_BASES, 1);
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[0];
  EXPECT_EQ(tb->supp_indice[0], 4096u);
  EXPECT_EQ(tb->supp_indice[1], 8192u);
  EXPECT_EQ(tb->supp_indice[2], 0xFFFFFFFFu);
  EXPECT_EQ(offset_vero(tb, 8500), start[8500]);
  EXPECT_GT(offset_vero(tb, 8500), 8ull << 30);
  for (uint64 b : probed)
    for (uint64 n : {b * 65536, b * 65536 + 40000}) {
      if (n >= tb->pro) continue;
      EXPECT_EQ(tot_valu(tb, n), Revealing(n)) << n;
    }
  unlink((dir + "/COMP.QRBN").c_str());
}

}  // namespace

// Value statistics of finished tables and their re-indexed copies, in which the
// blocks are grouped into superblocks of 16 with a small directory each.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Zelph_gen_mossa.h"
#include "out_file.h"

namespace {

// Stores the least significant byte first whatever the host's byte order: 0x0102 becomes 02 01 00
// 00.
inline void Put32(uint8 *b, uint32 v) {
  for (int k = 0; k < 4; k++) b[k] = (uint8)(v >> (8 * k));
}

// Registers the named table from its directory unless it is known already; null when
// it is not there.
ZelphTotalBase *FindTable(const char *name, const char *typed) {
  char dir[BUILD_PATH];
  const int letters = (int)strlen(name);
  // The directory number counts the two kings as well, so a name of two letters is looked up under
  // 4; an empty name goes to 3.
  snprintf(dir, sizeof dir, "%s/%d", TOTAL_BASE_DIRECTORY, letters ? letters + 2 : 3);
  ZelphTotal_registro(name, dir);
  const int num = ZelphTotal_scop(name);
  if (num == -1) {
    printf("File not found %s\n", typed);
    fflush(stdout);
    return nullptr;
  }
  // Only the low 16 bits select the table. The -1 test must come before the mask, which would turn
  // -1 into 65535.
  return &TABLE_TOTAL_BASES[num & 0xFFFF];
}

uint64 Blocks(const ZelphTotalBase *tb) {
  // The rounding up makes a partly filled last page a block of its own.
  const uint64 pro = tb->PawnMult * (tb->PEDONE ? 1806 : 462);
  return (pro + TB_PAGE - 1) / TB_PAGE;
}

// Offset of entry b of the table's index, wrap points included.
uint64 Offset(const ZelphTotalBase *tb, uint64 b) { return offset_vero(tb, (uint32)b); }

uint64 LongestBlock(const ZelphTotalBase *tb, uint64 blocks) {
  uint64 longest = 0;
  for (uint64 k = 0; k < blocks; k++) {
    // The last round reads entry number blocks, so the index must hold one entry more than there
    // are blocks.
    const uint64 len = Offset(tb, k + 1) - Offset(tb, k);
    if (len > longest) longest = len;
  }
  return longest;
}

FILE *OpenData(const ZelphTotalBase *tb, char *path, size_t size) {
  snprintf(path, size, "%s%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO + 1, tb->string);
  FILE *F = apri_tabella(path);
  if (!F) BuilderFatal("Cannot read %s: %s\n", path, errno ? strerror(errno) : "not a regular file");
  return F;
}

}  // namespace

bool TotalBaseStats(const char *name, const char *typed) {
  ZelphTotalBase *tb = FindTable(name, typed);
  if (!tb) return false;
  if (tb->BLOCCO_pro != TB_PAGE) {
    printf("Statistics need the normal block layout: %s is re-indexed\n", typed);
    fflush(stdout);
    return false;
  }
  const uint64 blocks = Blocks(tb), pro = tb->pro;
  char path[BUILD_PATH];
  FILE *F = OpenData(tb, path, sizeof path);
  // The blocks are read as the probes read them: a block that a probe would refuse,
  // such as one that decodes to fewer positions than it holds, ends the statistics
  // instead of being counted.
  std::vector<uint8> unit(TB_BLOCCO_SIZE + 8), page(TB_PAGE);
  uint64 count[256] = {};
  for (uint64 k = 0; k < blocks; k++) {
    const uint64 first = k * TB_PAGE, n = pro - first < TB_PAGE ? pro - first : TB_PAGE;
    if (!blocco_leggi(tb, F, first, unit.data(), page.data())) {
      if (ferror(F) || feof(F)) BuilderFatal("Cannot read %s\n", path);
      BuilderFatal("Block %llu of %s does not decode\n", (unsigned long long)k, path);
    }
    for (uint64 i = 0; i < n; i++) count[page[i]]++;
  }
  fclose(F);
  for (int v = 0; v < 256; v++)
    if (count[v]) printf("%d %lld\n", v, (long long)count[v]);
  fflush(stdout);
  return true;
}

bool TotalBaseReindex(const char *name, const char *typed) {
  ZelphTotalBase *tb = FindTable(name, typed);
  if (!tb) return false;
  if (tb->BLOCCO_pro == TB_SUPERBLOCK) {
    printf("Done already reindici %s\n", typed);
    fflush(stdout);
    return true;
  }
  const uint64 B = Blocks(tb), S = ((B - 1) >> 4) + 1;
  char path[BUILD_PATH], new_index[BUILD_PATH], new_data[BUILD_PATH];
  // A superblock must fit the reader's buffer of one stored unit.
  for (uint64 j = 0; j < S; j++) {
    const uint64 last = B < 16 * j + 16 ? B : 16 * j + 16;
    if (128 + Offset(tb, last) - Offset(tb, 16 * j) > TB_BLOCCO_SIZE) {
      printf("Cannot reindici %s: a superblock is larger than %u bytes\n", typed, TB_BLOCCO_SIZE);
      fflush(stdout);
      return false;
    }
  }
  // The copy is written under temporary names, flushed to the disk and only then put
  // under its own names, the data file first: a run killed part-way leaves under them
  // nothing new, the data file alone or the finished pair.  The table's lock is held
  // meanwhile, so that no other zelphbuild writes the same temporary files or removes
  // them as what a killed run left; what a killed run left is removed first.
  ClearLeftovers(tb);
  TableLock lock(TableDirectory(tb).c_str(), tb->string);
  FILE *F = OpenData(tb, path, sizeof path);
  char index_tmp[BUILD_PATH], data_tmp[BUILD_PATH];
  snprintf(new_index, sizeof new_index, "%sNEW%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO, tb->string);
  snprintf(new_data, sizeof new_data, "%sNEW%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO + 1, tb->string);
  snprintf(index_tmp, sizeof index_tmp, "%s.part.NEW%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO, tb->string);
  snprintf(data_tmp, sizeof data_tmp, "%s.part.NEW%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO + 1, tb->string);
  OutFile I, D;
  I.Open(index_tmp);
  D.Open(data_tmp);

  uint8 head[16] = {0xCA, 0x7F, 0x0B, 0xAA};
  Put32(head + 4, (tb->BWT & 15) << 28 | TB_SUPERBLOCK);
  Put32(head + 8, 0);
  I.Write(head, 12);
  printf("Force (%d+1) indici to (%d+1)\n", (int)(B - 1), (int)S);
  fflush(stdout);
  std::vector<uint8> offsets(4 * (S + 2));
  Put32(offsets.data(), (uint32)(S + 1));
  uint32 off = 0;
  Put32(offsets.data() + 4, 0);
  for (uint64 j = 0; j < S; j++) {
    const uint64 last = B < 16 * j + 16 ? B : 16 * j + 16;
    off += 128 + (uint32)(Offset(tb, last) - Offset(tb, 16 * j));
    Put32(offsets.data() + 4 * (j + 2), off);
  }
  I.Write(offsets.data(), offsets.size());

  std::vector<uint8> block(LongestBlock(tb, B) + 64);
  for (uint64 j = 0; j < S; j++) {
    uint8 dir[128] = {};
    const uint64 first = 16 * j, last = B < first + 16 ? B : first + 16;
    for (uint64 b = first; b < last; b++) {
      Put32(dir + 8 * (b - first), (uint32)(128 + Offset(tb, b) - Offset(tb, first)));
      Put32(dir + 8 * (b - first) + 4, (uint32)(Offset(tb, b + 1) - Offset(tb, b)));
    }
    D.Write(dir, sizeof dir);
    for (uint64 b = first; b < last; b++) {
      const uint64 len = Offset(tb, b + 1) - Offset(tb, b);
      if (fread(block.data(), 1, (size_t)len, F) != len) BuilderFatal("Cannot read %s\n", path);
      D.Write(block.data(), (size_t)len);
    }
  }
  fclose(F);
  D.Close();
  I.Close();
  InstallPair(tb->DIR_NOME, data_tmp, new_data, index_tmp, new_index);
  return true;
}

// Finishing a built table: the work data becomes the value bytes of the final files,
// cut into blocks of 65536 positions, each compressed on its own.  The files are
// written under temporary names, flushed to the disk and only then renamed into
// place, the data file first and the index file last, so that no reader ever finds an
// index whose data is incomplete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Zelph_gen_mossa.h"
#include "disk.h"
#include "out_file.h"

namespace {

constexpr uint32 MARKER_WORD = 1u << 25;  // a second word this high marks a pass marker

inline uint32 Get32(const uint8 *b) { return b[0] | b[1] << 8 | b[2] << 16 | (uint32)b[3] << 24; }
inline void Put32(uint8 *b, uint32 v) {
  for (int k = 0; k < 4; k++) b[k] = (uint8)(v >> (8 * k));
}

// The losses of one group of slices found after pass 114, by (slice, index).
struct SuppHash {
  std::vector<uint64> entries;
  uint64 mask = 0;

  static uint32 Hash(uint32 s, uint32 i) { return i * 98764321u + s * 123456789u + i * s; }

  void Build(FILE *F, uint64 n) {
    uint64 size = 16;
    while (size <= (3 * n + 30) / 2) size <<= 1;
    entries.assign(size, 0);
    mask = size - 1;
    uint32 N = 0;
    uint8 rec[8];
    while (fread(rec, 1, 8, F) == 8) {
      const uint32 index = Get32(rec), second = Get32(rec + 4);
      if (second >= MARKER_WORD) {
        N = second & 0xFFFF;
        continue;
      }
      uint64 h = Hash(second, index) & mask;
      while (entries[h]) h = (h + 1) & mask;
      entries[h] = (uint64)index | (uint64)(second | N << 16) << 32;
    }
  }

  int Lookup(uint32 s, uint32 i) const {
    if (entries.empty()) BuilderFatal("MALATO (supp)\n");
    for (uint64 h = Hash(s, i) & mask;; h = (h + 1) & mask) {
      const uint64 e = entries[h];
      if (e == 0) BuilderFatal("MALATO (supp)\n");
      if ((uint32)e == i && ((e >> 32) & 0xFFFF) == s) return (int)(e >> 48);
    }
  }
};

void GroupPath(const ZelphTotalBase *tb, int g, char *path, size_t size) {
  snprintf(path, size, "%sSUPP%d.%s", tb->DIR_NOME, g, tb->string);
}

// Final value byte of a position from its work byte and its processed bit.
inline uint8 FinalValue(uint8 b, bool vit, const SuppHash *supp, uint32 s, uint32 i) {
  if (b == WB_BROKEN) return 0;
  if (vit) return 1;
  if (b >= 1 && b <= 125) return 2;
  if (b == WB_LOST_SUPP) return (uint8)(3 + supp->Lookup(s, i));
  return (uint8)(b - 127);
}

}  // namespace

void supp_42_iniz(ZelphTotalBase *tb, uint64 *supp_conto) {
  FILE *S = tb->Fsupp;
  char path[BUILD_PATH];
  if (fflush(S) != 0) BuilderFatal("Cannot write the SUPP file of %s\n", tb->string);
  const long long bytes = (long long)ftello(S);
  const uint64 n = bytes > 0 ? (uint64)bytes / 8 : 0;
  fseeko(S, 0, SEEK_SET);
  const uint64 slices = tb->PEDONE ? 1806 : 462, per_group = slices / SUPP_GROUPS;
  FILE *G[SUPP_GROUPS];
  for (int g = 0; g < SUPP_GROUPS; g++) {
    GroupPath(tb, g, path, sizeof path);
    G[g] = FreshFile(path);
    supp_conto[g] = 0;
  }
  uint8 rec[8];
  for (uint64 r = 0; r < n; r++) {
    if (fread(rec, 1, 8, S) != 8) BuilderFatal("Cannot read the SUPP file of %s\n", tb->string);
    const uint32 second = Get32(rec + 4);
    if (second < MARKER_WORD) {
      const int g = (int)(second / per_group);
      if (fwrite(rec, 1, 8, G[g]) != 8) BuilderFatal("Cannot write the SUPP group files of %s\n", tb->string);
      supp_conto[g]++;
    } else {
      for (int g = 0; g < SUPP_GROUPS; g++)
        if (fwrite(rec, 1, 8, G[g]) != 8) BuilderFatal("Cannot write the SUPP group files of %s\n", tb->string);
    }
  }
  for (int g = 0; g < SUPP_GROUPS; g++)
    if (fclose(G[g]) != 0) BuilderFatal("Cannot write the SUPP group files of %s\n", tb->string);
  fclose(S);
  tb->Fsupp = nullptr;
  snprintf(path, sizeof path, "%sSUPP.%s", tb->DIR_NOME, tb->string);
  unlink(path);
  ForgetOnFatal(path);
}

namespace {

// Writes the finished table: `slice(s, &work, &vit)` gives the work bytes of slice s,
// which are turned into value bytes in place, and its processed bits.  The value
// bytes are cut into blocks of 65536 positions across the slices; every block is
// compressed in a scratch buffer of its own, with the room the compressor demands,
// and written from there.
template <typename Slice>
void Finish(ZelphTotalBase *tb, Slice slice) {
  const uint64 slices = tb->PEDONE ? 1806 : 462;
  const bool has_supp = tb->Fsupp != nullptr;
  uint64 supp_conto[SUPP_GROUPS] = {};
  if (has_supp) supp_42_iniz(tb, supp_conto);
  char path[BUILD_PATH];

  char data_tmp[BUILD_PATH], index_tmp[BUILD_PATH], data_path[BUILD_PATH], index_path[BUILD_PATH];
  snprintf(data_tmp, sizeof data_tmp, "%s.part.COMP.%s", tb->DIR_NOME, tb->string);
  snprintf(index_tmp, sizeof index_tmp, "%s.part.%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO, tb->string);
  snprintf(data_path, sizeof data_path, "%s%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO + 1, tb->string);
  snprintf(index_path, sizeof index_path, "%s%s%s", tb->DIR_NOME, COMPRESSA_PREFISSO, tb->string);
  std::vector<uint32> indici(1, 0);
  std::vector<uint8> scratch(CompressBound(TB_PAGE) + 64), carry(TB_PAGE);
  uint64 carried = 0;
  OutFile data;
  data.Open(data_tmp);
  auto block = [&](const uint8 *values, uint64 n) {
    memcpy(scratch.data(), values, (size_t)n);
    const int len = compressa(scratch.data(), (int)n, 5);
    data.Write(scratch.data(), (size_t)len);
    indici.push_back(indici.back() + (uint32)len);
  };

  SuppHash supp;
  const uint64 per_group = slices / SUPP_GROUPS, R = tb->PawnMult;
  for (uint64 s = 0; s < slices; s++) {
    if (has_supp && s % per_group == 0) {
      const int g = (int)(s / per_group);
      GroupPath(tb, g, path, sizeof path);
      FILE *F = fopen(path, "rb");
      if (!F) BuilderFatal("Cannot read %s: %s\n", path, strerror(errno));
      supp.Build(F, supp_conto[g]);
      fclose(F);
      unlink(path);
      ForgetOnFatal(path);
    }
    uint8 *w;
    const uint8 *vit;
    slice(s, &w, &vit);
    for (uint64 i = 0; i < R; i++) w[i] = FinalValue(w[i], GetBit(vit, i >> 3, i), &supp, (uint32)s, (uint32)i);
    // The positions waiting from earlier slices make a block first.
    uint64 at = 0;
    if (carried) {
      at = TB_PAGE - carried < R ? TB_PAGE - carried : R;
      memcpy(carry.data() + carried, w, (size_t)at);
      carried += at;
      if (carried == TB_PAGE) {
        block(carry.data(), TB_PAGE);
        carried = 0;
      }
    }
    for (; R - at >= TB_PAGE; at += TB_PAGE) block(w + at, TB_PAGE);
    memcpy(carry.data() + carried, w + at, (size_t)(R - at));
    carried += R - at;
  }
  // The short last block counts like every other.
  if (carried) block(carry.data(), carried);
  data.Close();
  const uint64 blocks = indici.size() - 1;
  if (blocks != (tb->pro + TB_PAGE - 1) / TB_PAGE) BuilderFatal("MALATO blocks of %s\n", tb->string);

  OutFile index;
  index.Open(index_tmp);
  std::vector<uint8> head(16 + 4 * (blocks + 1));
  const uint8 magic[4] = {0xCA, 0x7F, 0x0B, 0xAA};
  memcpy(head.data(), magic, 4);
  Put32(head.data() + 4, 5u << 28 | TB_PAGE);
  Put32(head.data() + 8, 0);
  Put32(head.data() + 12, (uint32)(blocks + 1));
  for (uint64 k = 0; k <= blocks; k++) Put32(head.data() + 16 + 4 * k, indici[k]);
  index.Write(head.data(), head.size());
  index.Close();

  InstallPair(tb->DIR_NOME, data_tmp, data_path, index_tmp, index_path);
}

}  // namespace

void fine_rtb_memoria(ZelphTotalBase *tb) {
  Finish(tb, [tb](uint64 s, uint8 **w, const uint8 **vit) {
    *w = tb->data + s * tb->PawnMult;
    *vit = tb->VIT + s * tb->PawnMult8;
  });
  FreeWorkData(tb);
}

void fine_disco(ZelphTotalBase *tb) {
  std::vector<uint8> work(tb->PawnMult + SLICE_SLACK), vit(tb->PawnMult8 + SLICE_SLACK);
  Finish(tb, [&](uint64 s, uint8 **w, const uint8 **v) {
    DISCO_FREAD1(work.data(), tb->PawnMult, tb->Frima, s * tb->PawnMult, tb->rima_pro[s]);
    DISCO_FREAD2(vit.data(), tb->PawnMult8, tb->Fvit, s * tb->PawnMult8, tb->vit_pro[s]);
    *w = work.data();
    *v = vit.data();
  });
  // The work files go only once the table is in place.
  DiskRemoveWorkFiles(tb);
}

// Reports the speed of the disk mode's slice coders on the slices of a real table:
// populates the table in memory, with the smaller tables it needs taken from a
// total-table directory, then writes every counter slice and every won-bit slice to
// a scratch work file and reads each back, checking that it reads back as written.
//
//   slice_code_bench <ZelphTotalBase directory> <table> [rounds]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../src/builder/Zelph_gen_mossa.h"
#include "../../src/builder/disk.h"

namespace {

struct Timing {
  uint64 write_us = 0, read_us = 0, raw = 0, stored = 0, slices = 0;
  void Print(const char *what) const {
    printf("%-16s %6llu slices, %8.1f MB raw, %7.1f MB coded: write %7.1f MB/s (%.3f ms a slice), read %7.1f MB/s\n",
           what, (unsigned long long)slices, (double)raw / 1e6, (double)stored / 1e6,
           write_us ? (double)raw / (double)write_us : 0.0, slices ? (double)write_us / 1e3 / (double)slices : 0.0,
           read_us ? (double)raw / (double)read_us : 0.0);
  }
};

// Writes and reads back `count` slices of `bytes` each, found at `base` + s * bytes.
bool Measure(const uint8 *base, uint64 count, uint64 bytes, bool counters, FILE *F, Timing *t) {
  std::vector<uint8> back(bytes + SLICE_SLACK);
  std::vector<int> stored(count);
  uint64 start = GetClock();
  for (uint64 s = 0; s < count; s++)
    stored[s] = counters ? DISCO_FWRITE1(base + s * bytes, bytes, F, s * bytes)
                         : DISCO_FWRITE2(base + s * bytes, bytes, F, s * bytes);
  t->write_us += GetClock() - start;
  start = GetClock();
  bool same = true;
  for (uint64 s = 0; s < count; s++) {
    if (counters)
      DISCO_FREAD1(back.data(), bytes, F, s * bytes, stored[s]);
    else
      DISCO_FREAD2(back.data(), bytes, F, s * bytes, stored[s]);
    same &= memcmp(back.data(), base + s * bytes, (size_t)bytes) == 0;
  }
  t->read_us += GetClock() - start;
  for (uint64 s = 0; s < count; s++) t->stored += (uint64)stored[s];
  t->raw += count * bytes;
  t->slices += count;
  return same;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s <ZelphTotalBase directory> <table> [rounds]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 3 ? atoi(argv[3]) : 1;
  InitArrays();
  InitTotalBaseUtility(true);
  TotalBaseInit();
  InitInitTotalBaseCache(64);
  iniz_vario();
  char path[BUILD_PATH];
  for (int n = 3; n <= 6; n++) {
    snprintf(path, sizeof path, "%s/%d", argv[1], n);
    GetTotalBase(path);
  }
  char name[16];
  snprintf(name, sizeof name, "%s", argv[2]);
  uint8 simm = 0;
  name[nome_canonico(name, &simm)] = 0;
  char dir[] = "/tmp/slice-code-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  ZelphTotal_sott(name);
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
  if (!ZelphTotal_add(tb, name, dir)) {
    fprintf(stderr, "cannot register %s\n", name);
    return 1;
  }
  tb->MEMORIA = 1;
  int PI[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4 && name[j]; j++) PI[j] = codice_lettera(name[j]);
  typePOS *P = (typePOS *)calloc(1, sizeof(typePOS));
  typeDYNAMIC *stack = (typeDYNAMIC *)calloc(MAX_PLY_RECORDS, sizeof(typeDYNAMIC));
  P->DYN = P->DYN_ROOT = stack;
  popolare(P, PI, tb);

  const uint64 slices = tb->PEDONE ? 1806 : 462;
  snprintf(path, sizeof path, "%s/RIMA.%s", dir, name);
  FILE *F = fopen(path, "w+");
  if (!F) return 1;
  Timing counters, won;
  bool same = true;
  for (int r = 0; r < rounds; r++) {
    same &= Measure(tb->data, slices, tb->PawnMult, true, F, &counters);
    same &= Measure(tb->VIT, slices, tb->PawnMult8, false, F, &won);
  }
  fclose(F);
  unlink(path);
  rmdir(dir);
  counters.Print("counter slices");
  won.Print("won-bit slices");
  if (!same) printf("A slice did not read back as written\n");
  return same ? 0 : 1;
}

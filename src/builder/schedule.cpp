// The build schedule: every smaller table a position of the material can move into is
// made sure of first, then the table is built together with its colour twin,
// populated, solved by alternating retrograde passes, finished into its files and
// registered from them.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Zelph_gen_mossa.h"
#include "disk.h"

namespace {

const char PEZb[] = "QRBN";
const char PEZn[] = "qrbn";

// Checks one dependency and its colour twin; false when the build cannot go on.
bool Dependency(const char *D, int recurse) {
  char names[2][16];
  snprintf(names[0], 16, "%s", D);
  simmetria(D, names[1]);
  for (const char *n : names) {
    const int found = ZelphTotal_scop(n);
    if (found != -1) {
      ClearLeftovers(&TABLE_TOTAL_BASES[found & 0xFFFF]);
      continue;
    }
    if (!recurse) {
      NeededDependency(n);
      return false;
    }
    printf("Recursing %s\n", n);
    fflush(stdout);
    if (!TotalBasePrepare(n, recurse)) return false;
  }
  return true;
}

// The kings add two to the slots, so "QRb" gives 5. A Z counts as one slot although it stands for
// two pawns, and an empty name gives 3.
int Men(const char *name) {
  const int n = (int)strlen(name);
  return n ? n + 2 : 3;
}

// Takes the next free registry record for a table; a full registry ends the build.
ZelphTotalBase *Register(char *name, const char *dir) {
  if (NUM_TOTAL_BASES >= MAX_TOTAL_BASES) BuilderFatal("The table registry is full: cannot build %s\n", name);
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
  if (!ZelphTotal_add(tb, name, dir)) BuilderFatal("Cannot register table %s\n", name);
  return tb;
}

// Unused slots must be 0, since the scans over the codes stop at the first zero.
void Codes(const char *name, int *PI) {
  for (int j = 0; j < 4; j++) PI[j] = 0;
  for (int j = 0; j < 4 && name[j]; j++) PI[j] = codice_lettera(name[j]);
}

}  // namespace

void NeededDependency(const char *name) {
  printf("Needed dependency %s unavailable\n", name);
  fflush(stdout);
}

bool MakeDirectories(const char *path) {
  char p[BUILD_PATH];
  snprintf(p, sizeof p, "%s", path);
  // Each prefix is cut off in place and created in turn: "ZelphTotalBase/4" makes
  // "ZelphTotalBase", then the whole path. Starting at the second character keeps a leading slash
  // from yielding an empty prefix.
  for (char *c = p + 1;; c++) {
    if (*c == '/' || *c == 0) {
      const char keep = *c;
      *c = 0;
      if (mkdir(p, 0777) != 0 && errno != EEXIST) return false;
      // EEXIST also covers an ordinary file of that name, so the type is checked separately.
      struct stat st;
      if (stat(p, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
      *c = keep;
      if (!keep) break;
    }
  }
  return true;
}

// Swaps the case and keeps the order, so "Qrb" becomes "qRB"; twin needs room for 16 bytes.
void simmetria(const char *name, char *twin) {
  int i = 0;
  for (; name[i] && i < 15; i++) {
    const char c = name[i];
    twin[i] = c == 'Z'
                  ? 'Z'
                  : (isupper((unsigned char)c) ? (char)tolower((unsigned char)c) : (char)toupper((unsigned char)c));
  }
  twin[i] = 0;
}

// Unlike simmetria, this puts the twin into canonical order. A '0' is kept but not counted in n. A
// four-letter name gets its terminator only after nome_canonico, at twin[4], so the buffer needs
// at least five bytes.
void NOME_INVERSO(const char *name, char *twin) {
  int n = 0;
  for (int i = 0; i < 4; i++) {
    const char c = name[i];
    if (!c) {
      twin[i] = 0;
      for (int k = i + 1; k < 4; k++) twin[k] = 0;
      break;
    }
    if (c != '0') n++;
    twin[i] = (c == '0' || c == 'Z')
                  ? c
                  : (isupper((unsigned char)c) ? (char)tolower((unsigned char)c) : (char)toupper((unsigned char)c));
  }
  uint8 simm = 0;
  nome_canonico(twin, &simm);
  twin[n] = 0;
}

bool TotalBasePrepare(const char *typed, int recurse) {
  char name[16];
  snprintf(name, sizeof name, "%s", typed);
  if (name[0] == 'K' || name[0] == 'k') un_windows(name);
  uint8 simm = 0;
  const int n = nome_canonico(name, &simm);
  char D[16];
  for (int i = 0; i < n; i++) {
    snprintf(D, sizeof D, "%s", name);
    const char c = name[i];
    if (c == 'P' || c == 'p') {
      for (const char *q = c == 'P' ? PEZb : PEZn; *q; q++) {
        D[i] = *q;
        if (!Dependency(D, recurse)) return false;
      }
    } else if (c == 'Z') {
      // The lower-case side's pawn of the pair is taken, or the upper-case pawn takes
      // a lower-case unit; then the same the other way round.
      D[i] = 'P';
      if (!Dependency(D, recurse)) return false;
      for (int j = 0; j < n; j++)
        if (j != i && islower((unsigned char)name[j])) {
          D[j] = 'p';
          if (!Dependency(D, recurse)) return false;
          D[j] = name[j];
        }
      D[i] = 'p';
      if (!Dependency(D, recurse)) return false;
      for (int j = 0; j < n; j++)
        if (j != i && isupper((unsigned char)name[j])) {
          D[j] = 'P';
          if (!Dependency(D, recurse)) return false;
          D[j] = name[j];
        }
    }
  }
  for (int i = 0; i < n; i++) {
    snprintf(D, sizeof D, "%s", name);
    D[i] = name[n - 1];
    D[n - 1] = 0;
    if (!Dependency(D, recurse)) return false;
  }
  // A pawn that promotes by taking a piece of the other side leaves the promoted piece
  // and one unit fewer.  These tables are usually there already, as the smaller tables
  // of the promotion without a capture, but that one may be registered without them.
  for (int i = 0; i < n; i++) {
    const char c = name[i];
    if (c != 'P' && c != 'p') continue;
    const char *promoted = c == 'P' ? PEZb : PEZn, *taken = c == 'P' ? PEZn : PEZb;
    for (int j = 0; j < n; j++) {
      if (j == i || !strchr(taken, name[j])) continue;
      for (const char *q = promoted; *q; q++) {
        int k = 0;
        for (int u = 0; u < n; u++)
          if (u != j) D[k++] = u == i ? *q : name[u];
        D[k] = 0;
        uint8 ignored = 0;
        nome_canonico(D, &ignored);
        if (!Dependency(D, recurse)) return false;
      }
    }
  }
  RTBfare(name, simm);
  return true;
}

void RTBfare(const char *typed, uint8 simm) {
  const uint64 start = GetClock();
  char name[16], twin[16] = {};
  snprintf(name, sizeof name, "%s", typed);
  uint8 ignored = 0;
  const int n = nome_canonico(name, &ignored);
  name[n] = 0;
  // A build takes a record for each table it builds and another when the finished
  // files are registered: a registry without room for all of them is found before
  // any work is done.
  if (NUM_TOTAL_BASES + (simm ? 2 : 4) > MAX_TOTAL_BASES)
    BuilderFatal("The table registry is full: cannot build %s\n", name);
  ZelphTotal_sott(name);
  char dir[BUILD_PATH];
  snprintf(dir, sizeof dir, "%s/%d", TOTAL_BASE_DIRECTORY, Men(name));
  if (!MakeDirectories(dir)) BuilderFatal("Cannot create directory %s: %s\n", dir, strerror(errno));

  NOME_INVERSO(name, twin);
  TableLock lock(dir, name);
  std::optional<TableLock> twin_lock;
  if (!simm) twin_lock.emplace(dir, twin);
  ZelphTotalBase *T1 = Register(name, dir), *T2 = T1;
  if (!simm) {
    ZelphTotal_sott(twin);
    T2 = Register(twin, dir);
  }
  int PI[4];
  Codes(name, PI);
  T1->MEMORIA = T2->MEMORIA = (uint8)MEMORIA;

  typePOS *P = (typePOS *)calloc(1, sizeof(typePOS));
  typeDYNAMIC *stack = (typeDYNAMIC *)calloc(MAX_PLY_RECORDS, sizeof(typeDYNAMIC));
  if (!P || !stack) BuilderFatal("Out of memory for the build of %s\n", name);
  P->DYN = P->DYN_ROOT = stack;
  popolare(P, PI, T1);
  if (!simm) {
    int twin_codes[4];
    for (int j = 0; j < 4; j++) twin_codes[j] = col_scamb[PI[j]];
    popolare(P, twin_codes, T2);
  }
  if (!MEMORIA) iniz_una(T1);
  if (simm) {
    T1->simm = 1;
    for (int i = 0;; i++) {
      fareRIMA(T1, i, T1);
      if (fareMARCO(T1, i, T1) == 0) break;
    }
  } else {
    T1->simm = T2->simm = 0;
    for (int i = 0;; i++) {
      fareRIMA(T2, i, T1);
      if (fareMARCO(T1, i, T2) == 0) break;
    }
    for (int i = 0;; i++) {
      fareRIMA(T1, i, T2);
      if (fareMARCO(T2, i, T1) == 0) break;
    }
  }
  free(stack);
  free(P);

  if (MEMORIA) {
    fine_rtb_memoria(T1);
    if (!simm) fine_rtb_memoria(T2);
  } else {
    fine_una();
    fine_disco(T1);
    if (!simm) fine_disco(T2);
  }

  ZelphTotal_sott(name);
  if (!simm) ZelphTotal_sott(twin);
  if (!ZelphTotal_registro(name, dir)) BuilderFatal("Cannot register the finished table %s\n", name);
  if (!simm && !ZelphTotal_registro(twin, dir)) BuilderFatal("Cannot register the finished table %s\n", twin);
  printf("Fine %s: %.2fs\n", name, (double)(GetClock() - start) / 1000000.0);
  fflush(stdout);
}

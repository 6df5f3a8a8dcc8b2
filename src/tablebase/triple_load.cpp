// Triple tables: names and registry, the square orders of the files, directory scan
// and loading.
//
// A file is checked whole before it is registered: outcome codes, block size, the
// position count against the geometry of its material, and every block entry.  Its
// keys are written last, so a refused file leaves the registry as it was.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ZelphTripleBase.h"

ZelphTripleBase TABLE_TRIPLE_BASES[MAX_TRIPLE_BASES];
int NUM_TRIPLE_BASES;
// Indexed by chiave_codici of four unit codes. An entry is -1 for no table, otherwise the table
// number in bits 0-15 and the key position of slot j in the two bits from 16 + 2 * j.
int TRIPLE_BASE_TABLE[65536];
// Totals over tables with a stream: data bytes, entries allocated in ind including the padding,
// and real blocks.
uint64 bytesTRIPLE, indTRIPLE, indTRIPLEx;
char TRIPLE_DIR[TB_DIR_SIZE];

// clang-format off
const uint8 ENUMn[65] = {
   0,  8,  1,  9, 16, 24, 17, 25,  2, 10,  3, 11, 18, 26, 19, 27,
  56, 48, 57, 49, 40, 32, 41, 33, 58, 50, 59, 51, 42, 34, 43, 35,
   7, 15,  6, 14, 23, 31, 22, 30,  5, 13,  4, 12, 21, 29, 20, 28,
  63, 55, 62, 54, 47, 39, 46, 38, 61, 53, 60, 52, 45, 37, 44, 36, 255};
// The first 32 entries are squares of one colour and the last 32 are the same squares mirrored
// left to right (0 becomes 7, 16 becomes 23), so a bishop's colour shows in which half its index
// falls.
const uint8 ENUM_ALF[65] = {
   0, 16,  9,  2, 32, 25, 18, 11,  4, 48, 41, 34, 27, 20, 13,  6,
  57, 50, 43, 36, 29, 22, 15, 59, 52, 45, 38, 31, 61, 54, 47, 63,
   7, 23, 14,  5, 39, 30, 21, 12,  3, 55, 46, 37, 28, 19, 10,  1,
  62, 53, 44, 35, 26, 17,  8, 60, 51, 42, 33, 24, 58, 49, 40, 56, 255};
const uint8 ENUM_BI_PED[49] = {
   8,  9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
  24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
  40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 255};
// Entry i is entry i of ENUM_BI_PED with the ranks flipped (8 becomes 48), so mirrored pawns of
// the two sides share an index.
const uint8 ENUM_NE_PED[49] = {
  48, 49, 50, 51, 52, 53, 54, 55, 40, 41, 42, 43, 44, 45, 46, 47,
  32, 33, 34, 35, 36, 37, 38, 39, 24, 25, 26, 27, 28, 29, 30, 31,
  16, 17, 18, 19, 20, 21, 22, 23,  8,  9, 10, 11, 12, 13, 14, 15, 255};
const uint8 ENUM_BLOCKED[41] = {
   8,  9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
  24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
  40, 41, 42, 43, 44, 45, 46, 47, 255};
const uint8 ENUM0[2] = {0, 255};
// clang-format on

const uint8 *triple_lista(int code) {
  switch (code) {
    case 0: return ENUM0;
    case 1: return ENUM_BI_PED;
    case 9: return ENUM_NE_PED;
    case 8: return ENUM_BLOCKED;
    case 4:
    case 12: return ENUM_ALF;
    default: return ENUMn;
  }
}

namespace {

uint32 load32(const uint8 *p) {
  uint32 v;
  memcpy(&v, p, 4);
  return v;
}

// The six orderings of slots 0..2 over key positions 0..2; slot 3 stays at 3.
void triple_chiavi(const sint8 *p, int num, bool clear) {
  static const int PERM3[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto &o : PERM3) {
    int k[4];
    int e = num | 3 << 22;
    for (int j = 0; j < 3; j++) {
      k[o[j]] = p[j] & 15;
      e |= o[j] << (16 + 2 * j);
    }
    k[3] = p[3] & 15;
    TRIPLE_BASE_TABLE[chiave_codici(k[0], k[1], k[2], k[3])] = clear ? -1 : e;
  }
}

// Fills the name fields of a record from an internal name.
bool triple_riempi(ZelphTripleBase *R, const char *name) {
  if (strlen(name) > 3 || !nome_valido(name, 3)) return false;
  memset(R->nome, 0, sizeof R->nome);
  memcpy(R->nome, name, strlen(name));
  uint8 p[4] = {};
  for (int j = 0; j < 4 && R->nome[j]; j++) p[j] = (uint8)codice_lettera(R->nome[j]);
  uint64 m[4];
  moltiplicatori(p, m, true);
  for (int j = 0; j < 4; j++) {
    R->p[j] = (sint8)p[j];
    R->m[j] = (uint16)m[j];
  }
  return true;
}

// Positions of a triple table of the record's material.
uint64 triple_geometria(const ZelphTripleBase *R) {
  bool pawns = false;
  for (int j = 0; j < 4; j++) pawns |= R->p[j] == 1 || R->p[j] == 8 || R->p[j] == 9;
  return (uint64)(pawns ? 1806 : 462) * R->m[0] * R->m[1] * R->m[2] * R->m[3];
}

// Reads and checks the full form after its first two bytes; false on any fault.
bool read_full(FILE *F, uint64 size, const uint8 *first, ZelphTripleBase *R) {
  uint8 h[16];
  memcpy(h, first, 2);
  if (fread(h + 2, 1, 14, F) != 14) return false;
  // The three outcome codes rank the states: a permutation of 1, 2, 3.  Each is
  // checked before it is used as a shift or, below, as an index of `wi`.
  for (int k = 0; k < 3; k++)
    if (h[k] < 1 || h[k] > 3) return false;
  if ((1 << h[0] | 1 << h[1] | 1 << h[2]) != 14) return false;
  const uint32 len = load32(h + 4), cnt = load32(h + 8);
  const uint32 B = (uint32)h[12] | (uint32)h[13] << 8;
  if (B == 0 || B > 4096 || len % B || len == 0) return false;
  const uint32 nb = len / B;
  if (cnt >= (1u << 29) || cnt != triple_geometria(R) || size < 16 + 4 * (uint64)nb + len) return false;
  int index = 1, bs = -1;
  if (nb >= 2) {
    uint32 pw = 1;
    while (pw <= nb) pw *= 2;
    index = (int)pw - 1;
    for (uint32 v = nb; v > 1; v >>= 1) bs++;
  }
  R->ind = (int *)malloc(sizeof(int) * ((size_t)index + 1));
  R->data = (uint8 *)malloc(len);
  uint8 *raw = (uint8 *)malloc(4 * (size_t)nb);
  bool ok = R->ind && R->data && raw && fread(raw, 4, nb, F) == nb && fread(R->data, 1, len, F) == len;
  // Block entries: first position shifted left 2, plus the outcome code in force.
  for (uint32 b = 0; ok && b < nb; b++) {
    const uint32 e = load32(raw + 4 * b);
    const uint32 pos = e >> 2, code = e & 3;
    ok = code != 0 && pos <= cnt && (b ? pos >= (uint32)R->ind[b - 1] >> 2 : pos == 0);
    R->ind[b] = (int)e;
  }
  free(raw);
  if (!ok) {
    free(R->ind);
    free(R->data);
    R->ind = nullptr;
    R->data = nullptr;
    return false;
  }
  for (int b = (int)nb; b <= index; b++) R->ind[b] = (int)(cnt * 4);
  for (int k = 1; k <= 3; k++) R->w[k] = h[k - 1];
  R->w[0] = 0;
  for (int k = 1; k <= 3; k++) R->wi[R->w[k]] = (uint8)k;
  R->wi[0] = 0;
  R->by = (int)len;
  R->cnt = (int)cnt;
  R->prop_ind = (int)B;
  R->index = index;
  R->bs = bs;
  return true;
}

}  // namespace

// Must run before the first lookup, because a zeroed key would read as table 0. The memset drops
// buffer pointers without freeing them, so loaded tables have to go through CleanupTriple first.
void INIT_TRIPLE_BASE() {
  for (int &e : TRIPLE_BASE_TABLE) e = -1;
  memset((void *)TABLE_TRIPLE_BASES, 0, sizeof TABLE_TRIPLE_BASES);
}

// Turns a king followed by colour and letter pairs into an internal name: "Kwqbr" becomes "Qr".
// Working in place is possible because the write position c stays behind the read position i.
// Black letters are copied as they stand.
void un_windows_triple(char *name) {
  const size_t L = strlen(name);
  // A pair is read only where the text reaches: positions i and i + 1 <= L.
  for (size_t i = 1, c = 0; c < 3 && i + 1 <= L; i += 2, c++) {
    const char colour = name[i], letter = name[i + 1];
    if (colour == 'w')
      name[c] = letter >= 'a' && letter <= 'z' ? (char)(letter - 32) : letter;
    else if (colour == 'b')
      name[c] = letter;
  }
  name[L / 2] = 0;
}

// Writes keys for number NUM_TRIPLE_BASES but neither raises that count nor loads data; the keys
// refer to the record at that index of TABLE_TRIPLE_BASES.
bool zelph_triple_utilita(ZelphTripleBase *record, const char *name) {
  char nm[64];
  snprintf(nm, sizeof nm, "%s", name);
  if (nm[0] == 'K' || nm[0] == 'k') un_windows_triple(nm);
  if (NUM_TRIPLE_BASES >= MAX_TRIPLE_BASES || !triple_riempi(record, nm)) return false;
  triple_chiavi(record->p, NUM_TRIPLE_BASES, false);
  return true;
}

// Accepts a table number or an internal name, whose letters may come in any order since
// triple_chiavi wrote all six. The digit loop stops once n reaches MAX_TRIPLE_BASES, so a long
// number cannot overflow and yields null.
ZelphTripleBase *cog_triple(const char *text) {
  if (text[0] >= '0' && text[0] <= '9') {
    long n = 0;
    for (const char *c = text; *c >= '0' && *c <= '9' && n < MAX_TRIPLE_BASES; c++) n = n * 10 + (*c - '0');
    return n < NUM_TRIPLE_BASES ? &TABLE_TRIPLE_BASES[n] : nullptr;
  }
  int k[4] = {};
  for (int j = 0; j < 4 && text[j]; j++) k[j] = codice_lettera(text[j]);
  const int e = TRIPLE_BASE_TABLE[chiave_codici(k[0], k[1], k[2], k[3])];
  return e == -1 ? nullptr : &TABLE_TRIPLE_BASES[e & 0xFFFF];
}

void load_triple(const char *name, const char *directory) {
  char internal[64];
  if (strlen(name) >= sizeof internal) {
    printf("No file %s/TRIPLE.%s\n", directory, name);
    return;
  }
  strcpy(internal, name);
  if (internal[0] == 'K' || internal[0] == 'k') un_windows_triple(internal);

  char path[TB_PATH_SIZE];
  const int plen = snprintf(path, sizeof path, "%s/TRIPLE.%s", directory, name);
  uint64 size = 0;
  FILE *F = nullptr;
  int err = ENOENT;
  if (plen < (int)sizeof path) {
    F = apri_tabella(path, &size);
    err = errno;
  }
  if (!F) {
    // A file that is not there, or is no regular file, is no table file; one that is
    // there is named with the reason it cannot be read.
    if (err == 0 || err == ENOENT)
      printf("No file %s\n", path);
    else
      printf("Cannot read %s: %s\n", path, strerror(err));
    return;
  }
  ZelphTripleBase R = {};
  bool ok = triple_riempi(&R, internal);
  // A table that finds no record is named, not dropped.
  if (ok && NUM_TRIPLE_BASES >= MAX_TRIPLE_BASES) {
    fclose(F);
    SEND("info string ZelphTripleBase %s not loaded: registry full\n", R.nome);
    return;
  }
  uint8 first[2];
  ok = ok && fread(first, 1, 2, F) == 2;
  if (ok && first[1] == 0) {
    // One outcome for every position: no stream.
    ok = first[0] >= 1 && first[0] <= 3;
    R.w[1] = first[0];
    R.w[2] = R.w[3] = 0;
  } else if (ok) {
    ok = read_full(F, size, first, &R);
  }
  fclose(F);
  if (!ok) {
    printf("TRIPLE failed %s\n", path);
    return;
  }
  if (R.data) {
    bytesTRIPLE += (uint64)R.by;
    indTRIPLE += (uint64)R.index + 1;
    indTRIPLEx += (uint64)(R.by / R.prop_ind);
  }
  TABLE_TRIPLE_BASES[NUM_TRIPLE_BASES] = R;
  triple_chiavi(R.p, NUM_TRIPLE_BASES, false);
  NUM_TRIPLE_BASES++;
}

void GetTripleBase(const char *directory) { scansione(directory, "TRIPLE.", load_triple); }

void triple_statistica() {
  // Counts 256 records as one megabyte and four bytes for each ind entry; the final 1 covers the
  // remainders dropped by the divisions.
  const uint64 mb = (uint64)NUM_TRIPLE_BASES / 256 + (bytesTRIPLE + 4 * indTRIPLE) / (1 << 20) + 1;
  SEND("info string %d ZelphTripleBases (%dmb): %lld data %lld+%lld indici\n", NUM_TRIPLE_BASES, (int)mb,
       (long long)bytesTRIPLE, (long long)indTRIPLE, (long long)indTRIPLEx);
}

// Resetting the keys along with the buffers keeps cog_triple from returning a freed table, and
// loading can then start again from number 0.
void CleanupTriple() {
  for (int i = 0; i < NUM_TRIPLE_BASES; i++) {
    free(TABLE_TRIPLE_BASES[i].data);
    free(TABLE_TRIPLE_BASES[i].ind);
    TABLE_TRIPLE_BASES[i].data = nullptr;
    TABLE_TRIPLE_BASES[i].ind = nullptr;
  }
  for (int &e : TRIPLE_BASE_TABLE) e = -1;
  NUM_TRIPLE_BASES = 0;
  bytesTRIPLE = indTRIPLE = indTRIPLEx = 0;
}

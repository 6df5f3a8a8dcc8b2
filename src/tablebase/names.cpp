// Table names, unit codes, slot multipliers and the registry of total tables.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ZelphTotalBase.h"

ZelphTotalBase TABLE_TOTAL_BASES[MAX_TOTAL_BASES];
int NUM_TOTAL_BASES;
uint64 TOT_INDICI;
int TotalBaseTable[65536];
int col_scamb[16];

namespace {

// The order of a canonical internal name.
const char ORDINE[] = "QRBNPZqrbnp";

int ordine_lettera(char c) {
  const char *q = strchr(ORDINE, c);
  return c && q ? (int)(q - ORDINE) : -1;
}

// The 24 orderings of four slots over four key positions: entry k of PERM4[i] is the
// key position of slot k.
int PERM4[24][4];

void fill_perm4() {
  int n = 0;
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++)
      for (int c = 0; c < 4; c++)
        for (int d = 0; d < 4; d++)
          if (a != b && a != c && a != d && b != c && b != d && c != d) {
            PERM4[n][0] = a, PERM4[n][1] = b, PERM4[n][2] = c, PERM4[n][3] = d;
            n++;
          }
}

// Writes `value` (a table number with its orderings, or -1) under every key of the
// four slot codes.
void scrivi_chiavi(const uint8 *p, int num, bool clear) {
  if (!PERM4[0][1]) fill_perm4();
  for (const auto &o : PERM4) {
    int k[4];
    int e = num;
    for (int j = 0; j < 4; j++) {
      k[o[j]] = p[j];
      e |= o[j] << (16 + 2 * j);
    }
    TotalBaseTable[chiave_codici(k[0], k[1], k[2], k[3])] = clear ? -1 : e;
  }
}

// Unit codes of the first four characters of a name; a NUL ends the name.
void decodifica(const char *name, uint8 *p) {
  int i = 0;
  for (; i < 4 && name[i]; i++) p[i] = (uint8)codice_lettera(name[i]);
  for (; i < 4; i++) p[i] = 0;
}

// Base range of a slot: squares a unit of that code can stand on.
uint64 campo(int code) {
  switch (code) {
    case 0: return 1;
    case 1:
    case 9: return 48;
    case 8: return 40;
    default: return 64;
  }
}

}  // namespace

int codice_lettera(char c) {
  switch (c) {
    case 'P': return 1;
    case 'N': return 2;
    case 'B': return 4;
    case 'R': return 6;
    case 'Q': return 7;
    case 'Z': return 8;
    case 'p': return 9;
    case 'n': return 10;
    case 'b': return 12;
    case 'r': return 14;
    case 'q': return 15;
    default: return 0;
  }
}

bool nome_valido(const char *name, int max_units) {
  int n = 0;
  while (name[n] && name[n] != '0') n++;
  if (n > max_units) return false;
  for (int i = n; name[i]; i++)
    if (name[i] != '0' || i >= 4) return false;
  uint8 seen[16] = {};
  for (int i = 0; i < n; i++) {
    const int c = codice_lettera(name[i]);
    if (!c) return false;
    // A code met again must continue the run it belongs to.
    if (seen[c] && codice_lettera(name[i - 1]) != c) return false;
    seen[c] = 1;
  }
  return true;
}

uint64 binomiale(uint64 n, int k) {
  if (n < (uint64)k) return 0;
  uint64 r = 1;
  for (int i = 1; i <= k; i++) r = r * (n - k + i) / i;
  return r;
}

void moltiplicatori(const uint8 *p, uint64 *m, bool triple) {
  for (int j = 0; j < 4; j++) m[j] = campo(p[j]);
  auto eq = [&](int a, int b) { return p[a] && p[a] == p[b]; };
  if (triple) {
    if (eq(0, 1) && eq(1, 2))
      m[0] = binomiale(m[0], 3), m[1] = m[2] = 1;
    else if (eq(0, 1))
      m[0] = binomiale(m[0], 2), m[1] = 1;
    else if (eq(1, 2))
      m[1] = binomiale(m[1], 2), m[2] = 1;
    return;
  }
  if (eq(0, 1) && eq(1, 2) && eq(2, 3)) {
    m[0] = binomiale(m[0], 4), m[1] = m[2] = m[3] = 1;
  } else if (eq(0, 1) && eq(1, 2)) {
    m[0] = binomiale(m[0], 3), m[1] = m[2] = 1;
  } else if (eq(1, 2) && eq(2, 3)) {
    m[1] = binomiale(m[1], 3), m[2] = m[3] = 1;
  } else {
    if (eq(0, 1)) m[0] = binomiale(m[0], 2), m[1] = 1;
    if (eq(1, 2)) m[1] = binomiale(m[1], 2), m[2] = 1;
    if (eq(2, 3)) m[2] = binomiale(m[2], 2), m[3] = 1;
  }
}

void ZelphTotal_azzera() {
  NUM_TOTAL_BASES = 0;
  TOT_INDICI = 0;
  for (int &e : TotalBaseTable) e = -1;
  memset((void *)TABLE_TOTAL_BASES, 0, sizeof TABLE_TOTAL_BASES);
}

bool ZelphTotal_add(ZelphTotalBase *record, char *name, const char *directory) {
  if (name[0] == 'K' || name[0] == 'k') un_windows(name);
  if (name[0] == '.') return false;
  uint8 p[4];
  decodifica(name, p);
  if (TotalBaseTable[chiave_codici(p[0], p[1], p[2], p[3])] != -1) return false;
  if (!nome_valido(name, 4)) {
    printf("NAME failed %s\n", name);
    return false;
  }
  if (!DirectoryFits(directory)) {
    printf("DIR failed %s\n", directory);
    return false;
  }
  for (int i = 0; i < 4 && name[i]; i++)
    if (name[i] == '0') name[i] = 0;
  // A table that would be registered but finds no record is named, not dropped.
  if (NUM_TOTAL_BASES >= MAX_TOTAL_BASES) {
    SEND("info string ZelphTotalBase %s not registered: registry full\n", name);
    return false;
  }
  if (record != &TABLE_TOTAL_BASES[NUM_TOTAL_BASES]) return false;
  SEND("info string Register ZelphTotalBase #%d %s\n", NUM_TOTAL_BASES, name);

  memset((void *)record, 0, sizeof *record);
  record->TYPE = 5;
  snprintf(record->DIR_NOME, sizeof record->DIR_NOME, "%s/", directory);
  snprintf(record->string, sizeof record->string, "%s", name);
  memcpy(record->p, p, 4);
  moltiplicatori(p, record->m, false);
  record->PEDONE = 0;
  for (int j = 0; j < 4; j++)
    if (p[j] == 1 || p[j] == 8 || p[j] == 9) record->PEDONE = 1;
  record->num = NUM_TOTAL_BASES;
  record->PawnMult = record->m[0] * record->m[1] * record->m[2] * record->m[3];
  record->pro = record->PawnMult * (record->PEDONE ? 1806 : 462);
  for (uint32 &w : record->supp_indice) w = 0xFFFFFFFFu;
  scrivi_chiavi(p, record->num, false);
  NUM_TOTAL_BASES++;
  return true;
}

int ZelphTotal_scop(const char *name) {
  uint8 p[4];
  decodifica(name, p);
  const int e = TotalBaseTable[chiave_codici(p[0], p[1], p[2], p[3])];
  return e == -1 ? -1 : (e & 0xFFFF);
}

void ZelphTotal_sott(const char *name) {
  const int n = ZelphTotal_scop(name);
  if (n == -1) return;
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[n];
  if (tb->Fdata) fclose(tb->Fdata);
  tb->Fdata = nullptr;
  scrivi_chiavi(tb->p, 0, true);
}

// Undoes the registration of the latest record, whose files turned out unusable.
void ZelphTotal_annulla(ZelphTotalBase *tb) {
  scrivi_chiavi(tb->p, 0, true);
  free(tb->indici);
  tb->indici = nullptr;
  tb->indici_num = 0;
  NUM_TOTAL_BASES = tb->num;
}

void un_windows(char *name) {
  const size_t len = strlen(name);
  size_t k2 = 1;
  while (name[k2] && name[k2] != 'K' && name[k2] != 'k') k2++;
  const size_t w = k2 - 1;
  // White's men move down one place, Black's men follow them: the result is always
  // shorter than the king form it came from, so it fits in place.
  size_t o = 0;
  for (size_t i = 1; i <= w; i++) name[o++] = (char)toupper((unsigned char)name[i]);
  if (name[k2])
    for (size_t i = k2 + 1; i < len; i++) name[o++] = (char)tolower((unsigned char)name[i]);
  // Pad with NUL to five bytes where the buffer (the old text) reaches.
  const size_t end = len + 1 < 5 ? len + 1 : 5;
  do name[o++] = 0;
  while (o < end);
}

namespace {

// Sorts letters by their place in `order` (stable insertion sort).
void ordina(char *s, int n, const char *order) {
  for (int i = 1; i < n; i++) {
    const char c = s[i];
    const int r = (int)(strchr(order, c) - order);
    int j = i;
    for (; j > 0 && (int)(strchr(order, s[j - 1]) - order) > r; j--) s[j] = s[j - 1];
    s[j] = c;
  }
}

// Same men on both sides, blocked pairs (Z) counting for both.
bool stessi(const char *white, const char *black) {
  int cw[128] = {}, cb[128] = {};
  for (const char *c = white; *c; c++)
    if (*c != 'Z') cw[toupper((unsigned char)*c) & 127]++;
  for (const char *c = black; *c; c++)
    if (*c != 'Z' && *c != 'z') cb[toupper((unsigned char)*c) & 127]++;
  return memcmp(cw, cb, sizeof cw) == 0;
}

}  // namespace

int nome_canonico(char *name, uint8 *simm) {
  if (name[0] == 'K' || name[0] == 'k') {
    char copy[64];
    int n = 0;
    for (const char *c = name; *c && n < 63; c++) {
      const char u = (char)toupper((unsigned char)*c);
      if (u && strchr("KQRBNPZ", u)) copy[n++] = u;
    }
    copy[n] = 0;
    const char *k2 = strchr(copy + 1, 'K');
    if (!k2) k2 = copy + n;
    const int pos = (int)(k2 - copy);
    char white[64], black[64];
    snprintf(white, sizeof white, "%.*s", pos > 1 ? pos - 1 : 0, copy + 1);
    snprintf(black, sizeof black, "%s", *k2 ? k2 + 1 : "");
    ordina(white, (int)strlen(white), "KQRBNPZ");
    ordina(black, (int)strlen(black), "KQRBNPZ");
    if (stessi(white, black)) *simm = 1;
    return pos;
  }
  // Internal name: at most four letters, "0" and any later character ending it.
  int len = 0;
  while (len < 4 && name[len]) len++;
  if (len == 4) name[4] = 0;
  int n = 0;
  while (n < len && ordine_lettera(name[n]) >= 0) n++;
  for (int i = n; i < len; i++) name[i] = 0;
  ordina(name, n, ORDINE);
  char white[5] = {}, black[5] = {};
  int w = 0, b = 0;
  for (int i = 0; i < n; i++) {
    if (isupper((unsigned char)name[i]))
      white[w++] = name[i];
    else
      black[b++] = name[i];
  }
  if (stessi(white, black)) *simm = 1;
  return n;
}

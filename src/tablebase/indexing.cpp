// Position indexing: king-pair normalisation, like units combined as unordered sets,
// and the tables behind the forward and inverse index arithmetic.
#include <cstdlib>
#include <cstring>

#include "../board/arrays.h"
#include "../board/bits.h"
#include "ZelphTotalBase.h"
#include "index_norm.h"

// Turns a position of up to four units besides the kings into a table number, a king slice and an
// index within that slice. InitTotalBaseUtility must run first, because the lookups rely on its
// square maps, king-pair numbers and set numbers. BITBORDO_PQ lists the units, normalizza_re finds
// the table and moves kings and units by one symmetry, and slice_index packs the unit squares into
// a mixed-radix number. tot_ind_ott joins the last two steps, and fare_PQ goes on to read the
// stored value.
char TOTAL_BASE_DIRECTORY[TB_DIR_SIZE];
char COMPRESSA_PREFISSO[TB_DIR_SIZE];

uint8 lanc_oriz[64], lanc_vert[64], lanc_diag[64];
uint8 lanc_norm[8][64];
uint8 oLANC[64][64];
uint8 lanc_pedone[4][64];
// Keyed by first king x 64 + second king, with -1 for a pair that has no slice; the inverse tables
// hold the same key for each slice number.
sint16 RE_normale[4096], RE_pedone[4096];
uint16 inverso_normale_re[462], inverso_pedone_re[1806];
int STESSO2[64][64];
int STESSO3[64][64][64];
int (*STESSO4)[64][64][64];
uint16 Sq2Normal[2016], Sq2Pawn[1128], Sq2Blocked[780];
uint32 quad_tre_normale[41664], quad_tre_pedone[17296], quad_tre_blocked[9880];
uint32 quad_quat_normale[635376], quad_quat_pedone[194580], quad_quat_blocked[91390];

namespace {

bool on_diagonal(int s) { return File(s) == Rank(s); }
bool above_diagonal(int s) { return Rank(s) > File(s); }

// The transform of lanc_norm that brings the second king of a pair into the triangle
// a1-d1-d4, and the first king on or below the diagonal when the second is on it.
int normal_transform(int first, int second) {
  // The result is a bit set: 4 mirrors the files, 2 the ranks, 1 reflects across a1-h8, in that
  // order. A second king on h7 (55) goes to a7 (48), then a2 (8), which lies above the diagonal,
  // so t = 7 and the king ends on b1.
  int t = 0;
  if (File(second) >= 4) first ^= 7, second ^= 7, t += 4;
  if (Rank(second) >= 4) first ^= 56, second ^= 56, t += 2;
  if (on_diagonal(second)) {
    if (above_diagonal(first)) t += 1;
  } else if (above_diagonal(second)) {
    t += 1;
  }
  return t;
}

// Pairs, triples and quadruples of squares lo..hi (inclusive), numbered as unordered
// sets: C(b,2) + a, C(c,3) + C(b,2) + a, C(d,4) + C(c,3) + C(b,2) + a relative to lo.
void fill_pairs(uint16 *out, int lo, int hi) {
  // The larger member runs in the outer loop, so n follows the set number and the array inverts
  // STESSO2. With lo = 8 the pairs (8,9), (8,10), (9,10) get 0, 1, 2.
  int n = 0;
  for (int b = lo; b <= hi; b++)
    for (int a = lo; a < b; a++) out[n++] = (uint16)(a << 6 | b);
}
void fill_triples(uint32 *out, int lo, int hi) {
  int n = 0;
  for (int c = lo; c <= hi; c++)
    for (int b = lo + 1; b < c; b++)
      for (int a = lo; a < b; a++) out[n++] = (uint32)(a << 12 | b << 6 | c);
}
void fill_quads(uint32 *out, int lo, int hi) {
  int n = 0;
  for (int d = lo; d <= hi; d++)
    for (int c = lo + 2; c < d; c++)
      for (int b = lo + 1; b < c; b++)
        for (int a = lo; a < b; a++) out[n++] = (uint32)(a << 18 | b << 12 | c << 6 | d);
}

void sort_desc(uint64 *v, int n) {
  for (int i = 1; i < n; i++)
    for (int j = i; j > 0 && v[j - 1] < v[j]; j--) {
      const uint64 t = v[j];
      v[j] = v[j - 1];
      v[j - 1] = t;
    }
}

// Value of a unit on its square, or -1 when no unit of that code can stand there.
int slot_value(int code, int s) {
  // Pawns have 48 squares, with a2 as 0. A blocked pair has 40, since its White pawn needs room
  // for the Black pawn ahead and stands on the sixth rank at most.
  switch (code) {
    case 0: return 0;
    case 1:
    case 9: return s >= 8 && s < 56 ? s - 8 : -1;
    case 8: return s >= 8 && s < 48 ? s - 8 : -1;
    default: return s;
  }
}

// Index within a slice of four slot codes and normalised squares; false when a unit
// stands where its code cannot.
bool slice_index(const ZelphTotalBase *tb, const uint8 *code, const uint8 *sq, uint64 *ind) {
  uint64 x[4];
  for (int j = 0; j < 4; j++) {
    const int v = slot_value(code[j], sq[j]);
    if (v < 0) return false;
    x[j] = (uint64)v;
  }
  // Absent slots share code 0 but must not be merged, hence the test for a nonzero code. Comparing
  // only the ends, as in eq(0, 2), relies on like units filling neighbouring slots.
  auto eq = [&](int a, int b) { return code[a] && code[a] == code[b]; };
  if (eq(0, 1) && eq(1, 2) && eq(2, 3)) {
    uint64 v[4] = {x[0], x[1], x[2], x[3]};
    sort_desc(v, 4);
    // Uses binomials because STESSO4 is allocated for the builder only. Values 5, 3, 1, 0 give
    // C(5,4) + C(3,3) + C(1,2) + 0 = 5 + 1 + 0 + 0 = 6.
    x[0] = binomiale(v[0], 4) + binomiale(v[1], 3) + binomiale(v[2], 2) + v[3];
    x[1] = x[2] = x[3] = 0;
  } else if (eq(0, 2)) {
    x[0] = (uint64)STESSO3[x[0]][x[1]][x[2]];
    x[1] = x[2] = 0;
  } else if (eq(1, 3)) {
    x[1] = (uint64)STESSO3[x[1]][x[2]][x[3]];
    x[2] = x[3] = 0;
  } else {
    // Three alike in a row were taken above, so only separate pairs remain, possibly two of them.
    // The set number goes into the pair's first slot and the second adds 0.
    if (eq(0, 1)) x[0] = (uint64)STESSO2[x[0]][x[1]], x[1] = 0;
    if (eq(1, 2)) x[1] = (uint64)STESSO2[x[1]][x[2]], x[2] = 0;
    if (eq(2, 3)) x[2] = (uint64)STESSO2[x[2]][x[3]], x[3] = 0;
  }
  const uint64 i = ((x[0] * tb->m[1] + x[1]) * tb->m[2] + x[2]) * tb->m[3] + x[3];
  // An index past the slice would land in the next king slice.
  if (i >= tb->PawnMult) return false;
  *ind = i;
  return true;
}

}  // namespace

int normalizza_re(type_PiSq *PQ, const int *lookup, Normalizzato *N) {
  int K1 = PQ->wK, K2 = PQ->bK;
  if (!PQ->wtm) {
    K1 = PQ->bK, K2 = PQ->wK;
    // The swap is made in PQ itself: a second call with the same Black-to-move PQ would swap the
    // codes back, so fill it anew for each lookup.
    for (int j = 0; j < 4; j++) PQ->pi[j] = (uint8)col_scamb[PQ->pi[j] & 15];
  }
  const int e = lookup[chiave_codici(PQ->pi[0] & 15, PQ->pi[1] & 15, PQ->pi[2] & 15, PQ->pi[3] & 15)];
  if (e == -1) return NORM_NO_TABLE;
  N->num = e & 0xFFFF;
  N->pawns = false;
  for (int j = 0; j < 4; j++) {
    const int k = (e >> (16 + 2 * j)) & 3;
    N->code[j] = PQ->pi[k];
    N->sq[j] = PQ->sq[k] & 63;
    if (N->code[j] == 1 || N->code[j] == 8 || N->code[j] == 9) N->pawns = true;
  }
  K1 &= 63, K2 &= 63;
  int slice;
  if (N->pawns) {
    // Pawns move one way, so Black to move ties the rank mirror to the colour swap; only the file
    // mirror is free to bring the second king to files a-d.
    const uint8 *T = lanc_pedone[2 * (File(K2) >= 4) + !PQ->wtm];
    for (int j = 0; j < 4; j++) {
      if (!N->code[j]) continue;
      N->sq[j] = T[N->sq[j]];
      // After the rank mirror the pair's White pawn is the former Black pawn, one
      // rank lower.
      if (!PQ->wtm && N->code[j] == 8) N->sq[j] = (uint8)(N->sq[j] - 8);
    }
    N->k1 = T[K1], N->k2 = T[K2];
    slice = RE_pedone[N->k1 * 64 + N->k2];
    N->diag = false;
  } else {
    const uint8 *T = lanc_norm[oLANC[K1][K2]];
    for (int j = 0; j < 4; j++)
      if (N->code[j]) N->sq[j] = T[N->sq[j]];
    N->k1 = T[K1], N->k2 = T[K2];
    slice = RE_normale[N->k1 * 64 + N->k2];
    // Reflection leaves two kings on the diagonal in place, so two unit placements can describe
    // equivalent positions; tot_ind_ott then gives both indexes.
    N->diag = on_diagonal(N->k1) && on_diagonal(N->k2);
  }
  // After the transform only equal or adjacent kings still lack a slice.
  if (slice < 0) return NORM_NO_SLICE;
  N->slice = slice;
  return NORM_OK;
}

void InitTotalBaseUtility(bool builder) {
  // The loop sends 8 to 0, the code of an absent unit; a blocked pair is its own colour swap, so 8
  // is restored afterwards.
  for (int c = 1; c < 16; c++) col_scamb[c] = c ^ 8;
  col_scamb[0] = 0;
  col_scamb[8] = 8;
  for (int s = 0; s < 64; s++) {
    lanc_oriz[s] = (uint8)(s ^ 7);
    lanc_vert[s] = (uint8)(s ^ 56);
    lanc_diag[s] = (uint8)(File(s) * 8 + Rank(s));
  }
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", "ZelphTotalBase");
  snprintf(COMPRESSA_PREFISSO, sizeof COMPRESSA_PREFISSO, "%s", "iCOMP.");

  // King slices of pawnless tables: the second king in the triangle a1-d1-d4, the
  // first on or below the diagonal when the second is on it.
  static const int triangle[] = {A1, B1, C1, D1, B2, C2, D2, C3, D3, D4};
  for (auto &e : RE_normale) e = -1;
  int n = 0;
  for (int T = 0; T < 64; T++) {
    bool in = false;
    for (int t : triangle) in |= t == T;
    if (!in) continue;
    for (int O = 0; O < 64; O++) {
      if (O == T || (AttK[T] & SqSet[O])) continue;
      if (on_diagonal(T) && above_diagonal(O)) continue;
      // With T on a1 the first square allowed for O is c1, so key 2 x 64 + 0 = 128 gets slice 0.
      inverso_normale_re[n] = (uint16)(O << 6 | T);
      RE_normale[O * 64 + T] = (sint16)n++;
    }
  }
  // King slices of pawn tables: the second king on files a-d.
  for (auto &e : RE_pedone) e = -1;
  n = 0;
  for (int T = 0; T < 64; T++) {
    if (File(T) >= 4) continue;
    for (int O = 0; O < 64; O++) {
      if (O == T || (AttK[T] & SqSet[O])) continue;
      inverso_pedone_re[n] = (uint16)(O << 6 | T);
      RE_pedone[O * 64 + T] = (sint16)n++;
    }
  }

  fill_pairs(Sq2Normal, 0, 63);
  fill_pairs(Sq2Pawn, 8, 55);
  fill_pairs(Sq2Blocked, 8, 47);
  fill_triples(quad_tre_normale, 0, 63);
  fill_triples(quad_tre_pedone, 8, 55);
  fill_triples(quad_tre_blocked, 8, 47);
  if (builder) {
    fill_quads(quad_quat_normale, 0, 63);
    fill_quads(quad_quat_pedone, 8, 55);
    fill_quads(quad_quat_blocked, 8, 47);
  }

  // Needs the three maps filled above, and must apply them in the order normal_transform assumes.
  for (int t = 0; t < 8; t++)
    for (int s = 0; s < 64; s++) {
      int q = s;
      if (t & 4) q = lanc_oriz[q];
      if (t & 2) q = lanc_vert[q];
      if (t & 1) q = lanc_diag[q];
      lanc_norm[t][s] = (uint8)q;
    }
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) oLANC[a][b] = (uint8)normal_transform(a, b);
  for (int s = 0; s < 64; s++) {
    lanc_pedone[0][s] = (uint8)s;
    lanc_pedone[1][s] = lanc_vert[s];
    lanc_pedone[2][s] = lanc_oriz[s];
    lanc_pedone[3][s] = lanc_vert[lanc_oriz[s]];
  }

  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      // The arguments may come in either order but must differ: [3][3] gives C(3,2) + 3 = 6, the
      // number of the pair 0 and 4.
      STESSO2[i][j] = (int)(binomiale(i > j ? i : j, 2) + (i > j ? j : i));
      for (int k = 0; k < 64; k++) {
        uint64 v[3] = {(uint64)i, (uint64)j, (uint64)k};
        sort_desc(v, 3);
        STESSO3[i][j][k] = (int)(binomiale(v[0], 3) + binomiale(v[1], 2) + v[2]);
      }
    }
  if (builder) {
    if (!STESSO4) STESSO4 = (int(*)[64][64][64])malloc(sizeof(int[64][64][64][64]));
    if (!STESSO4) {
      printf("STESSO4 failed\n");
      EndProcess(1);
    }
    // 16.7 million entries: the binomial coefficients come from a table.
    uint64 C[5][64];
    for (int k = 2; k <= 4; k++)
      for (int n = 0; n < 64; n++) C[k][n] = binomiale((uint64)n, k);
    for (int i = 0; i < 64; i++)
      for (int j = 0; j < 64; j++)
        for (int k = 0; k < 64; k++)
          for (int l = 0; l < 64; l++) {
            uint64 v[4] = {(uint64)i, (uint64)j, (uint64)k, (uint64)l};
            sort_desc(v, 4);
            STESSO4[i][j][k][l] = (int)(C[4][v[0]] + C[3][v[1]] + C[2][v[2]] + v[3]);
          }
  }
}

uint64 coppie_bloccate(const typePOS *P) {
  constexpr uint64 FileA = 0x0101010101010101ULL;
  // With such pairs on a4 to d4, L1 holds b4, c4, d4, L2 holds c4, d4 and L3 holds d4, so the
  // result is a4 and c4; the pawns of the other two files stay single units.
  const uint64 A = P->bitboard[wEnumP] & (P->bitboard[bEnumP] >> 8);
  // Members of A whose left neighbour (one, two, three files towards a) is in A.
  const uint64 L1 = (A & ~(FileA << 7)) << 1;
  // The masks drop the files whose shift would wrap onto the next rank.
  const uint64 L2 = (A & ~(FileA * 0xC0)) << 2;
  const uint64 L3 = (A & ~(FileA * 0xE0)) << 3;
  return (A & ~L1) | (A & L1 & L2 & ~L3);
}

// Entries from n upwards are not written, yet normalizza_re reads all four codes, so pi must be
// zeroed beforehand. A fifth unit gives n = 5 and false.
bool BITBORDO_PQ(const typePOS *P, type_PiSq *PQ) {
  const uint64 *bb = P->bitboard;
  uint64 men = P->OccupiedBW & ~(bb[wEnumK] | bb[bEnumK]);
  PQ->wtm = P->wtm ? 1 : 0;
  PQ->wK = P->wKsq;
  PQ->bK = P->bKsq;
  PQ->pedone = 0;
  uint32 n = 0;
  while (men) {
    const int s = BSF(men);
    men &= men - 1;
    if (n == 4) {
      PQ->n = 5;
      return false;
    }
    int code;
    if ((PQ->Blocked & SqSet[s]) && s < 56) {
      code = 8;
      // The blocker stands on a higher square and is still waiting in the set; without this it
      // would count as a second unit.
      men &= ~SqSet[s + 8];
      PQ->pedone = 1;
    } else {
      code = P->sq[s];
      if (code == wEnumBD || code == bEnumBD) code--;
      if (code == wEnumP || code == bEnumP) PQ->pedone = 1;
    }
    PQ->pi[n] = (uint8)code;
    PQ->sq[n] = (uint8)s;
    n++;
  }
  PQ->n = n;
  return true;
}

bool tot_ind_ott(type_PiSq *PQ, int *num, uint64 *ind, uint64 *diag, int *slice) {
  Normalizzato N;
  if (normalizza_re(PQ, TotalBaseTable, &N) != NORM_OK) return false;
  const ZelphTotalBase *tb = &TABLE_TOTAL_BASES[N.num];
  if (!slice_index(tb, N.code, N.sq, ind)) return false;
  if (diag) {
    *diag = ~0ULL;
    // All ones in diag means there is no mirrored index.
    if (N.diag) {
      uint8 r[4];
      for (int j = 0; j < 4; j++) r[j] = N.code[j] ? lanc_diag[N.sq[j]] : 0;
      if (!slice_index(tb, N.code, r, diag)) *diag = ~0ULL;
    }
  }
  *num = N.num;
  *slice = N.slice;
  return true;
}

bool ott_indice(type_PiSq *PQ, uint64 *ind, uint64 *diag, int *slice) {
  int num;
  return tot_ind_ott(PQ, &num, ind, diag, slice);
}

bool fare_PQ(type_PiSq *PQ, int *value, uint64 *ind, uint64 *diag, int *slice) {
  int num;
  *value = 0;
  if (!tot_ind_ott(PQ, &num, ind, diag, slice)) return false;
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[num];
  *value = tot_valu(tb, (uint64)*slice * tb->PawnMult + *ind);
  // tot_valu answers 0 when it cannot deliver a byte, so 0 counts as no answer.
  return *value != 0;
}

// The engine's win/draw/loss probe of the loaded triple tables: captures, and check
// evasions with more than four men, are searched; the table answers the rest.
#include "../board/arrays.h"
#include "../board/bits.h"
#include "../board/make.h"
#include "../board/movegen.h"
#include "ZelphTripleBase.h"
#include "index_norm.h"

uint8 nMUNE[64], alfMUNE[64], bipedMUNE[64], nepedMUNE[64], BLOCKED_MUNE[64];
// For state s and choice bit c, the state chosen.
const uint8 NX[4][2] = {{0, 0}, {2, 3}, {1, 3}, {1, 2}};

namespace {

// Chains of checks can make the evasion search go on without captures; beyond this
// many plies the probe gives up rather than run through the record stack.
constexpr int TRIPLE_MAX_DEPTH = 12;

void invert(const uint8 *list, uint8 *mune) {
  for (int i = 0; list[i] != 255; i++) mune[list[i]] = (uint8)i;
}

int list_position(int code, int s) {
  switch (code) {
    case 0: return 0;
    case 1: return bipedMUNE[s];
    case 9: return nepedMUNE[s];
    case 8: return BLOCKED_MUNE[s];
    case 4:
    case 12: return alfMUNE[s];
    default: return nMUNE[s];
  }
}

// True when the side that has just moved left its king attacked.
bool mover_in_check(const typePOS *P) {
  return P->wtm ? (P->bitboard[bEnumK] & P->DYN->wAtt) != 0 : (P->bitboard[wEnumK] & P->DYN->bAtt) != 0;
}

bool triple_value(typePOS *P, int *value, int depth);

// The best result for the side to move over the legal moves of a list: 1 as soon as
// one wins, otherwise 0 when one draws, else -1.  False when a child cannot answer.
bool best_child(typePOS *P, const typeMoveList *list, const typeMoveList *end, int depth, int *best) {
  *best = -1;
  for (const typeMoveList *m = list; m < end; m++) {
    const uint32 move = MoveKey(m->move);
    Make(P, move);
    Mobility(P);
    if (mover_in_check(P)) {
      Undo(P, move);
      continue;
    }
    int r;
    const bool ok = triple_value(P, &r, depth + 1);
    Undo(P, move);
    if (!ok) return false;
    if (r == -1) {
      *best = 1;
      return true;
    }
    if (r == 0) *best = 0;
  }
  return true;
}

bool triple_value(typePOS *P, int *value, int depth) {
  const typeDYNAMIC *D = P->DYN;
  if (D->oo || D->ep) return false;
  const uint64 *bb = P->bitboard;
  const bool w = P->wtm != 0;
  const uint64 own_king = w ? bb[wEnumK] : bb[bEnumK], other_king = w ? bb[bEnumK] : bb[wEnumK];
  const uint64 own_att = w ? D->wAtt : D->bAtt, other_att = w ? D->bAtt : D->wAtt;
  if (other_king & own_att) return false;
  if (depth > TRIPLE_MAX_DEPTH || P->DYN - P->DYN_ROOT >= MAX_PLY_RECORDS - 2) return false;

  typeMoveList list[MAX_MOVES];
  if (POPCNT(P->OccupiedBW) > 4 && (own_king & other_att)) {
    const typeMoveList *end = EvasionMoves(P, list, ~0ULL);
    return best_child(P, list, end, depth, value);
  }
  int c;
  const typeMoveList *end = CaptureMoves(P, list, ~0ULL);
  if (!best_child(P, list, end, depth, &c)) return false;
  if (c == 1) {
    *value = 1;
    return true;
  }

  // The table, with the blocked pairs read as pairs first and then split one by one.
  uint64 B = coppie_bloccate(P);
  int num, pos;
  for (;;) {
    type_PiSq PQ = {};
    PQ.Blocked = B;
    if (BITBORDO_PQ(P, &PQ) && TRIPLE_opera(&PQ, &num, &pos)) break;
    if (!B || PQ.n > 3) return false;
    B &= B - 1;
  }
  const ZelphTripleBase *tb = &TABLE_TRIPLE_BASES[num];
  const int code = tb->data ? triple_esito(tb, pos) : tb->w[1];
  if (code < 1 || code > 3) return false;
  const int t = 2 - code;
  P->tbhits++;
  *value = t > c ? t : c;
  return true;
}

}  // namespace

void READY_TRIPLE_BASE() {
  invert(ENUMn, nMUNE);
  invert(ENUM_ALF, alfMUNE);
  invert(ENUM_BI_PED, bipedMUNE);
  invert(ENUM_NE_PED, nepedMUNE);
  invert(ENUM_BLOCKED, BLOCKED_MUNE);
  INIT_TRIPLE_BASE();
}

bool TRIPLE_opera(type_PiSq *PQ, int *num, int *pos) {
  Normalizzato N;
  const int got = normalizza_re(PQ, TRIPLE_BASE_TABLE, &N);
  if (got == NORM_NO_TABLE) return false;
  const ZelphTripleBase *tb = &TABLE_TRIPLE_BASES[N.num];
  if (!tb->data) {
    *num = N.num;
    *pos = 0;
    return true;
  }
  if (got != NORM_OK) return false;
  int x[4];
  for (int j = 0; j < 4; j++) x[j] = list_position(N.code[j], N.sq[j]);
  auto eq = [&](int a, int b) { return N.code[a] && N.code[a] == N.code[b]; };
  auto pair = [](int a, int b) { return a > b ? a * (a - 1) / 2 + b : b * (b - 1) / 2 + a; };
  if (eq(0, 1) && eq(1, 2)) {
    int v[3] = {x[0], x[1], x[2]};
    for (int i = 1; i < 3; i++)
      for (int j = i; j > 0 && v[j - 1] < v[j]; j--) {
        const int t = v[j];
        v[j] = v[j - 1];
        v[j - 1] = t;
      }
    x[0] = v[0] * (v[0] - 1) * (v[0] - 2) / 6 + pair(v[1], v[2]);
    x[1] = x[2] = 0;
  } else if (eq(0, 1)) {
    x[0] = pair(x[0], x[1]);
    x[1] = 0;
  } else if (eq(1, 2)) {
    x[1] = pair(x[1], x[2]);
    x[2] = 0;
  }
  const int64_t n = (((int64_t)N.slice * tb->m[0] + x[0]) * tb->m[1] + x[1]) * tb->m[2] + x[2];
  const int64_t number = n * tb->m[3] + x[3];
  if (number < 0 || number >= tb->cnt) return false;
  *num = N.num;
  *pos = (int)number;
  return true;
}

int triple_esito(const ZelphTripleBase *tb, int n) {
  if (!tb->data) return tb->w[1];
  if (n < 0 || n >= tb->cnt) return 0;
  // The block: the last one whose first position is not above n.
  int k = 0;
  if (tb->bs >= 0) {
    k = (1 << (tb->bs + 1)) - 1;
    for (int step = 1 << tb->bs; step; step >>= 1) {
      const int at = tb->ind[k] >> 2;
      if (at < n)
        k += step;
      else if (at > n)
        k -= step;
    }
  }
  while (k <= tb->index && (tb->ind[k] >> 2) <= n) k++;
  const int block = k - 1;
  if (block < 0 || (int64_t)(block + 1) * tb->prop_ind > tb->by) return 0;
  const uint8 *d = tb->data + (size_t)block * (size_t)tb->prop_ind;
  const int B = tb->prop_ind;
  int s = tb->wi[tb->ind[block] & 3];
  int64_t r = n - (tb->ind[block] >> 2);
  if (s < 1 || s > 3) return 0;
  for (int i = 0; i < B; i++) {
    uint8 c = d[i];
    const int b = (c >> 6) & 1;
    if (!(c & 0x20)) {
      s = NX[s][b];
    } else {
      if (r == 0) return tb->w[NX[s][b]];
      r--;
    }
    // The run length: five bits, then seven more per continuation byte, cut off at
    // the block's end.
    uint64 len = c & 31;
    int shift = 5;
    while ((c & 0x80) && i + 1 < B) {
      c = d[++i];
      if (shift < 40) len |= (uint64)(c & 127) << shift;
      shift += 7;
    }
    if ((uint64)r < len) return tb->w[s];
    r -= (int64_t)len;
  }
  return tb->w[s];
}

bool TRIPLE_VALUE(typePOS *P, int *value) { return triple_value(P, value, 0); }

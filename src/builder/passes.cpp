// The retrograde passes.  The lost-position pass takes every newly lost position of a
// table and marks its predecessors in the colour twin as won; the won-position pass
// takes every newly won position and counts one more refuted move in each of its
// predecessors, which is lost once its last move is refuted.  Both walk the king
// slices in the processing order of the generator tables.
#include <cstdio>
#include <cstring>

#include "counter_rule.h"
#include "disk.h"
#include "unmove.h"

int NUMERO_DI_ITERAZIONE = 0;

namespace {

// Squares of the members of a like-unit group from its combination value.
void GroupSquares(int code, int g, uint64 digit, int *out) {
  const bool pawn = code == 1 || code == 9, pair = code == 8;
  uint32 v;
  switch (g) {
    case 2: v = pawn ? Sq2Pawn[digit] : pair ? Sq2Blocked[digit] : Sq2Normal[digit]; break;
    case 3: v = pawn ? quad_tre_pedone[digit] : pair ? quad_tre_blocked[digit] : quad_tre_normale[digit]; break;
    default: v = pawn ? quad_quat_pedone[digit] : pair ? quad_quat_blocked[digit] : quad_quat_normale[digit]; break;
  }
  for (int k = 0; k < g; k++) out[k] = (int)((v >> (6 * k)) & 63);
}

inline int GroupSize(const uint8 *p, int j) {
  int g = 1;
  while (j + g < 4 && p[j + g] && p[j + g] == p[j]) g++;
  return g;
}

// p mod M, with p / M into q: the slot multipliers are few, and dividing by a
// constant is a multiplication.
inline uint64 DivMod(uint64 p, uint64 M, uint64 *q) {
  switch (M) {
#define CASE(c) \
  case c: *q = p / (c); return p % (c);
    CASE(1)
    CASE(40)
    CASE(48)
    CASE(64)
    CASE(780)
    CASE(1128)
    CASE(2016)
    CASE(9880)
    CASE(17296)
    CASE(41664)
    CASE(91390)
    CASE(194580)
    CASE(635376)
#undef CASE
    default: *q = p / M; return p % M;
  }
}

inline uint64 Elapsed(uint64 start) { return GetClock() - start; }

// The lost-position pass's update: the predecessor is won.
struct MarkWon {
  ZelphTotalBase *tb;
  void operator()(uint64 slice, uint64 index) const { SetBit(tb->MAR, BitByte(tb, slice, index), index); }
};
// On disk the predecessor's MAR slices come from the bit cache; the slice of the last
// update is kept at hand until the source slice ends.
struct MarkWonDisk {
  ZelphTotalBase *tb;
  mutable uint64 last = ~0ULL;
  mutable uint8 *bits = nullptr;
  void operator()(uint64 slice, uint64 index) const {
    if (slice != last) {
      bits = DiskMarBits(tb, slice);
      last = slice;
    }
    SetBit(bits, index >> 3, index);
  }
  void Forget() { last = ~0ULL; }
};

// The won-position pass's update, the counter rule: applied at once in memory, queued
// for the buffer thread on disk.
struct CountRefuted {
  ZelphTotalBase *tb;
  int N;
  void operator()(uint64 slice, uint64 index) const {
    CounterRule(tb, &tb->data[slice * tb->PawnMult + index], tb->PER + slice * tb->PawnMult8, slice, index, N);
  }
};
struct CountRefutedDisk {
  void operator()(uint64 slice, uint64 index) const { indice_sini_disk(slice, index); }
};

// Calls f(i) for every set bit i of a slice's bit array, taking the bits of each
// 64-bit word before f runs; `take` returns the word to leave in place.
template <typename Take, typename F>
inline void ScanSlice(uint8 *bits, uint64 bytes, Take take, F f) {
  for (uint64 b = 0; b < bytes; b += 8) {
    const uint64 n = bytes - b < 8 ? bytes - b : 8;
    uint64 w = 0;
    memcpy(&w, bits + b, (size_t)n);
    if (!w) continue;
    uint64 todo = take(w, b);
    for (; todo; BitClear(todo)) f(b * 8 + (uint64)BSF(todo));
  }
}

// One pass over Tot1: the lost bits, or the won bits with the processed ones; Tot2 is
// the predecessor table the update reaches.
template <typename Update>
uint64 Pass(ZelphTotalBase *Tot1, ZelphTotalBase *Tot2, Update &update, int E, bool won_pass) {
  const int slices = Tot1->PEDONE ? 1806 : 462;
  const uint16 *order = Tot1->PEDONE ? RIMAP_PEDONE : RIMAP_NORMALE;
  const sint16(*finish)[8] = Tot1->PEDONE ? FINE_DES_PEDONE : FINE_DES_NORMALE;
  const bool disk = !Tot1->MEMORIA;
  const uint64 bytes = Tot1->PawnMult8;
  uint64 count = 0;
  tipo_fPOS f;
  if (disk) DiskSourceStart(Tot1, won_pass);
  for (int k = 0; k < slices; k++) {
    const uint64 s = order[k];
    uint8 *bits, *vit = nullptr;
    if (disk) {
      bits = DiskSource(k, &vit);
    } else {
      bits = (won_pass ? Tot1->MAR : Tot1->PER) + s * bytes;
      vit = Tot1->VIT + s * bytes;
    }
    bool taken = false;
    // A slice without bits set (nullptr) is not scanned.
    ScanSlice(
        bits, bits ? bytes : 0,
        [&](uint64 w, uint64 b) {
          taken = true;
          // Every bit of the word is taken: the lost bits are cleared, and in the
          // won-position pass the won bits become processed (already processed ones
          // are only cleared).
          const uint64 n = bytes - b < 8 ? bytes - b : 8;
          uint64 zero = 0;
          memcpy(bits + b, &zero, (size_t)n);
          if (!won_pass) return w;
          uint64 v = 0;
          memcpy(&v, vit + b, (size_t)n);
          const uint64 fresh = w & ~v;
          v |= w;
          memcpy(vit + b, &v, (size_t)n);
          return fresh;
        },
        [&](uint64 i) {
          FORZA_POS(Tot1, s * Tot1->PawnMult + i, &f);
          const int simm = SymmetryTest(f);
          if (simm < 0) return;
          count++;
          UnMoves<Update>{f, update, simm}.Enumerate(E);
        });
    if (!disk) continue;
    // The source slice goes back to its files; the destination slices that no later
    // source slice reaches are finished.
    if (won_pass) {
      DiskHandOver();
      DiskSourceDone(k, taken);
      DiskSlicesFinished(finish[k]);
    } else {
      DiskSourceDone(k, taken);
      DiskBitsWriteRow(Tot2, finish[k]);
      if constexpr (requires { update.Forget(); }) update.Forget();
    }
  }
  if (disk) {
    if (!won_pass) DiskBitsWriteAll(Tot2);
    DiskSourceEnd();
  }
  return count;
}

}  // namespace

void FORZA_POS(const ZelphTotalBase *TotalBase, uint64 PositionCount, tipo_fPOS *fpos) {
  tipo_fPOS &f = *fpos;
  uint64 p = PositionCount;
  uint64 digit[4];
  for (int j = 3; j >= 0; j--) digit[j] = DivMod(p, TotalBase->m[j], &p);
  const uint64 x = p;
  const uint8 *code = TotalBase->p;
  int sq[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4 && code[j];) {
    const int g = GroupSize(code, j);
    const bool pawnlike = code[j] == 1 || code[j] == 9 || code[j] == 8;
    if (g == 1)
      sq[j] = (int)digit[j] + (pawnlike ? 8 : 0);
    else
      GroupSquares(code[j], g, digit[j], sq + j);
    j += g;
  }
  const bool pawns = TotalBase->PEDONE;
  const int U = pawns ? inverso_pedone_re[x] : inverso_normale_re[x];
  const int K2 = U & 63, K1 = U >> 6;

  // Into the predecessor's frame: colours exchanged, and the board turned so that its
  // kings are in normal form.
  int c[4], t[4];
  if (pawns) {
    const uint8 *L = lanc_pedone[File(K1) > 3 ? 3 : 1];
    for (int j = 0; j < 4; j++) {
      c[j] = col_scamb[code[j]];
      t[j] = code[j] ? L[sq[j]] - (code[j] == 8 ? 8 : 0) : 0;
    }
    f.wK = L[K2];
    f.bK = L[K1];
    f.re_fetta = (uint64)RE_pedone[f.wK * 64 + f.bK];
  } else {
    const uint8 *L = lanc_norm[oLANC[K2][K1]];
    for (int j = 0; j < 4; j++) {
      c[j] = col_scamb[code[j]];
      t[j] = code[j] ? L[sq[j]] : 0;
    }
    f.wK = L[K2];
    f.bK = L[K1];
    f.re_fetta = (uint64)RE_normale[f.wK * 64 + f.bK];
  }
  const int e = TotalBaseTable[chiave_codici(c[0], c[1], c[2], c[3])];
  const ZelphTotalBase *second = &TABLE_TOTAL_BASES[e & 0xFFFF];
  f.Occupied = SqSet[f.wK] | SqSet[f.bK];
  f.PawnOnFourth = 0;
  for (int j = 0; j < 4; j++) {
    const int q = (e >> (16 + 2 * j)) & 3;
    f.pi[j] = (uint8)c[q];
    f.sq[j] = (uint8)t[q];
    if (!c[q]) continue;
    f.Occupied |= SqSet[t[q]];
    if (c[q] == 8) f.Occupied |= SqSet[t[q] + 8];
    if (c[q] == 9 && Rank(t[q]) == R4) f.PawnOnFourth |= SqSet[t[q]];
    if (c[q] == 8 && Rank(t[q]) == R3) f.PawnOnFourth |= SqSet[t[q] + 8];
  }
  memset(f.rip, 0, sizeof f.rip);
  memset(f.rip_ai, 0, sizeof f.rip_ai);
  for (int j = 0; j < 4 && f.pi[j];) {
    const int g = GroupSize(f.pi, j);
    if (g > 1)
      for (int k = 0; k < g; k++) f.rip[j + k] = (uint8)g, f.rip_ai[j + k] = (uint8)(k + 1);
    j += g;
  }
  const uint64 *M = second->m;
  f.m[3] = 1;
  f.m[2] = M[3];
  f.m[1] = M[2] * M[3];
  f.m[0] = M[1] * M[2] * M[3];
  f.re_fetta_molt = M[0] * f.m[0];
  f.PEDONE = pawns;
  f.ind = IndexOf(f, f.sq);
  f.Double = (!pawns && OnDiagonal(f.wK) && OnDiagonal(f.bK)) ? MirrorIndex(f) : ~0ULL;
}

int EnPassantReply(const tipo_fPOS &f, int slot, int s, int c) {
  type_PiSq PQ;
  memset(&PQ, 0, sizeof PQ);
  int n = 0;
  auto add = [&](int code, int sq) {
    PQ.pi[n] = (uint8)code;
    PQ.sq[n] = (uint8)sq;
    n++;
  };
  for (int k = 0; k < 4 && f.pi[k]; k++) {
    if (k == slot) continue;
    const int code = f.pi[k], q = f.sq[k];
    if (code == 9 && q == c) {
      add(9, s - 8);
    } else if (code == 8 && q + 8 == c) {
      add(9, s - 8);
      add(1, q);
    } else {
      add(code, q);
    }
  }
  PQ.n = (uint32)n;
  PQ.wK = f.wK;
  PQ.bK = f.bK;
  PQ.wtm = 1;
  PQ.pedone = 1;
  int num, slice;
  uint64 ind, diag;
  if (!tot_ind_ott(&PQ, &num, &ind, &diag, &slice)) return 0;
  ZelphTotalBase *tb = &TABLE_TOTAL_BASES[num];
  return BuildValue(tb, (uint64)slice * tb->PawnMult + ind, PQ);
}

void SuppWrite(ZelphTotalBase *tb, uint32 first, uint32 second) {
  uint8 rec[8];
  for (int k = 0; k < 4; k++) rec[k] = (uint8)(first >> (8 * k)), rec[4 + k] = (uint8)(second >> (8 * k));
  if (fwrite(rec, 1, 8, tb->Fsupp) != 8) BuilderFatal("Cannot write the SUPP file of %s\n", tb->string);
}

uint64 fareRIMA(ZelphTotalBase *Tot1, int, ZelphTotalBase *Tot2) {
  const uint64 start = GetClock();
  uint64 count;
  if (Tot1->MEMORIA) {
    MarkWon update{Tot2};
    count = Pass(Tot1, Tot2, update, 1, false);
  } else {
    DiskBitsReset();
    MarkWonDisk update{Tot2};
    count = Pass(Tot1, Tot2, update, 1, false);
  }
  printf("NON RIMA %lld [%.2fs]\n", (long long)count, (double)Elapsed(start) / 1000000.0);
  fflush(stdout);
  return count;
}

uint64 fareMARCO(ZelphTotalBase *Tot1, int iter, ZelphTotalBase *Tot2) {
  const int N = iter + 1;
  NUMERO_DI_ITERAZIONE = N;
  if (iter == SUPP_FIRST_PASS - 1) {
    char path[BUILD_PATH];
    snprintf(path, sizeof path, "%sSUPP.%s", Tot2->DIR_NOME, Tot2->string);
    Tot2->Fsupp = FreshFile(path);
  }
  if (N >= SUPP_FIRST_PASS) SuppWrite(Tot2, 0xFFFFFFFFu, (uint32)(N & 0xFFFF) | 0xFFFF0000u);
  // On disk the threads start with the pass number and the SUPP marker in place.
  if (!Tot1->MEMORIA) DiskWonPassStart(Tot1, Tot2);
  const uint64 start = GetClock();
  printf("Mossa %d\n", iter);
  fflush(stdout);
  uint64 count;
  if (Tot1->MEMORIA) {
    CountRefuted update{Tot2, N};
    count = Pass(Tot1, Tot2, update, 2, true);
  } else {
    CountRefutedDisk update;
    count = Pass(Tot1, Tot2, update, 2, true);
  }
  printf("MARCO %lld [%.2fs]\n", (long long)count, (double)Elapsed(start) / 1000000.0);
  fflush(stdout);
  if (!Tot1->MEMORIA) DiskWonPassEnd();
  return count;
}

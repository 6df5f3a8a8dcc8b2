// Un-move index arithmetic: a position of the first table of a pass is decoded once
// into the frame and slot order of its colour twin (the predecessor table), and every
// un-move of the side that moved last becomes one multiply-add on the decoded index.
// The pass hands in its update routine, called with each predecessor's king slice and
// index.
#pragma once

#include "Zelph_gen_mossa.h"

struct tipo_fPOS {
  uint8 sq[4];      // square of each slot of the second table (a pair at its lower pawn)
  uint8 pi[4];      // unit code of each slot in the second table's colours
  uint8 rip[4];     // size of the like-unit group of the slot, 0 when alone
  uint8 rip_ai[4];  // place of the slot within its group, from 1
  uint8 wK, bK;     // kings: White moved last into the decoded position
  uint64 m[4];      // place value of each slot in the second table's index
  uint64 re_fetta_molt;
  uint64 Double;  // index of the mirror image about a1-h8, or all ones
  uint64 ind;     // index of the decoded position within its king slice
  uint64 Occupied;
  uint64 PEDONE;
  uint64 re_fetta;
  uint64 PawnOnFourth;  // Black pawns on the fourth rank
};

void FORZA_POS(const ZelphTotalBase *TotalBase, uint64 PositionCount, tipo_fPOS *fpos);

// -1: the position is not enumerated (its mirror image is, and covers both); 0: an
// ordinary position; 1: the position is its own mirror image.
inline int SymmetryTest(const tipo_fPOS &f) {
  if (f.Double == ~0ULL) return 0;
  if (f.Double > f.ind) return -1;
  return f.Double == f.ind ? 1 : 0;
}

inline bool OnDiagonal(int s) { return File(s) == Rank(s); }

// Value of a slot's square in the index: pawns and pairs count from the second rank.
inline int SlotValue(int code, int s) { return (code == 1 || code == 9 || code == 8) ? s - 8 : s; }

// Combination value of a like-unit group of g members with values v[0..g).
inline uint64 GroupValue(const int *v, int g) {
  switch (g) {
    case 2: return (uint64)STESSO2[v[0]][v[1]];
    case 3: return (uint64)STESSO3[v[0]][v[1]][v[2]];
    case 4: return (uint64)STESSO4[v[0]][v[1]][v[2]][v[3]];
    default: return (uint64)v[0];
  }
}

// Index of the decoded position over the given slot squares.
inline uint64 IndexOf(const tipo_fPOS &f, const uint8 *sq) {
  uint64 ind = 0;
  for (int j = 0; j < 4 && f.pi[j]; j++) {
    if (f.rip[j] && f.rip_ai[j] > 1) continue;
    const int g = f.rip[j] ? f.rip[j] : 1;
    int v[4];
    for (int k = 0; k < g; k++) v[k] = SlotValue(f.pi[j + k], sq[j + k]);
    ind += GroupValue(v, g) * f.m[j];
  }
  return ind;
}

inline uint64 MirrorIndex(const tipo_fPOS &f) {
  uint8 r[4];
  for (int j = 0; j < 4; j++) r[j] = lanc_norm[1][f.sq[j]];
  return IndexOf(f, r);
}

// Change of the index when the unit of slot i moves from `from` to `to`, the other
// members of its group staying; `mirror` reflects every square first.
inline sint64 Delta(const tipo_fPOS &f, int i, int from, int to, bool mirror) {
  const int code = f.pi[i];
  auto sq = [&](int s) { return SlotValue(code, mirror ? lanc_norm[1][s] : s); };
  if (!f.rip[i]) return ((sint64)sq(to) - sq(from)) * (sint64)f.m[i];
  const int head = i - (f.rip_ai[i] - 1), g = f.rip[i];
  int a[4], b[4];
  for (int k = 0; k < g; k++) {
    const int s = head + k == i ? -1 : sq(f.sq[head + k]);
    a[k] = s < 0 ? sq(to) : s;
    b[k] = s < 0 ? sq(from) : s;
  }
  return ((sint64)GroupValue(a, g) - (sint64)GroupValue(b, g)) * (sint64)f.m[i];
}

// Value byte, for White to move, of the position after Black's en-passant capture of
// the pawn that has just stepped from s - 16 to s, by the Black pawn on c.
int EnPassantReply(const tipo_fPOS &f, int slot, int s, int c);

template <typename Update>
struct UnMoves {
  const tipo_fPOS &f;
  Update &INDICE;
  int simm;

  bool BothOnDiagonal() const { return !f.PEDONE && OnDiagonal(f.wK) && OnDiagonal(f.bK); }

  void mossaPROCi(int from, int to, int i, int symmetric) {
    if (symmetric && !AMMET[from][to]) return;
    const uint64 n = f.ind + (uint64)Delta(f, i, from, to, false);
    INDICE(f.re_fetta, n);
    if (BothOnDiagonal()) {
      const uint64 n2 = f.Double + (uint64)Delta(f, i, from, to, true);
      if (!(n2 == n && symmetric)) INDICE(f.re_fetta, n2);
    }
  }

  void iMOSSA_PEDONE(int from, int to, int i) { INDICE(f.re_fetta, f.ind + (uint64)Delta(f, i, from, to, false)); }

  void iMOSSA_RE(uint64 TARGA) {
    if (f.PEDONE) {
      for (; TARGA; BitClear(TARGA)) INDICE((uint64)RE_pedone[BSF(TARGA) * 64 + f.bK], f.ind);
      return;
    }
    const bool bk_diag = OnDiagonal(f.bK);
    uint64 M = 0;
    if (bk_diag) M = MirrorIndex(f);
    for (; TARGA; BitClear(TARGA)) {
      const int t = BSF(TARGA);
      if (simm && !AMMET[f.wK][t]) continue;
      if (bk_diag && OnDiagonal(t)) {
        const uint64 s = (uint64)RE_normale[t * 64 + f.bK];
        INDICE(s, f.ind);
        if (!(M == f.ind && simm)) INDICE(s, M);
      } else if (bk_diag && File(t) < Rank(t)) {
        INDICE((uint64)RE_normale[lanc_norm[1][t] * 64 + f.bK], M);
      } else {
        INDICE((uint64)RE_normale[t * 64 + f.bK], f.ind);
      }
    }
  }

  // Walks a ray nearest square first up to the first man.
  template <bool Ascending>
  void Ray(int s, int i, uint64 ray, int symmetric) {
    uint64 free = ray & ~f.Occupied;
    uint64 blockers = ray & f.Occupied;
    if (blockers) {
      // Squares beyond the nearest man are cut off.
      const int b = Ascending ? BSF(blockers) : BSR(blockers);
      free &= Ascending ? (SqSet[b] - 1) : ~(SqSet[b] | (SqSet[b] - 1));
    }
    while (free) {
      const int t = Ascending ? BSF(free) : BSR(free);
      free &= SqClear[t];
      mossaPROCi(s, t, i, symmetric);
    }
  }

  // Every un-move of the side that moved last; E is the pass's en-passant threshold.
  void Enumerate(int E) {
    for (int j = 0; j < 4 && f.pi[j]; j++) {
      const int code = f.pi[j];
      if (code >= 8) continue;
      const int s = f.sq[j];
      if (code == 1) {
        if (s > 15 && !(f.Occupied & SqSet[s - 8])) {
          iMOSSA_PEDONE(s, s - 8, j);
          if (Rank(s) == R4 && !(f.Occupied & SqSet[s - 16])) {
            bool refuted = false;
            if (File(s) != FA && (f.PawnOnFourth & SqSet[s - 1]) && EnPassantReply(f, j, s, s - 1) > E) refuted = true;
            if (!refuted && File(s) != FH && (f.PawnOnFourth & SqSet[s + 1]) && EnPassantReply(f, j, s, s + 1) > E)
              refuted = true;
            if (!refuted) iMOSSA_PEDONE(s, s - 16, j);
          }
        }
        continue;
      }
      if (code == 2) {
        for (uint64 t = AttN[s] & ~f.Occupied; t; BitClear(t)) mossaPROCi(s, BSF(t), j, simm);
        continue;
      }
      if (code == 4 || code == 7) {
        Ray<true>(s, j, RAGGIO_NO[s], simm);
        if (!simm) Ray<false>(s, j, RAGGIO_SE[s], 0);
        if (!(simm && File(s) < Rank(s))) {
          Ray<false>(s, j, RAGGIO_SO[s], simm);
          Ray<true>(s, j, RAGGIO_NE[s], simm);
        }
      }
      if (code == 6 || code == 7) {
        Ray<true>(s, j, RAGGIO_N[s], simm);
        Ray<false>(s, j, RAGGIO_O[s], simm);
        if (!simm) {
          Ray<false>(s, j, RAGGIO_S[s], 0);
          Ray<true>(s, j, RAGGIO_E[s], 0);
        }
      }
    }
    iMOSSA_RE(AttK[f.wK] & ~f.Occupied & ~AttK[f.bK]);
  }
};

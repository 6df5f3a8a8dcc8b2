// Attack maps: attacked squares, checkers and x-ray blockers of both sides, without
// scoring.
#include "arrays.h"
#include "bits.h"

namespace {

// Sliders of one colour attacking around the enemy king; records checkers and the
// men standing alone between a slider and that king.
inline void Sliders(typePOS *P, uint64 bishops, uint64 rooks, uint64 queens, int ksq, uint64 &att,
                    uint64 &check, uint64 &xray, uint8 *owner) {
  const uint64 king = SqSet[ksq];
  for (; bishops; BitClear(bishops)) {
    int s = BSF(bishops);
    uint64 A = AttB(P, s);
    att |= A;
    if (A & king)
      check |= SqSet[s];
    else if (DIAG[s] & king) {
      uint64 X = A & AttB(P, ksq);
      xray |= X;
      if (X) owner[BSF(X)] = (uint8)s;
    }
  }
  for (; rooks; BitClear(rooks)) {
    int s = BSF(rooks);
    uint64 A = AttR(P, s);
    att |= A;
    if (A & king)
      check |= SqSet[s];
    else if (ORTHO[s] & king) {
      uint64 X = A & AttR(P, ksq);
      xray |= X;
      if (X) owner[BSF(X)] = (uint8)s;
    }
  }
  for (; queens; BitClear(queens)) {
    int s = BSF(queens);
    uint64 D = AttB(P, s), O = AttR(P, s), A = D | O, X = 0;
    att |= A;
    if (A & king)
      check |= SqSet[s];
    else if (DIAG[s] & king)
      X = D & AttB(P, ksq);
    else if (ORTHO[s] & king)
      X = O & AttR(P, ksq);
    xray |= X;
    if (X) owner[BSF(X)] = (uint8)s;
  }
}

inline void Knights(uint64 knights, uint64 king, uint64 &att, uint64 &check) {
  for (; knights; BitClear(knights)) {
    int s = BSF(knights);
    att |= AttN[s];
    if (AttN[s] & king) check |= SqSet[s];
  }
}

}  // namespace

void Mobility(typePOS *P) {
  typeDYNAMIC *D = P->DYN;
  const uint64 *bb = P->bitboard;
  const uint64 wK = bb[wEnumK], bK = bb[bEnumK];
  const uint64 notA = ~FileArray[FA], notH = ~FileArray[FH];
  uint64 wAtt = AttK[P->wKsq], bAtt = AttK[P->bKsq];
  uint64 bKcheck = (wAtt & bK) ? wK : 0;
  uint64 wKcheck = (bAtt & wK) ? bK : 0;
  uint64 wXray = 0, bXray = 0;

  Knights(bb[wEnumN], bK, wAtt, bKcheck);
  Sliders(P, bb[wEnumBL] | bb[wEnumBD], bb[wEnumR], bb[wEnumQ], P->bKsq, wAtt, bKcheck, wXray, P->XRAYw);
  Knights(bb[bEnumN], wK, bAtt, wKcheck);
  Sliders(P, bb[bEnumBL] | bb[bEnumBD], bb[bEnumR], bb[bEnumQ], P->wKsq, bAtt, wKcheck, bXray, P->XRAYb);

  uint64 L9 = (bb[wEnumP] & notH) << 9, L7 = (bb[wEnumP] & notA) << 7;
  wAtt |= L9 | L7;
  bKcheck |= ((L7 & bK) >> 7) | ((L9 & bK) >> 9);
  uint64 R9 = (bb[bEnumP] & notA) >> 9, R7 = (bb[bEnumP] & notH) >> 7;
  bAtt |= R9 | R7;
  wKcheck |= ((wK & R7) << 7) | ((wK & R9) << 9);

  D->wAtt = wAtt;
  D->bAtt = bAtt;
  D->wKcheck = wKcheck;
  D->bKcheck = bKcheck;
  D->wXray = wXray;
  D->bXray = bXray;
}

// Attack maps: attacked squares, checkers and x-ray blockers of both sides, without
// scoring.
#include "arrays.h"
#include "bits.h"

namespace {

// Bishops (Diag) or rooks of one colour around the enemy king: records their attacks,
// the checkers and the men standing alone between a slider and that king.
template <bool Diag>
inline void LineSliders(typePOS *P, uint64 men, int ksq, uint64 &att, uint64 &check, uint64 &xray, uint8 *owner) {
  // The king's square alone, so that a single test tells whether a slider hits it.
  const uint64 king = SqSet[ksq];
  for (; men; BitClear(men)) {
    int s = BSF(men);
    uint64 A = Diag ? AttB(P, s) : AttR(P, s);
    att |= A;
    if (A & king)
      check |= SqSet[s];
    else if ((Diag ? DIAG[s] : ORTHO[s]) & king) {
      // Both attack sets stop at the first man they meet and include it, so between slider and
      // king they share a square only when a single man, of either colour, stands there: bishop
      // a1, man c3, king e5 leave just c3.
      uint64 X = A & (Diag ? AttB(P, ksq) : AttR(P, ksq));
      xray |= X;
      // Entries are written only for squares in xray and never cleared here, so read one only
      // while its bit is set.
      if (X) owner[BSF(X)] = (uint8)s;
    }
  }
}

inline void Sliders(typePOS *P, uint64 bishops, uint64 rooks, uint64 queens, int ksq, uint64 &att, uint64 &check,
                    uint64 &xray, uint8 *owner) {
  LineSliders<true>(P, bishops, ksq, att, check, xray, owner);
  LineSliders<false>(P, rooks, ksq, att, check, xray, owner);
  const uint64 king = SqSet[ksq];
  for (; queens; BitClear(queens)) {
    int s = BSF(queens);
    // Diagonal and straight reach stay apart because mixed rays can cross where no blocker stands:
    // a queen on a1 and a king on c3 could meet on c1.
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

// The bitboards and king squares must already describe the position; the results replace those in
// DYN, which the move generators read.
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

  // One file is masked off before each shift, or a pawn would wrap round the board: h2 is bit 15,
  // and 15 + 9 = 24 is a4.
  uint64 L9 = (bb[wEnumP] & notH) << 9, L7 = (bb[wEnumP] & notA) << 7;
  wAtt |= L9 | L7;
  // Shifting the hit back gives the pawn's own square: a king on f5 (37) leads to e4 (28).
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

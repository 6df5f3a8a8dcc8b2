// Turns a solver board into the project's board, for probing built tables.
#pragma once

#include <cstring>

#include "../../src/board/arrays.h"
#include "solver.h"

// P->DYN must already point to a record, because the en passant field is cleared through it.
inline void ToPosition(const solver::Board &b, bool wtm, typePOS *P) {
  static const int code[7] = {0, wEnumP, wEnumN, wEnumBL, wEnumR, wEnumQ, wEnumK};
  memset(P->sq, 0, sizeof P->sq);
  memset(P->bitboard, 0, sizeof P->bitboard);
  P->OccupiedBW = P->OccupiedL90 = P->OccupiedL45 = P->OccupiedR45 = 0;
  for (int s = 0; s < 64; s++) {
    if (!b[s]) continue;
    int c = code[b[s] > 0 ? b[s] : -b[s]];
    // The solver has one bishop, the board one code per square colour. The colour is settled on
    // the White code, before 8 is added for Black: -3 on a dark square becomes wEnumBD, then
    // wEnumBD + 8.
    if (c == wEnumBL && (SqSet[s] & DARK)) c = wEnumBD;
    if (b[s] < 0) c += 8;
    P->sq[s] = (uint8)c;
    P->bitboard[c] |= SqSet[s];
    P->bitboard[c < 8 ? wEnumOcc : bEnumOcc] |= SqSet[s];
    P->OccupiedBW |= SqSet[s];
    P->OccupiedL90 |= SetL90[s];
    P->OccupiedL45 |= SetL45[s];
    P->OccupiedR45 |= SetR45[s];
    if (c == wEnumK) P->wKsq = (uint8)s;
    if (c == bEnumK) P->bKsq = (uint8)s;
  }
  P->wtm = wtm ? 1 : 0;
  P->DYN->ep = 0;
}

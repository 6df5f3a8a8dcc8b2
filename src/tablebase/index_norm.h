// The normalisation both kinds of table share: side to move, table lookup, the king
// pair brought to its canonical slice and the unit squares transformed with it.
#pragma once

#include "ZelphTotalBase.h"

struct Normalizzato {
  int num;        // table number from the lookup entry
  uint8 code[4];  // unit code of each table slot
  uint8 sq[4];    // transformed square of each slot (0 for an absent slot)
  uint8 k1, k2;   // transformed kings: side to move, other side
  int slice;
  bool pawns;  // some slot holds a pawn or a blocked pair
  bool diag;   // pawnless, and both kings on the diagonal a1-h8
};

enum { NORM_NO_TABLE = 0, NORM_NO_SLICE = 1, NORM_OK = 2 };

// Steps shared by the total and the triple index.  With Black to move the codes of
// PQ are replaced by their colour swaps.  Answers NORM_NO_TABLE when `lookup` has no
// table of that material, NORM_NO_SLICE (with N->num set) when the king pair has no
// slice, NORM_OK otherwise.
int normalizza_re(type_PiSq *PQ, const int *lookup, Normalizzato *N);

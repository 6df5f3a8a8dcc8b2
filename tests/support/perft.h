// Perft: counts the legal move sequences of a given length.
#pragma once

#include "board/Quorvin.h"

// Counts the leaves at `depth`.  With `verify`, every position reached is checked:
// the incremental keys, material key and piece-square score equal the ones computed
// from scratch, the board structures agree with each other, and undo restores the
// board and the record exactly.  A failure is reported through `*failure`.
uint64 Perft(typePOS *P, int depth, bool verify, const char **failure = nullptr);

// The legal moves of the position, in generation order.
int LegalMoves(typePOS *P, uint32 *moves);

// Checks the position against values computed from scratch; null when all agree.
const char *CheckFromScratch(typePOS *P);

// The pawn hash: sizing and clearing.
#include <cstdlib>
#include <cstring>

#include "../board/alloc.h"
#include "terms.h"

typePawnEval *PawnHash;
uint64 PawnHashSize;

uint64 InitPawnHash(int mb) {
  if (mb > 1024) mb = 1024;
  if (mb < 1) mb = 1;
  uint64 p = 1;
  while (p * 2 <= (uint64)mb) p *= 2;
  uint64 bytes = p << 20;
  // The new table is allocated before the old one is given up, so that a failure
  // leaves the engine with the table it had.
  void *table = AllocTable(&bytes, 1 << 20);
  if (table) {
    free(PawnHash);
    PawnHash = (typePawnEval *)table;
    PawnHashSize = bytes / sizeof(typePawnEval);
  } else if (!PawnHash) {
    EndProcess(1);  // not even the smallest table fits
  }
  PawnHashReset();
  return PawnHashSize / 32768;
}

void PawnHashReset() { memset((void *)PawnHash, 0, PawnHashSize * sizeof(typePawnEval)); }

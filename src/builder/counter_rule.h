// The counter rule of the won-position pass, shared by memory mode and the disk-mode
// buffer thread: one more refuted move of a predecessor, which is lost when its last
// move is refuted.
#pragma once

#include "Zelph_gen_mossa.h"

// Appends an 8-byte record (two little-endian words) to a table's SUPP file.
void SuppWrite(ZelphTotalBase *tb, uint32 first, uint32 second);

// `b` is the predecessor's work byte and `per` the lost bits of its king slice.
inline void CounterRule(ZelphTotalBase *tb, uint8 *b, uint8 *per, uint64 slice, uint64 index, int N) {
  if (*b >= WB_LOST0) BuilderFatal("MALATO z:%d %lld/%lld\n", *b, (long long)slice, (long long)index);
  if (*b == 1) {
    SetBit(per, index >> 3, index);
    if (N < SUPP_FIRST_PASS) {
      *b = (uint8)(WB_LOST0 + N);
    } else {
      if (N > MAX_LOSS_DEPTH)
        BuilderFatal("Table %s has a loss found in pass %d, deeper than the %d a value byte holds\n", tb->string, N,
                     MAX_LOSS_DEPTH);
      *b = WB_LOST_SUPP;
      tb->supp++;
      SuppWrite(tb, (uint32)index, (uint32)slice);
    }
  } else if (*b >= 2 && *b <= 125) {
    (*b)--;
  }
}

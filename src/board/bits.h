// Bit-scan and population-count routines on 64-bit square sets.
#pragma once

#include <cstdint>

// The set of one square, for constant tables.
constexpr uint64_t Bit(int s) { return 1ULL << s; }

// Lowest set square; the set must not be empty.
inline int BSF(uint64_t b) { return __builtin_ctzll(b); }
// Highest set square; the set must not be empty.
inline int BSR(uint64_t b) { return 63 - __builtin_clzll(b); }
// Number of squares in a set.  Without a population-count instruction the builtin
// becomes a call into the run-time library, so the count is done inline instead.
inline int POPCNT(uint64_t b) {
#ifdef __POPCNT__
  return __builtin_popcountll(b);
#else
  if constexpr (sizeof(void *) == 8) {
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (int)((b * 0x0101010101010101ULL) >> 56);
  } else {
    uint32_t lo = (uint32_t)b, hi = (uint32_t)(b >> 32);
    lo = lo - ((lo >> 1) & 0x55555555u);
    hi = hi - ((hi >> 1) & 0x55555555u);
    lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
    hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
    lo = (lo + (lo >> 4)) & 0x0F0F0F0Fu;
    hi = (hi + (hi >> 4)) & 0x0F0F0F0Fu;
    return (int)(((lo + hi) * 0x01010101u) >> 24);
  }
#endif
}
// Removes the lowest set square.
inline void BitClear(uint64_t &b) { b &= b - 1; }

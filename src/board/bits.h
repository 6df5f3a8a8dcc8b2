// Bit-scan and population-count routines on 64-bit square sets.
#pragma once

#include <cstdint>

// Lowest set square; the set must not be empty.
inline int BSF(uint64_t b) { return __builtin_ctzll(b); }
// Highest set square; the set must not be empty.
inline int BSR(uint64_t b) { return 63 - __builtin_clzll(b); }
inline int POPCNT(uint64_t b) { return __builtin_popcountll(b); }
// Removes the lowest set square.
inline void BitClear(uint64_t &b) { b &= b - 1; }

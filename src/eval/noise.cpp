// Score noise generators, one per search thread, seeded from the key generator.
#include "terms.h"

RAND Rand[4];
sint32 RANDOM_COUNT = 0, RANDOM_BITS = 1;

void InitRandom32(uint64 x) {
  uint64 k = x;
  for (auto &r : Rand) {
    k = k * 0xB18EC564FF729005ULL + 0x86EE25701B5E244FULL;
    r.RandKey = k;
  }
}

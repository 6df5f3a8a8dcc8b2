#include "alloc.h"

#include <cstdint>
#include <cstdlib>

void *AllocTable(uint64 *bytes, uint64 min_bytes) {
  uint64 want = *bytes;
  // Keep the request below half of what size_t can count: on a 32-bit build that is
  // 2 GB, on a 64-bit build far beyond any machine.
  const uint64 cap = (uint64)(SIZE_MAX >> 1) + 1;
  while (want > cap) want >>= 1;
  for (; want >= min_bytes && want > 0; want >>= 1) {
    void *p = nullptr;
    if (posix_memalign(&p, 64, (size_t)want) == 0) {
      *bytes = want;
      return p;
    }
  }
  return nullptr;
}

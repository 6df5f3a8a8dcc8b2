// Memory-mode work data: one work byte per position and three bit arrays whose
// slices each start on a byte of their own.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Zelph_gen_mossa.h"

namespace {

uint8 *Allocate(const ZelphTotalBase *tb, uint64 bytes, bool aligned) {
  // Tested before the casts to size_t, which would cut a larger count short where size_t has 32
  // bits.
  if (bytes > (uint64)(SIZE_MAX >> 1))
    BuilderFatal("Table %s needs %llu bytes of memory, more than this build can address: build it in disk mode\n",
                 tb->string, (unsigned long long)bytes);
  void *p = nullptr;
  if (aligned) {
    // A failed posix_memalign need not leave p null, so it is reset for the common test below.
    if (posix_memalign(&p, 64, (size_t)bytes) != 0) p = nullptr;
  } else {
    p = malloc((size_t)bytes);
  }
  if (!p)
    BuilderFatal("Out of memory for table %s (%llu bytes): build it in disk mode\n", tb->string,
                 (unsigned long long)bytes);
  return (uint8 *)p;
}

}  // namespace

void AllocateWorkData(ZelphTotalBase *tb) {
  const uint64 slices = tb->PEDONE ? 1806 : 462;
  // Despite its name this is a size in bytes, PawnMult8 for each king slice.
  const uint64 bits = slices * tb->PawnMult8;
  // Unlike the three bit arrays, the work bytes are handed over uninitialised.
  tb->data = Allocate(tb, tb->pro, false);
  tb->MAR = Allocate(tb, bits, true);
  tb->VIT = Allocate(tb, bits, true);
  tb->PER = Allocate(tb, bits, true);
  memset(tb->MAR, 0, (size_t)bits);
  memset(tb->VIT, 0, (size_t)bits);
  memset(tb->PER, 0, (size_t)bits);
}

void FreeWorkData(ZelphTotalBase *tb) {
  free(tb->data);
  free(tb->MAR);
  free(tb->VIT);
  free(tb->PER);
  tb->data = tb->MAR = tb->VIT = tb->PER = nullptr;
  // These four are only cleared, not freed. With the owning pointers null too, a second call frees
  // nothing.
  tb->sbuf = tb->mbuf = tb->vbuf = tb->pbuf = nullptr;
}

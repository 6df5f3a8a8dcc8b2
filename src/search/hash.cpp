// The transposition table and the PV hash: sizing, clearing, ageing and the stores
// with their replacement rules.  Probes are made by the node searches themselves.
#include "hash.h"

#include <cstdlib>
#include <cstring>

#include "../board/alloc.h"

typeHash *HashTable = nullptr;
uint64 HASH_SIZE = 0;
uint64 HashMask = 0;
uint64 AGE = 0;
alignas(64) typePVHash PVHashTable[PV_HASH_SIZE];
uint8 FLAG_HASH_INIT = 0;

namespace {

constexpr uint64 MB = 1ULL << 20;

// Depths live in 8 bits; deeper results are kept as the deepest depth the table can
// hold rather than wrapping round to a shallow one.
inline uint8 StoredDepth(int depth) { return (uint8)(depth < 0 ? 0 : depth > 255 ? 255 : depth); }

inline int MaxDepth(const typeHash *e) { return e->DepthUpper > e->DepthLower ? e->DepthUpper : e->DepthLower; }

// Entries of older searches go first, the oldest first, and among entries of the
// same age the shallowest.
inline int Victim(const typeHash *e) { return 256 * (int)((AGE - e->age) & 255) + 255 - MaxDepth(e); }
inline int Victim(const typePVHash *e) { return 256 * (int)((AGE - e->age) & 255) + 255 - e->depth; }

// The slot of a bucket with the highest victim score; ties go to the lowest slot.
template <class Entry>
inline Entry *VictimOf(Entry *bucket) {
  Entry *victim = bucket;
  int worst = -1;
  for (int i = 0; i < 4; i++) {
    const int v = Victim(bucket + i);
    if (v > worst) {
      worst = v;
      victim = bucket + i;
    }
  }
  return victim;
}

inline typeHash *Bucket(uint64 key) { return HashTable + ((uint32)key & HashMask); }

enum class Bound { Lower, Upper };

// The four bound stores differ in the half they write, the in-place condition and
// the tag they carry.  tag is 0 (untagged) or the CUT/ALL bit.
template <Bound kind, int tag>
inline void StoreBound(uint64 key, int move, int depth, int value) {
  typeHash *bucket = Bucket(key);
  const uint32 k = (uint32)(key >> 32);
  const uint8 d = StoredDepth(depth);
  const uint8 age = (uint8)AGE;
  for (int i = 0; i < 4; i++) {
    typeHash *e = bucket + i;
    if (e->hash == k) {
      if (kind == Bound::Lower) {
        const bool fits = tag ? (e->DepthLower == 0 || (e->flags & tag)) : !(e->flags & HASH_EXACT);
        if (fits && d >= e->DepthLower) {
          e->DepthLower = d;
          e->move = (uint16)MoveKey(move);
          e->ValueLower = (sint16)value;
          e->age = age;
          e->flags = tag ? (uint8)(e->flags | tag | HASH_LOWER) : (uint8)((e->flags & 0xF6) | HASH_LOWER);
          return;
        }
      } else {
        const bool fits = tag ? (e->DepthUpper == 0 || (e->flags & tag)) : !(e->flags & HASH_EXACT);
        if (fits && d >= e->DepthUpper) {
          e->DepthUpper = d;
          e->ValueUpper = (sint16)value;
          e->age = age;
          e->flags = tag ? (uint8)(e->flags | tag | HASH_UPPER) : (uint8)((e->flags & 0xF9) | HASH_UPPER);
          return;
        }
      }
    }
  }
  typeHash *victim = VictimOf(bucket);
  typeHash n;
  n.hash = k;
  n.age = age;
  n.rev = n._2 = 0;
  if (kind == Bound::Lower) {
    n.flags = (uint8)(HASH_LOWER | tag);
    n.DepthLower = d;
    n.ValueLower = (sint16)value;
    n.move = (uint16)MoveKey(move);
    n.DepthUpper = 0;
    n.ValueUpper = 0;
  } else {
    n.flags = (uint8)(HASH_UPPER | tag);
    n.DepthUpper = d;
    n.ValueUpper = (sint16)value;
    n.DepthLower = 0;
    n.ValueLower = 0;
    n.move = 0;
  }
  *victim = n;
}

void ClearMain() {
  typeHash empty;
  memset((void *)&empty, 0, sizeof empty);
  empty.age = 128;
  for (uint64 i = 0; i < HASH_SIZE; i++) HashTable[i] = empty;
}

}  // namespace

uint64 HashRequestBytes(int mb) {
  if (mb < 1) mb = 1;
  uint64 p = 1;
  while (p * 2 <= (uint64)mb && p < 65536) p *= 2;
  return p * MB;
}

uint64 InitHash(int mb) {
  AGE = 0;
  uint64 bytes = HashRequestBytes(mb);
  // The new table comes first: a request that cannot be met leaves the engine with
  // a smaller table, or with the one it had.
  void *table = AllocTable(&bytes, MB);
  if (table) {
    if (FLAG_HASH_INIT) free(HashTable);
    HashTable = (typeHash *)table;
    HASH_SIZE = bytes / sizeof(typeHash);
    FLAG_HASH_INIT = 1;
  } else if (!FLAG_HASH_INIT) {
    ERROR_END("hash: out of memory\n");
  }
  HashMask = HASH_SIZE - 4;
  HashClear();
  return HASH_SIZE * sizeof(typeHash) / MB;
}

void HashClear() {
  ClearMain();
  memset((void *)PVHashTable, 0, sizeof PVHashTable);
  AGE = 0;
}

void IncrementAge() { AGE = AGE == 255 ? 0 : AGE + 1; }

void HashLowerNew(uint64 key, int move, int depth, int value) { StoreBound<Bound::Lower, 0>(key, move, depth, value); }
void HashUpperNew(uint64 key, int depth, int value) { StoreBound<Bound::Upper, 0>(key, 0, depth, value); }
void HashLowerALLNew(uint64 key, int move, int depth, int value) {
  StoreBound<Bound::Lower, HASH_ALL>(key, move, depth, value);
}
void HashUpperCUTNew(uint64 key, int depth, int value) { StoreBound<Bound::Upper, HASH_CUT>(key, 0, depth, value); }

void HashExactNew(uint64 key, int move, int depth, int value, int flags) {
  const uint8 d = StoredDepth(depth);
  const uint8 age = (uint8)AGE;
  const uint16 m = (uint16)MoveKey(move);

  // The PV hash keeps the latest exact result of a key whatever its depth.
  typePVHash *pv = PVHashTable + (key & 0xFFFC);
  typePVHash *slot = nullptr;
  for (int i = 0; i < 4 && !slot; i++)
    if (pv[i].hash == key) slot = pv + i;
  if (!slot) {
    slot = VictimOf(pv);
    slot->hash = key;
  }
  slot->Value = value;
  slot->move = m;
  slot->depth = d;
  slot->age = age;

  typeHash *bucket = Bucket(key);
  const uint32 k = (uint32)(key >> 32);
  for (int i = 0; i < 4; i++) {
    typeHash *e = bucket + i;
    if (e->hash != k || d < MaxDepth(e)) continue;
    e->DepthUpper = e->DepthLower = d;
    e->ValueUpper = e->ValueLower = (sint16)value;
    e->move = m;
    e->flags = (uint8)flags;
    e->age = age;
    // Shallower copies of the same key further on are wiped and made the first to
    // be replaced.
    for (int j = i + 1; j < 4; j++) {
      typeHash *x = bucket + j;
      if (x->hash == k && MaxDepth(x) <= d) {
        *x = typeHash{};
        x->age = (uint8)((AGE - 128) & 255);
      }
    }
    return;
  }
  typeHash *victim = VictimOf(bucket);
  typeHash n;
  n.hash = k;
  n.flags = (uint8)flags;
  n.age = age;
  n.DepthUpper = n.DepthLower = d;
  n.ValueLower = n.ValueUpper = (sint16)value;
  n.move = m;
  n.rev = n._2 = 0;
  *victim = n;
}

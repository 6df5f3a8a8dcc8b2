// The transposition table and the principal-variation hash.
//
// The main table is an array of 16-byte entries in buckets of four (one 64-byte
// line).  A bucket is found from the low 32 bits of the position key and an entry is
// recognised by the high 32 bits.  Each entry keeps a lower and an upper bound with
// their own depths, the best move, and whether the score is exact.  The PV hash is a
// small fixed table that only exact results enter, recognised by the whole key.
#pragma once

#include "../board/Quorvin.h"

// Every search thread probes and stores without a lock, one field at a time, so a
// reader may see a mixture of two writes: a move from the table is always tested
// before it is played, and a wrong bound only costs accuracy.
struct typeHash {
  Relaxed<uint32> hash;  // high 32 bits of the key
  Relaxed<uint8> flags;  // HASH_LOWER | HASH_UPPER | HASH_CUT | HASH_ALL | HASH_EXACT
  Relaxed<uint8> age;    // AGE at the last write or cut-off
  Relaxed<uint8> DepthUpper;
  Relaxed<uint8> DepthLower;
  Relaxed<sint16> ValueLower;
  Relaxed<sint16> ValueUpper;
  Relaxed<uint16> move;  // low 15 bits of the move word
  Relaxed<uint8> rev;
  Relaxed<uint8> _2;
};
static_assert(sizeof(typeHash) == 16, "four entries fill one 64-byte line");

struct typePVHash {
  Relaxed<uint64> hash;  // the whole key
  Relaxed<sint32> Value;
  Relaxed<uint16> move;
  Relaxed<uint8> depth;
  Relaxed<uint8> age;
};
static_assert(sizeof(typePVHash) == 16, "a PV-hash entry is 16 bytes");

// Entry flags.
enum {
  HASH_LOWER = 1,    // the lower bound is present
  HASH_UPPER = 2,    // the upper bound is present
  HASH_CUT = 4,      // the upper bound came from an expected-cut node failing low
  HASH_ALL = 8,      // the lower bound came from an expected-all node failing high
  HASH_EXACT = 0x10  // exact score, both bounds equal
};

constexpr int PV_HASH_SIZE = 65536;

// Mate scores count plies from the search root, but an entry may be found again at
// another height or in the search of a later move.  The tables therefore keep a mate
// score as its distance from the stored position, and a probe turns it back into a
// distance from the root of the search that reads it.  Scores beyond +-MATE_SCORES
// are mate scores; smaller ones are stored as they are.
constexpr int MATE_SCORES = 28976;
inline int ValueToTable(int value, int height) {
  return value > MATE_SCORES ? value + height : value < -MATE_SCORES ? value - height : value;
}
inline int ValueFromTable(int value, int height) {
  return value > MATE_SCORES ? value - height : value < -MATE_SCORES ? value + height : value;
}

extern typeHash *HashTable;
extern uint64 HASH_SIZE;  // entries: 65536 times a power of two
extern uint64 HashMask;   // HASH_SIZE - 4: the start of a bucket
extern uint64 AGE;        // search generation, 0..255
extern typePVHash PVHashTable[PV_HASH_SIZE];
extern uint8 FLAG_HASH_INIT;  // the main table has been allocated

// Bytes of the main table asked for by a request of mb megabytes: the largest power
// of two of megabytes not above mb, within 1 and 65536.  Computed in 64 bits.
uint64 HashRequestBytes(int mb);

// Sizes, allocates and clears the main table and clears the PV hash; returns the
// megabytes really in use.  When the request cannot be allocated, half of it is
// tried, and so on; the old table is given up only once a new one exists.
uint64 InitHash(int mb);
void HashClear();
void IncrementAge();

void HashLowerNew(uint64 key, int move, int depth, int value);
void HashUpperNew(uint64 key, int depth, int value);
void HashLowerALLNew(uint64 key, int move, int depth, int value);
void HashUpperCUTNew(uint64 key, int depth, int value);
void HashExactNew(uint64 key, int move, int depth, int value, int flags);

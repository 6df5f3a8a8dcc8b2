// The transposition table and the PV hash: sizing, clearing, the store rules, ageing
// and replacement, on a 1 MB table.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine_setup.h"
#include "search/hash.h"

namespace {

constexpr uint64 MB = 1ULL << 20;

// Keys whose low half picks the bucket and whose high half tells them apart.
uint64 Key(uint32 high, uint32 bucket) { return (uint64)high << 32 | bucket * 4; }
typeHash *Slot(uint32 bucket, int i) { return HashTable + bucket * 4 + i; }

class HashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineTables();
    ASSERT_EQ(InitHash(1), 1u);
  }
  void TearDown() override { InitHash(32); }
};

TEST(HashSize, RequestsRoundDownToAPowerOfTwoWithin1And65536) {
  EXPECT_EQ(HashRequestBytes(1), 1 * MB);
  EXPECT_EQ(HashRequestBytes(0), 1 * MB);
  EXPECT_EQ(HashRequestBytes(-7), 1 * MB);
  EXPECT_EQ(HashRequestBytes(33), 32 * MB);
  EXPECT_EQ(HashRequestBytes(100), 64 * MB);
  EXPECT_EQ(HashRequestBytes(65535), 32768 * MB);
  EXPECT_EQ(HashRequestBytes(65536), 65536 * MB);  // 2^32 entries, beyond 32 bits of bytes
  EXPECT_EQ(HashRequestBytes(INT_MAX), 65536 * MB);
}

TEST_F(HashTest, SizesAndClearsTheTable) {
  EXPECT_EQ(HASH_SIZE, 65536u);
  EXPECT_EQ(HashMask, 65532u);
  EXPECT_EQ((uintptr_t)HashTable % 64, 0u);
  EXPECT_EQ(InitHash(33), 32u);
  EXPECT_EQ(HASH_SIZE, 2097152u);
  EXPECT_EQ(HashMask, HASH_SIZE - 4);
  EXPECT_EQ((uintptr_t)HashTable % 64, 0u);
  EXPECT_EQ(InitHash(1), 1u);
  HashLowerNew(Key(7, 3), 100, 5, 42);
  HashExactNew(Key(8, 3), 200, 5, 42, HASH_EXACT);
  IncrementAge();
  HashClear();
  EXPECT_EQ(AGE, 0u);
  for (uint64 i = 0; i < HASH_SIZE; i++) {
    const typeHash &e = HashTable[i];
    ASSERT_TRUE(e.hash == 0 && e.flags == 0 && e.DepthLower == 0 && e.DepthUpper == 0 && e.move == 0 &&
                e.ValueLower == 0 && e.ValueUpper == 0 && e.age == 128)
        << i;
  }
  for (const typePVHash &e : PVHashTable) ASSERT_TRUE(e.hash == 0 && e.move == 0 && e.depth == 0 && e.age == 0);
}

// The largest table that fits: on a 32-bit build 65536 MB cannot even be counted in
// a size_t, and the engine settles for what it can allocate and says so.  Only run
// where that allocation is small enough to be real and cheap.
TEST_F(HashTest, HugeRequestGetsTheLargestTableThatFits) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no huge allocations under the address sanitizer";
#else
  if (sizeof(size_t) > 4) GTEST_SKIP() << "65536 MB is a real request on a 64-bit build";
  const uint64 mb = InitHash(65536);
  RecordProperty("megabytes", std::to_string(mb));
  EXPECT_GE(mb, 1u);
  EXPECT_LE(mb, 2048u);
  EXPECT_EQ(mb & (mb - 1), 0u) << "a power of two";
  EXPECT_EQ(HASH_SIZE * sizeof(typeHash), mb * MB);
  EXPECT_EQ(HashMask, HASH_SIZE - 4);
  // Twice as much did not fit, or it would have been taken.
  if (mb < 2048) {
    void *p = nullptr;
    EXPECT_NE(posix_memalign(&p, 64, (size_t)(2 * mb * MB)), 0);
    free(p);
  }
  HashLowerNew(Key(9, 1), 1, 3, 4);
  EXPECT_EQ(Slot(1, 0)->ValueLower, 4);
#endif
}

TEST_F(HashTest, BoundStoresWriteTheirHalfAndKeepTheOther) {
  const uint64 k = Key(0xABCD, 10);
  HashLowerNew(k, 0x8123, 6, 50);
  typeHash *e = Slot(10, 0);
  EXPECT_EQ(e->hash, 0xABCDu);
  EXPECT_EQ(e->flags, HASH_LOWER);
  EXPECT_EQ(e->DepthLower, 6);
  EXPECT_EQ(e->ValueLower, 50);
  EXPECT_EQ(e->move, 0x0123);  // low 15 bits
  EXPECT_EQ(e->DepthUpper, 0);
  EXPECT_EQ(e->age, 0);

  // An upper bound joins the entry in place and keeps the lower half and the move.
  HashUpperCUTNew(k, 4, -20);
  EXPECT_EQ(e->flags, HASH_LOWER | HASH_UPPER | HASH_CUT);
  EXPECT_EQ(e->DepthUpper, 4);
  EXPECT_EQ(e->ValueUpper, -20);
  EXPECT_EQ(e->move, 0x0123);
  // An untagged upper store clears the CUT tag and still keeps the rest.
  HashUpperNew(k, 4, -30);
  EXPECT_EQ(e->flags, HASH_LOWER | HASH_UPPER);
  EXPECT_EQ(e->ValueUpper, -30);
  EXPECT_EQ(e->ValueLower, 50);
  EXPECT_EQ(e->move, 0x0123);
  // A lower store always writes its move: a null-move cut-off erases it.
  HashLowerNew(k, 0, 7, 60);
  EXPECT_EQ(e->move, 0);
  EXPECT_EQ(e->DepthLower, 7);
  EXPECT_EQ(e->ValueUpper, -30);
  // A shallower lower bound does not replace a deeper one: it goes to a new slot.
  HashLowerNew(k, 0x55, 3, 70);
  EXPECT_EQ(e->DepthLower, 7);
  EXPECT_EQ(Slot(10, 1)->hash, 0xABCDu);
  EXPECT_EQ(Slot(10, 1)->DepthLower, 3);
  EXPECT_EQ(Slot(10, 1)->ValueLower, 70);
  EXPECT_EQ(Slot(10, 1)->DepthUpper, 0);
}

TEST_F(HashTest, TaggedStoresOnlyUpdateTheirOwnKind) {
  const uint64 k = Key(0x77, 20);
  HashLowerNew(k, 0x40, 4, 10);  // untagged lower bound of depth 4
  HashLowerALLNew(k, 0x41, 6, 11);
  EXPECT_EQ(Slot(20, 0)->flags, HASH_LOWER);
  EXPECT_EQ(Slot(20, 0)->ValueLower, 10);
  EXPECT_EQ(Slot(20, 1)->flags, HASH_LOWER | HASH_ALL);
  EXPECT_EQ(Slot(20, 1)->DepthLower, 6);

  const uint64 j = Key(0x78, 21);
  HashLowerALLNew(j, 0x42, 4, 12);
  HashLowerALLNew(j, 0x43, 6, 13);
  EXPECT_EQ(Slot(21, 0)->flags, HASH_LOWER | HASH_ALL);
  EXPECT_EQ(Slot(21, 0)->DepthLower, 6);
  EXPECT_EQ(Slot(21, 0)->move, 0x43);
  EXPECT_EQ(Slot(21, 1)->hash, 0u);
  // An untagged lower store clears the ALL tag and keeps the upper half with its tag.
  HashUpperCUTNew(j, 5, -8);
  HashLowerNew(j, 0x44, 6, 14);
  EXPECT_EQ(Slot(21, 0)->flags, HASH_LOWER | HASH_UPPER | HASH_CUT);
  EXPECT_EQ(Slot(21, 0)->ValueUpper, -8);
  // A CUT-tagged upper store does not update an untagged upper bound.
  HashUpperNew(j, 5, -9);
  HashUpperCUTNew(j, 7, -10);
  EXPECT_EQ(Slot(21, 0)->ValueUpper, -9);
  EXPECT_EQ(Slot(21, 1)->flags, HASH_UPPER | HASH_CUT);
  EXPECT_EQ(Slot(21, 1)->DepthUpper, 7);
  EXPECT_EQ(Slot(21, 1)->move, 0);
}

TEST_F(HashTest, ReplacementTakesEmptyThenOldThenShallowThenLowestSlot) {
  // After clearing, empty slots (age 128) are taken first, lowest first.
  for (int i = 0; i < 4; i++) HashLowerNew(Key(100 + i, 30), 0, 10 - i, i);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Slot(30, i)->hash, 100u + i);
  // All four current: the shallowest (slot 3, depth 7) goes.
  HashUpperNew(Key(200, 30), 9, 0);
  EXPECT_EQ(Slot(30, 3)->hash, 200u);
  // Equal depths: the lowest slot goes.
  for (int i = 0; i < 4; i++) HashLowerNew(Key(300 + i, 31), 0, 5, i);
  HashLowerNew(Key(400, 31), 0, 5, 9);
  EXPECT_EQ(Slot(31, 0)->hash, 400u);
  EXPECT_EQ(Slot(31, 1)->hash, 301u);
  // An entry of an older search goes before any current one, however deep.
  HashLowerNew(Key(500, 32), 0, 200, 0);
  IncrementAge();
  for (int i = 1; i < 4; i++) HashLowerNew(Key(500 + i, 32), 0, 1, i);
  HashLowerNew(Key(600, 32), 0, 1, 0);
  EXPECT_EQ(Slot(32, 0)->hash, 600u);
  EXPECT_EQ(Slot(32, 0)->age, 1);
  // Of two old entries the older goes.
  InitHash(1);
  HashLowerNew(Key(700, 33), 0, 1, 0);
  IncrementAge();
  HashLowerNew(Key(701, 33), 0, 1, 0);
  HashLowerNew(Key(702, 33), 0, 1, 0);
  HashLowerNew(Key(703, 33), 0, 1, 0);
  IncrementAge();
  IncrementAge();
  HashLowerNew(Key(704, 33), 0, 1, 0);
  EXPECT_EQ(Slot(33, 0)->hash, 704u);
}

TEST_F(HashTest, ExactStoreReplacesShallowerCopiesAndIsLeftAloneByBounds) {
  const uint64 k = Key(0x99, 40);
  HashLowerNew(Key(1, 40), 0, 5, 0);  // slot 0: another key
  HashLowerNew(k, 0x10, 5, 1);        // slot 1
  HashLowerNew(Key(2, 40), 0, 5, 0);  // slot 2: another key
  HashLowerNew(k, 0x11, 3, 2);        // slot 3: the same key, shallower
  ASSERT_EQ(Slot(40, 3)->hash, 0x99u);
  IncrementAge();
  HashExactNew(k, 0x8012, 6, 33, HASH_EXACT);
  typeHash *e = Slot(40, 1);
  EXPECT_EQ(e->flags, HASH_EXACT);
  EXPECT_EQ(e->DepthLower, 6);
  EXPECT_EQ(e->DepthUpper, 6);
  EXPECT_EQ(e->ValueLower, 33);
  EXPECT_EQ(e->ValueUpper, 33);
  EXPECT_EQ(e->move, 0x12);
  EXPECT_EQ(e->age, 1);
  typeHash *w = Slot(40, 3);
  EXPECT_TRUE(w->hash == 0 && w->flags == 0 && w->DepthLower == 0 && w->move == 0);
  EXPECT_EQ(w->age, (1 - 128) & 255);  // the first to be replaced
  // Bound stores leave an exact entry as it is and go elsewhere.
  HashLowerNew(k, 0x13, 9, 40);
  HashUpperNew(k, 9, 20);
  HashLowerALLNew(k, 0x14, 9, 41);
  HashUpperCUTNew(k, 9, 21);
  EXPECT_EQ(e->flags, HASH_EXACT);
  EXPECT_EQ(e->ValueUpper, 33);
  EXPECT_EQ(e->move, 0x12);

  // A deeper entry of the key stays; the exact result goes to the victim slot.
  const uint64 j = Key(0x55, 41);
  HashLowerNew(j, 0x20, 12, 5);
  HashExactNew(j, 0x21, 8, 6, HASH_EXACT);
  EXPECT_EQ(Slot(41, 0)->flags, HASH_LOWER);
  EXPECT_EQ(Slot(41, 0)->DepthLower, 12);
  EXPECT_EQ(Slot(41, 1)->flags, HASH_EXACT);
  EXPECT_EQ(Slot(41, 1)->DepthUpper, 8);
}

TEST_F(HashTest, PvHashKeepsTheLatestExactResultOfAKey) {
  const uint64 k = 0x123456789ABC0000ULL | 8;
  typePVHash *bucket = PVHashTable + (k & 0xFFFC);
  HashExactNew(k, 0x101, 20, 15, HASH_EXACT);
  EXPECT_EQ(bucket[0].hash, k);
  EXPECT_EQ(bucket[0].Value, 15);
  EXPECT_EQ(bucket[0].depth, 20);
  // A matching entry is overwritten whatever its depth.
  HashExactNew(k, 0x8102, 3, -7, HASH_EXACT);
  EXPECT_EQ(bucket[0].Value, -7);
  EXPECT_EQ(bucket[0].depth, 3);
  EXPECT_EQ(bucket[0].move, 0x102);
  // Keys equal in their low half but not as a whole take further slots; when all are
  // current the shallowest goes, then by age.
  for (uint64 i = 1; i < 4; i++) HashExactNew(k + (i << 40), 0, 10 + i, 0, HASH_EXACT);
  HashExactNew(k + (9ULL << 40), 0, 30, 0, HASH_EXACT);
  EXPECT_EQ(bucket[0].hash, k + (9ULL << 40));  // depth 3 was the shallowest
  IncrementAge();
  HashExactNew(k + (10ULL << 40), 0, 1, 0, HASH_EXACT);
  EXPECT_EQ(bucket[1].hash, k + (10ULL << 40));  // old entries first, the shallowest of them
  EXPECT_EQ(bucket[1].age, 1);
}

TEST_F(HashTest, AgeWrapsAndDeepResultsKeepTheDeepestDepth) {
  for (int i = 0; i < 255; i++) IncrementAge();
  EXPECT_EQ(AGE, 255u);
  IncrementAge();
  EXPECT_EQ(AGE, 0u);
  HashLowerNew(Key(5, 50), 0, 300, 1);
  EXPECT_EQ(Slot(50, 0)->DepthLower, 255);
  // A search 256 generations ago competes as a current one.
  for (int i = 1; i < 4; i++) HashLowerNew(Key(5 + i, 50), 0, 20, 1);
  for (int i = 0; i < 256; i++) IncrementAge();
  HashLowerNew(Key(9, 50), 0, 1, 1);
  EXPECT_EQ(Slot(50, 0)->hash, 5u);
  EXPECT_EQ(Slot(50, 1)->hash, 9u);
}

}  // namespace

// The ray masks, the admission table of diagonal-symmetric positions, and the slice
// processing orders with their finish lists and the slices each step reaches.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "../../src/builder/unmove.h"
#include "builder_setup.h"

namespace {

int S(const char *n) { return (n[0] - 'a') + 8 * (n[1] - '1'); }
int Mirror(int s) { return File(s) * 8 + Rank(s); }

TEST(GeneratorTables, RayMasks) {
  for (int s = 0; s < 64; s++) {
    if (File(s) == FH || Rank(s) == R8) {
      EXPECT_EQ(RAGGIO_NE[s], 0u);
    }
    EXPECT_EQ(RAGGIO_N[s] & SqSet[s], 0u);
  }
  EXPECT_EQ(RAGGIO_O[S("a1")], 0u);
  EXPECT_EQ(RAGGIO_N[S("a1")], 0x0101010101010100ULL);
  EXPECT_EQ(RAGGIO_SO[S("d4")], SqSet[S("c3")] | SqSet[S("b2")] | SqSet[S("a1")]);
  EXPECT_EQ(RAGGIO_SE[S("d4")], SqSet[S("e3")] | SqSet[S("f2")] | SqSet[S("g1")]);
  // The eight rays of a square and the square itself cover its queen moves.
  for (int s = 0; s < 64; s++) {
    const uint64 all = RAGGIO_N[s] | RAGGIO_S[s] | RAGGIO_E[s] | RAGGIO_O[s] | RAGGIO_NE[s] | RAGGIO_NO[s] |
                       RAGGIO_SE[s] | RAGGIO_SO[s];
    EXPECT_EQ(all, DIAG[s] | ORTHO[s]) << s;
  }
}

TEST(GeneratorTables, AdmissionTable) {
  // From a1 (on the diagonal): every square of ranks 2 to 8 except c2, nothing on rank 1.
  for (int t = 0; t < 64; t++) {
    EXPECT_EQ(AMMET[S("a1")][t], (Rank(t) >= 1 && t != S("c2")) ? 1 : 0) << t;
    EXPECT_EQ(AMMET[S("b1")][t], ((Rank(t) >= 1 && t != S("d2")) || t == S("a1")) ? 1 : 0) << t;
    const bool line = Rank(t) - 1 == File(t);  // a2-b3-c4-...-g8
    EXPECT_EQ(AMMET[S("a2")][t], (Rank(t) >= 2 && !line && t != S("c3")) ? 1 : 0) << t;
  }
  // Of every knight and king un-move and its mirror image exactly one is admitted,
  // except a king step along the diagonal from a diagonal square, which is its own.
  for (int s = 0; s < 64; s++)
    for (uint64 b = AttN[s] | AttK[s]; b; BitClear(b)) {
      const int t = BSF(b);
      const int a = AMMET[s][t], m = AMMET[Mirror(s)][Mirror(t)];
      if (s == Mirror(s) && t == Mirror(t))
        EXPECT_EQ(a, 1) << s << "-" << t;
      else
        EXPECT_EQ(a + m, 1) << s << "-" << t;
    }
}

void CheckOrder(const uint16 *order, const sint16 (*finish)[8], int slices) {
  std::vector<int> in_order(slices, 0), in_finish(slices, 0);
  for (int k = 0; k < slices; k++) {
    in_order[order[k]]++;
    int row = 0;
    for (int j = 0; j < 8 && finish[k][j] >= 0; j++, row++) in_finish[finish[k][j]]++;
    EXPECT_LE(row, 4);
  }
  for (int s = 0; s < slices; s++) {
    EXPECT_EQ(in_order[s], 1) << s;
    EXPECT_EQ(in_finish[s], 1) << s;
  }
  for (int k = 0; k < 3; k++) EXPECT_EQ(finish[k][0], -1);
  EXPECT_EQ(finish[3][0], 0);
  EXPECT_EQ(finish[3][1], -1);
  EXPECT_EQ(finish[5][0], 1);
}

TEST(GeneratorTables, ProcessingOrdersAndFinishLists) {
  const int pawn[6] = {1512, 1567, 1743, 1801, 1571, 1805}, normal[6] = {91, 149, 237, 292, 153, 296};
  for (int k = 0; k < 6; k++) {
    EXPECT_EQ(RIMAP_PEDONE[k], pawn[k]);
    EXPECT_EQ(RIMAP_NORMALE[k], normal[k]);
  }
  CheckOrder(RIMAP_PEDONE, FINE_DES_PEDONE, 1806);
  CheckOrder(RIMAP_NORMALE, FINE_DES_NORMALE, 462);
}

// Every predecessor of every position of a step lies in a slice that the step lists
// as reached, and no earlier step has finished that slice: disk mode loads a step's
// slices ahead by that list, and writes a slice back for good after its finish row.
TEST(GeneratorTables, EveryPredecessorLiesInASliceItsStepReaches) {
  for (const char *name : {"Q", "P"}) {
    ResetRegistry();
    char n1[8], n2[8];
    snprintf(n1, sizeof n1, "%s", name);
    simmetria(name, n2);
    ZelphTotalBase *tb = &TABLE_TOTAL_BASES[NUM_TOTAL_BASES];
    ASSERT_TRUE(ZelphTotal_add(tb, n1, "."));
    ASSERT_TRUE(ZelphTotal_add(&TABLE_TOTAL_BASES[NUM_TOTAL_BASES], n2, "."));
    const bool pawns = tb->PEDONE;
    const int slices = pawns ? 1806 : 462;
    const uint16 *order = pawns ? RIMAP_PEDONE : RIMAP_NORMALE;
    const sint16(*finish)[8] = pawns ? FINE_DES_PEDONE : FINE_DES_NORMALE;
    const sint16(*reach)[10] = pawns ? PASSO_DES_PEDONE : PASSO_DES_NORMALE;
    std::vector<int> finished_at(slices, -1);
    for (int k = 0; k < slices; k++)
      for (int j = 0; j < 8 && finish[k][j] >= 0; j++) finished_at[finish[k][j]] = k;
    uint64 predecessors = 0;
    for (int k = 0; k < slices; k++) {
      std::set<uint64> listed, seen;
      for (int j = 0; j < 10 && reach[k][j] >= 0; j++) listed.insert((uint64)reach[k][j]);
      struct Record {
        std::set<uint64> *seen;
        uint64 *n;
        void operator()(uint64 slice, uint64) const {
          seen->insert(slice);
          ++*n;
        }
      } record{&seen, &predecessors};
      for (uint64 i = 0; i < tb->PawnMult; i++) {
        tipo_fPOS f;
        FORZA_POS(tb, order[k] * tb->PawnMult + i, &f);
        const int simm = SymmetryTest(f);
        if (simm >= 0) UnMoves<Record>{f, record, simm}.Enumerate(2);
      }
      for (uint64 d : seen) {
        EXPECT_TRUE(listed.count(d)) << name << " step " << k << " reaches slice " << d;
        EXPECT_GE(finished_at[d], k) << name << " step " << k << " reaches slice " << d;
      }
    }
    EXPECT_GT(predecessors, 10000u) << name;
  }
  ResetRegistry();
}

}  // namespace

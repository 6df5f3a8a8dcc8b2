// The material table: worked entries, the exact read-back of the packed lanes on every
// entry, colour symmetry of the whole table, the scale options and the recount.
#include <gtest/gtest.h>

#include "engine_setup.h"
#include "eval/terms.h"

namespace {

// Digit steps of the material index.
constexpr int wQ = 1, bQ = 2, wR = 4, bR = 12, wBL = 36, wBD = 72, bBL = 144, bBD = 288, wN = 576, bN = 1728, wP = 5184,
              bP = 46656;

class MaterialTable : public ::testing::Test {
 protected:
  void SetUp() override { InitEngineTables(); }
  void TearDown() override {
    SetDefaultPieceScales();
    InitMaterialValue();
    EvalHashClear();
  }
};

struct Entry {
  const char *name;
  int index;
  int value, token, flags;
};

TEST_F(MaterialTable, WorkedEntries) {
  const Entry cases[] = {
      {"start position", 419903, 0, 128, 0x03},
      {"kings only", 0, 0, 192, 0x00},
      {"lone White queen", wQ, 1056, 128, 0x02},
      {"pawn against bare king", wP, 125, 184, 0x1C},
      {"two knights against bare king", 2 * wN, 0, 128, 0x02},
      {"two knights against king and pawn", 2 * wN + bP, 159, 128, 0x02},
      {"two Black knights against king and pawn", 2 * bN + wP, 0, 128, 0x01},
      {"queen against queen", wQ + bQ, 0, 112, 0x03 | 0x04},
      // Lanes (75, 86, 108, 125) at phase 6: (125 x 2 + 108 x 6) / 8.
      {"rook against rook, three pawns against two", wR + bR + 3 * wP + 2 * bP, 112, 102, 0x03 | 0x08},
      {"bishops of opposite colours", wBL + bBD, 0, 48, 0x10 | 0x20 | 0x40},
      // (125 x 6 + 110 x 2) / 8.
      {"bishops on the same colour, two pawns against one", wBL + bBL + 2 * wP + bP, 121, 124, 0x0C | 0x20 | 0x40},
      // Lanes (80, 92, 114, 130) at phase 2 give 126, weight 3.
      {"knight and pawn against knight", wN + bN + wP, 37, 129, 0x14 | 0x20 | 0x40},
      // White is worse by a little and Black's lone bishop cannot win: weight 0.
      {"knight against bishop", wN + bBD, 0, 128, 0x18 | 0x20 | 0x40},
      // Lanes (565, 580, 635, 695) at phase 2.
      {"bishop and knight against king", wBD + wN, 680, 128, 0x02 | 0x80},
      // Phase 8 reads lane 2 (108), weight 3.
      {"rook and bishop each, opposite bishops, one pawn", wR + bR + wBL + bBD + wP, 32, 113, 0x03},
  };
  for (const Entry &e : cases) {
    const typeMATERIAL &m = MATERIAL[e.index];
    EXPECT_EQ(m.Value, e.value) << e.name;
    EXPECT_EQ(m.token, e.token) << e.name;
    EXPECT_EQ(m.flags, e.flags) << e.name;
  }
}

TEST_F(MaterialTable, EveryEntryDecodesToTheSumItWasBuiltFrom) {
  // The same balance summed lane by lane in plain integers.
  const int pawn[4] = {80, 90, 110, 125}, knight[4] = {265, 280, 320, 355}, bishop[4] = {280, 295, 325, 360},
            rook[4] = {405, 450, 550, 610}, queen[4] = {800, 875, 1025, 1150}, pair[4] = {35, 40, 50, 55};
  const int two_rooks[4] = {16, 20, 28, 32}, majors[4] = {8, 10, 14, 16}, minors[4] = {20, 15, 10, 5};
  const int knight_pawns[4] = {0, 2, 4, 5}, rook_pawns[4] = {5, 4, 2, 0};
  int mismatches = 0, min_lane = 0, max_lane = 0;
  typeMaterialCounts c;
  for (int i = 0; i < MATERIAL_TABLE_SIZE; i++) {
    CalculateMaterialValue(i, &c);
    const int wB = c.wBL + c.wBD, bB = c.bBL + c.bBD, wm = c.wN + wB, bm = c.bN + bB;
    int lanes[4];
    ReadLanes(ComputeValue(c), lanes);
    for (int k = 0; k < 4; k++) {
      int v = (c.wP - c.bP) * pawn[k] + (c.wN - c.bN) * knight[k] + (wB - bB) * bishop[k] +
              (wB / 2 - bB / 2) * pair[k] + (c.wR - c.bR) * rook[k] + (c.wQ - c.bQ) * queen[k];
      v += (c.bR == 2) * two_rooks[k] - (c.wR == 2) * two_rooks[k];
      v += (c.bR + c.bQ > 1) * majors[k] - (c.wR + c.wQ > 1) * majors[k];
      v += (wm > bm) * minors[k] - (bm > wm) * minors[k];
      v += (c.wP - 5) * c.wN * knight_pawns[k] - (c.bP - 5) * c.bN * knight_pawns[k];
      v -= (c.wP - 5) * c.wR * rook_pawns[k] - (c.bP - 5) * c.bR * rook_pawns[k];
      if (lanes[k] != v && ++mismatches <= 5) ADD_FAILURE() << "index " << i << " lane " << k;
      if (v < min_lane) min_lane = v;
      if (v > max_lane) max_lane = v;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(max_lane, 4000);
  EXPECT_LT(min_lane, -4000);
}

// The read-back of raw lane patterns: a lane borrows from the one above exactly when
// its own pattern has the top bit set, also when the lane itself reads 0 after a
// borrow from below.
TEST_F(MaterialTable, LanesAreReadFromTheirRawPatterns) {
  struct Case {
    uint64 packed;
    int lanes[4];
  };
  const Case cases[] = {
      {0x0000000000000000ULL, {0, 0, 0, 0}},
      // -5, 0, 7, -1: lane 1 holds 0xFFFF after the borrow of lane 0.
      {0xFFFF0006FFFFFFFBULL, {-5, 0, 7, -1}},
      {0x0001000200030004ULL, {4, 3, 2, 1}},
      // 1, -1, 0, 0: lane 1 holds 0xFFFF (borrow of its own), lanes 2 and 3 0xFFFF.
      {0xFFFFFFFFFFFF0001ULL, {1, -1, 0, 0}},
      // -1, 0, 0, 0: every lane above reads 0xFFFF and is exactly 0.
      {0xFFFFFFFFFFFFFFFFULL, {-1, 0, 0, 0}},
      {0x0000000100000000ULL - 0x10000ULL * 300 + (uint64)(sint64)-20, {-20, -300, 1, 0}},
      // The raw pattern 0x8000 is the most negative lane and borrows from the next.
      {0x0000000000008000ULL, {-32768, 1, 0, 0}},
      {0xFFFFFFFFFFFF8000ULL, {-32768, 0, 0, 0}},
      {0x0000000180000005ULL, {5, -32768, 2, 0}},
  };
  for (const Case &c : cases) {
    int lanes[4];
    ReadLanes(c.packed, lanes);
    for (int k = 0; k < 4; k++) EXPECT_EQ(lanes[k], c.lanes[k]) << std::hex << c.packed << " lane " << k;
  }
}

// Mirroring the colours negates the value and exchanges the flags, except for two
// knights against a bare king with pawns, where Black's knights get nothing.
TEST_F(MaterialTable, ColourMirrorOfEveryEntry) {
  typeMaterialCounts c;
  int exceptions = 0;
  for (int i = 0; i < MATERIAL_TABLE_SIZE; i++) {
    CalculateMaterialValue(i, &c);
    // Mirrored ranks turn light squares dark.
    const int m = c.bQ * wQ + c.wQ * bQ + c.bR * wR + c.wR * bR + c.bBD * wBL + c.bBL * wBD + c.wBD * bBL +
                  c.wBL * bBD + c.bN * wN + c.wN * bN + c.bP * wP + c.wP * bP;
    const typeMATERIAL &a = MATERIAL[i], &b = MATERIAL[m];
    const bool two_knights = c.wN == 2 && c.wQ + c.wR + c.wBL + c.wBD == 0 && c.wP == 0 &&
                             c.bQ + c.bR + c.bBL + c.bBD + c.bN == 0 && c.bP > 0;
    const bool mirrored_two_knights = c.bN == 2 && c.bQ + c.bR + c.bBL + c.bBD == 0 && c.bP == 0 &&
                                      c.wQ + c.wR + c.wBL + c.wBD + c.wN == 0 && c.wP > 0;
    if ((two_knights || mirrored_two_knights) && a.Value != -b.Value) {
      // Where the knights are ahead, White's keep some value and Black's none.
      exceptions++;
      const typeMATERIAL &white_knights = two_knights ? a : b, &black_knights = two_knights ? b : a;
      EXPECT_GT(white_knights.Value, 0) << "index " << i;
      EXPECT_EQ(black_knights.Value, 0) << "index " << i;
      continue;
    }
    const uint8 swapped = (uint8)((a.flags & 0x9C) | ((a.flags & 0x02) >> 1) | ((a.flags & 0x01) << 1) |
                                  ((a.flags & 0x20) << 1) | ((a.flags & 0x40) >> 1));
    if (a.Value != -b.Value || a.token != b.token || swapped != b.flags) {
      ADD_FAILURE() << "index " << i << " and its mirror " << m;
      break;
    }
  }
  EXPECT_GT(exceptions, 0);
  EXPECT_LE(exceptions, 2 * 8);
}

TEST_F(MaterialTable, ScaleOptions) {
  struct Case {
    uint64 pawn_scale;
    int lanes[4];
  };
  for (const Case &c : {Case{200, {40, 45, 55, 62}}, Case{50, {160, 180, 220, 250}}}) {
    UCI_PawnScale = c.pawn_scale;
    InitMaterialValue();
    typeMaterialCounts counts{};
    counts.wP = 5;  // (wP - 5) terms vanish
    counts.bP = 4;
    int lanes[4];
    ReadLanes(ComputeValue(counts), lanes);
    for (int k = 0; k < 4; k++) EXPECT_EQ(lanes[k], c.lanes[k]) << "pawn scale " << c.pawn_scale;
    EXPECT_EQ(MATERIAL[wP].Value, c.lanes[3]);
  }
  UCI_PawnScale = 100;
  // A larger bishop-pair option means a smaller pair bonus; 0 means none at all.
  typeMaterialCounts pair{};
  pair.wBL = pair.wBD = 1;
  pair.bN = 2;
  pair.wP = pair.bP = 5;
  int with_pair[4], without[4];
  InitMaterialValue();
  ReadLanes(ComputeValue(pair), with_pair);
  UCI_BishopPairScale = 0;
  InitMaterialValue();
  ReadLanes(ComputeValue(pair), without);
  const int expected_pair[4] = {35, 40, 50, 55};
  for (int k = 0; k < 4; k++) EXPECT_EQ(with_pair[k] - without[k], expected_pair[k]);
}

TEST_F(MaterialTable, RecountAndFallback) {
  TestPosition P;
  // Two White queens: the index cannot count them.
  P.SetFen("4k3/8/8/8/8/8/1q6/QQ2K3 w - - 0 1");
  EXPECT_TRUE(P->DYN->material & MATERIAL_RECOUNT);
  uint8 token = 0;
  EXPECT_EQ(MaterialValue(P.get(), &token), 975);
  EXPECT_EQ(token, 128);
  EXPECT_EQ(P->DYN->flags, 0x03);
  EXPECT_TRUE(P->DYN->material & MATERIAL_RECOUNT) << "the mark stays while the counts do not fit";
  // Black takes one queen: the counts fit again and the table is used.
  P.Set("fen 4k3/8/8/8/8/8/1q6/QQ2K3 b - - 0 1 moves b2a1");
  EXPECT_TRUE(P->DYN->material & MATERIAL_RECOUNT);
  const sint32 v = MaterialValue(P.get(), &token);
  EXPECT_FALSE(P->DYN->material & MATERIAL_RECOUNT);
  EXPECT_EQ(v, MATERIAL[wQ + bQ].Value);
  EXPECT_EQ(token, 112);
  EXPECT_EQ(P->DYN->flags, 0x03 | 0x04);
  // Bishop pairs in the fallback: three White bishops against two knights.
  P.SetFen("4k3/8/8/8/8/8/3nn3/1BBBK3 w - - 0 1");
  EXPECT_EQ(MaterialValue(P.get(), &token), 325 + 50);
}

}  // namespace

// The board tables against naive square-by-square computations, and the keys against
// their known first values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "board/arrays.h"
#include "board/bits.h"

namespace {

// The tables are filled once, before the first test of this fixture; WithOccupancy also depends on
// them, because it reads the rotation maps.
class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitArrays(); }
};

// Coordinates must pass this check before they reach Bit, where a file of 8 would land on the next
// rank and a negative shift is undefined.
bool On(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
uint64 Bit(int f, int r) { return 1ULL << (8 * r + f); }

// Walks from s in steps (df, dr) until the edge, including the first occupied square.
uint64 Ray(int s, int df, int dr, uint64 occ) {
  uint64 b = 0;
  // The walk starts one step away from s, so s itself is never in the result. Keeping file and
  // rank apart stops it at the edge: from H1 with df = 1 the file becomes 8 and the loop ends
  // instead of running on to A2.
  for (int f = File(s) + df, r = Rank(s) + dr; On(f, r); f += df, r += dr) {
    b |= Bit(f, r);
    if (occ & Bit(f, r)) break;
  }
  return b;
}
uint64 NaiveBishop(int s, uint64 occ) {
  return Ray(s, 1, 1, occ) | Ray(s, -1, -1, occ) | Ray(s, 1, -1, occ) | Ray(s, -1, 1, occ);
}
uint64 NaiveRook(int s, uint64 occ) {
  return Ray(s, 1, 0, occ) | Ray(s, -1, 0, occ) | Ray(s, 0, 1, occ) | Ray(s, 0, -1, occ);
}

// A position holding only an occupancy, with its three rotations built bit by bit.
typePOS WithOccupancy(uint64 occ) {
  // Static storage starts zeroed, and only the four occupancy words are ever written, so the other
  // fields stay zero. Callers receive a copy, which a later call does not change.
  static typePOS P;
  P.OccupiedBW = occ;
  // The rotated words keep the bits of the previous call and are filled by OR, so they must be
  // cleared first.
  P.OccupiedL90 = P.OccupiedL45 = P.OccupiedR45 = 0;
  for (int s = 0; s < 64; s++)
    if (occ & (1ULL << s)) {
      P.OccupiedL90 |= 1ULL << Left90[s];
      P.OccupiedL45 |= 1ULL << Left45[s];
      P.OccupiedR45 |= 1ULL << Right45[s];
    }
  return P;
}

// The number of king steps between two squares: 0 for the same square, 1 for neighbours.
int Chebyshev(int a, int b) { return std::max(std::abs(File(a) - File(b)), std::abs(Rank(a) - Rank(b))); }

TEST_F(Tables, RotationsArePermutationsWithTheStatedCorners) {
  for (const uint8 *rot : {Left90, Left45, Right45}) {
    uint64 seen = 0;
    for (int s = 0; s < 64; s++) seen |= 1ULL << rot[s];
    // 64 squares can fill all 64 bits only if no two of them share a target, which proves the map
    // is a permutation.
    EXPECT_EQ(seen, ~0ULL);
  }
  // These corners fit the index 8 * file + 7 - rank, counted from zero: A1 gives 7 and H1 gives 56
  // + 7 = 63.
  EXPECT_EQ(Left90[A8], 0);
  EXPECT_EQ(Left90[A1], 7);
  EXPECT_EQ(Left90[H1], 63);
  EXPECT_EQ(Left45[A1], 0);
  EXPECT_EQ(Left45[A2], 1);
  EXPECT_EQ(Left45[B1], 2);
  // The diagonals before the longest one hold 1 + 2 + ... + 7 = 28 squares, so the longest starts
  // at index 28.
  EXPECT_EQ(Left45[A8], 28);
  EXPECT_EQ(Left45[H8], 63);
  EXPECT_EQ(Right45[H1], 0);
  EXPECT_EQ(Right45[G1], 1);
  EXPECT_EQ(Right45[H2], 2);
  EXPECT_EQ(Right45[A1], 28);
  EXPECT_EQ(Right45[A8], 63);
  // Each expected shift is one more than the first index of its diagonal: 0 gives 1, the pair 1
  // and 2 gives 2, and the long diagonal 28 to 35 gives 29.
  EXPECT_EQ(SHIFT[0], 1);
  EXPECT_EQ(SHIFT[1], 2);
  EXPECT_EQ(SHIFT[2], 2);
  for (int i = 28; i <= 35; i++) EXPECT_EQ(SHIFT[i], 29);
  // Every shift stays within a 64-bit word.
  for (int d = 0; d < 4; d++)
    for (int s = 0; s < 64; s++) EXPECT_LT(LineShift[d][s], 64);
}

TEST_F(Tables, SliderAttacksMatchRayWalksOnManyOccupancies) {
  std::mt19937_64 rng(12345);
  for (int trial = 0; trial < 20000; trial++) {
    // Sparse, medium and dense boards.
    uint64 occ = rng();
    // Each further random mask halves the expected number of occupied squares: about 16 remain
    // here, 8 in the next case, and 32 when neither applies.
    if (trial % 3 == 0) occ &= rng();
    if (trial % 3 == 1) occ &= rng() & rng();
    typePOS P = WithOccupancy(occ);
    // The square is drawn independently of the occupancy, so it may be empty or occupied. The
    // attacks must be the same either way, since the ray walk never looks at its own starting
    // square.
    int s = (int)(rng() & 63);
    ASSERT_EQ(AttB(&P, s), NaiveBishop(s, occ)) << "square " << s << " occupancy " << occ;
    ASSERT_EQ(AttR(&P, s), NaiveRook(s, occ)) << "square " << s << " occupancy " << occ;
    ASSERT_EQ(AttDiagA8H1(&P, s), Ray(s, 1, -1, occ) | Ray(s, -1, 1, occ));
    ASSERT_EQ(AttDiagA1H8(&P, s), Ray(s, 1, 1, occ) | Ray(s, -1, -1, occ));
    ASSERT_EQ(AttRank(&P, s), Ray(s, 1, 0, occ) | Ray(s, -1, 0, occ));
    ASSERT_EQ(AttFile(&P, s), Ray(s, 0, 1, occ) | Ray(s, 0, -1, occ));
  }
  // Every square on the empty and the full board.
  for (uint64 occ : {0ULL, ~0ULL}) {
    typePOS P = WithOccupancy(occ);
    for (int s = 0; s < 64; s++) {
      EXPECT_EQ(AttB(&P, s), NaiveBishop(s, occ));
      EXPECT_EQ(AttR(&P, s), NaiveRook(s, occ));
    }
  }
}

TEST_F(Tables, SliderExamples) {
  typePOS P = WithOccupancy(SqSet[A1] | SqSet[B1] | SqSet[A2]);
  EXPECT_EQ(AttR(&P, A1), SqSet[B1] | SqSet[A2]);
  P = WithOccupancy(SqSet[A1]);
  EXPECT_EQ(POPCNT(AttR(&P, A1)), 14);
  P = WithOccupancy(SqSet[A8]);
  // A8 is a corner whose diagonal in this direction holds no other square, so the set is empty.
  EXPECT_EQ(AttDiagA1H8(&P, A8), 0ULL);
  EXPECT_EQ(AttDiagA8H1(&P, A8), SqSet[B7] | SqSet[C6] | SqSet[D5] | SqSet[E4] | SqSet[F3] | SqSet[G2] | SqSet[H1]);
}

TEST_F(Tables, PieceAttacksMatchNaiveSteps) {
  for (int s = 0; s < 64; s++) {
    uint64 n = 0, k = 0, pw = 0, pb = 0;
    for (int t = 0; t < 64; t++) {
      int df = std::abs(File(s) - File(t)), dr = std::abs(Rank(s) - Rank(t));
      if ((df == 1 && dr == 2) || (df == 2 && dr == 1)) n |= SqSet[t];
      if (Chebyshev(s, t) == 1) k |= SqSet[t];
      // t is the origin of a pawn capturing onto s.
      if (df == 1 && Rank(t) == Rank(s) - 1) pw |= SqSet[t];
      if (df == 1 && Rank(t) == Rank(s) + 1) pb |= SqSet[t];
    }
    EXPECT_EQ(AttN[s], n) << s;
    EXPECT_EQ(AttK[s], k) << s;
    EXPECT_EQ(AttPw[s], pw) << s;
    EXPECT_EQ(AttPb[s], pb) << s;
  }
  // The edges of the lookup by target square: nothing lies below the first rank, and a target on
  // the A or H file has a single origin.
  EXPECT_EQ(AttPw[A1], 0ULL);
  EXPECT_EQ(AttPw[A5], SqSet[B4]);
  EXPECT_EQ(AttPb[H5], SqSet[G6]);
}

TEST_F(Tables, LineRelationsMatchNaiveGeometry) {
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      int df = File(b) - File(a), dr = Rank(b) - Rank(a);
      int dir = NO_LINE;
      if (a != b) {
        if (dr == 0)
          dir = DIR_RANK;
        else if (df == 0)
          dir = DIR_FILE;
        else if (df == dr)
          dir = DIR_A1H8;
        else if (df == -dr)
          dir = DIR_A8H1;
      }
      ASSERT_EQ(LINE[a][b], dir) << a << " " << b;
      uint64 between = 0, line = 0;
      if (dir != NO_LINE) {
        // The signs of the differences give a single step from a towards b.
        int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        // The loop ends only on reaching b, so it relies on the two squares sharing a line.
        // Neither end is included; b is added in the comparison below, which leaves b alone for
        // neighbouring or unaligned squares.
        for (int f = File(a) + sf, r = Rank(a) + sr; 8 * r + f != b; f += sf, r += sr) between |= Bit(f, r);
        // The line runs both ways from a, because a king on a that retreats straight away from a
        // slider on b is still on its line.
        line = Ray(a, sf, sr, 0) | Ray(a, -sf, -sr, 0);
      }
      ASSERT_EQ(INTERPOSE[a][b], between | SqSet[b]) << a << " " << b;
      // King steps off the line stay allowed, and b itself is put back if it is adjacent, as a
      // capture of the checking piece. With no shared line nothing is removed, so all king steps
      // remain.
      uint64 evade = a == b ? 0 : (AttK[a] & ~line) | (AttK[a] & SqSet[b]);
      ASSERT_EQ(EVADE[a][b], evade) << a << " " << b;
    }
  // The loop compares against the named directions only; these literals also pin their numeric
  // values.
  EXPECT_EQ(LINE[A1][H8], 1);
  EXPECT_EQ(LINE[A1][A8], 3);
  EXPECT_EQ(LINE[A1][B3], 37);
  uint64 e2e8 = 0;
  for (int s = E2; s <= E8; s += 8) e2e8 |= SqSet[s];
  EXPECT_EQ(INTERPOSE[E1][E8], e2e8);
  // E2 is missing because it lies on the file between the king and E8.
  EXPECT_EQ(EVADE[E1][E8], SqSet[D1] | SqSet[F1] | SqSet[D2] | SqSet[F2]);
  EXPECT_EQ(EVADE[D4][E6], AttK[D4]);
  for (int s = 0; s < 64; s++) {
    typePOS P = WithOccupancy(0);
    EXPECT_EQ(DIAG[s], AttB(&P, s));
    EXPECT_EQ(ORTHO[s], AttR(&P, s));
    // The complement includes s itself, since a slider's attack set never holds its own square.
    EXPECT_EQ(NON_DIAG[s], ~DIAG[s]);
    EXPECT_EQ(NON_ORTHO[s], ~ORTHO[s]);
  }
}

TEST_F(Tables, PawnStructureMasksMatchTheirDefinitions) {
  for (int s = 0; s < 64; s++) {
    int f = File(s), r = Rank(s);
    uint64 passedW = 0, passedB = 0, protW = 0, protB = 0, openW = 0, openB = 0, doubled = 0, conn = 0;
    for (int t = 0; t < 64; t++) {
      int tf = File(t), tr = Rank(t), df = std::abs(tf - f);
      // For a pawn on E4, passedW holds the 12 squares D5 to F8, protW the 8 squares D1 to D4 and
      // F1 to F4, and conn the 10 squares D2 to D6 and F2 to F6.
      if (df <= 1 && tr > r) passedW |= SqSet[t];
      if (df <= 1 && tr < r) passedB |= SqSet[t];
      if (df == 1 && tr <= r) protW |= SqSet[t];
      if (df == 1 && tr >= r) protB |= SqSet[t];
      if (df == 0 && tr > r) openW |= SqSet[t];
      if (df == 0 && tr < r) openB |= SqSet[t];
      if (df == 0 && t != s) doubled |= SqSet[t];
      if (df == 1 && std::abs(tr - r) <= 2) conn |= SqSet[t];
    }
    EXPECT_EQ(PassedPawnW[s], passedW);
    EXPECT_EQ(PassedPawnB[s], passedB);
    EXPECT_EQ(ProtectedPawnW[s], protW);
    EXPECT_EQ(ProtectedPawnB[s], protB);
    EXPECT_EQ(OpenFileW[s], openW);
    EXPECT_EQ(OpenFileB[s], openB);
    EXPECT_EQ(DOUBLED[s], doubled);
    EXPECT_EQ(ConnectedPawns[s], conn);
    // Without the file condition, s - 2 would wrap from the A and B files to the rank below, or
    // drop under zero.
    EXPECT_EQ(LEFT2[s], f >= 2 ? SqSet[s - 2] : 0ULL);
    // The two rays point towards the farther side edge: rightwards from files A to D, leftwards
    // from E to H. From D4 they reach H8 and G1.
    int df = f <= 3 ? 1 : -1;
    EXPECT_EQ(LONG_DIAG[s], Ray(s, df, 1, 0) | Ray(s, df, -1, 0));
  }
  for (int f = 0; f < 8; f++) {
    uint64 left = 0, right = 0;
    for (int g = 0; g < 8; g++) {
      if (g < f) left |= FileArray[g];
      if (g > f) right |= FileArray[g];
    }
    EXPECT_EQ(FilesLeft[f], left);
    EXPECT_EQ(FilesRight[f], right);
    EXPECT_EQ(IsolatedFiles[f], (f > 0 ? FileArray[f - 1] : 0) | (f < 7 ? FileArray[f + 1] : 0));
  }
  for (int r = 0; r < 8; r++) {
    uint64 above = 0, below = 0;
    for (int q = 0; q < 8; q++) {
      if (q > r) above |= RankArray[q];
      if (q < r) below |= RankArray[q];
    }
    EXPECT_EQ(InFrontW[r], above);
    // The complement keeps rank r itself, so it is not the same as the ranks behind.
    EXPECT_EQ(NotInFrontW[r], ~above);
    EXPECT_EQ(InFrontB[r], below);
    EXPECT_EQ(NotInFrontB[r], ~below);
  }
}

TEST_F(Tables, RuleOfTheSquareAndShepherds) {
  // These are the king squares too far from D8. With White to move the king has four moves, and
  // from the third rank it needs five; with Black to move it has five, so only the first two ranks
  // remain.
  EXPECT_EQ(QuadrantBKwtm[D4], RankArray[R1] | RankArray[R2] | RankArray[R3]);
  EXPECT_EQ(QuadrantBKbtm[D4], RankArray[R1] | RankArray[R2]);
  // The colour twins of the rule: a Black pawn mirrored through the ranks.
  for (int p = 8; p < 56; p++) {
    // XOR with 56 flips the rank and keeps the file, so D4 becomes D5. The side to move swaps
    // along with the colours, which is why the wtm set is compared with a btm table.
    uint64 wtm = 0, btm = 0;
    for (int k = 0; k < 64; k++) {
      if (QuadrantBKwtm[p] & SqSet[k]) wtm |= SqSet[k ^ 56];
      if (QuadrantBKbtm[p] & SqSet[k]) btm |= SqSet[k ^ 56];
    }
    EXPECT_EQ(QuadrantWKbtm[p ^ 56], wtm) << p;
    EXPECT_EQ(QuadrantWKwtm[p ^ 56], btm) << p;
  }
  // A pawn on its second rank counts as on its third.
  EXPECT_EQ(QuadrantBKwtm[E2], QuadrantBKwtm[E3]);
  EXPECT_EQ(ShepherdWK[E6], (SqSet[D8] | SqSet[E8] | SqSet[F8] | SqSet[D7] | SqSet[E7] | SqSet[F7]));
  // A pawn on the edge file has only one neighbouring file in its set, and on the fifth rank only
  // the rank two steps ahead counts.
  EXPECT_EQ(ShepherdWK[A5], SqSet[B7]);
  EXPECT_EQ(ShepherdWK[E4], 0ULL);
  EXPECT_EQ(ShepherdBK[H3], SqSet[G1] | SqSet[G2]);
  EXPECT_EQ(ShepherdBK[D4], SqSet[C2] | SqSet[D2] | SqSet[E2]);
}

TEST_F(Tables, ZobristKeysHaveTheirKnownValues) {
  // RAND16 advances this state, so the expected draws hold only from this seed.
  randkey = 1;
  EXPECT_EQ(RAND16(), 0x1220);
  EXPECT_EQ(RAND16(), 0xAB8C);
  EXPECT_EQ(RAND16(), 0x8D92);
  EXPECT_EQ(RAND16(), 0xBD3D);
  InitZobrist();
  // This key is the four draws above joined, the first in the highest bits. Those draws have
  // already moved the state on, so InitZobrist must restart the sequence itself.
  EXPECT_EQ(ZobristWTM, 0x1220AB8C8D92BD3DULL);
  EXPECT_EQ(ZobristCastling[1], 0x11C6F2A70F50E768ULL);
  EXPECT_EQ(ZOBRIST[0][0], 0x8EBF214FC30500FEULL);
  EXPECT_EQ(ZobristCastling[0], 0ULL);
  for (int i = 0; i < 16; i++) {
    // A combined key is the XOR of its single rights: index 5 must equal key 1 XOR key 4, and
    // index 0 is the empty XOR.
    uint64 k = 0;
    for (int b : {1, 2, 4, 8})
      if (i & b) k ^= ZobristCastling[b];
    EXPECT_EQ(ZobristCastling[i], k);
  }
  // A second start-up draws the same keys.
  uint64 ep7 = ZobristEP[7];
  InitZobrist();
  EXPECT_EQ(ZobristEP[7], ep7);
}

TEST(MoveText, Notation) {
  // Room for the longest text, five characters such as "e7e8q", and the terminator.
  char M[6];
  // The origin sits six bits above the target: E7 is 52 and E8 is 60, so the squares encode as 52
  // * 64 + 60 = 3388, with the promotion flag added.
  EXPECT_STREQ(Notate(MOVE_PROMOTE_Q | (E7 << 6) | E8, M), "e7e8q");
  EXPECT_STREQ(Notate(MOVE_PROMOTE_N | (E7 << 6) | E8, M), "e7e8n");
  EXPECT_STREQ(Notate(MOVE_PROMOTE_B | (B2 << 6) | A1, M), "b2a1b");
  EXPECT_STREQ(Notate(0, M), "NULL");
  // Castling is written as the king's own move, without a suffix.
  EXPECT_STREQ(Notate(MOVE_CASTLE | (E1 << 6) | G1, M), "e1g1");
  // The generator mark and the ordering score are not part of the text.
  EXPECT_STREQ(Notate(0xC2000000u | MOVE_MARK | (G1 << 6) | F3, M), "g1f3");
}

}  // namespace

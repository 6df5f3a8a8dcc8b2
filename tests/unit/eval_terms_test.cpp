// Worked values of the evaluation terms: piece-square entries, piece activity and
// king safety, passed pawns, the pawn race, the corner drive, the lone-minor draws,
// the fifty-move scaling and the score noise.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "board/arrays.h"
#include "engine_setup.h"
#include "eval/terms.h"

namespace {

struct Packed {
  int opening, endgame;
};
Packed Halves(uint32 x) { return {OpeningHalf((sint32)x), EndgameHalf((sint32)x)}; }
std::ostream &operator<<(std::ostream &os, const Packed &p) {
  return os << "(" << p.opening << ", " << p.endgame << ")";
}
bool operator==(const Packed &a, const Packed &b) { return a.opening == b.opening && a.endgame == b.endgame; }

TEST(PieceSquare, WorkedEntriesAndSymmetry) {
  InitEngineTables();
  struct Case {
    int code, square;
    Packed value;
  };
  const Case cases[] = {
      {wEnumN, A1, {-58, -22}}, {wEnumN, A8, {-120, -15}}, {bEnumN, A8, {58, 22}},  {wEnumK, G1, {49, -50}},
      {wEnumK, E4, {-10, 22}},  {wEnumP, D2, {2, -13}},    {wEnumP, A7, {-17, -2}}, {wEnumP, E1, {0, 0}},
      {wEnumP, E8, {0, 0}},     {bEnumP, D7, {-2, 13}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Halves((uint32)PieceSquareValue[c.code][c.square]), c.value) << c.code << " on " << c.square;
  EXPECT_EQ(PieceSquareValue[wEnumP][D2], 2 * 65536 - 13);
  for (int c = 0; c < 16; c++)
    for (int s = 0; s < 64; s++) {
      EXPECT_EQ(PieceSquareValue[c][s], PieceSquareValue[c][s ^ 7]) << "a-h symmetric";
      EXPECT_EQ(PieceSquareValue[c ^ 8][s], -PieceSquareValue[c][s ^ 56]) << "colours mirror";
    }
  TestPosition P;
  EXPECT_EQ(P->DYN->STATIC, 0u);
}

// The activity terms of a position (packed, White's view).
Packed Activity(const std::string &fen) {
  static TestPosition P;
  P.SetFen(fen);
  typePawnEval e;
  memset((void *)&e, 0, sizeof e);
  PawnEval(P.get(), &e);
  return Halves(PieceActivity(P.get(), &e));
}

struct ActivityCase {
  const char *what;
  const char *fen;
  Packed value;
};

// Whole activity values worked out by hand, term by term; the colour-mirrored twin
// gives the negated value.
TEST(PieceActivity, WorkedPositions) {
  InitEngineTables();
  const ActivityCase cases[] = {
      // Bishop a7: b8 (5, 5), the unguarded b6 pawn (3, 4), pawns on its colour
      // (-1, -1) and (0, 2), shut in by b6 (-40, -40); the Black king's danger 144
      // scaled by one White piece: (18, 0).
      {"bishop trapped by one pawn", "4k3/B7/1p6/8/8/8/8/7K w - - 0 1", {-15, -30}},
      // Now c7 guards b6: (5, 5), pawns on its colour (-2, -2), shut in (-80, -80).
      {"bishop trapped by two pawns", "4k3/B1p5/1p6/8/8/8/8/7K w - - 0 1", {-59, -77}},
      // Rook h1: next to its king (3, 1), one square (2, 3), shut in by h2 (-50, 0),
      // and the Black king's danger 150 scaled by one piece: (18, 0).
      {"rook shut in, pawn on h2", "k7/8/8/8/8/8/7P/6KR w - - 0 1", {-27, 4}},
      // h3: two squares (4, 6) and (-40, 0).
      {"rook shut in, pawn on h3", "k7/8/8/8/8/7P/8/6KR w - - 0 1", {-15, 7}},
      // Queen h6: 16 safe squares (32, 32), a Black man (4, 4), attacked by g7
      // (-8, -12); rook f1: 12 squares (24, 36), the f7 pawn (2, 3), half-open file
      // (8, 11), next to its king's zone (3, 1); the blocked h7 pawn (3, 10); the
      // Black king: 35 + (65 x 4 >> 3) = 67 with a queen on the board.
      {"queen and rook at the king", "6k1/5ppp/7Q/8/8/8/8/K4R2 w - - 0 1", {135, 85}},
      // Without the queen: 35 + (25 >> 3) = 38, scaled by one piece to 4.
      {"rook alone at the king", "6k1/5ppp/8/8/8/8/8/K4R2 w - - 0 1", {41, 51}},
      // Rook g1: 14 squares (28, 42), open file (23, 16), the Black king's danger 150
      // + 3 scaled to 19, and the cramped king on h8 (5, 20).
      {"king cramped on the edge", "7k/8/8/8/8/1K6/8/6R1 w - - 0 1", {75, 78}},
  };
  for (const ActivityCase &c : cases) {
    EXPECT_EQ(Activity(c.fen), c.value) << c.what;
    const Packed m = Activity(MirrorFen(c.fen));
    EXPECT_EQ(m, (Packed{-c.value.opening, -c.value.endgame})) << c.what << ", mirrored";
  }
}

struct PairCase {
  const char *what;
  const char *with, *without;
  Packed difference;
};

// Pairs of positions that differ in one term only.
TEST(PieceActivity, Outposts) {
  InitEngineTables();
  const PairCase cases[] = {
      // Defended on e4 and reaching the king's zone: (9, 11) + (3, 3) for the d/e
      // files, against the undefended outpost's (2, 3).
      {"knight on e4", "8/6k1/8/8/4N3/3P4/8/7K w - - 0 1", "8/6k1/8/8/4N3/8/3P4/7K w - - 0 1", {10, 11}},
      {"knight on e5", "8/6k1/8/4N3/3P4/8/8/7K w - - 0 1", "8/6k1/8/4N3/8/3P4/8/7K w - - 0 1", {12, 13}},
      {"knight on c5", "4k3/8/8/2N5/1P6/8/8/7K w - - 0 1", "4k3/8/8/2N5/8/1P6/8/7K w - - 0 1", {9, 10}},
  };
  for (const PairCase &c : cases) {
    const Packed a = Activity(c.with), b = Activity(c.without);
    EXPECT_EQ((Packed{a.opening - b.opening, a.endgame - b.endgame}), c.difference) << c.what;
    const Packed ma = Activity(MirrorFen(c.with)), mb = Activity(MirrorFen(c.without));
    EXPECT_EQ((Packed{mb.opening - ma.opening, mb.endgame - ma.endgame}), c.difference) << c.what << ", mirrored";
  }
}

TEST(PieceActivity, DistantCheckRecordsTheSquaresBetween) {
  TestPosition P;
  P.SetFen("8/8/8/4k3/8/8/1Q6/7K b - - 0 1");
  EXPECT_EQ(P->DYN->wXray, SqSet[C3] | SqSet[D4]);
  EXPECT_EQ(P->DYN->bKcheck, SqSet[B2]);
  Mobility(P.get());
  EXPECT_EQ(P->DYN->wXray, 0u) << "the attack maps alone record no x-ray for a checking slider";
}

// The passed-pawn terms (packed, White's view) after the activity pass filled the
// attack maps.
Packed PassedTerms(const std::string &fen) {
  static TestPosition P;
  P.SetFen(fen);
  typePawnEval e;
  memset((void *)&e, 0, sizeof e);
  PawnEval(P.get(), &e);
  PieceActivity(P.get(), &e);
  return Halves(PassedPawnTerms(P.get(), &e));
}

TEST(PassedPawns, RookEnding) {
  InitEngineTables();
  // The rook in front of its pawn costs (100, 100); the promotion square is still
  // free of Black men (25, 50) and unguarded by Black (20, 40).
  EXPECT_EQ(PassedTerms("R7/P7/7k/8/8/2K5/7r/8 w - - 0 1"), (Packed{-55, -10}));
  // Behind the pawn: it can move (5, 10), its path is clear (5, 10).
  EXPECT_EQ(PassedTerms("8/P7/7k/8/8/2K5/7r/R7 w - - 0 1"), (Packed{55, 110}));
  EXPECT_EQ(PassedTerms(MirrorFen("R7/P7/7k/8/8/2K5/7r/8 w - - 0 1")), (Packed{55, 10}));
}

// Kings and pawns: the value with the race against the base value.
TEST(PassedPawns, PawnRace) {
  InitEngineTables();
  struct Case {
    const char *fen;
    int race;
  };
  // White leads with a6 (rank index 5) against h4 (Black's rank index 4).
  for (const Case &c : {Case{"1K5k/8/P7/8/7p/8/8/8 w - - 0 1", 400}, Case{"1K5k/8/P7/8/7p/8/8/8 b - - 0 1", 0},
                        Case{"1K5k/8/P7/8/8/8/7p/8 b - - 0 1", -450}}) {
    for (bool mirrored : {false, true}) {
      TestPosition P;
      P.SetFen(mirrored ? MirrorFen(c.fen) : c.fen);
      typePawnEval e;
      memset((void *)&e, 0, sizeof e);
      PawnEval(P.get(), &e);
      uint8 token;
      const sint32 matval = MaterialValue(P.get(), &token);
      const sint32 base = (EndgameHalf((sint32)(e.SCORE + P->DYN->STATIC)) + matval) * token / 128;
      const sint32 v = P->wtm ? KingPawnWhite(P.get(), &e, matval, token) : KingPawnBlack(P.get(), &e, matval, token);
      EXPECT_EQ(v - base, mirrored ? -c.race : c.race) << c.fen << (mirrored ? " mirrored" : "");
    }
  }
}

TEST(Endings, CornerDrive) {
  InitEngineTables();
  struct Case {
    const char *fen;
    int drive;  // taken from a winning value
  };
  // Dark-square bishop: the corners a1 and h8.
  for (const Case &c : {Case{"8/8/8/8/8/2K5/8/k1BN4 w - - 0 1", 0}, Case{"7k/8/8/8/8/2K5/8/2BN4 w - - 0 1", 0},
                        Case{"k7/8/8/8/8/2K5/8/2BN4 w - - 0 1", 140}, Case{"8/8/8/8/8/2K5/8/2BN3k w - - 0 1", 140},
                        Case{"8/8/8/8/4k3/8/1K6/2BN4 w - - 0 1", 110},
                        // A light-square bishop turns the corners round.
                        Case{"k7/8/8/8/8/2K5/8/3N1B2 w - - 0 1", 0}, Case{"8/8/8/8/8/2K5/8/k2N1B2 w - - 0 1", 140}}) {
    TestPosition P;
    P.SetFen(c.fen);
    EXPECT_TRUE(P->DYN->flags & FLAG_KBNK) << c.fen;
    EXPECT_EQ(CornerDrive(P.get(), 1000), 1000 - c.drive) << c.fen;
    TestPosition M;
    M.SetFen(MirrorFen(c.fen));
    EXPECT_EQ(CornerDrive(M.get(), -1000), -1000 + c.drive) << c.fen << " mirrored";
  }
}

TEST(Endings, LoneMinorDraws) {
  InitEngineTables();
  struct Case {
    const char *fen;
    bool draw;
    bool white_ahead;  // the evaluation is positive before the draw patterns
  };
  for (const Case &c : {
           Case{"k7/P7/8/8/8/8/8/1N2K3 w - - 0 1", true, true},     // knight, a7, king in the corner
           Case{"1k6/8/P7/8/8/8/8/1N2K3 w - - 0 1", false, true},   // a6: no pattern
           Case{"6k1/8/8/8/7P/8/7P/4KB2 w - - 0 1", true, true},    // light bishop, h-pawns
           Case{"6k1/8/8/8/7P/8/7P/4K1B1 w - - 0 1", false, true},  // the right bishop
           Case{"7k/6p1/7p/7P/8/8/8/4KB2 w - - 0 1", false, true},  // h5 against h6 and g7
           Case{"k7/8/8/8/P7/8/8/2B1K3 w - - 0 1", true, true},     // dark bishop, a-pawn
           Case{"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true, false},    // no pawn at all
       }) {
    TestPosition P;
    P.SetFen(c.fen);
    EXPECT_TRUE(P->DYN->flags & FLAG_WHITE_MINOR) << c.fen;
    EXPECT_EQ(WhiteMinorDraw(P.get()), c.draw) << c.fen;
    TestPosition M;
    M.SetFen(MirrorFen(c.fen));
    EXPECT_EQ(BlackMinorDraw(M.get()), c.draw) << c.fen << " mirrored";
    // The evaluation of a drawn pattern is 0.
    if (c.draw && c.white_ahead) {
      EXPECT_EQ(P->DYN->Value, 0) << c.fen;
    }
    if (!c.draw && c.white_ahead) {
      EXPECT_GT(P->DYN->Value, 0) << c.fen;
    }
  }
}

TEST(FinalValue, FiftyMoveScaling) {
  struct Case {
    int reversible, v, scaled;
  };
  for (const Case &c :
       {Case{0, 640, 640}, Case{50, 640, 640}, Case{51, 640, 630}, Case{100, 640, 140}, Case{100, -640, -140},
        Case{113, 640, 10}, Case{114, 640, 0}, Case{115, 640, 0}, Case{255, 640, 0}, Case{255, -640, 0}}) {
    EXPECT_EQ(FiftyMoveScale(c.v, c.reversible), c.scaled) << c.reversible;
  }
  // Past 114 reversible plies a won position is a draw, never a loss.
  InitEngineTables();
  TestPosition P;
  P.SetFen("4k3/8/8/8/8/8/8/3QK3 w - - 120 1");
  EXPECT_EQ(P->DYN->Value, 0);
  EvalHashClear();  // the hash does not tell the two counts apart
  P.SetFen("4k3/8/8/8/8/8/8/3QK3 w - - 99 1");
  EXPECT_GT(P->DYN->Value, 0);
}

TEST(FinalValue, DrawWhenTheSideToMoveCannotMove) {
  InitEngineTables();
  TestPosition P;
  // White to move has only a blocked pawn and a boxed-in king: stalemate, and the
  // losing value becomes 0.
  P.SetFen("7K/5krP/8/8/8/8/8/8 w - - 0 1");
  EXPECT_EQ(P->DYN->Value, 0);
  // With a pawn that can still move the value stands.
  P.SetFen("7K/5krP/8/8/8/8/P7/8 w - - 0 1");
  EXPECT_LT(P->DYN->Value, 0);
}

TEST(ScoreNoise, RangeAndBits) {
  const sint32 count = RANDOM_COUNT, bits = RANDOM_BITS;
  RANDOM_COUNT = 2;
  RANDOM_BITS = 1;
  std::set<int> seen;
  for (uint32 b = 0; b < 16; b++) {
    const int t1 = (b & 1) * ((b & 2) ? 1 : -1), t2 = ((b >> 2) & 1) * ((b & 8) ? 1 : -1);
    EXPECT_EQ(ScoreNoise(b), t1 + t2) << b;
    for (uint32 high : {0x10u, 0xFFFFFFF0u, 0x12345670u}) EXPECT_EQ(ScoreNoise(b | high), ScoreNoise(b)) << "4 bits";
    seen.insert(ScoreNoise(b));
  }
  EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
  // Eight terms of three bits: within -56..56, using all 32 bits.
  RANDOM_COUNT = 8;
  RANDOM_BITS = 3;
  EXPECT_EQ(ScoreNoise(0xFFFFFFFFu), 56);
  EXPECT_EQ(ScoreNoise(0x77777777u), -56);
  EXPECT_EQ(ScoreNoise(0x7FFFFFFFu), 56 - 14);
  RANDOM_COUNT = count;
  RANDOM_BITS = bits;
}

TEST(ScoreNoise, GeneratorAdvancesOnlyForNoisyFullEvaluations) {
  InitEngineTables();
  TestPosition P;
  const uint64 start = Rand[0].RandKey;
  RANDOM_COUNT = 0;
  EvalHashClear();
  Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  EXPECT_EQ(Rand[0].RandKey, start);
  const sint32 quiet = P->DYN->Value;
  RANDOM_COUNT = 2;
  RANDOM_BITS = 1;
  EvalHashClear();
  Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  const uint64 next = start * 0x07913CC52088A6CFULL + 0x99F2E6BB0313CA0DULL;
  EXPECT_EQ(Rand[0].RandKey, next);
  EXPECT_EQ(P->DYN->Value, quiet + ScoreNoise((uint32)(next >> 18)));
  Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);  // answered from the hash
  EXPECT_EQ(Rand[0].RandKey, next);
  RANDOM_COUNT = 0;
  RANDOM_BITS = 1;
  EvalHashClear();
}

}  // namespace

namespace {

TEST(PopulationCount, MatchesTheBuiltin) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 20000; i++) {
    uint64 b = rng();
    if (i & 1) b &= rng();
    if (i & 2) b &= rng();
    ASSERT_EQ(POPCNT(b), __builtin_popcountll(b)) << b;
  }
  EXPECT_EQ(POPCNT(0), 0);
  EXPECT_EQ(POPCNT(~0ULL), 64);
}

}  // namespace

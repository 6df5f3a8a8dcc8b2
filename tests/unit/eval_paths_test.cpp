// The paths of Eval: evaluation-hash hits (and their exact mark), the lazy exit and its
// margin, the kings-and-pawns path, the tablebase hook, the positional-gain update,
// and the attack maps that every path must leave for the search's legality test.
#include <gtest/gtest.h>

#include <random>

#include "board/arrays.h"
#include "board/bits.h"
#include "engine_setup.h"
#include "eval/terms.h"
#include "perft.h"

namespace {

constexpr sint32 FULL_MIN = -EVAL_FULL_WINDOW, FULL_MAX = EVAL_FULL_WINDOW;
const char *const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10";

struct Maps {
  uint64 wAtt, bAtt, wXray, bXray, wKcheck, bKcheck;
  explicit Maps(const typeDYNAMIC *D)
      : wAtt(D->wAtt), bAtt(D->bAtt), wXray(D->wXray), bXray(D->bXray), wKcheck(D->wKcheck), bKcheck(D->bKcheck) {}
  bool operator==(const Maps &o) const {
    return wAtt == o.wAtt && bAtt == o.bAtt && wXray == o.wXray && bXray == o.bXray && wKcheck == o.wKcheck &&
           bKcheck == o.bKcheck;
  }
};

void Scribble(typeDYNAMIC *D) {
  D->wAtt = D->bAtt = D->wXray = D->bXray = D->wKcheck = D->bKcheck = 0x5A5A5A5A5A5A5A5AULL;
  D->flags = 0xEE;
  D->lazy = 9;
  D->exact = 7;
}

// The sets Mobility computes for the position.
Maps Reference(typePOS *P) {
  typeDYNAMIC saved = *P->DYN;
  Mobility(P);
  Maps m(P->DYN);
  *P->DYN = saved;
  return m;
}

// The full evaluation's x-ray sets may also hold the empty squares between a slider
// and the king it checks; everything else is Mobility's.
void ExpectMapsOfFullPath(typePOS *P, const std::string &what) {
  const Maps got(P->DYN), want = Reference(P);
  EXPECT_EQ(got.wAtt, want.wAtt) << what;
  EXPECT_EQ(got.bAtt, want.bAtt) << what;
  EXPECT_EQ(got.wKcheck, want.wKcheck) << what;
  EXPECT_EQ(got.bKcheck, want.bKcheck) << what;
  EXPECT_EQ(got.wXray & P->OccupiedBW, want.wXray) << what;
  EXPECT_EQ(got.bXray & P->OccupiedBW, want.bXray) << what;
  if (got.wXray != want.wXray) {
    EXPECT_NE(P->DYN->bKcheck, 0u) << what;
  }
  if (got.bXray != want.bXray) {
    EXPECT_NE(P->DYN->wKcheck, 0u) << what;
  }
}

class EvalPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineTables();
    RANDOM_COUNT = 0;
    RANDOM_BITS = 1;
    ZELPH_LOAD = 0;
    SEARCH_ZELPH_BASES = 1;
    EvalHashClear();
    ResetPositionalGain();
  }
  void TearDown() override {
    RANDOM_COUNT = 0;
    ZELPH_LOAD = 0;
    EvalHashClear();
    ResetPositionalGain();
  }
  TestPosition P;
};

TEST_F(EvalPaths, SecondEvaluationAnswersFromTheHash) {
  P.SetFen(MIDDLEGAME);
  EvalHashClear();
  Eval(P.get(), FULL_MIN, FULL_MAX, 0);
  const sint32 value = P->DYN->Value;
  const Maps maps(P->DYN);
  const uint8 flags = P->DYN->flags;
  EXPECT_EQ(EvalHashLoad(P->DYN->HASH), (P->DYN->HASH & ~0xFFFFULL) | (uint16)value);

  // With noise on, a full evaluation would draw from the generator; a hit does not.
  RANDOM_COUNT = 3;
  const uint64 key = Rand[0].RandKey;
  Scribble(P->DYN);
  Eval(P.get(), FULL_MIN, FULL_MAX, 0);
  EXPECT_EQ(Rand[0].RandKey, key);
  EXPECT_EQ(P->DYN->Value, value);
  EXPECT_EQ(Maps(P->DYN), maps);
  EXPECT_EQ(P->DYN->lazy, 0);
  EXPECT_EQ(P->DYN->exact, 0);
  EXPECT_EQ(P->DYN->flags, flags);
  uint8 token;
  EXPECT_EQ(P->DYN->PositionalValue, value - MaterialValue(P.get(), &token));
}

TEST_F(EvalPaths, HashedTablebaseValuesAreExact) {
  P.SetFen("4k3/8/8/8/8/8/3Q4/4K3 b - - 0 1");
  struct Case {
    sint32 hashed;
    bool exact;
  };
  uint8 token;
  const sint32 matval = MaterialValue(P.get(), &token);
  for (const Case &c : {Case{15001, true}, Case{15000, false}, Case{-15000, false}, Case{-15001, true},
                        Case{21000 - 128 * 3, true}, Case{0, false}}) {
    EvalHashStore(P->DYN->HASH, c.hashed);
    Scribble(P->DYN);
    Eval(P.get(), FULL_MIN, FULL_MAX, 0);
    EXPECT_EQ(P->DYN->Value, c.hashed);
    EXPECT_EQ(P->DYN->exact, c.exact ? 1 : 0) << c.hashed;
    EXPECT_EQ(P->DYN->PositionalValue, -c.hashed - matval) << "Black to move";
    EXPECT_EQ(Maps(P->DYN), Reference(P.get()));
  }
}

TEST_F(EvalPaths, EntriesWithOtherKeyBitsAreMisses) {
  P.SetFen(MIDDLEGAME);
  EvalHashClear();
  Eval(P.get(), FULL_MIN, FULL_MAX, 0);
  const sint32 value = P->DYN->Value;
  const uint64 hash = P->DYN->HASH;
  // Any key bit of 16 to 63 that differs, as a torn entry of two keys would have.
  for (int bit : {16, 31, 32, 47, 63}) {
    __atomic_store_n(&EvalHashEntry(hash), ((hash ^ (1ULL << bit)) & ~0xFFFFULL) | 12345, __ATOMIC_RELAXED);
    Eval(P.get(), FULL_MIN, FULL_MAX, 0);
    EXPECT_EQ(P->DYN->Value, value) << bit;
    EXPECT_EQ(EvalHashLoad(hash), (hash & ~0xFFFFULL) | (uint16)value) << "the full path stored its value";
  }
}

TEST_F(EvalPaths, LazyExit) {
  // After e2e4 the estimate is the pawn's piece-square gain at phase 32: 2 for White.
  P.Set("startpos moves e2e4");
  typeDYNAMIC *D = P->DYN;
  const uint32 move = (E2 << 6) | E4;
  EvalHashClear();
  Eval(P.get(), FULL_MIN, FULL_MAX, move);
  EXPECT_EQ(D->lazy, 0) << "never with the full window";
  const sint32 full = D->Value;

  EvalHashClear();
  Scribble(D);
  Eval(P.get(), 0, 0, move);
  EXPECT_EQ(D->lazy, 1);
  EXPECT_EQ(D->Value, -2);
  EXPECT_EQ(D->PositionalValue, 2);
  EXPECT_EQ(D->exact, 0);
  EXPECT_EQ(Maps(D), Reference(P.get()));
  EXPECT_EQ(EvalHashLoad(D->HASH), 0u) << "an estimate is not stored";

  // Inside the window: the full evaluation.
  Eval(P.get(), 2, 2, move);
  EXPECT_EQ(D->lazy, 0);
  EXPECT_EQ(D->Value, full);

  // The margin grows by 16 for each estimate before.
  (D - 1)->lazy = 3;
  EvalHashClear();
  Eval(P.get(), -46, -46, move);
  EXPECT_EQ(D->lazy, 0) << "2 is within 48 of -46";
  EvalHashClear();
  Eval(P.get(), -47, -47, move);
  EXPECT_EQ(D->lazy, 4);
  (D - 1)->lazy = 255;
  EvalHashClear();
  Eval(P.get(), -5000, -5000, move);
  EXPECT_EQ(D->lazy, 255) << "the count does not wrap round";
  (D - 1)->lazy = 0;
}

TEST_F(EvalPaths, EndingsTheEstimateCannotJudgeAreNeverLazy) {
  // A lone minor with at most one pawn file, and bishop and knight against king.
  for (const char *fen : {"4k3/8/8/8/8/8/P7/2B1K3 w - - 0 1", "4k3/4p3/8/8/8/8/8/2B1K3 w - - 0 1",
                          "8/8/8/4k3/8/8/8/2BNK3 w - - 0 1", "8/8/8/4k3/8/8/8/2bnK3 w - - 0 1"}) {
    P.SetFen(fen);
    EvalHashClear();
    Eval(P.get(), 0, 0, 0);
    EXPECT_EQ(P->DYN->lazy, 0) << fen;
  }
  // Two pawn files: the estimate is allowed again.
  P.SetFen("4k3/8/8/8/8/8/P6P/2B1K3 w - - 0 1");
  EvalHashClear();
  Eval(P.get(), -30000, -30000, 0);
  EXPECT_EQ(P->DYN->lazy, 1);
}

TEST_F(EvalPaths, KingsAndPawnsPath) {
  P.SetFen("8/5pk1/6p1/8/3P4/5K2/5P2/8 w - - 0 40");
  Scribble(P->DYN);
  EvalHashClear();
  Eval(P.get(), 0, 0, 0);
  EXPECT_EQ(P->DYN->lazy, 1);
  EXPECT_EQ(P->DYN->exact, 0);
  EXPECT_EQ(P->DYN->PositionalValue, 0);
  EXPECT_EQ(P->DYN->flags, 0);
  EXPECT_EQ(Maps(P->DYN), Reference(P.get()));
  EXPECT_EQ(EvalHashLoad(P->DYN->HASH), (P->DYN->HASH & ~0xFFFFULL) | (uint16)P->DYN->Value);
}

TEST_F(EvalPaths, DecliningTablebaseLetsTheEvaluationGoOn) {
  const char *fen = "8/8/4k3/8/8/2P5/4K3/3R4 w - - 0 1";
  P.SetFen(fen);
  EvalHashClear();
  Eval(P.get(), FULL_MIN, FULL_MAX, 0);
  const sint32 without = P->DYN->Value;
  ZELPH_LOAD = 1;
  EvalHashClear();
  Eval(P.get(), FULL_MIN, FULL_MAX, 0);
  EXPECT_EQ(P->DYN->Value, without);
  EXPECT_EQ(P->DYN->exact, 0);
  EXPECT_EQ(P->DYN->lazy, 0);
}

// The positional gain of the last move: raised to the new gain, else lowered by one;
// captures, null moves and moves after an estimate leave it alone.
TEST_F(EvalPaths, PositionalGainUpdate) {
  P.SetFen(MIDDLEGAME);
  const uint32 quiet = (F3 << 6) | E5;  // Nf3-e5
  sint16 &gain = MAX_POSITIONAL_GAIN[0][wEnumN][quiet & 0xFFF];
  // Makes the move, evaluates it and takes it back; returns the change of the
  // positional value (White's view).
  auto evaluate_move = [&](uint32 move, bool clear = true) {
    Make(P.get(), move);
    if (clear) EvalHashClear();
    Eval(P.get(), FULL_MIN, FULL_MAX, move);
    const sint32 delta = P->DYN->PositionalValue - (P->DYN - 1)->PositionalValue;
    Undo(P.get(), move);
    return delta;
  };
  gain = -1000;
  const sint32 delta = evaluate_move(quiet);
  EXPECT_EQ(gain, delta) << "raised";
  gain = 1000;
  evaluate_move(quiet);
  EXPECT_EQ(gain, 999) << "lowered by one";
  evaluate_move(quiet, false);  // answered from the hash: updated all the same
  EXPECT_EQ(gain, 998);

  // Moves after an estimate are not judged.
  P->DYN->lazy = 1;
  evaluate_move(quiet);
  EXPECT_EQ(gain, 998);
  P->DYN->lazy = 0;

  // Nor are captures (Bd3xh7+).
  const uint32 capture = (D3 << 6) | H7;
  sint16 &cgain = MAX_POSITIONAL_GAIN[0][wEnumBL][capture & 0xFFF];
  cgain = 1000;
  evaluate_move(capture);
  EXPECT_EQ(cgain, 1000);

  // The lowest gain is not lowered past itself: a move that lost more than 16 bits
  // can hold still leaves -32768, not a wrapped 32767.
  gain = -32768;
  const sint32 saved = P->DYN->PositionalValue;
  P->DYN->PositionalValue = 40000;
  evaluate_move(quiet);
  P->DYN->PositionalValue = saved;
  EXPECT_EQ(gain, -32768);

  // Black's move: the gain is seen from Black's side.
  P.SetFen("r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 b - - 0 10");
  const uint32 black = (F6 << 6) | E4;
  sint16 &bgain = MAX_POSITIONAL_GAIN[0][bEnumN][black & 0xFFF];
  bgain = -1000;
  const sint32 black_delta = evaluate_move(black);
  EXPECT_EQ(bgain, -black_delta);
}

TEST_F(EvalPaths, NullMoveLeavesTheGainsAlone) {
  P.SetFen(MIDDLEGAME);
  MakeNull(P.get());
  EvalHashClear();
  Eval(P.get(), FULL_MIN, FULL_MAX, 0);
  UndoNull(P.get());
  for (auto &piece : MAX_POSITIONAL_GAIN[0])
    for (sint16 g : piece) ASSERT_EQ(g, 0);
}

// Every path leaves the attack maps the search's legality test reads, whatever the
// record held before.
TEST_F(EvalPaths, EveryPathFillsTheAttackMaps) {
  const char *starts[] = {"startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "fen 8/5pk1/6p1/8/3P4/5K2/5P2/8 w - - 0 1",
                          "fen 4k3/8/8/8/8/8/8/2BNK3 w - - 0 1"};
  std::mt19937 rng(7);
  uint32 moves[MAX_MOVES];
  int checked = 0;
  for (const char *start : starts)
    for (int game = 0; game < 4; game++) {
      P.Set(start);
      for (int ply = 0; ply < 80; ply++) {
        const int n = LegalMoves(P.get(), moves);
        if (!n) break;
        const uint32 move = moves[rng() % n];
        // Every pseudo-legal reply is evaluated before its legality is known.
        typeMoveList list[MAX_MOVES];
        Make(P.get(), move);
        Mobility(P.get());
        const bool in_check = P->wtm ? (P->DYN->bAtt & P->bitboard[wEnumK]) : (P->DYN->wAtt & P->bitboard[bEnumK]);
        typeMoveList *end =
            in_check ? EvasionMoves(P.get(), list, ~0ULL) : OrdinaryMoves(P.get(), CaptureMoves(P.get(), list, ~0ULL));
        for (typeMoveList *m = list; m < end; m++) {
          const uint32 reply = MoveKey(m->move);
          Make(P.get(), reply);
          const int path = rng() % 3;  // full window, narrow window, then the hash
          if (path != 2) EvalHashClear();
          Scribble(P->DYN);
          Eval(P.get(), path == 1 ? 0 : FULL_MIN, path == 1 ? 0 : FULL_MAX, reply);
          if (P->DYN->lazy == 0)  // the full path or a hash hit
            ExpectMapsOfFullPath(P.get(), P.Fen());
          else
            EXPECT_EQ(Maps(P->DYN), Reference(P.get())) << P.Fen();
          checked++;
          Undo(P.get(), reply);
          if (HasFailure()) return;
        }
      }
    }
  EXPECT_GT(checked, 5000);
}

}  // namespace

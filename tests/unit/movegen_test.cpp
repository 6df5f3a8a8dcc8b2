// Move generators: the ordering words, the special moves, and the Black twins as the
// exact mirror of the White ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"

namespace {

uint32 M(int from, int to, uint32 flag = 0) { return MoveWord(from, to) | flag; }

std::vector<uint32> Words(typeMoveList *begin, typeMoveList *end) {
  std::vector<uint32> w;
  for (typeMoveList *m = begin; m < end; m++) w.push_back(m->move);
  return w;
}

std::vector<uint32> Captures(TestPosition &P) {
  typeMoveList list[MAX_MOVES];
  Mobility(P.get());
  return Words(list, CaptureMoves(P.get(), list, ~0ULL));
}
std::vector<uint32> Ordinary(TestPosition &P) {
  typeMoveList list[MAX_MOVES];
  Mobility(P.get());
  return Words(list, OrdinaryMoves(P.get(), list));
}
std::vector<uint32> Evasions(TestPosition &P) {
  typeMoveList list[MAX_MOVES];
  Mobility(P.get());
  return Words(list, EvasionMoves(P.get(), list, ~0ULL));
}

bool Has(const std::vector<uint32> &words, uint32 word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}
bool HasMove(const std::vector<uint32> &words, uint32 move) {
  return std::any_of(words.begin(), words.end(), [&](uint32 w) { return MoveKey(w) == move; });
}

TEST(CaptureValue, OrdersVictimsThenAttackers) {
  InitEngineTables();
  struct Case {
    int attacker, victim;
    uint32 word;
  };
  const Case cases[] = {
      {wEnumP, 0, 0x06008000},
      {wEnumP, bEnumP, 0xB0100000},
      {wEnumP, bEnumQ, 0xD0200000},
      {wEnumN, bEnumBL, 0xBF100000},
      {wEnumBD, bEnumN, 0xB6100000},
      {wEnumR, bEnumN, 0xB5000000},
      {wEnumQ, bEnumQ, 0xCC100000},
      {wEnumK, bEnumR, 0xC3000000},
      {wEnumK, 0, 0x07000000},
      {bEnumR, wEnumQ, 0xCD200000},
      {bEnumBL, wEnumBD, 0xBE100000},
      {bEnumQ, 0, 0x02008000},
      {wEnumP, bEnumK, 0},
      {wEnumP, wEnumN, 0},
      {wEnumOcc, bEnumP, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(CAPTURE_VALUE[c.attacker][c.victim], c.word) << c.attacker << " " << c.victim;
}

TEST(Captures, PromotionsAndTheirWords) {
  TestPosition P;
  // The pawn can push to b8 or take the rook on a8; the Black king on d7 is reached
  // by a knight on b8.
  P.SetFen("r7/1P1k4/8/8/8/8/8/4K3 w - - 0 1");
  std::vector<uint32> c = Captures(P);
  EXPECT_TRUE(Has(c, 0xD8007000u | M(B7, B8)));
  EXPECT_TRUE(Has(c, 0xC2004000u | M(B7, B8)));
  EXPECT_TRUE(Has(c, (CAPTURE_VALUE[wEnumP][bEnumR] + 0x28000000u) | MOVE_PROMOTE_Q | M(B7, A8)));
  EXPECT_FALSE(HasMove(c, M(B7, A8)));                  // never a plain pawn capture onto the last rank
  EXPECT_FALSE(HasMove(c, M(B7, A8, MOVE_PROMOTE_N)));  // a knight on a8 gives no check
  std::vector<uint32> o = Ordinary(P);
  EXPECT_FALSE(HasMove(o, M(B7, B8, MOVE_PROMOTE_N)));  // the checking one is a capture-list move
  EXPECT_TRUE(HasMove(o, M(B7, A8, MOVE_PROMOTE_N)));
  EXPECT_TRUE(HasMove(o, M(B7, A8, MOVE_PROMOTE_R)));
  EXPECT_TRUE(HasMove(o, M(B7, B8, MOVE_PROMOTE_B)));
  // A queen push-promotion comes even when the target set holds no man.
  typeMoveList list[MAX_MOVES];
  std::vector<uint32> none = Words(list, WhiteCaptures(P.get(), list, 0));
  EXPECT_EQ(none, (std::vector<uint32>{0xD8007000u | M(B7, B8), 0xC2004000u | M(B7, B8)}));
}

TEST(Captures, TargetsOutsideTheAttackSetSkipAllButEnPassantAndPromotions) {
  TestPosition P;
  P.Set("startpos moves e2e4 a7a6 e4e5 d7d5");
  typeMoveList list[MAX_MOVES];
  Mobility(P.get());
  // Only the pawn on b7's square is asked for, which nothing attacks.
  std::vector<uint32> c = Words(list, WhiteCaptures(P.get(), list, SqSet[B7]));
  EXPECT_EQ(c, (std::vector<uint32>{0xB0100000u | MOVE_EP | M(E5, D6)}));
}

TEST(Ordinary, CastlingSquaresAndPawnOrder) {
  TestPosition P;
  // The rook on b8 attacks b1, which does not stop queen-side castling; the bishop
  // on h3 attacks f1, which stops king-side castling.
  P.SetFen("1r2k3/8/8/8/8/7b/4P3/R3K2R w KQ - 0 1");
  std::vector<uint32> o = Ordinary(P);
  EXPECT_TRUE(HasMove(o, M(E1, C1, MOVE_CASTLE)));
  EXPECT_FALSE(HasMove(o, M(E1, G1, MOVE_CASTLE)));
  auto e4 = std::find_if(o.begin(), o.end(), [](uint32 w) { return MoveKey(w) == M(E2, E4); });
  auto e3 = std::find_if(o.begin(), o.end(), [](uint32 w) { return MoveKey(w) == M(E2, E3); });
  ASSERT_TRUE(e4 != o.end() && e3 != o.end());
  EXPECT_EQ(e4 + 1, e3);  // the double step just before the single step
  EXPECT_EQ(*e3, (2048u << 16) | M(E2, E3));
}

TEST(Ordinary, DirectChecksAreMarked) {
  TestPosition P;
  P.SetFen("4k3/8/8/8/4N3/8/8/R3K3 w - - 0 1");
  std::vector<uint32> o = Ordinary(P);
  const uint32 h = 2048u << 16;
  EXPECT_TRUE(Has(o, h | MOVE_MARK | M(A1, A8)));
  EXPECT_TRUE(Has(o, h | M(A1, A2)));
  EXPECT_TRUE(Has(o, h | MOVE_MARK | M(E4, F6)));
  EXPECT_TRUE(Has(o, h | MOVE_MARK | M(E4, D6)));
  EXPECT_TRUE(Has(o, h | M(E4, C5)));
  EXPECT_TRUE(Has(o, h | M(E1, E2)));  // the king never carries the mark
  // Pawn pushes that attack the king, and only those, are marked; for both colours.
  P.SetFen("8/8/3k4/8/4P3/8/8/4K3 w - - 0 1");
  o = Ordinary(P);
  EXPECT_TRUE(Has(o, h | MOVE_MARK | M(E4, E5)));
  P.SetFen("4k3/8/8/4p3/8/3K4/8/8 b - - 0 1");
  o = Ordinary(P);
  EXPECT_TRUE(Has(o, h | MOVE_MARK | M(E5, E4)));
  P.SetFen("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
  o = Ordinary(P);
  EXPECT_TRUE(Has(o, h | M(D2, D3)));
  EXPECT_TRUE(Has(o, h | M(D2, D4)));
  // A discovered check is not marked: the knight uncovers the rook on the e-file.
  P.SetFen("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1");
  o = Ordinary(P);
  EXPECT_TRUE(Has(o, h | M(E4, C3)));
}

TEST(Evasions, KingStepsLineBlocksAndCaptures) {
  TestPosition P;
  // Rook e8 checks the king on e1; the knight on c3 can block on e2 or e4.
  P.SetFen("4r1k1/8/8/8/8/2N5/8/4K3 w - - 0 1");
  std::vector<uint32> e = Evasions(P);
  EXPECT_TRUE(Has(e, 0x07000000u | M(E1, D1)));
  EXPECT_FALSE(HasMove(e, M(E1, E2)));  // along the checking line
  EXPECT_TRUE(Has(e, 0x05008000u | M(C3, E2)));
  EXPECT_TRUE(Has(e, 0x05008000u | M(C3, E4)));
  // The same knight able to take the checker carries the capture word.
  P.SetFen("6k1/8/8/8/8/2N5/4r3/4K3 w - - 0 1");
  e = Evasions(P);
  EXPECT_TRUE(Has(e, CAPTURE_VALUE[wEnumN][bEnumR] | M(C3, E2)));
  EXPECT_TRUE(Has(e, CAPTURE_VALUE[wEnumK][bEnumR] | M(E1, E2)));
}

TEST(Evasions, DoubleCheckLeavesOnlyKingMoves) {
  TestPosition P;
  P.SetFen("4r1k1/8/8/8/8/3n4/2N5/4K3 w - - 0 1");
  std::vector<uint32> e = Evasions(P);
  ASSERT_FALSE(e.empty());
  for (uint32 w : e) EXPECT_EQ(MoveFrom(w), E1);
}

TEST(Evasions, EnPassantOnlyWhenThePawnThatMovedChecks) {
  TestPosition P;
  P.Set("fen 8/2p5/8/3P4/3K4/8/8/7k b - - 0 1 moves c7c5");
  std::vector<uint32> e = Evasions(P);
  EXPECT_TRUE(HasMove(e, M(D5, C6, MOVE_EP)));
  P.Set("fen 7k/8/8/1pP5/8/8/8/2K4r w - b6 0 1");
  ASSERT_EQ(P->DYN->ep, B6);
  e = Evasions(P);
  EXPECT_FALSE(HasMove(e, M(C5, B6, MOVE_EP)));
}

// An en-passant capture answers a check when it takes the checking pawn and also when
// the capturing pawn lands on a slider's checking line; both carry the en-passant
// word of the capture list.  Colour twins included.
TEST(Evasions, EnPassantTakesTheCheckerOrBlocksTheLine) {
  struct Case {
    const char *fen;
    int from, to;
  };
  const Case cases[] = {
      {"7k/8/8/2pP4/3K4/8/8/8 w - c6 0 1", D5, C6},   // the pawn on c5 checks
      {"6b1/8/8/4pP2/8/8/K7/7k w - e6 0 1", F5, E6},  // e6 blocks the bishop's diagonal
  };
  for (const Case &c : cases)
    for (bool mirrored : {false, true}) {
      TestPosition P;
      P.SetFen(mirrored ? MirrorFen(c.fen) : c.fen);
      const int flip = mirrored ? 56 : 0;
      ASSERT_EQ(P->DYN->ep, c.to ^ flip) << c.fen << (mirrored ? " mirrored" : "");
      const uint32 word = CAPTURE_VALUE[wEnumP][bEnumP] | M(c.from ^ flip, c.to ^ flip, MOVE_EP);
      EXPECT_EQ(word & 0xFFFF0000u, 0xB0100000u);
      EXPECT_TRUE(Has(Evasions(P), word)) << c.fen << (mirrored ? " mirrored" : "");
      uint32 legal[MAX_MOVES];
      const int n = LegalMoves(P.get(), legal);
      EXPECT_NE(std::find(legal, legal + n, MoveKey(word)), legal + n) << c.fen << (mirrored ? " mirrored" : "");
    }
}

// Scores in the top half of a word are unsigned: a history of 32768 or more, and a
// negative positional gain as its 16-bit pattern, rank above smaller patterns.
TEST(Ordinary, ScoresOfTheTopBitAreUnsigned) {
  TestPosition P;
  // Searches run earlier in the same process leave their history and gains behind.
  ResetHistory();
  ResetPositionalGain();
  HISTORY[0][wEnumN][F3] = 0xFFFF;
  HISTORY[0][wEnumP][E4] = 0x8000;
  std::vector<uint32> o = Ordinary(P);
  EXPECT_TRUE(Has(o, 0xFFFF0000u | M(G1, F3)));
  EXPECT_TRUE(Has(o, 0x80000000u | M(E2, E4)));
  typeMoveList list[MAX_MOVES];
  for (size_t i = 0; i < o.size(); i++) list[i].move = o[i];
  SortOrdinary(list, list + o.size(), 0, 0, 0);
  EXPECT_EQ(list[0].move, 0xFFFF0000u | M(G1, F3));
  EXPECT_EQ(list[1].move, 0x80000000u | M(E2, E4));
  ResetHistory();

  MAX_POSITIONAL_GAIN[0][wEnumN][G1 << 6 | F3] = -1;
  MAX_POSITIONAL_GAIN[0][wEnumP][E2 << 6 | E4] = 5;
  typeMoveList *end = PositionalMoves(P.get(), list, -1);
  ASSERT_GE(end - list, 2);
  EXPECT_EQ(list[0].move, 0xFFFF0000u | M(G1, F3));
  EXPECT_EQ(list[1].move, 0x00050000u | M(E2, E4));
  ResetPositionalGain();
}

TEST(SortOrdinary, SortsAndDropsTheMovesAlreadyTried) {
  typeMoveList list[8] = {{0x10000001}, {0x30000002}, {0x20000003}, {0x50000004}, {0x40000005}, {0x00008006}};
  SortOrdinary(list, list + 6, 0x8002 /* compared on 15 bits */, 0x4, 0x0);
  std::vector<uint32> got = Words(list, list + 6);
  EXPECT_EQ(got, (std::vector<uint32>{0x40000005, 0x20000003, 0x10000001, 0x00008006, 0, 0}));
  typeMoveList one[2] = {{0x7}, {0}};
  SortOrdinary(one + 1, one, 1, 2, 3);  // an empty range changes nothing
  EXPECT_EQ(one[0].move, 0x7u);
}

// The Black twin of every generator produces the mirror image of the White one, word
// for word and in the same order.
TEST(Twins, BlackListsMirrorWhiteLists) {
  std::mt19937 rng(7);
  const char *starts[] = {"startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                          "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"};
  auto mirror = [](uint32 w) { return (w & ~0xFFFu) | (uint32)((MoveFrom(w) ^ 56) << 6 | (MoveTo(w) ^ 56)); };
  int positions = 0;
  for (const char *start : starts)
    for (int game = 0; game < 25; game++) {
      TestPosition P;
      P.Set(start);
      for (int ply = 0; ply < 60; ply++) {
        TestPosition Q;
        Q.SetFen(MirrorFen(P.Fen()));
        std::vector<uint32> a, b;
        Mobility(P.get());
        bool check = P->wtm ? (P->DYN->bAtt & P->bitboard[wEnumK]) : (P->DYN->wAtt & P->bitboard[bEnumK]);
        if (check) {
          a = Evasions(P), b = Evasions(Q);
        } else {
          a = Captures(P), b = Captures(Q);
          std::vector<uint32> a2 = Ordinary(P), b2 = Ordinary(Q);
          a.insert(a.end(), a2.begin(), a2.end());
          b.insert(b.end(), b2.begin(), b2.end());
        }
        ASSERT_EQ(a.size(), b.size()) << P.Fen();
        for (size_t i = 0; i < a.size(); i++) ASSERT_EQ(mirror(a[i]), b[i]) << P.Fen() << " entry " << i;
        positions++;
        uint32 moves[MAX_MOVES];
        int n = LegalMoves(P.get(), moves);
        if (n == 0 || P->DYN->reversible > 60) break;
        Make(P.get(), moves[rng() % n]);
      }
    }
  EXPECT_GT(positions, 1000);
}

}  // namespace

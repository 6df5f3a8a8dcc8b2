// Make, undo and the null move: what each leaves in the board and the record.
#include <gtest/gtest.h>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"

namespace {

// Moves are played on small positions, and the board, the current record and the keys are compared
// with values worked out by hand. M packs the squares and flag into the word that Make and Undo
// both take, and an undo needs the same word as its make. Each make leaves P->DYN at a new record,
// so anything needed from the old one is saved first. CheckFromScratch gives nullptr when the
// position is consistent, which covers state that the FEN text does not show.
uint32 M(int from, int to, uint32 flag = 0) { return MoveWord(from, to) | flag; }

TEST(Make, CastlingKingSideMovesTheRookAndDropsBothRights) {
  TestPosition P;
  P.SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 7 20");
  uint64 pawn_before = P->DYN->PAWN_HASH;
  // The word names only the king's squares; the rook's move from H1 to F1 follows from the flag.
  Make(P.get(), M(E1, G1, MOVE_CASTLE));
  EXPECT_EQ(P->sq[G1], wEnumK);
  EXPECT_EQ(P->sq[F1], wEnumR);
  EXPECT_EQ(P->sq[H1], 0);
  EXPECT_EQ(P->sq[E1], 0);
  EXPECT_EQ(P->wKsq, G1);
  EXPECT_EQ(P->DYN->oo, ook | ooq);
  EXPECT_EQ(P->DYN->reversible, 0);
  // The pawn key follows the king and the rights, not the rook.
  EXPECT_EQ(P->DYN->PAWN_HASH, pawn_before ^ ZOBRIST[wEnumK][E1] ^ ZOBRIST[wEnumK][G1] ^ ZobristCastling[ooK | ooQ]);
  EXPECT_EQ(CheckFromScratch(P.get()), nullptr);
  Undo(P.get(), M(E1, G1, MOVE_CASTLE));
  // The reversible count of 7 comes back from the earlier record, while the move number 20 is not
  // kept and prints as 0.
  EXPECT_EQ(P.Fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 7 0");
}

TEST(Make, CastlingQueenSideForBlack) {
  TestPosition P;
  P.SetFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
  Make(P.get(), M(E8, C8, MOVE_CASTLE));
  EXPECT_EQ(P->sq[C8], bEnumK);
  EXPECT_EQ(P->sq[D8], bEnumR);
  EXPECT_EQ(P->sq[A8], 0);
  EXPECT_EQ(P->DYN->oo, ooK | ooQ);
  EXPECT_EQ(CheckFromScratch(P.get()), nullptr);
}

TEST(Make, RookCapturedOnItsCornerTakesTheRightAway) {
  TestPosition P;
  P.SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  Make(P.get(), M(A1, A8));
  // One capture costs two rights: White's rook has left A1 and Black's has vanished from A8.
  EXPECT_EQ(P->DYN->oo, ooK | ook);
  EXPECT_EQ(P->DYN->cp, bEnumR);
  EXPECT_EQ(CheckFromScratch(P.get()), nullptr);
}

TEST(Make, DoubleStepSetsEnPassantOnlyBesideAnEnemyPawn) {
  TestPosition P;
  P.Set("startpos moves e2e4");
  // No Black pawn stands on d4 or f4, so the field stays 0, meaning no square.
  EXPECT_EQ(P->DYN->ep, 0);
  EXPECT_EQ(P.Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 0");
  P.Set("startpos moves e2e4 d7d5 e4e5 f7f5");
  EXPECT_EQ(P->DYN->ep, F6);
  EXPECT_EQ(P.Fen(), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 0");
  // A pinned neighbour still makes the square an en-passant square.
  P.Set("fen 4k3/8/8/8/r3p2K/8/3P4/8 w - - 0 1 moves d2d4");
  EXPECT_EQ(P->DYN->ep, D3);
  // Every later move and the null move clear it again, key included.
  uint64 with_ep = P->DYN->HASH;
  MakeNull(P.get());
  EXPECT_EQ(P->DYN->ep, 0);
  // The en-passant part of the key depends on the file alone, so D3 is taken out with FD.
  EXPECT_EQ(P->DYN->HASH, with_ep ^ ZobristWTM ^ ZobristEP[FD]);
  UndoNull(P.get());
}

TEST(Make, EnPassantCaptureRemovesThePawnAndUndoRestoresIt) {
  TestPosition P;
  P.Set("startpos moves e2e4 a7a6 e4e5 d7d5");
  const std::string before = P.Fen();
  uint32 ep = M(E5, D6, MOVE_EP);
  Make(P.get(), ep);
  EXPECT_EQ(P->sq[D5], 0);
  EXPECT_EQ(P->sq[D6], wEnumP);
  // The captured pawn stood on D5, not on the target square, and cp does not record it.
  EXPECT_EQ(P->DYN->cp, 0);
  EXPECT_EQ(CheckFromScratch(P.get()), nullptr);
  Undo(P.get(), ep);
  EXPECT_EQ(P.Fen(), before);
  // The FEN alone would not reveal a key or an occupancy board left wrong by the undo.
  EXPECT_EQ(CheckFromScratch(P.get()), nullptr);
}

// Bishops have separate codes for light and dark squares. In these cases the recount mark is set
// when the side already has a man of the promoted kind, so a second knight sets it and a first
// does not.
TEST(Make, PromotionCodesAndTheRecountMark) {
  struct Case {
    const char *fen;
    uint32 move;
    int code;
    bool recount;
  };
  const Case cases[] = {
      // b8 is a dark square, a8 a light one.
      {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", M(A7, B8, MOVE_PROMOTE_B), wEnumBD, false},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", M(A7, A8, MOVE_PROMOTE_B), wEnumBL, false},
      {"4k3/P7/8/8/8/8/8/3QK3 w - - 0 1", M(A7, A8, MOVE_PROMOTE_Q), wEnumQ, true},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", M(A7, A8, MOVE_PROMOTE_Q), wEnumQ, false},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", M(A7, A8, MOVE_PROMOTE_N), wEnumN, false},
      {"4k3/P7/8/8/8/8/8/1N2K3 w - - 0 1", M(A7, A8, MOVE_PROMOTE_N), wEnumN, true},
      {"4k3/8/8/8/8/8/p7/4K3 b - - 0 1", M(A2, A1, MOVE_PROMOTE_B), bEnumBD, false},
      {"4k3/8/8/8/8/8/p6r/4K3 b - - 0 1", M(A2, A1, MOVE_PROMOTE_R), bEnumR, true},
  };
  for (const Case &c : cases) {
    TestPosition P;
    P.SetFen(c.fen);
    const std::string before = P.Fen();
    Make(P.get(), c.move);
    EXPECT_EQ(P->sq[MoveTo(c.move)], c.code) << c.fen;
    // The mark is the top bit of the material word, above the index itself.
    EXPECT_EQ((P->DYN->material >> 31) != 0, c.recount) << c.fen;
    EXPECT_EQ(CheckFromScratch(P.get()), nullptr) << c.fen;
    Undo(P.get(), c.move);
    EXPECT_EQ(P.Fen(), before) << c.fen;
  }
}

TEST(Make, DispatchersCountNoNodeButTheTwinsDo) {
  TestPosition P;
  P->nodes = 0;
  // The start values lie on and beside multiples of 4096: 4095 must stay as it is, while 4096 must
  // become 4097.
  for (uint64 start : {0ULL, 1ULL, 4095ULL, 4096ULL, 8191ULL}) {
    NODE_CHECK = start;
    Make(P.get(), M(E2, E4));
    EXPECT_EQ(P->nodes, 0u);
    // Unchanged, except that from a multiple of 4096 it moves on by one.
    EXPECT_EQ(NODE_CHECK, start % 4096 == 0 ? start + 1 : start) << start;
    Undo(P.get(), M(E2, E4));
  }
  NODE_CHECK = 5;
  MakeWhite(P.get(), M(E2, E4));
  MakeBlack(P.get(), M(E7, E5));
  EXPECT_EQ(P->nodes, 2u);
  EXPECT_EQ(NODE_CHECK, 6u);  // only White moves of thread 0 count
  // Undone in reverse order, since each undo steps back from the latest record.
  UndoBlack(P.get(), M(E7, E5));
  UndoWhite(P.get(), M(E2, E4));
  P->cpu = 1;
  MakeWhite(P.get(), M(E2, E4));
  EXPECT_EQ(NODE_CHECK, 6u);
  UndoWhite(P.get(), M(E2, E4));
}

TEST(Make, RepetitionStackHoldsTheKeyOfEveryMove) {
  TestPosition P;
  P.Set("startpos moves g1f3 g8f6 f3g1 f6g8");
  // The height equals the number of moves played, and the top slot holds the current key.
  EXPECT_EQ(P->StackHeight, 4u);
  EXPECT_EQ(P->STACK[4], P->DYN->HASH);
  // The position repeats the start position.
  TestPosition S;
  EXPECT_EQ(P->DYN->HASH, S->DYN->HASH);
  // The offset is one more than the four moves, so the start position does not use DYN_ROOT
  // itself.
  EXPECT_EQ(P->DYN - P->DYN_ROOT, 5);
  EXPECT_EQ(P->DYN->reversible, 4);
}

TEST(Make, NullMoveChildRecord) {
  TestPosition P;
  P.Set("startpos moves e2e4");
  typeDYNAMIC *parent = P->DYN;
  // Distinct values are planted by hand so that what the child inherits, negates or clears can be
  // told apart.
  parent->Value = 37;
  parent->PositionalValue = -11;
  parent->lazy = 2;
  parent->flags = 0x1F;
  // Leftovers of an earlier use of the child record must not survive the pass.
  parent[1].wKcheck = parent[1].bKcheck = ~0ULL;
  parent[1].exact = 1;
  parent[1].flags = 0xFF;
  const uint64 key = parent->HASH;
  const uint64 stack = P->StackHeight;
  MakeNull(P.get());
  typeDYNAMIC *child = P->DYN;
  EXPECT_EQ(child, parent + 1);
  // The value changes sign for the other side and loses 5 more, giving -42, whereas
  // PositionalValue passes over with its sign unchanged.
  EXPECT_EQ(child->Value, -37 - 5);
  EXPECT_EQ(child->PositionalValue, -11);
  EXPECT_EQ(child->lazy, 2);
  // The two lowest bits are cleared and the rest of 0x1F is inherited.
  EXPECT_EQ(child->flags, 0x1C);
  EXPECT_EQ(child->wKcheck | child->bKcheck, 0ULL);
  EXPECT_EQ(child->exact, 0);
  EXPECT_EQ(child->move, 0);
  EXPECT_EQ(child->reversible, parent->reversible + 1);
  // After e2e4 there is no en-passant square, so only the turn changes the key.
  EXPECT_EQ(child->HASH, key ^ ZobristWTM);
  EXPECT_EQ(child->wAtt, parent->wAtt);
  EXPECT_EQ(P->STACK[P->StackHeight], child->HASH);
  EXPECT_EQ(P->wtm, 1);
  parent->flags = 0x03;  // a child's evaluation may rewrite the parent's flags
  UndoNull(P.get());
  EXPECT_EQ(P->DYN, parent);
  // UndoNull must bring back the flags from before the pass, not keep the 0x03 written meanwhile.
  EXPECT_EQ(parent->flags, 0x1F);
  EXPECT_EQ(P->StackHeight, stack);
  EXPECT_EQ(P->wtm, 0);
}

}  // namespace

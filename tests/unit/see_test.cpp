// The static exchange test on capture and quiet-move positions with known answers,
// each also in its colour-mirrored twin through the Black routine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"
#include "perft_cases.h"

namespace {

// Coordinate text to a move word of the position (en passant from the board).
uint32 Word(typePOS *P, const std::string &text) {
  const int from = Square(text.c_str()), to = Square(text.c_str() + 2);
  uint32 m = (uint32)(from << 6 | to);
  const int pi = P->sq[from];
  if ((pi & 7) == wEnumP && to == P->DYN->ep && to) m |= MOVE_EP;
  if (text.size() == 5) m |= text[4] == 'q' ? MOVE_PROMOTE_Q : MOVE_PROMOTE_N;
  return m;
}

std::string MirrorMove(const std::string &text) {
  std::string m = text;
  m[1] = (char)('1' + '8' - m[1]);
  m[3] = (char)('1' + '8' - m[3]);
  return m;
}

struct SeeCase {
  const char *name;
  const char *fen;  // White to move
  const char *move;
  bool expected;
};

void PrintTo(const SeeCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const SeeCase kSeeCases[] = {
  // The first cycle always runs: pawn takes a knight that a pawn defends, and with
  // nothing left to take back the answer is no, although the material is +225.
  {"PawnTakesKnightDefendedByPawn", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", false},
  {"PawnTakesKnightBackedByKnight", "4k3/8/2p5/3n4/4P3/2N5/8/4K3 w - - 0 1", "e4d5", true},
  {"PawnTakesUndefendedKnight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},
  // Queen takes a pawn guarded by a pawn: refused before any attacker is counted.
  {"QueenTakesPawnGuardedByPawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", false},
  {"QueenTakesLoosePawn", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", true},
  // Rook takes a pawn guarded by a knight, by a bishop, by a rook.
  {"RookTakesPawnGuardedByKnight", "4k3/8/2n5/8/3p4/8/8/3RK3 w - - 0 1", "d1d4", false},
  {"RookTakesPawnGuardedByBishop", "4k3/8/8/8/3p4/4b3/8/3RK3 w - - 0 1", "d1d4", false},
  {"RookTakesPawnGuardedByRook", "3rk3/8/8/8/3p4/8/8/3RK3 w - - 0 1", "d1d4", false},
  // A battery: the rook behind the capturing rook joins the exchange.
  {"RookBatteryTakesDefendedPawn", "3rk3/8/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d2d6", true},
  {"SingleRookTakesDefendedPawn", "3rk3/8/3p4/8/8/8/3R4/4K3 w - - 0 1", "d2d6", false},
  // The defenders' battery counts as well.
  {"RookBatteryAgainstBattery", "3rk3/3r4/3p4/8/8/8/3R4/3RK3 w - - 0 1", "d2d6", false},
  // A queen behind a bishop on the diagonal.
  {"BishopBackedByQueenXray", "4k3/8/5b2/4p3/8/8/1B6/Q3K3 w - - 0 1", "b2e5", true},
  {"BishopWithoutXray", "4k3/8/5b2/4p3/8/8/1B6/4K3 w - - 0 1", "b2e5", false},
  // Pins: a knight pinned against its king by a rook defends nothing, unless the
  // pinning rook itself is the man that moves.
  {"PinnedKnightDoesNotDefend", "4k3/8/8/4n3/8/3pR3/8/3RK3 w - - 0 1", "d1d3", true},
  {"PinnerMovesAndReleasesKnight", "4k3/8/8/4n3/8/3pR3/8/4K1R1 w - - 0 1", "e3d3", false},
  // A rook pinned on the file still takes on a square of that file.
  {"PinnedRookTakesOnPinLine", "4k2q/8/4r3/7R/8/8/8/4Q1K1 w - - 0 1", "h5e5", false},
  {"PinnedRookCannotLeaveLine", "4k2q/8/4r3/8/8/8/8/3RQ1K1 w - - 0 1", "d1d6", true},
  // En passant counts as a pawn move onto an empty square.
  {"EnPassantIntoPawnDefence", "4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},
  {"EnPassantUndefended", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
  // Kings: the enemy king may not take back a defended man; the own king may take
  // back only when nothing is left to answer.
  {"KingCannotRecaptureDefended", "8/8/4k3/4p3/8/5N2/8/4R1K1 w - - 0 1", "e1e5", true},
  {"KingRecapturesUndefended", "8/8/4k3/4p3/8/8/8/4R1K1 w - - 0 1", "e1e5", false},
  {"OwnKingTakesBackLast", "k7/8/8/3n2K1/5p2/4B3/8/8 w - - 0 1", "e3f4", true},
  {"OwnKingCannotTakeBackTwice", "k4r2/8/8/3n2K1/5p2/4B3/8/8 w - - 0 1", "e3f4", false},
  {"KingStepsNextToAttacker", "8/8/8/8/3k4/8/4K3/8 w - - 0 1", "e2e3", false},
  {"KingStepsToFreeSquare", "8/8/8/8/3k4/8/4K3/8 w - - 0 1", "e2f2", true},
  // Quiet moves: a knight onto a square a pawn guards is refused at once; a pawn
  // step is never refused that way, only by the exchange itself.
  {"KnightIntoPawnGuard", "4k3/8/4p3/8/8/2N5/8/4K3 w - - 0 1", "c3d5", false},
  {"PawnStepIntoKnightGuard", "4k3/8/5n2/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false},
  {"DefendedPawnStepIntoKnightGuard", "4k3/8/5n2/8/2PP4/8/8/4K3 w - - 0 1", "d4d5", true},
  {"PawnStepIntoPawnGuard", "4k3/8/4p3/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false},
};
// clang-format on

class SeeTableTest : public ::testing::TestWithParam<SeeCase> {};

TEST_P(SeeTableTest, AnswerAndMirroredAnswer) {
  const SeeCase &c = GetParam();
  TestPosition P;
  P.SetFen(c.fen);
  ASSERT_TRUE(P->wtm);
  EXPECT_EQ(WhiteSEE(P.get(), Word(P.get(), c.move)), c.expected) << c.fen << " " << c.move;
  TestPosition M;
  M.SetFen(MirrorFen(c.fen));
  const std::string mirrored = MirrorMove(c.move);
  EXPECT_EQ(BlackSEE(M.get(), Word(M.get(), mirrored)), c.expected) << MirrorFen(c.fen) << " " << mirrored;
}

INSTANTIATE_TEST_SUITE_P(Positions, SeeTableTest, ::testing::ValuesIn(kSeeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The test reads the position's x-ray owner entries nowhere: scribbling over them
// (as the attack maps of deeper positions do) changes no answer.
TEST(SeeTest, IgnoresTheXrayOwnerEntries) {
  for (const SeeCase &c : kSeeCases) {
    TestPosition P;
    P.SetFen(c.fen);
    const uint32 m = Word(P.get(), c.move);
    for (int s = 0; s < 64; s++) P->XRAYw[s] = P->XRAYb[s] = (uint8)MoveFrom(m);
    EXPECT_EQ(WhiteSEE(P.get(), m), c.expected) << c.name;
    for (int s = 0; s < 64; s++) P->XRAYw[s] = P->XRAYb[s] = (uint8)s;
    EXPECT_EQ(WhiteSEE(P.get(), m), c.expected) << c.name;
  }
}

// Over the positions of the perft trees, the Black routine on the mirrored position
// answers what the White one answers, move for move.
TEST(SeeTest, TwinsAgreeOverPerftPositions) {
  for (const PositionTree &tree : PerftTrees(2)) {
    TestPosition P;
    P.Set(tree.command);
    WalkPositions(P.get(), tree.depth, [&](typePOS *pos) {
      char fen[88];
      EmitFen(pos, fen);
      TestPosition M;
      M.SetFen(MirrorFen(fen));
      typeMoveList list[MAX_MOVES], mirror[MAX_MOVES];
      typeMoveList *end = CaptureMoves(pos, list, ~0ULL);
      end = OrdinaryMoves(pos, end);
      typeMoveList *mend = CaptureMoves(M.get(), mirror, ~0ULL);
      mend = OrdinaryMoves(M.get(), mend);
      ASSERT_EQ(end - list, mend - mirror) << fen;
      for (typeMoveList *p = list; p < end; p++) {
        const uint32 m = MoveKey(p->move);
        const uint32 mm = m ^ (56 << 6) ^ 56;
        EXPECT_EQ(SEE(pos, m), SEE(M.get(), mm)) << fen << " move " << m;
      }
    });
  }
}

}  // namespace

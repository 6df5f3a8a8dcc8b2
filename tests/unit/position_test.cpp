// Position set-up: what a FEN or a "position" command leaves on the board and in the
// records, and the FEN written back.
#include <gtest/gtest.h>

#include <cstring>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"
#include "search/position_command.h"

namespace {

// Each test loads a position through TestPosition, then compares fields of the board and of the
// current record, or the FEN written back, with expected values. CheckFromScratch backs several of
// them by recomputing what the set-up stored; a null result means nothing disagreed. Expected FENs
// end in 0 whatever move number was read, because that field is not kept. The last test works on
// global tables that outlive a single position, so it restores them through the calls it checks.
const char *const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0";

// Compares raw bytes, padding included, so a record passes only if the set-up wiped the whole of
// it. The static zero has its padding cleared too.
bool Zeroed(const typeDYNAMIC &d) {
  static const typeDYNAMIC zero = {};
  return memcmp((const void *)&d, (const void *)&zero, sizeof d) == 0;
}

TEST(SetUp, StartPosition) {
  TestPosition P;
  P.Set("startpos");
  EXPECT_EQ(P.Fen(), kStart);
  // All four castling rights are held, one bit each.
  EXPECT_EQ(P->DYN->oo, 15);
  EXPECT_EQ(P->DYN->ep, 0);
  // Bishops have a separate piece code for each square colour: c1 and f8 are dark, f1 and c8
  // light.
  EXPECT_EQ(P->sq[C1], wEnumBD);
  EXPECT_EQ(P->sq[F1], wEnumBL);
  EXPECT_EQ(P->sq[C8], bEnumBL);
  EXPECT_EQ(P->sq[F8], bEnumBD);
  EXPECT_EQ(P->DYN->STATIC, 0u);  // the Black rows mirror the White rows
  EXPECT_EQ(P->DYN->material, (419903u << 8) | 32);
  EXPECT_EQ(CheckFromScratch(P.get()), nullptr);
  // NewGame gives the same position.
  NewGame(P.get(), false);
  EXPECT_EQ(P.Fen(), kStart);
  EXPECT_EQ(NEW_GAME, 1);
}

TEST(SetUp, RecordsAndStacksAfterEverySetUp) {
  TestPosition P;
  // One TestPosition serves all three commands, so each set-up also has to replace what the
  // previous one left.
  for (const char *command : {"startpos", "startpos moves e2e4 e7e5", "fen 4k3/8/8/8/8/8/8/4K3 b - - 12 40"}) {
    // Leave leftovers behind that the set-up must clear.
    for (int i = 0; i < 4; i++) P->DYN_ROOT[i].Value = 99;
    P->height = 7;
    P.Set(command);
    EXPECT_TRUE(Zeroed(P->DYN_ROOT[0])) << command;
    EXPECT_EQ(P->height, 0) << command;
    EXPECT_EQ(BOARD_IS_OK, 1) << command;
    EXPECT_EQ(CheckFromScratch(P.get()), nullptr) << command;
  }
  P.Set("startpos");
  // Record 0 stays blank below the root, which sits in record 1. Each move played advances one
  // record, so two moves end at record 3 with a stack height of 2.
  EXPECT_EQ(P->DYN, P->DYN_ROOT + 1);
  EXPECT_EQ(P->StackHeight, 0u);
  P.Set("startpos moves e2e4 e7e5");
  EXPECT_EQ(P->DYN, P->DYN_ROOT + 3);
  EXPECT_EQ(P->StackHeight, 2u);
}

TEST(SetUp, FenFieldsAreReadAndWrittenBack) {
  struct Case {
    const char *fen, *written;
  };
  // The kept e6 case meets every condition at once: White to move, a Black pawn on e5, e6 and e7
  // empty, and a White pawn on d5 able to take.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 3 10", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 3 0"},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 0"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 300 1", "4k3/8/8/8/8/8/8/4K3 w - - 255 0"},  // held at 255
      {"4k3/8/8/8/8/8/8/4K3 w - - -4 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 0"},
      {"4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 0"},  // counters missing
      {"4k3/8/8/8/8/8/8/4K3 b - - 17", "4k3/8/8/8/8/8/8/4K3 b - - 17 0"},
      // En-passant fields that do not describe a double step just played are dropped.
      {"4k3/8/8/8/4p3/8/3P4/4K3 w - e3 0 1", "4k3/8/8/8/4p3/8/3P4/4K3 w - - 0 0"},    // wrong rank
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 0"},        // no pawn passed
      {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", "4k3/8/4n3/3Pp3/8/8/8/4K3 w - - 0 0"},  // square taken
      {"4k3/4n3/8/3Pp3/8/8/8/4K3 w - e6 0 1", "4k3/4n3/8/3Pp3/8/8/8/4K3 w - - 0 0"},  // origin taken
      {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 0"},        // nobody to take
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 0"},     // kept
  };
  for (const Case &c : cases) {
    TestPosition P;
    P.SetFen(c.fen);
    EXPECT_EQ(P.Fen(), c.written) << c.fen;
    EXPECT_EQ(CheckFromScratch(P.get()), nullptr) << c.fen;
  }
}

TEST(SetUp, MovesAfterAShortFenArePlayed) {
  TestPosition P;
  // The word "moves" stands where the half-move counter would be, and must still be recognised as
  // the start of the move list.
  P.Set("fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4");
  EXPECT_EQ(P.Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 0");
}

TEST(SetUp, MovesOnTheCurrentPositionAndUnknownWords) {
  TestPosition P;
  P.Set("startpos moves e2e4");
  P.Set("moves e7e5");
  EXPECT_EQ(P.Fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 0");
  // An unknown first word drops the whole command, its move list included: the knight is still on
  // g1.
  P.Set("xyz moves g1f3");
  EXPECT_EQ(P.Fen(), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 0");
}

TEST(SetUp, CastlingAndPromotionFromTheMoveList) {
  TestPosition P;
  // Castling resets the half-move counter.
  P.Set("startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1");
  // Four quiet moves follow e7e5, so a counter that merely went on would show 5 here, not 0.
  EXPECT_EQ(P.Fen(), "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 0 0");
  P.Set("fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8n");
  EXPECT_EQ(P->sq[A8], wEnumN);
  P.Set("fen 4k3/8/8/8/8/8/7p/4K3 b - - 0 1 moves h2h1b");
  // h1 is a light square, so the new bishop must get the light-square code.
  EXPECT_EQ(P->sq[H1], bEnumBL);
  // En passant from the move list.
  P.Set("startpos moves e2e4 a7a6 e4e5 d7d5 e5d6");
  // The pawn taken stood on d5, not on the target square d6, so the fifth rank must come out
  // empty.
  EXPECT_EQ(P.Fen(), "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 0");
}

TEST(SetUp, FenRoundTripsThroughEmitFen) {
  const char *fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 0",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 0",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 0",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 0",
  };
  for (const char *fen : fens) {
    TestPosition P;
    P.SetFen(fen);
    EXPECT_EQ(P.Fen(), fen);
    // And the colour-mirrored twin is read as written.
    TestPosition M;
    M.SetFen(MirrorFen(fen));
    EXPECT_EQ(M.Fen(), MirrorFen(fen));
  }
}

TEST(SetUp, OverfullMaterialAsksForARecount) {
  TestPosition P;
  P.SetFen("4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1");
  // A second White queen is already enough to set the flag.
  EXPECT_NE(P->DYN->material & MATERIAL_RECOUNT, 0u);
  P.SetFen("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  // One White queen adds 1 to the table index above the low 8 bits and 6 within them: 256 + 6 =
  // 262.
  EXPECT_EQ(P->DYN->material, (1u << 8) + 6);
}

TEST(SetUp, NewGameClearsTheTables) {
  TestPosition P;
  HISTORY[0][wEnumN][F3] = 9999;
  MAX_POSITIONAL_GAIN[1][bEnumQ][100] = 55;
  NewGame(P.get(), false);
  // With false as its second argument NewGame leaves the history alone; with true it goes back to
  // 2048, not to 0.
  EXPECT_EQ(HISTORY[0][wEnumN][F3], 9999);
  NewGame(P.get(), true);
  EXPECT_EQ(HISTORY[0][wEnumN][F3], 2048);
  EXPECT_EQ(MAX_POSITIONAL_GAIN[1][bEnumQ][100], 0);
  // A "position" command after a new game clears the positional gains again.
  MAX_POSITIONAL_GAIN[1][bEnumQ][100] = 55;
  P.Set("startpos");
  EXPECT_EQ(MAX_POSITIONAL_GAIN[1][bEnumQ][100], 0);
}

}  // namespace

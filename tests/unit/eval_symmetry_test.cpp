// The evaluation is colour-symmetric: a position and its colour-mirrored twin get the
// same value for the side to move, and positions without castling rights the same
// value as their a-h mirror.  Checked on random legal playouts from opening,
// middlegame and endgame positions.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "board/arrays.h"
#include "board/bits.h"
#include "engine_setup.h"
#include "eval/terms.h"
#include "perft.h"

namespace {

// The a-h mirror of a FEN (castling rights are not mirrored; callers use it only
// without them).
std::string FileMirrorFen(const std::string &fen) {
  std::istringstream in(fen);
  std::string board, side, castle, ep, rest;
  in >> board >> side >> castle >> ep;
  std::getline(in, rest);
  std::string out, rank;
  std::stringstream b(board);
  bool first = true;
  while (std::getline(b, rank, '/')) {
    if (!first) out += '/';
    first = false;
    out += std::string(rank.rbegin(), rank.rend());
  }
  if (ep != "-") ep[0] = (char)('a' + 'h' - ep[0]);
  return out + " " + side + " " + castle + " " + ep + rest;
}

// The deliberate asymmetries of the evaluation.
// 1. Two knights alone against a bare king with pawns: White's knights keep a
//    little of their value, Black's get none.
bool TwoKnightsAgainstPawns(const typePOS *P) {
  const uint64 *bb = P->bitboard;
  auto only_two_knights = [&](int off) {
    return POPCNT(bb[wEnumN + off]) == 2 && (bb[wEnumOcc + off] & ~bb[wEnumN + off] & ~bb[wEnumK + off]) == 0;
  };
  auto bare_with_pawns = [&](int off) {
    return bb[wEnumP + off] && (bb[wEnumOcc + off] & ~bb[wEnumP + off] & ~bb[wEnumK + off]) == 0;
  };
  return (only_two_knights(0) && bare_with_pawns(8)) || (only_two_knights(8) && bare_with_pawns(0));
}

// 2. Two rooks shut in beside their own king: White scores the lowest of them,
//    Black the highest.
uint64 CornerZone(int k) {
  auto sq = [](int f, int r) { return 1ULL << (8 * r + f); };
  const int f = k & 7, r = k >> 3;
  if (r != 0 && r != 7) return 0;
  const int in = r == 0 ? 1 : 6;  // the rank in front of the king
  switch (f) {
    case 1: return sq(0, r) | sq(0, in);
    case 2: return sq(0, r) | sq(1, r) | sq(0, in) | sq(1, in);
    case 5: return sq(6, r) | sq(7, r) | sq(6, in) | sq(7, in);
    case 6: return sq(7, r) | sq(7, in);
    default: return 0;
  }
}
bool TwoRooksInCorner(const typePOS *P) {
  return POPCNT(P->bitboard[wEnumR] & CornerZone(P->wKsq)) >= 2 ||
         POPCNT(P->bitboard[bEnumR] & CornerZone(P->bKsq)) >= 2;
}

// The pawn entries of twins: the score negated, every field exchanged between the
// colours, light and dark exchanged as the ranks are mirrored.
void ExpectMirroredPawnEntries(const typePawnEval &a, const typePawnEval &b, const std::string &fen) {
  EXPECT_EQ((uint32)(-(sint32)a.SCORE), b.SCORE) << fen;
  EXPECT_EQ(a.wKdanger, b.bKdanger) << fen;
  EXPECT_EQ(a.bKdanger, b.wKdanger) << fen;
  EXPECT_EQ(a.wPfile_count, b.bPfile_count) << fen;
  EXPECT_EQ(a.OpenFileCount, b.OpenFileCount) << fen;
  EXPECT_EQ(a.wPlight, b.bPdark) << fen;
  EXPECT_EQ(a.wPdark, b.bPlight) << fen;
  EXPECT_EQ(a.wPassedFiles, b.bPassedFiles) << fen;
  EXPECT_EQ(a.bPassedFiles, b.wPassedFiles) << fen;
  EXPECT_EQ(a.wDrawWeight, b.bDrawWeight) << fen;
}

struct Counts {
  int compared = 0, file_compared = 0, exempt = 0, failures = 0;
};

void CheckTwins(const std::string &fen, Counts &n) {
  static TestPosition A, B, F;  // large; kept between calls
  A.SetFen(fen);
  if (TwoKnightsAgainstPawns(A.get()) || TwoRooksInCorner(A.get())) {
    n.exempt++;
    return;
  }
  const sint32 value = A->DYN->Value;  // set-up runs the full evaluation
  const std::string mirror = MirrorFen(fen);
  B.SetFen(mirror);
  n.compared++;
  if (B->DYN->Value != value) {
    if (++n.failures <= 10)
      ADD_FAILURE() << fen << " gives " << value << ", its twin " << mirror << " " << B->DYN->Value;
  }
  typePawnEval pa, pb;
  PawnEval(A.get(), &pa);
  PawnEval(B.get(), &pb);
  if (n.failures <= 10) ExpectMirroredPawnEntries(pa, pb, fen);
  if (A->DYN->oo == 0) {
    const std::string file_mirror = FileMirrorFen(fen);
    F.SetFen(file_mirror);
    n.file_compared++;
    if (F->DYN->Value != value && ++n.failures <= 10)
      ADD_FAILURE() << fen << " gives " << value << ", its a-h mirror " << file_mirror << " " << F->DYN->Value;
  }
}

// A random legal game from the position, checking every position on the way; the
// in-game evaluation (with the move and the previous record) must agree with the
// evaluation of the same position set up afresh.
void Playout(const std::string &start, std::mt19937 &rng, int plies, Counts &n) {
  static TestPosition P;
  P.Set(start);
  uint32 moves[MAX_MOVES];
  for (int ply = 0; ply < plies; ply++) {
    CheckTwins(P.Fen(), n);
    const int count = LegalMoves(P.get(), moves);
    if (count == 0 || P->DYN - P->DYN_ROOT >= MAX_PLY_RECORDS - 2) return;
    // Prefer captures half the time so that games reach their endings.
    std::vector<uint32> captures;
    for (int i = 0; i < count; i++)
      if (P->sq[moves[i] & 63] || MoveIsEP(moves[i])) captures.push_back(moves[i]);
    uint32 move = moves[rng() % count];
    if (!captures.empty() && rng() % 2) move = captures[rng() % captures.size()];
    Make(P.get(), move);
    Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, move);
    const sint32 in_game = P->DYN->Value;
    static TestPosition Fresh;
    Fresh.SetFen(P.Fen());
    if (Fresh->DYN->Value != in_game && ++n.failures <= 10)
      ADD_FAILURE() << P.Fen() << " in game " << in_game << ", set up afresh " << Fresh->DYN->Value;
  }
}

TEST(EvalSymmetry, TwinsAgreeOnRandomPlayouts) {
  InitEngineTables();
  RANDOM_COUNT = 0;
  ZELPH_LOAD = 0;
  const char *starts[] = {
      "startpos",
      "startpos moves e2e4 d7d5 e4e5 f7f5",  // an en-passant square
      "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "fen r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10",
      "fen 2kr3r/ppp2ppp/2n5/3q4/3P4/2P2N2/P4PPP/R2QR1K1 b - - 0 15",
      "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "fen 8/5pk1/6p1/8/3P4/5K2/5P2/8 w - - 0 40",  // kings and pawns
      "fen 8/8/4k3/8/8/8/4P3/4K3 w - - 0 1",        // king and pawn
      "fen 8/8/8/4k3/8/8/8/2BNK3 w - - 0 1",        // bishop and knight
      "fen 8/5k2/8/2P5/8/8/r7/4K2R w - - 0 1",      // rooks
      "fen 3q4/5k2/8/3P4/8/8/6K1/4Q3 w - - 0 1",    // queens
      "fen 8/4kb2/8/3P4/2B5/8/5K2/8 w - - 0 1",     // opposite bishops
      "fen 8/4k3/8/2n1P3/8/3B4/5K2/8 b - - 0 1",    // knight and bishop
      "fen 8/p5k1/8/1N6/8/8/P4K2/8 w - - 0 1",      // lone minor
      "fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
      "fen 4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",  // castling in an ending
  };
  std::mt19937 rng(20240611);
  Counts n;
  for (int round = 0; round < 6; round++)
    for (const char *s : starts) Playout(s, rng, 110, n);
  RecordProperty("compared", n.compared);
  EXPECT_GE(n.compared, 10000);
  EXPECT_GE(n.file_compared, 3000);
  EXPECT_LT(n.exempt, n.compared / 50) << "the exemptions are rare";
  EXPECT_EQ(n.failures, 0);
}

// The two deliberate asymmetries, shown on their own.
TEST(EvalSymmetry, NamedAsymmetriesAreTheOnlyOnes) {
  InitEngineTables();
  RANDOM_COUNT = 0;
  TestPosition A, B;
  // White's knights against a king with a pawn keep weight 3; Black's get weight 0.
  A.SetFen("4k3/4p3/8/8/8/8/8/1N2K1N1 w - - 0 1");
  B.SetFen(MirrorFen("4k3/4p3/8/8/8/8/8/1N2K1N1 w - - 0 1"));
  EXPECT_TRUE(TwoKnightsAgainstPawns(A.get()));
  EXPECT_GT(A->DYN->Value, 0);
  EXPECT_NE(A->DYN->Value, B->DYN->Value);
  // Two rooks beside the king: White's a1 rook is found shut in by its a-pawn, while
  // Black's b8 rook is taken and has no pawn in front.  The board is its own mirror,
  // so its twin differs only by the side to move.
  const char *rooks = "rrk5/p7/8/8/8/8/P7/RRK5 w - - 0 1";
  A.SetFen(rooks);
  B.SetFen(MirrorFen(rooks));
  EXPECT_TRUE(TwoRooksInCorner(A.get()));
  EXPECT_LT(A->DYN->Value, 0);
  EXPECT_NE(A->DYN->Value, B->DYN->Value);
}

}  // namespace

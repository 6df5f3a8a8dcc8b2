// The move validity test against the generators: over every position of the perft
// trees (and of their colour-mirrored twins) a word is accepted exactly when it is,
// on its low 15 bits, a move the generators produce there, apart from the
// differences the rules themselves make (listed in Expected below).  Every accepted
// word is made and taken back without damage.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <random>
#include <string>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"
#include "perft_cases.h"

namespace {

struct Generated {
  std::bitset<32768> words;  // low 15 bits of every generated move
  uint32 list[MAX_MOVES];
  int n;
  bool in_check;
  uint64 enemy_att;
  int own_king;
};

void Generate(typePOS *P, Generated *g) {
  typeMoveList list[MAX_MOVES];
  typeMoveList *end = CaptureMoves(P, list, ~0ULL);
  end = OrdinaryMoves(P, end);
  g->words.reset();
  g->n = 0;
  for (typeMoveList *m = list; m < end; m++) {
    g->words.set(MoveKey(m->move));
    g->list[g->n++] = MoveKey(m->move);
  }
  const typeDYNAMIC *D = P->DYN;
  g->in_check = P->wtm ? (D->bAtt & P->bitboard[wEnumK]) != 0 : (D->wAtt & P->bitboard[bEnumK]) != 0;
  g->enemy_att = P->wtm ? D->bAtt : D->wAtt;
  g->own_king = P->wtm ? P->wKsq : P->bKsq;
}

// What the validity test must answer.  The words the generators produce (captures
// of all enemy men and the ordinary moves) are accepted, except:
//  - a king capture of a man on a square the enemy attacks (the capture generator
//    does not look at the attack set; the king rule of the validity test does);
//  - castling while in check (the ordinary generator, never called in check, does
//    not test the king's square);
// and a word the generators do not produce is refused, except that a castling flag
// on a move to any square but the two castling squares, and the unused flag 2, leave
// the move judged as the plain move without the flag.
bool Expected(const typePOS *P, const Generated &g, uint32 w) {
  w = MoveKey(w);
  const int to = MoveTo(w), fr = MoveFrom(w), flag = MoveFlag(w);
  const int g1 = P->wtm ? G1 : G8, c1 = P->wtm ? C1 : C8;
  if (flag == 1 && (to == g1 || to == c1)) return g.words[w] && !g.in_check;
  const uint32 plain = (flag == 1 || flag == 2) ? (w & 0xFFF) : w;
  if (!g.words[plain]) return false;
  if (fr == g.own_king && (g.enemy_att & SqSet[to])) return false;
  return true;
}

// The board part of a position and its current record, to compare after an undo.
struct Board {
  uint8 sq[64];
  uint64 bitboard[16], occ[4];
  typeDYNAMIC *DYN;
  uint64 HASH;
  uint8 wtm, wKsq, bKsq;
  explicit Board(const typePOS *P) {
    memcpy(sq, P->sq, sizeof sq);
    memcpy(bitboard, P->bitboard, sizeof bitboard);
    occ[0] = P->OccupiedBW, occ[1] = P->OccupiedL90, occ[2] = P->OccupiedL45, occ[3] = P->OccupiedR45;
    DYN = P->DYN, HASH = P->DYN->HASH, wtm = P->wtm, wKsq = P->wKsq, bKsq = P->bKsq;
  }
  bool Same(const typePOS *P) const {
    Board now(P);
    return !memcmp(sq, now.sq, sizeof sq) && !memcmp(bitboard, now.bitboard, sizeof bitboard) &&
           !memcmp(occ, now.occ, sizeof occ) && DYN == now.DYN && HASH == now.HASH && wtm == now.wtm &&
           wKsq == now.wKsq && bKsq == now.bKsq;
  }
};

class ValidityTest : public ::testing::TestWithParam<Tree> {};

TEST_P(ValidityTest, AcceptsExactlyTheGeneratedMoves) {
  const Tree &t = GetParam();
  TestPosition P;
  SetRoot(P, t);
  std::mt19937 rng(12345);
  Generated g;
  int failures = 0, positions = 0;
  uint64 accepted = 0, tried = 0;
  auto check = [&](typePOS *pos, uint32 w) {
    tried++;
    const bool want = Expected(pos, g, w), got = OK(pos, w);
    if (want != got && ++failures <= 10) {
      char fen[88], text[8];
      ADD_FAILURE() << EmitFen(pos, fen) << " word " << std::hex << w << " (" << Notate(MoveKey(w), text)
                    << ") expected " << want;
    }
    if (!got) return;
    accepted++;
    // Whatever is accepted can be made and taken back without damage.  Moves the
    // generators produce as they stand are the perft tests' business; of the others
    // every one is taken back and compared, one in four also checked from scratch.
    if (g.words[MoveKey(w)]) return;
    Board before(pos);
    Make(pos, MoveKey(w));
    const char *bad = (rng() & 3) ? nullptr : CheckFromScratch(pos);
    Undo(pos, MoveKey(w));
    if ((bad || !before.Same(pos)) && ++failures <= 10) {
      char fen[88];
      ADD_FAILURE() << EmitFen(pos, fen) << " word " << std::hex << w << " damaged the position " << (bad ? bad : "");
    }
  };
  WalkPositions(P.get(), t.tree.depth, [&](typePOS *pos) {
    positions++;
    Generate(pos, &g);
    // Every generated word with each of the eight flags, with and without the mark.
    for (int i = 0; i < g.n; i++)
      for (uint32 f = 0; f < 8; f++) check(pos, (g.list[i] & 0x0FFF) | f << 12 | (rng() & 1) << 15);
    // Random words, and random words from the side's own men.
    const uint64 own = pos->bitboard[pos->wtm ? wEnumOcc : bEnumOcc];
    int own_sq[16], n = 0;
    for (int s = 0; s < 64; s++)
      if (own & SqSet[s]) own_sq[n++] = s;
    for (int i = 0; i < 48; i++) check(pos, rng() & 0xFFFF);
    for (int i = 0; i < 48; i++) {
      const uint32 r = rng();
      uint32 flag = (r >> 12) & 7;
      if (r & 0x8000) flag = 0;  // mostly plain words
      check(pos, (uint32)own_sq[r % n] << 6 | ((r >> 4) & 63) | flag << 12);
    }
  });
  EXPECT_EQ(failures, 0);
  EXPECT_GT(positions, 0);
  EXPECT_GT(accepted, 0u);
  RecordProperty("positions", positions);
  RecordProperty("words", std::to_string(tried));
}

INSTANTIATE_TEST_SUITE_P(PerftTrees, ValidityTest, ::testing::ValuesIn(TreesAndMirrors(3)),
                         [](const auto &info) { return TreeName(info.param); });

// The faults the rules would let through, each refused.
struct Refusal {
  const char *name;
  const char *fen;
  int from, to;
  uint32 flag;
};
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

// clang-format off
const Refusal kRefusals[] = {
  // Pawn captures across the edge of the board: h3 to a5 is 7 squares up, but no capture.
  {"PawnCaptureAcrossEdgeH", "4k3/8/8/r7/8/7P/8/K7 w - - 0 1", H3, A5, 0},
  {"PawnCaptureAcrossEdgeA", "4k3/8/8/P6r/8/8/8/7K w - - 0 1", A5, H5, 0},
  {"EnPassantAcrossEdge", "4k3/7p/P7/6P1/8/8/8/4K3 b - - 0 1 moves h7h5", A6, H6, MOVE_EP},
  {"EnPassantWithoutSquare", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", B2, A1, MOVE_EP},
  // Castling out of check, and castling words that move another man onto the
  // castling squares.
  {"CastlingInCheck", "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", E1, G1, MOVE_CASTLE},
  {"CastlingInCheckQueenSide", "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", E1, C1, MOVE_CASTLE},
  {"KnightWithCastlingFlag", "4k3/8/8/8/8/8/4N3/R3K2R w KQ - 0 1", E2, G1, MOVE_CASTLE},
  {"RookWithCastlingFlag", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", A1, C1, MOVE_CASTLE},
  {"BishopWithCastlingFlag", "4k3/8/8/8/8/8/7B/R3K2R w KQ - 0 1", H2, G1, MOVE_CASTLE},
  // A promotion flag on a step that does not reach the last rank.
  {"PromotionFlagMidBoard", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", E2, E3, MOVE_PROMOTE_Q},
  {"PromotionFlagOnCapture", "4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", E2, D3, MOVE_PROMOTE_N},
  // A move onto an own man.
  {"LandsOnOwnMan", "4k3/8/8/8/8/8/8/3RKR2 w - - 0 1", D1, E1, 0},
};
// clang-format on

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, RefusedInEitherColour) {
  const Refusal &r = GetParam();
  TestPosition P;
  P.Set(std::string("fen ") + r.fen);
  const uint32 w = (uint32)(r.from << 6 | r.to) | r.flag;
  EXPECT_FALSE(OK(P.get(), w));
  TestPosition M;
  M.SetFen(MirrorFen(P.Fen()));
  EXPECT_FALSE(OK(M.get(), w ^ (56 << 6) ^ 56));
}

INSTANTIATE_TEST_SUITE_P(Faults, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

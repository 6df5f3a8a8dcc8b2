// The builder's own board against the test solver's mailbox board: the quiet-move
// counter and its en-passant set, the capture and promotion generators, and make and
// undo, on random positions of a few men and on hand-made edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "builder_setup.h"

namespace {

using solver::Board;

// Random legal positions with White to move: both kings and up to four other men.
std::vector<Board> RandomPositions(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Board> out;
  while ((int)out.size() < count) {
    Board b{};
    auto empty = [&](int lo, int hi) {
      for (;;) {
        const int s = lo + (int)(rng() % (unsigned)(hi - lo + 1));
        if (!b[s]) return s;
      }
    };
    b[empty(0, 63)] = 6;
    b[empty(0, 63)] = -6;
    const int men = 1 + (int)(rng() % 4);
    for (int k = 0; k < men; k++) {
      const int man = 1 + (int)(rng() % 5), sign = rng() % 2 ? 1 : -1;
      b[man == 1 ? empty(8, 55) : empty(0, 63)] = (int8_t)(man * sign);
    }
    // Legal with White to move: Black not in check, kings apart, at most two checkers.
    TestBoard t;
    ToPosition(b, true, &t.P);
    Mobility(&t.P);
    if (t.P.DYN->wAtt & SqSet[t.P.bKsq]) continue;
    if (POPCNT(t.P.DYN->wKcheck) > 2) continue;
    out.push_back(b);
  }
  return out;
}

Board Mirror(const Board &b) {
  Board m{};
  for (int s = 0; s < 64; s++) m[s] = (int8_t)-b[s ^ 56];
  return m;
}

struct Snapshot {
  uint8 sq[64];
  uint64 bb[16], occ[4];
  uint8 wtm, wK, bK;
  typeDYNAMIC *dyn;
  explicit Snapshot(const typePOS &P) {
    memcpy(sq, P.sq, sizeof sq);
    memcpy(bb, P.bitboard, sizeof bb);
    occ[0] = P.OccupiedBW, occ[1] = P.OccupiedL90, occ[2] = P.OccupiedL45, occ[3] = P.OccupiedR45;
    wtm = P.wtm, wK = P.wKsq, bK = P.bKsq, dyn = P.DYN;
  }
  bool operator==(const Snapshot &o) const {
    return !memcmp(sq, o.sq, sizeof sq) && !memcmp(bb, o.bb, sizeof bb) && !memcmp(occ, o.occ, sizeof occ) &&
           wtm == o.wtm && wK == o.wK && bK == o.bK && dyn == o.dyn;
  }
};

// The solver's legal captures and promotions of the side to move as (from, to), each
// promotion once.
std::set<std::pair<int, int>> SolverConversions(const Board &b, bool white) {
  std::set<std::pair<int, int>> out;
  for (const solver::Move &m : solver::LegalMoves(b, white))
    if (m.capture || m.promo) out.insert({m.from, m.to});
  return out;
}

// The generator's words that are legal, checked with the builder's make.
std::set<std::pair<int, int>> BuilderConversions(typePOS *P) {
  typeMoveList list[MAX_MOVES];
  Mobility(P);
  const bool white = P->wtm;
  if (white)
    WhiteCaptures(P, list, P->bitboard[bEnumOcc]);
  else
    BlackCaptures(P, list, P->bitboard[wEnumOcc]);
  std::set<std::pair<int, int>> out;
  for (typeMoveList *m = list; m->move; m++) {
    const Snapshot before(*P);
    Make(P, m->move);
    Mobility(P);
    const bool illegal = white ? (P->DYN->bAtt & SqSet[P->wKsq]) : (P->DYN->wAtt & SqSet[P->bKsq]);
    Undo(P, m->move);
    EXPECT_TRUE(Snapshot(*P) == before) << "make and undo of " << m->move;
    if (MoveIsPromotion(m->move)) {
      EXPECT_EQ(m->move & FLAG_MASK, MOVE_PROMOTE_Q);
    }
    if (!illegal) {
      EXPECT_TRUE(out.insert({MoveFrom(m->move), MoveTo(m->move)}).second) << "listed twice";
    }
  }
  return out;
}

TEST(BuilderBoard, CountWhiteCountsTheLegalQuietMovesAndTheirEnPassantSteps) {
  for (const Board &b : RandomPositions(20000, 1)) {
    TestBoard t;
    ToPosition(b, true, &t.P);
    uint64 ep = 0;
    const int n = CountWhite(&t.P, &ep);
    int want = 0;
    uint64 want_ep = 0;
    for (const solver::Move &m : solver::LegalMoves(b, true)) {
      if (m.capture || m.promo) continue;
      want++;
      if (m.dbl && (WhiteEP[File(m.to)] & t.P.bitboard[bEnumP])) want_ep |= SqSet[m.to];
    }
    ASSERT_EQ(n, want) << [&] {
      DrawBoard(&t.P);
      return "quiet moves";
    }();
    ASSERT_EQ(ep, want_ep);
  }
}

TEST(BuilderBoard, CapturesListEveryLegalCaptureAndPromotionOfBothColours) {
  for (const Board &w : RandomPositions(20000, 2)) {
    for (bool white : {true, false}) {
      const Board b = white ? w : Mirror(w);
      TestBoard t;
      ToPosition(b, white, &t.P);
      ASSERT_EQ(BuilderConversions(&t.P), SolverConversions(b, white)) << [&] {
        DrawBoard(&t.P);
        return white ? "White" : "Black";
      }();
    }
  }
}

// Squares by name, for the hand-made positions.
int S(const char *n) { return (n[0] - 'a') + 8 * (n[1] - '1'); }

Board Position(std::initializer_list<std::pair<const char *, int>> men) {
  Board b{};
  for (auto &m : men) b[S(m.first)] = (int8_t)m.second;
  return b;
}

TEST(BuilderBoard, EdgeCasesOfTheCounter) {
  struct Case {
    const char *what;
    Board b;
    int moves;
  };
  const Case cases[] = {
      // A pawn pinned along the king's file still pushes; one pinned on a diagonal
      // does not (king e1: 5 steps minus d2/f2 covered, + 2 pushes).
      {"file pin", Position({{"e1", 6}, {"e2", 1}, {"e8", -4}, {"a8", -6}}), 4 + 2},
      {"diagonal pin", Position({{"e1", 6}, {"f2", 1}, {"h4", -3}, {"a8", -6}}), 4},
      // Double check by a rook and a knight: only king steps off both lines.
      {"double check", Position({{"e1", 6}, {"e8", -4}, {"d3", -2}, {"a8", -6}, {"d2", 1}}), 2},
      // Check by a pawn: the square behind the king is free.
      {"pawn check", Position({{"e4", 6}, {"f5", -1}, {"a8", -6}}), 7},
  };
  for (const Case &c : cases) {
    TestBoard t;
    ToPosition(c.b, true, &t.P);
    uint64 ep;
    int want = 0;
    for (const solver::Move &m : solver::LegalMoves(c.b, true)) want += !(m.capture || m.promo);
    EXPECT_EQ(want, c.moves) << c.what << " (the case itself is wrong)";
    EXPECT_EQ(CountWhite(&t.P, &ep), c.moves) << c.what;
  }
  // Three checkers cannot arise in play: the count is 0 and the set all ones.
  TestBoard t;
  ToPosition(Position({{"e4", 6}, {"e8", -4}, {"a8", -3}, {"b8", -6}, {"f6", -2}}), true, &t.P);
  uint64 ep = 0;
  EXPECT_EQ(CountWhite(&t.P, &ep), 0);
  EXPECT_EQ(ep, ~0ULL);
}

TEST(BuilderBoard, EnPassantMakeAndUndo) {
  TestBoard t;
  ToPosition(Position({{"e1", 6}, {"e2", 1}, {"a2", 1}, {"d4", -1}, {"h8", -6}}), true, &t.P);
  const Snapshot start(t.P);
  // A double step beside a Black pawn sets the en-passant square; the capture leaves
  // the captured-man field at 0 and its take-back restores the pawn from the flag.
  const uint32 step = (uint32)(S("e2") << 6 | S("e4"));
  MakeWhite(&t.P, step);
  EXPECT_EQ(t.P.DYN->ep, S("e3"));
  const Snapshot stepped(t.P);
  const uint32 take = MOVE_EP | (uint32)(S("d4") << 6 | S("e3"));
  MakeBlack(&t.P, take);
  EXPECT_EQ(t.P.DYN->cp, 0);
  EXPECT_EQ(t.P.sq[S("e4")], 0);
  EXPECT_EQ(t.P.sq[S("e3")], bEnumP);
  UndoBlack(&t.P, take);
  EXPECT_TRUE(Snapshot(t.P) == stepped);
  UndoWhite(&t.P, step);
  EXPECT_TRUE(Snapshot(t.P) == start);
  // With no Black pawn beside the destination the step sets nothing.
  MakeWhite(&t.P, (uint32)(S("a2") << 6 | S("a4")));
  EXPECT_EQ(t.P.DYN->ep, 0);
}

TEST(BuilderBoard, PromotedBishopsTakeTheCodeOfTheirSquaresColour) {
  struct Case {
    const char *from, *to;
    bool white;
    int code;
  };
  const Case cases[] = {{"b7", "b8", true, wEnumBD},
                        {"b7", "a8", true, wEnumBL},
                        {"b2", "b1", false, bEnumBL},
                        {"b2", "a1", false, bEnumBD}};
  for (const Case &c : cases) {
    TestBoard t;
    // Men to capture on a8 and a1; the kings far away.
    ToPosition(Position({{"h4", 6}, {"h6", -6}, {c.from, c.white ? 1 : -1}, {c.white ? "a8" : "a1", c.white ? -2 : 2}}),
               c.white, &t.P);
    const Snapshot start(t.P);
    const uint32 move = MOVE_PROMOTE_B | (uint32)(S(c.from) << 6 | S(c.to));
    Make(&t.P, move);
    EXPECT_EQ(t.P.sq[S(c.to)], c.code) << c.from << c.to;
    EXPECT_TRUE(t.P.bitboard[c.code] & SqSet[S(c.to)]);
    Undo(&t.P, move);
    EXPECT_TRUE(Snapshot(t.P) == start) << c.from << c.to;
  }
}

}  // namespace

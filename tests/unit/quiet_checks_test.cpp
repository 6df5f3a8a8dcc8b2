// Quiet checks and positional moves.  Over every position of the perft trees (not in
// check) the quiet-check list is compared with a square-by-square reading of the
// rules: every move it holds gives check, and of the checking moves the generators
// produce it misses exactly those the rules leave out (discovered checks by a queen,
// a pawn step on the king's file, king steps that stay on a line of the enemy king,
// direct checks onto a guarded square or refused by the exchange test, pawn steps
// without support, and castling, en passant and promotions altogether).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"
#include "perft_cases.h"

namespace {

bool OnBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
bool Own(const typePOS *P, int s) { return P->sq[s] && ((P->sq[s] < 8) == (P->wtm != 0)); }
bool Enemy(const typePOS *P, int s) { return P->sq[s] && !Own(P, s); }
int Kind(const typePOS *P, int s) { return P->sq[s] & 7; }  // 1 pawn .. 7 queen
bool Diagonal(int a, int b) { return a != b && std::abs(File(a) - File(b)) == std::abs(Rank(a) - Rank(b)); }
bool Straight(int a, int b) { return a != b && (File(a) == File(b) || Rank(a) == Rank(b)); }

// Nothing stands strictly between a and b, which share a line.
bool Clear(const typePOS *P, int a, int b) {
  const int df = (File(b) > File(a)) - (File(b) < File(a)), dr = (Rank(b) > Rank(a)) - (Rank(b) < Rank(a));
  for (int f = File(a) + df, r = Rank(a) + dr; 8 * r + f != b; f += df, r += dr)
    if (P->sq[8 * r + f]) return false;
  return true;
}
bool SliderSees(const typePOS *P, int kind, int a, int b) {
  const bool diag = kind == wEnumBL || kind == wEnumBD || kind == wEnumQ;
  const bool straight = kind == wEnumR || kind == wEnumQ;
  return ((diag && Diagonal(a, b)) || (straight && Straight(a, b))) && Clear(P, a, b);
}
bool KnightHop(int a, int b) {
  const int df = std::abs(File(a) - File(b)), dr = std::abs(Rank(a) - Rank(b));
  return (df == 1 && dr == 2) || (df == 2 && dr == 1);
}
// A pawn of colour white on a attacks b.
bool PawnHits(bool white, int a, int b) {
  return std::abs(File(a) - File(b)) == 1 && Rank(b) - Rank(a) == (white ? 1 : -1);
}

// Men alone between a slider of the side to move and the enemy king, found by walking
// out from the king.
uint64 Shields(const typePOS *P, int king) {
  uint64 out = 0;
  for (int df = -1; df <= 1; df++)
    for (int dr = -1; dr <= 1; dr++) {
      if (!df && !dr) continue;
      int first = -1;
      for (int f = File(king) + df, r = Rank(king) + dr; OnBoard(f, r); f += df, r += dr) {
        const int s = 8 * r + f;
        if (!P->sq[s]) continue;
        if (first < 0) {
          first = s;
          continue;
        }
        const int k = Kind(P, s);
        const bool moves_here =
            (df && dr) ? (k == wEnumBL || k == wEnumBD || k == wEnumQ) : (k == wEnumR || k == wEnumQ);
        if (Own(P, s) && moves_here) out |= SqSet[first];
        break;
      }
    }
  return out;
}

bool GivesCheck(typePOS *P, uint32 m) {
  Make(P, m);
  Mobility(P);
  const bool check = P->wtm ? (P->DYN->bAtt & P->bitboard[wEnumK]) != 0 : (P->DYN->wAtt & P->bitboard[bEnumK]) != 0;
  Undo(P, m);
  return check;
}

// How many times the rules put the generated move m into the quiet-check list of
// the position with the excluded squares mask: once as a discovered check, once as
// a direct check.
int RuleCount(typePOS *P, uint32 m, uint64 mask) {
  const int fr = MoveFrom(m), to = MoveTo(m);
  if ((m & FLAG_MASK) != 0 || Own(P, to) || (mask & SqSet[to])) return 0;
  const bool white = P->wtm;
  const int B = white ? P->bKsq : P->wKsq;
  const uint64 shields = Shields(P, B);
  const int kind = Kind(P, fr);
  const bool push = File(fr) == File(to);
  int count = 0;

  if (shields & SqSet[fr]) {
    switch (kind) {
      case wEnumP: count += push ? File(fr) != File(B) : 1; break;
      case wEnumN:
      case wEnumBL:
      case wEnumBD:
      case wEnumR: count++; break;
      case wEnumK: {
        const uint64 eatt = white ? P->DYN->bAtt : P->DYN->wAtt;
        const bool stays = Straight(fr, B) ? (File(to) == File(B) || Rank(to) == Rank(B)) : Diagonal(to, B);
        count += !(eatt & SqSet[to]) && !stays;
        break;
      }
      default: break;  // a queen discovers nothing here
    }
  }

  // Enemy pawns and knights that guard a square, pinned ones left out.
  auto guarded_by = [&](int kind_wanted, int t) {
    for (int s = 0; s < 64; s++) {
      if (!Enemy(P, s) || Kind(P, s) != kind_wanted || (shields & SqSet[s])) continue;
      if (kind_wanted == wEnumP ? PawnHits(!white, s, t) : KnightHop(s, t)) return true;
    }
    return false;
  };
  switch (kind) {
    case wEnumP:
      if (!PawnHits(white, to, B)) break;
      if (!push) {
        count++;
      } else {
        bool backed = ((white ? P->DYN->wAtt : P->DYN->bAtt) & SqSet[to]) != 0;
        for (int r = 0; r < 8; r++) {
          const int s = 8 * r + File(fr);
          if (s != fr && Own(P, s) && (Kind(P, s) == wEnumR || Kind(P, s) == wEnumQ) && Clear(P, s, fr)) backed = true;
        }
        count += backed && SEE(P, m);
      }
      break;
    case wEnumN: count += KnightHop(to, B) && !guarded_by(wEnumP, to) && SEE(P, m); break;
    case wEnumBL:
    case wEnumBD: count += SliderSees(P, kind, to, B) && !guarded_by(wEnumP, to) && SEE(P, m); break;
    case wEnumR:
    case wEnumQ:
      count += SliderSees(P, kind, to, B) && !guarded_by(wEnumP, to) && !guarded_by(wEnumN, to) && SEE(P, m);
      break;
    default: break;
  }
  return count;
}

class QuietCheckTest : public ::testing::TestWithParam<Tree> {};

TEST_P(QuietCheckTest, ListHoldsTheChecksTheRulesKeep) {
  const Tree &t = GetParam();
  TestPosition P;
  SetRoot(P, t);
  int failures = 0, checked = 0;
  uint64 produced_total = 0, missed_checks = 0;
  WalkPositions(P.get(), t.tree.depth, [&](typePOS *pos) {
    if (InCheck(pos)) return;  // the nodes answer a check with evasions instead
    checked++;
    typeMoveList gen[MAX_MOVES];
    typeMoveList *gend = CaptureMoves(pos, gen, ~0ULL);
    gend = OrdinaryMoves(pos, gend);
    const uint64 enemy = pos->bitboard[pos->wtm ? bEnumOcc : wEnumOcc];
    const uint64 pawns = pos->bitboard[pos->wtm ? bEnumP : wEnumP];
    for (uint64 mask : {enemy, enemy & ~pawns}) {
      typeMoveList list[MAX_MOVES];
      typeMoveList *end = QuietChecks(pos, list, mask);
      std::map<uint32, int> got;
      for (typeMoveList *p = list; p < end; p++) {
        got[p->move]++;
        produced_total++;
      }
      auto fail = [&](const char *what, uint32 m, int want, int have) {
        if (++failures > 10) return;
        char fen[88], text[8];
        ADD_FAILURE() << EmitFen(pos, fen) << " mask " << std::hex << mask << ": " << what << " " << Notate(m, text)
                      << std::dec << " rules " << want << " list " << have;
      };
      for (typeMoveList *p = gen; p < gend; p++) {
        const uint32 m = MoveKey(p->move);
        const int want = RuleCount(pos, m, mask);
        auto it = got.find(m);
        const int have = it == got.end() ? 0 : it->second;
        if (want != have) fail("count differs for", m, want, have);
        if (have && !GivesCheck(pos, m)) fail("gives no check:", m, want, have);
        if (!want && !(mask & SqSet[MoveTo(m)]) && GivesCheck(pos, m)) missed_checks++;
        if (it != got.end()) got.erase(it);
      }
      for (auto &[m, n] : got) fail("not a generated move:", m, 0, n);
    }
  });
  EXPECT_EQ(failures, 0);
  EXPECT_GT(checked, 0);
  RecordProperty("quiet_checks", std::to_string(produced_total));
  RecordProperty("checks_left_out", std::to_string(missed_checks));
}

INSTANTIATE_TEST_SUITE_P(PerftTrees, QuietCheckTest, ::testing::ValuesIn(TreesAndMirrors(3)),
                         [](const auto &info) { return TreeName(info.param); });

// The edge cases of the rules, each in both colours.
// The squares the quiet-check generator is told to leave out.
enum Excluded { kEnemy, kEnemyPieces, kNothing };
struct QuietCase {
  const char *name;
  const char *fen;  // White to move
  Excluded excluded;
  const char *move;
  bool produced;
};
void PrintTo(const QuietCase &c, std::ostream *os) { *os << c.name; }

// clang-format off
const QuietCase kQuietCases[] = {
  {"CaptureCheckNotWithAllEnemyMasked", "4k3/8/8/4p3/8/8/8/4RK2 w - - 0 1", kEnemy, "e1e5", false},
  {"CaptureCheckWithNarrowMask", "4k3/8/8/4p3/8/8/8/4RK2 w - - 0 1", kEnemyPieces, "e1e5", true},
  {"PawnCaptureCheckUnfiltered", "8/8/5k2/4p3/3P4/8/8/4K3 w - - 0 1", kEnemyPieces, "d4e5", true},
  {"RookCheckOntoKnightGuard", "4k3/8/1n6/8/8/8/8/R3K3 w - - 0 1", kEnemy, "a1a8", false},
  {"BishopCheckOntoKnightGuard", "4k3/8/3n4/8/P7/3B4/8/4K3 w - - 0 1", kEnemy, "d3b5", true},
  {"BishopCheckOntoPawnGuard", "4k3/8/p7/8/P7/3B4/8/4K3 w - - 0 1", kEnemy, "d3b5", false},
  {"PawnPushCheckUnsupported", "8/8/4k3/8/3P4/8/8/4K3 w - - 0 1", kEnemy, "d4d5", false},
  {"PawnPushCheckBackedByRook", "8/8/4k3/8/3P4/8/8/3RK3 w - - 0 1", kEnemy, "d4d5", true},
  {"PawnDoubleStepCheckBacked", "8/8/8/4k3/8/8/3P4/3RK3 w - - 0 1", kEnemy, "d2d4", true},
  {"KingLeavesRankLine", "8/8/8/8/R2K3k/8/8/8 w - - 0 1", kEnemy, "d4d5", true},
  {"KingStepsOffRankDiagonally", "8/8/8/8/R2K3k/8/8/8 w - - 0 1", kEnemy, "d4e3", true},
  {"KingStaysOnRankLine", "8/8/8/8/R2K3k/8/8/8 w - - 0 1", kEnemy, "d4e4", false},
  {"KingLeavesDiagonal", "8/6k1/8/8/8/2K5/8/B7 w - - 0 1", kEnemy, "c3c4", true},
  {"KingStaysOnDiagonal", "8/6k1/8/8/8/2K5/8/B7 w - - 0 1", kEnemy, "c3d4", false},
  {"KnightDiscovers", "4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", kEnemy, "e4c5", true},
  {"PawnStepOnKingFileDiscoversNothing", "4k3/8/8/8/4P3/8/8/4RK2 w - - 0 1", kEnemy, "e4e5", false},
  // A pawn on the edge file does not capture round the board onto the far file.
  {"NoDiscoveringCaptureFromTheHFile", "7k/8/8/n7/8/7P/8/K6R w - - 0 1", kNothing, "h3a5", false},
  {"NoDiscoveringCaptureFromTheAFile", "k7/8/8/8/8/P6n/8/R5K1 w - - 0 1", kNothing, "a3h3", false},
  {"NoCheckingCaptureFromTheAFile", "8/8/6k1/P6n/8/8/8/4K3 w - - 0 1", kNothing, "a5h5", false},
};
// clang-format on

class QuietCaseTest : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietCaseTest, ProducedOrNotInEitherColour) {
  const QuietCase &c = GetParam();
  for (bool mirrored : {false, true}) {
    TestPosition P;
    P.SetFen(mirrored ? MirrorFen(c.fen) : c.fen);
    const int flip = mirrored ? 56 : 0;
    const uint32 m = (uint32)((Square(c.move) ^ flip) << 6 | (Square(c.move + 2) ^ flip));
    const uint64 enemy = P->bitboard[P->wtm ? bEnumOcc : wEnumOcc];
    const uint64 pawns = P->bitboard[P->wtm ? bEnumP : wEnumP];
    const uint64 mask = c.excluded == kEnemy ? enemy : c.excluded == kEnemyPieces ? enemy & ~pawns : 0;
    typeMoveList list[MAX_MOVES];
    typeMoveList *end = QuietChecks(P.get(), list, mask);
    const bool found = std::any_of(list, end, [m](const typeMoveList &x) { return x.move == m; });
    EXPECT_EQ(found, c.produced) << (mirrored ? "mirrored" : "");
    for (typeMoveList *p = list; p < end; p++) EXPECT_TRUE(GivesCheck(P.get(), p->move)) << p->move;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, QuietCaseTest, ::testing::ValuesIn(kQuietCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Positional moves: the quiet moves (no castling, captures or promotions) whose
// learned gain reaches the threshold, as gain x 65536 + move, highest first.
class PositionalTest : public ::testing::TestWithParam<Tree> {};

TEST_P(PositionalTest, QuietMovesAtOrAboveTheThresholdHighestFirst) {
  const Tree &t = GetParam();
  TestPosition P;
  SetRoot(P, t);
  std::mt19937 rng(99);
  for (auto &piece : MAX_POSITIONAL_GAIN[0])
    for (auto &g : piece) g = (sint16)((int)(rng() % 401) - 200);
  int failures = 0;
  WalkPositions(P.get(), t.tree.depth, [&](typePOS *pos) {
    if (InCheck(pos)) return;
    typeMoveList gen[MAX_MOVES];
    typeMoveList *gend = CaptureMoves(pos, gen, ~0ULL);
    gend = OrdinaryMoves(pos, gend);
    for (sint32 av : {0, 60, -150}) {
      std::vector<uint32> want;
      for (typeMoveList *p = gen; p < gend; p++) {
        const uint32 m = MoveKey(p->move);
        if ((m & FLAG_MASK) || pos->sq[MoveTo(m)]) continue;
        const int g = MAX_POSITIONAL_GAIN[0][pos->sq[MoveFrom(m)]][m & 0xFFF];
        if (g >= av) want.push_back((uint32)(uint16)g << 16 | m);
      }
      std::sort(want.begin(), want.end(), [](uint32 a, uint32 b) { return a > b; });
      typeMoveList list[MAX_MOVES];
      typeMoveList *end = PositionalMoves(pos, list, av);
      std::vector<uint32> got;
      for (typeMoveList *p = list; p < end; p++) got.push_back(p->move);
      if (got != want && ++failures <= 5) {
        char fen[88];
        ADD_FAILURE() << EmitFen(pos, fen) << " threshold " << av << ": " << got.size() << " words, wanted "
                      << want.size();
      }
      EXPECT_EQ(end->move, 0u);
    }
  });
  ResetPositionalGain();
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(PerftTrees, PositionalTest, ::testing::ValuesIn(TreesAndMirrors(3)),
                         [](const auto &info) { return TreeName(info.param); });

}  // namespace

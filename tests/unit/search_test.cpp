// The node searches driven as the root search drives them, on positions with known
// results: mates in 1 to 4 with their exact scores, winning captures and the only
// defences of tactical positions, and the draws by stalemate, by the fifty-move rule
// and by repetition.  Every position is also searched in its colour mirror, where
// the same moves, mirrored, must come out with the same scores.  The same position
// and depth give the same node count twice in a row after a new game, and a search
// that is stopped midway never stores a value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "search/hash.h"
#include "search/node_rules.h"
#include "search/position_command.h"
#include "search_harness.h"

namespace {

// The move text of the colour mirror: ranks counted from the other side.
std::string MirrorMove(std::string m) {
  for (size_t i : {1u, 3u}) m[i] = (char)('1' + '8' - m[i]);
  return m;
}

struct Known {
  const char *name;
  const char *fen;
  int depth;                   // half plies
  std::set<std::string> best;  // every move that achieves the result
  int score;                   // expected score, or kAnyScore
  int min_score;               // the score must at least reach this
};
constexpr int kAnyScore = 1 << 20;
void PrintTo(const Known &k, std::ostream *os) { *os << k.name; }

// Searches the position and its mirror.
void ExpectResult(const Known &k) {
  for (bool mirrored : {false, true}) {
    const std::string fen = mirrored ? MirrorFen(k.fen) : k.fen;
    const RootResult r = FreshSearch("fen " + fen, k.depth);
    std::set<std::string> best;
    for (const std::string &m : k.best) best.insert(mirrored ? MirrorMove(m) : m);
    SCOPED_TRACE(fen);
    EXPECT_TRUE(best.count(MoveText(r.move))) << "best move " << MoveText(r.move);
    if (k.score != kAnyScore) {
      EXPECT_EQ(r.score, k.score);
    }
    EXPECT_GE(r.score, k.min_score);
  }
}

constexpr int M = MATE;
const Known kMates[] = {
    {"BackRankMateIn1", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, {"a1a8"}, M - 1, 0},
    {"ScholarsMateIn1", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 4, {"f3f7"}, M - 1, 0},
    {"FoolsMateIn1", "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", 4, {"d8h4"}, M - 1, 0},
    {"SmotheredMateIn1", "6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", 4, {"g5f7"}, M - 1, 0},
    {"KnightSacrificeMateIn2",
     "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
     6,
     {"d5f6"},
     M - 3,
     0},
    {"LegalsMateIn2", "r2qkbnr/ppp2ppp/2np4/4N3/2B1P3/2N5/PPPP1PPP/R1BbK2R w KQkq - 0 6", 6, {"c4f7"}, M - 3, 0},
    // A mate in 4 comes first into sight here; the mate in 2 from 6 plies on.
    {"RookSacrificeMateIn2", "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 12, {"g2g1"}, M - 3, 0},
    {"QueenSacrificeMateIn2",
     "r1bq2r1/b4pk1/p1pp1p2/1p2pP2/1P2P1PB/3P4/1PPQ2P1/R3K2R w - - 0 1",
     8,
     {"d2h6"},
     M - 3,
     0},
    {"RookLiftMateIn3", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 10, {"f6a6"}, M - 5, 0},
    {"KingHuntMateIn3", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 10, {"f8c5"}, M - 5, 0},
    {"QueenRaidMateIn3", "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 10, {"b1g6"}, M - 5, 0},
    {"DoubleKnightMateIn4", "r1bk3r/pppq1ppp/5n2/4N1N1/2Bp4/Bn6/P4PPP/4R1K1 w - - 1 1", 12, {"e5f7"}, M - 7, 0},
    {"QueenSacrificeMateIn3", "r1b3kr/ppp1Bp1p/1b6/n2P4/2p3q1/2Q2N2/P4PPP/RN2R1K1 w - - 1 1", 10, {"c3h8"}, M - 5, 0},
    {"KnightsAndQueenMateIn3", "3r1r1k/1p3p1p/p2p4/4n1NN/6bQ/1BPq4/P3p1PP/1R5K w - - 0 1", 10, {"g5f7"}, M - 5, 0},
    {"QueenCheckMateIn4", "6k1/1p3pp1/p1b1p2p/q3r1b1/P7/1P5P/1NQ1RPP1/1B4K1 b - - 0 1", 12, {"a5e1"}, M - 7, 0},
};

const Known kTactics[] = {
    {"KnightTakesHangingQueen",
     "rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1",
     8,
     {"f3g5"},
     kAnyScore,
     600},
    {"KnightTakesQueenForMate",
     "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 3 3",
     8,
     {"f6h5"},
     kAnyScore,
     600},
    {"KnightForksKingAndRook", "r3k3/8/8/3N4/8/8/PPP5/4K3 w - - 0 1", 8, {"d5c7"}, kAnyScore, 300},
    {"KingTakesTheRook", "4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1", 8, {"e1e2"}, kAnyScore, 300},
    // The pinned queen must be taken, or the bishop is lost and the game with it.
    {"BishopTakesPinnedQueen", "k7/8/2q5/8/8/8/8/K6B w - - 0 1", 8, {"h1c6"}, kAnyScore, -100},
    // Defences: the only moves that do not lose at once.
    {"GuardTheBackRank", "2kr4/ppp5/8/8/8/8/PPP2q2/1K1R4 w - - 0 1", 8, {"d1h1", "d1c1"}, kAnyScore, -2000},
    {"StopTheScholarsMate",
     "r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 3 3",
     8,
     {"g7g6", "d8e7", "d8f6", "g8h6"},
     kAnyScore,
     -300},
};

class MateProblem : public ::testing::TestWithParam<Known> {};
TEST_P(MateProblem, FoundWithItsExactScore) { ExpectResult(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Search, MateProblem, ::testing::ValuesIn(kMates),
                         [](const auto &info) { return std::string(info.param.name); });

class Tactic : public ::testing::TestWithParam<Known> {};
TEST_P(Tactic, SolvedAtModestDepth) { ExpectResult(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Search, Tactic, ::testing::ValuesIn(kTactics),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SearchDraws, FiftyMoveRuleOutweighsAMateInOne) {
  for (const char *fen : {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 1", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 99 1"}) {
    const RootResult r = FreshSearch(std::string("fen ") + fen, 8);
    EXPECT_EQ(r.score, 0) << fen;
  }
}

TEST(SearchDraws, NoLegalMoveIsMateOrStalemate) {
  RootResult r = FreshSearch("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 6);
  EXPECT_EQ(r.move, 0u);
  EXPECT_EQ(r.score, 0);
  r = FreshSearch("fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 6);
  EXPECT_EQ(r.move, 0u);
  EXPECT_EQ(r.score, -MATE);
}

// The side with only a rook left against a queen checks until it is taken with
// stalemate or the checks repeat: the score stays at a draw (the side to move at the
// horizon keeps its small tempo bonus), far from the queen's worth.
TEST(SearchDraws, DesperadoRookHoldsTheDraw) {
  for (bool mirrored : {false, true}) {
    const std::string fen = "7k/8/6QK/8/8/8/8/r7 b - - 0 1";
    for (int depth : {12, 16, 20}) {
      const RootResult r = FreshSearch("fen " + (mirrored ? MirrorFen(fen) : fen), depth);
      EXPECT_LE(std::abs(r.score), 5) << depth;
      EXPECT_EQ(MoveText(r.move), mirrored ? "a8h8" : "a1h1");
    }
  }
}

// A move into a stalemate scores 0 in every node kind that can see it.
TEST(SearchDraws, StalemateScoresZeroInEveryNodeKind) {
  for (bool mirrored : {false, true}) {
    const std::string fen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    TestPosition tp;
    NewGame(tp.get(), true);
    tp.SetFen(mirrored ? MirrorFen(fen) : fen);
    PrepareSearch(tp);
    typePOS *P = tp.get();
    const bool w = P->wtm;
    auto pv = [&](int depth) {
      return w ? PVNode<true>(P, -MATE, MATE, depth, 0) : PVNode<false>(P, -MATE, MATE, depth, 0);
    };
    EXPECT_EQ(pv(4), 0);
    EXPECT_EQ(pv(12), 0);
    HashClear();
    EXPECT_EQ(w ? CutNode<true>(P, 1, 10) : CutNode<false>(P, 1, 10), 0);
    EXPECT_EQ(w ? AllNode<true>(P, 1, 10) : AllNode<false>(P, 1, 10), 0);
    EXPECT_EQ(w ? LowDepth<true>(P, 1, 4) : LowDepth<false>(P, 1, 4), 0);
    EXPECT_EQ(w ? CutNode<true>(P, -1, 10) : CutNode<false>(P, -1, 10), 0);
  }
}

// After 1. Nf3 Nf6 2. Ng1, Black's Ng8 repeats the start position.
TEST(SearchDraws, RepetitionOfAGamePositionScoresZero) {
  TestPosition tp;
  NewGame(tp.get(), true);
  tp.Set("startpos moves g1f3 g8f6 f3g1");
  PrepareSearch(tp);
  typePOS *P = tp.get();
  const uint32 back = (uint32)(Square("f6") << 6 | Square("g8"));
  MakeBlack(P, back);
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, back);
  EXPECT_EQ(PVNode<true>(P, -MATE, MATE, 10, 0), 0);
  EXPECT_EQ(CutNode<true>(P, 50, 10), 0);
  EXPECT_EQ(AllNode<true>(P, -50, 10), 0);
  EXPECT_EQ(LowDepth<true>(P, 50, 4), 0);
  EXPECT_EQ(Qsearch<true>(P, 50, 0), 0);
  EXPECT_EQ(PVQsearch<true>(P, -MATE, MATE, 1), 0);
  UndoBlack(P, back);
}

// A mate found by one search is still scored right by the search of a later move,
// which meets the same positions nearer its own root: the tables keep a mate as its
// distance from the stored position, not from the root that found it.  One ply on,
// the shallow search sees the mate only through the table.
TEST(SearchMates, ScoresCountDownIntoTheNextSearch) {
  const char *fen = "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1";
  for (bool mirrored : {false, true}) {
    const std::string f = mirrored ? MirrorFen(fen) : fen;
    SCOPED_TRACE(f);
    const RootResult first = FreshSearch("fen " + f, 10);
    ASSERT_EQ(first.score, MATE - 5);
    ASSERT_EQ(MoveText(first.move), mirrored ? "f3a3" : "f6a6");
    TestPosition next;
    next.Set("fen " + f + " moves " + MoveText(first.move));
    EXPECT_EQ(SearchToDepth(next, 2).score, 4 - MATE);
  }
}

TEST(SearchDeterminism, SameNodesAndValueAfterANewGame) {
  for (const char *position :
       {"startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "startpos moves e2e4 e7e5 g1f3 b8c6 f1b5"}) {
    const RootResult a = FreshSearch(position, 16);
    const RootResult b = FreshSearch(position, 16);
    EXPECT_EQ(a.nodes, b.nodes) << position;
    EXPECT_EQ(a.score, b.score) << position;
    EXPECT_EQ(a.move, b.move) << position;
    EXPECT_GT(a.nodes, 1000u);
  }
}

#ifdef HALDRIN_CHECKS
// The search stops itself after a given number of moves; no node may store what it
// found after that, and every node on the way out answers 0.
TEST(SearchStop, NothingIsStoredOnceTheStopFlagIsSet) {
  for (const char *position : {"startpos", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                               "fen 2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1"}) {
    const uint64 full = FreshSearch(position, 14).nodes;
    for (uint64 stop_at : {full / 7, full / 3, full / 2, full - 5}) {
      STORES_AFTER_STOP = 0;
      STOP_AFTER_NODES = stop_at;
      const RootResult r = FreshSearch(position, 14);
      STOP_AFTER_NODES = 0;
      EXPECT_EQ(STORES_AFTER_STOP, 0u) << position << " stopped after " << stop_at;
      EXPECT_LE(r.nodes, stop_at + 16);
    }
  }
}
#endif

}  // namespace

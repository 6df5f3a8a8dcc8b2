// The rules the node searches share, each tested on a node called directly: the
// threshold clamp, the draw tests, the height cap, which table bounds each kind
// trusts, the exclusion keys, the null move's hand-back, the move-back rule, the end
// of the move list with and without legal moves, the quiescence stand pat, the
// hopeless-score exit, the history arithmetic and the repetition keys a search
// starts from.
#include <gtest/gtest.h>

#include <string>

#include "board/setup.h"
#include "search/hash.h"
#include "search/node_rules.h"
#include "search/position_command.h"
#include "search_harness.h"

namespace {

// A position prepared as for a search, with empty tables.
struct Prepared {
  TestPosition tp;
  explicit Prepared(const std::string &position) {
    NewGame(tp.get(), true);
    tp.Set(position);
    PrepareSearch(tp);
  }
  typePOS *P() { return tp.get(); }
  uint64 Key() { return tp->DYN->HASH; }
};

// Every null-window kind for the side to move of P.
enum class Kind { Cut, CutCheck, All, AllCheck, Exclude, ExcludeCheck, LowDepth, LowDepthCheck, Q, QCheck };
const Kind kAllKinds[] = {Kind::Cut,          Kind::CutCheck, Kind::All,           Kind::AllCheck, Kind::Exclude,
                          Kind::ExcludeCheck, Kind::LowDepth, Kind::LowDepthCheck, Kind::Q,        Kind::QCheck};
template <bool W>
int NodeT(Kind k, typePOS *P, int VALUE, int depth, uint32 move) {
  switch (k) {
    case Kind::Cut: return CutNode<W>(P, VALUE, depth);
    case Kind::CutCheck: return CutNodeCheck<W>(P, VALUE, depth);
    case Kind::All: return AllNode<W>(P, VALUE, depth);
    case Kind::AllCheck: return AllNodeCheck<W>(P, VALUE, depth);
    case Kind::Exclude: return Exclude<W>(P, VALUE, depth, move);
    case Kind::ExcludeCheck: return ExcludeCheck<W>(P, VALUE, depth, move);
    case Kind::LowDepth: return LowDepth<W>(P, VALUE, depth);
    case Kind::LowDepthCheck: return LowDepthCheck<W>(P, VALUE, depth);
    case Kind::Q: return Qsearch<W>(P, VALUE, 0);
    case Kind::QCheck: return QsearchCheck<W>(P, VALUE, 0);
  }
  return 0;
}
int Node(Kind k, typePOS *P, int VALUE, int depth, uint32 move = 0) {
  return P->wtm ? NodeT<true>(k, P, VALUE, depth, move) : NodeT<false>(k, P, VALUE, depth, move);
}
int PV(typePOS *P, int alpha, int beta, int depth) {
  return P->wtm ? PVNode<true>(P, alpha, beta, depth, InCheck(P)) : PVNode<false>(P, alpha, beta, depth, InCheck(P));
}

uint32 Move(const char *text) { return (uint32)(Square(text) << 6 | Square(text + 2)); }

// The entry of the key's bucket whose check word matches, or null.
typeHash *Entry(uint64 key) {
  typeHash *bucket = HashBucket(key);
  for (int i = 0; i < 4; i++)
    if (bucket[i].hash == HashCheck(key)) return bucket + i;
  return nullptr;
}

const char *kOpening = "startpos moves e2e4 e7e5 g1f3 b8c6";

TEST(NodeRules, ThresholdsBeyondTheMateRangeAnswerWithTheBoundEvenWhenStopped) {
  Prepared p(kOpening);
  p.P()->stop = 1;
  for (Kind k : kAllKinds) {
    EXPECT_EQ(Node(k, p.P(), 30500, 10), 29999);
    EXPECT_EQ(Node(k, p.P(), 30000, 10), 29999);
    EXPECT_EQ(Node(k, p.P(), -30000, 10), -29999);
    // Inside the range the stop flag answers (a low-depth node first gives up a
    // hopeless threshold).
    if (k != Kind::LowDepth) {
      EXPECT_EQ(Node(k, p.P(), 29999, 10), 0);
    }
  }
  EXPECT_EQ(PV(p.P(), 30001, 30002, 10), 30000);
  EXPECT_EQ(PV(p.P(), -30005, -30001, 10), -30000);
}

TEST(NodeRules, StoppedNodesAnswerZeroAndStoreNothing) {
  Prepared p(kOpening);
  p.P()->stop = 1;
  for (Kind k : kAllKinds) EXPECT_EQ(Node(k, p.P(), 40, 12, Move("f1b5")), 0);
  EXPECT_EQ(PV(p.P(), -100, 100, 12), 0);
  EXPECT_EQ(Entry(p.Key()), nullptr);
}

// The fifty-move rule and a repetition answer 0 before the table is probed.
TEST(NodeRules, DrawsComeBeforeTheTable) {
  Prepared p("fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 100 3");
  HashLowerNew(p.Key(), (int)Move("f1b5"), 40, 500);
  HashUpperNew(p.Key(), 40, -500);
  for (Kind k : kAllKinds) EXPECT_EQ(Node(k, p.P(), 100, 12), 0);
  EXPECT_EQ(PV(p.P(), -100, 100, 12), 0);
}

// After 1. Nf3 Nf6 2. Ng1 Ng8 the start position is on the board again, four plies
// later; with a reversible count below 4 nothing is looked for.
TEST(NodeRules, RepetitionNeedsFourReversiblePlies) {
  Prepared p("startpos moves g1f3 g8f6 f3g1 f6g8");
  ASSERT_EQ(p.P()->DYN->reversible, 4);
  EXPECT_EQ(Node(Kind::Cut, p.P(), 50, 10), 0);
  EXPECT_EQ(PV(p.P(), -100, 100, 6), 0);
  p.P()->DYN->reversible = 3;
  HashClear();
  EXPECT_NE(PV(p.P(), -100, 100, 6), 0);
}

TEST(NodeRules, LinesEndOnTheStaticValueAtTheHeightCap) {
  Prepared p(kOpening);
  typePOS *P = p.P();
  P->height = MAX_HEIGHT;
  const int V = P->DYN->Value;
  for (Kind k : kAllKinds) EXPECT_EQ(Node(k, P, V + 40, 12), V);
  EXPECT_EQ(PV(P, -100, 100, 12), V);
  P->height = MAX_HEIGHT - 1;
  EXPECT_GT(P->wtm ? CutNode<true>(P, -200, 10) : CutNode<false>(P, -200, 10), -200);
}

// A bound that would decide the node, marked as coming from the other kind, or
// stored without a move for a side that has no piece.
struct TrustCase {
  const char *name;
  const char *position;
  bool lower;    // a lower bound of 12345, else an upper bound of -12345
  int tag;       // 0, HASH_ALL or HASH_CUT
  bool no_move;  // stored without a move
  Kind kind;
  bool trusted;
};
void PrintTo(const TrustCase &c, std::ostream *os) { *os << c.name; }
const char *kPawnEnding = "fen 8/5k2/8/3p4/3P4/8/5K2/8 w - - 0 1";
const char *kInCheck = "fen rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3";
const TrustCase kTrust[] = {
    {"CutIgnoresAllTaggedLower", kOpening, true, HASH_ALL, false, Kind::Cut, false},
    {"CutTrustsUntaggedLower", kOpening, true, 0, false, Kind::Cut, true},
    {"AllTrustsAllTaggedLower", kOpening, true, HASH_ALL, false, Kind::All, true},
    {"AllIgnoresCutTaggedUpper", kOpening, false, HASH_CUT, false, Kind::All, false},
    {"AllTrustsUntaggedUpper", kOpening, false, 0, false, Kind::All, true},
    {"CutTrustsCutTaggedUpper", kOpening, false, HASH_CUT, false, Kind::Cut, true},
    {"ExcludeTrustsEither", kOpening, true, HASH_ALL, false, Kind::Exclude, true},
    {"MovelessLowerTrustedWithPieces", kOpening, true, 0, true, Kind::Cut, true},
    {"MovelessLowerIgnoredByCutWithoutPieces", kPawnEnding, true, 0, true, Kind::Cut, false},
    {"MovelessLowerIgnoredByAllWithoutPieces", kPawnEnding, true, 0, true, Kind::All, false},
    {"MovelessLowerTrustedByCutInCheck", kInCheck, true, 0, true, Kind::CutCheck, true},
    {"AllInCheckIgnoresCutTaggedUpper", kInCheck, false, HASH_CUT, false, Kind::AllCheck, false},
    {"CutInCheckIgnoresAllTaggedLower", kInCheck, true, HASH_ALL, false, Kind::CutCheck, false},
};
class BoundTrust : public ::testing::TestWithParam<TrustCase> {};
TEST_P(BoundTrust, DecidesTheNodeOnlyWhenTrusted) {
  const TrustCase &c = GetParam();
  Prepared p(c.position);
  typePOS *P = p.P();
  uint64 key = p.Key();
  if (c.kind == Kind::Exclude) key = P->wtm ? ExclusionKey<true>(key, Move("f1b5")) : ExclusionKey<false>(key, 0);
  uint32 any_move = 0;
  {
    typeMoveList list[MAX_MOVES];
    typeMoveList *end = InCheck(P) ? EvasionMoves(P, list, ~0ULL) : OrdinaryMoves(P, list);
    ASSERT_GT(end - list, 0);
    any_move = MoveKey(list[0].move);
  }
  const int move = c.no_move ? 0 : (int)any_move;
  if (c.lower) {
    if (c.tag == HASH_ALL)
      HashLowerALLNew(key, move, 20, 12345);
    else
      HashLowerNew(key, move, 20, 12345);
  } else {
    if (c.tag == HASH_CUT)
      HashUpperCUTNew(key, 20, -12345);
    else
      HashUpperNew(key, 20, -12345);
  }
  const int VALUE = 10;
  const int v = Node(c.kind, P, VALUE, 10, Move("f1b5"));
  if (c.trusted)
    EXPECT_EQ(v, c.lower ? 12345 : -12345);
  else
    EXPECT_NE(v, c.lower ? 12345 : -12345);
}
INSTANTIATE_TEST_SUITE_P(NodeRules, BoundTrust, ::testing::ValuesIn(kTrust),
                         [](const auto &info) { return std::string(info.param.name); });

// A bound that ends a deep node refreshes the entry's age; the low-depth and
// quiescence nodes leave it alone.
TEST(NodeRules, OnlyDeepNodesRefreshTheAgeOfADecidingEntry) {
  for (Kind k : {Kind::Cut, Kind::All, Kind::LowDepth, Kind::Q}) {
    Prepared p(kOpening);
    HashLowerNew(p.Key(), (int)Move("f1b5"), 20, 500);
    IncrementAge();
    ASSERT_EQ(Node(k, p.P(), 100, 10), 500);
    const typeHash *e = Entry(p.Key());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->age == (uint8)AGE, k == Kind::Cut || k == Kind::All) << (int)k;
  }
}

TEST(NodeRules, ExactEntriesEndPVNodesOutsideAnalysis) {
  Prepared p(kOpening);
  HashExactNew(p.Key(), (int)Move("f1b5"), 12, 77, HASH_EXACT);
  EXPECT_EQ(PV(p.P(), -100, 100, 12), 77);
  EXPECT_EQ((p.P()->DYN + 1)->move, Move("f1b5"));
  // Bounds never end a PV node, and neither does an exact entry of less depth.
  EXPECT_NE(PV(p.P(), -100, 100, 14), 77);
  ANALYSING = 1;
  HashExactNew(p.Key(), (int)Move("f1b5"), 40, 77, HASH_EXACT);
  EXPECT_NE(PV(p.P(), -100, 100, 12), 77);
  ANALYSING = 0;
}

// The exclusion keys of different moves differ from each other and from the
// position's key, also for a king move in two positions that differ only in the
// king's square.
TEST(NodeRules, ExclusionKeysKeepTheWholePositionApart) {
  Prepared a("fen 4k3/8/8/8/8/8/3P4/4K3 w - - 0 1"), b("fen 4k3/8/8/8/8/8/3P4/3K4 w - - 0 1");
  const uint64 ka = ExclusionKey<true>(a.Key(), Move("e1e2")), kb = ExclusionKey<true>(b.Key(), Move("d1e2"));
  EXPECT_NE(ka, kb);
  EXPECT_NE(ka, a.Key());
  EXPECT_NE(ExclusionKey<true>(a.Key(), Move("e1f2")), ka);
  // The king's own keys would have cancelled the king out of both.
  const uint64 old_a = a.Key() ^ ZOBRIST[wEnumK][Square("e1")] ^ ZOBRIST[bEnumK][Square("e2")];
  const uint64 old_b = b.Key() ^ ZOBRIST[wEnumK][Square("d1")] ^ ZOBRIST[bEnumK][Square("e2")];
  EXPECT_EQ(old_a, old_b);
  // An exclusion result never answers for the full position.
  Exclude<true>(a.P(), 0, 8, Move("e1e2"));
  EXPECT_EQ(Entry(a.Key()), nullptr);
}

// With its only legal move excluded a position is no stalemate: the node answers
// VALUE - 1 and stores it, and in check it is mated.
TEST(NodeRules, ExcludingTheOnlyMove) {
  Prepared p("fen 7k/8/8/8/8/8/6PP/6rK w - - 0 1");  // only Kxg1
  const uint32 only = Move("h1g1");
  EXPECT_EQ(ExcludeCheck<true>(p.P(), 40, 10, only), -MATE);
  Prepared q("fen k7/2K5/8/8/8/8/8/8 b - - 0 1");  // only Ka7
  const uint32 take = Move("a8a7");
  EXPECT_EQ(Exclude<false>(q.P(), 40, 10, take), 39);
  const typeHash *e = Entry(ExclusionKey<false>(q.Key(), take));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ValueUpper, 39);
  EXPECT_EQ(e->DepthUpper, 10);
  EXPECT_EQ(Entry(q.Key()), nullptr);
}

TEST(NodeRules, MatedSideInCheckStoresItsMateAsAnUpperBound) {
  for (Kind k : {Kind::CutCheck, Kind::AllCheck, Kind::LowDepthCheck, Kind::QCheck}) {
    Prepared p("fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    p.P()->height = 3;
    const int depth = k == Kind::LowDepthCheck ? -1 : 10;
    EXPECT_EQ(Node(k, p.P(), -29000, depth), 3 - MATE);
    const typeHash *e = Entry(p.Key());
    ASSERT_NE(e, nullptr);
    // The table keeps the mate as seen from the stored position: mated right here.
    EXPECT_EQ(e->ValueUpper, -MATE);
    EXPECT_GE(e->DepthUpper, 1);
  }
}

// A null-move cut-off hands back no move; a fail high on a move hands back that move.
TEST(NodeRules, TheNextRecordHoldsTheRefutation) {
  Prepared p(kOpening);
  typePOS *P = p.P();
  const int V = P->DYN->Value;
  VERIFY_NULL = 0;  // a verification search would hand back its own refutation
  EXPECT_GE(CutNode<true>(P, V - 200, 10), V - 200);
  VERIFY_NULL = 1;
  EXPECT_EQ((P->DYN + 1)->move, 0);
  // Black's queen hangs: nothing but taking it holds VALUE.
  Prepared q("fen rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1");
  const int Vq = q.P()->DYN->Value;
  EXPECT_GE(CutNode<true>(q.P(), Vq + 600, 10), Vq + 600);
  EXPECT_EQ((q.P()->DYN + 1)->move, Move("f3g5"));
}

// A knight that goes back where it came from two plies earlier: skipped when the
// node wants more than a draw.
TEST(NodeRules, MoveBackRuleNeedsAPositiveThreshold) {
  TestPosition p;
  p.Set("startpos moves g1f3 g8f6");
  typePOS *P = p.get();
  const uint32 back = Move("f3g1");
  ASSERT_EQ((P->DYN - 1)->move, Move("g1f3"));
  EXPECT_FALSE(MovesBack(P, 0, back));
  EXPECT_TRUE(MovesBack(P, 1, back));
  EXPECT_FALSE(MovesBack(P, 1, Move("f3e5")));
  p.Set("startpos moves g1f3 e7e5");  // the last ply was a pawn move
  EXPECT_FALSE(MovesBack(P, 1, back));
}

TEST(NodeRules, QuiescenceStandsPatWithoutAStore) {
  Prepared p(kOpening);
  typePOS *P = p.P();
  const int V = P->DYN->Value;
  EXPECT_EQ(Qsearch<true>(P, V + 5, 0), V + 5);
  EXPECT_EQ(PVQsearch<true>(P, V - 10, V + 5, 1), V + 5);
  EXPECT_EQ(Entry(p.Key()), nullptr);
  // Depth 1 of a PV node is the PV quiescence search.
  EXPECT_EQ(PVNode<true>(P, V - 10, V + 5, 1, 0), V + 5);
}

TEST(NodeRules, HopelessLowDepthNodesGiveUpBeforeAnythingElse) {
  Prepared p("startpos moves g1f3 g8f6 f3g1 f6g8");
  typePOS *P = p.P();
  const int V = P->DYN->Value;
  P->stop = 1;
  EXPECT_EQ(LowDepth<true>(P, V + 1126, 4), V + 1125);
  EXPECT_EQ(LowDepth<true>(P, V + 1125, 4), 0);
}

TEST(NodeRules, HistoryArithmetic) {
  Prepared p(kOpening);
  typePOS *P = p.P();
  const uint32 m = Move("f1b5");
  uint16 &h = HISTORY[0][wEnumBL][Square("b5")];
  ASSERT_EQ(h, 2048);
  HistoryGood(P, m, 10);
  EXPECT_EQ(h, 4518);
  HistoryBad(P, m, 10);
  EXPECT_EQ(h, 4518 - ((4518 * 10) >> 8));
  NewKiller(P, m);
  NewKiller(P, m);
  NewKiller(P, Move("f1c4"));
  EXPECT_EQ(P->DYN->killer1, Move("f1c4"));
  EXPECT_EQ(P->DYN->killer2, m);
}

// A long game keeps only the keys the draw test can reach.
TEST(NodeRules, SearchesStartFromTheReachableRepetitionKeys) {
  std::string moves = "startpos moves";
  const char *shuffle[] = {" g1f3 g8f6 f3g1 f6g8", " b1c3 b8c6 c3b1 c6b8"};
  for (int i = 0; i < 250; i++) moves += shuffle[i % 2];
  moves += " e2e4 g8f6 g1f3";
  TestPosition tp;
  NewGame(tp.get(), true);
  tp.Set(moves);
  typePOS *P = tp.get();
  ASSERT_EQ(P->StackHeight, 1003u);
  const typeDYNAMIC *D = P->DYN;
  RebuildRepetitionStack(P);
  ASSERT_EQ(P->StackHeight, 2u);
  EXPECT_EQ(P->STACK[2], D->HASH);
  EXPECT_EQ(P->STACK[0], (D - 2)->HASH);
  const RootResult r = SearchToDepth(tp, 12);
  EXPECT_NE(r.move, 0u);
}

}  // namespace

// The staged move picker, driven as a node drives it: each move it hands out is made,
// its position's attack maps are computed and it is taken back before the next call.
// Over every position of the perft trees (and their mirrored twins) the full
// sequence hands out every pseudo-legal move and only those, with and without a hash
// move and killers, in the order of its stages; the capture-and-check sequences hand
// out exactly their lists; an evasion list comes back as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/arrays.h"
#include "engine_setup.h"
#include "perft.h"
#include "perft_cases.h"

namespace {

uint64 Enemy(const typePOS *P) { return P->bitboard[P->wtm ? bEnumOcc : wEnumOcc]; }

struct Handed {
  uint32 word;
  int phase;  // the picker's phase after the call
  int bc;
};

// A picker as a node declares it: not initialised, only the entry fields set.
struct Picker {
  typeNEXT N;
  explicit Picker(int phase) {
    memset((void *)&N, 0xA5, sizeof N);  // whatever the stack held before
    N.phase = phase;
    N.trans_move = 0;
    N.bc = 0;
    N.move = 0;
    N.exclude = 0;
  }
};

// Calls the picker until it answers 0, making each move in between; then checks
// that it keeps answering 0.
std::vector<Handed> Drive(typePOS *P, typeNEXT *N, bool *stays_empty) {
  std::vector<Handed> out;
  for (;;) {
    const uint32 m = Next(P, N);
    if (!m) break;
    out.push_back({m, N->phase, N->bc});
    if (out.size() > 2 * MAX_MOVES) break;
    Make(P, MoveKey(m));
    Mobility(P);
    Undo(P, MoveKey(m));
  }
  *stays_empty = true;
  for (int i = 0; i < 3; i++)
    if (Next(P, N) != 0) *stays_empty = false;
  return out;
}

struct Generated {
  std::vector<uint32> captures, ordinary;     // full words
  std::vector<std::pair<uint32, int>> moves;  // low 15 bits and list (1 captures, 2 ordinary), sorted
  bool Has(uint32 w) const {
    auto it = std::lower_bound(moves.begin(), moves.end(), std::make_pair(MoveKey(w), 0));
    return it != moves.end() && it->first == MoveKey(w);
  }
};
void Generate(typePOS *P, Generated *g) {
  typeMoveList list[MAX_MOVES];
  g->captures.clear();
  g->ordinary.clear();
  g->moves.clear();
  typeMoveList *end = CaptureMoves(P, list, ~0ULL);
  for (typeMoveList *p = list; p < end; p++) g->captures.push_back(p->move), g->moves.push_back({MoveKey(p->move), 1});
  end = OrdinaryMoves(P, list);
  for (typeMoveList *p = list; p < end; p++) g->ordinary.push_back(p->move), g->moves.push_back({MoveKey(p->move), 2});
  std::sort(g->moves.begin(), g->moves.end());
}

class PickerTest : public ::testing::TestWithParam<Tree> {
 protected:
  void SetUp() override { SetRoot(P, GetParam()); }
  // Reports at most a few failures per test, with the position.
  bool Fail(typePOS *pos, const std::string &what) {
    if (++failures > 10) return false;
    char fen[88];
    ADD_FAILURE() << EmitFen(pos, fen) << ": " << what;
    return false;
  }
  TestPosition P;
  int failures = 0;
};

// Hash moves and killers of the kinds a node meets: none, a legal move, a move of a
// sibling position, a word from nowhere, a killer equal to the hash move, and
// killers the capture stage also hands out (en passant, queen push-promotions).
struct Stored {
  uint32 trans, killer1, killer2;
};
Stored Choose(typePOS *P, const Generated &g, const std::vector<uint32> &sibling, std::mt19937 &rng) {
  std::vector<uint32> quiet, empty_captures;
  for (uint32 w : g.ordinary)
    if (!MoveIsPromotion(w) && !MoveIsEP(w)) quiet.push_back(MoveKey(w));
  for (uint32 w : g.captures)
    if (!P->sq[MoveTo(w)]) empty_captures.push_back(MoveKey(w));
  auto pick = [&](const std::vector<uint32> &v) { return v.empty() ? 0u : v[rng() % v.size()]; };
  auto stray = [&]() {
    // A word that the validity test refuses and the generators do not produce, or
    // one they do produce: never a flag variant of a generated move.
    for (;;) {
      const uint32 w = MoveKey(rng());
      if (OK(P, w) == g.Has(w)) return w;
    }
  };
  Stored s;
  switch (rng() % 4) {
    case 0: s.trans = 0; break;
    case 1: {
      uint32 legal[MAX_MOVES];
      const int n = LegalMoves(P, legal);
      s.trans = n ? legal[rng() % n] : 0;
      break;
    }
    case 2: s.trans = pick(sibling); break;
    default: s.trans = stray(); break;
  }
  auto killer = [&]() -> uint32 {
    switch (rng() % 6) {
      case 0: return 0;
      case 1:
      case 2: return pick(quiet);
      case 3: return pick(sibling);
      case 4: return s.trans;
      default: return empty_captures.empty() ? pick(quiet) : pick(empty_captures);
    }
  };
  s.killer1 = killer();
  do s.killer2 = killer();
  while (s.killer2 && s.killer2 == s.killer1);
  // The search keeps only quiet moves as killers; a killer that is a capture or
  // an under-promotion by capture would not reach the picker.
  for (uint32 *k : {&s.killer1, &s.killer2})
    if (*k && MoveIsPromotion(*k) && (*k & FLAG_MASK) != MOVE_PROMOTE_Q && P->sq[MoveTo(*k)]) *k = 0;
  return s;
}

TEST_P(PickerTest, FullSequenceHandsOutEveryPseudoLegalMoveOnce) {
  std::mt19937 rng(2024);
  Generated g;
  std::vector<uint32> sibling;  // the moves of the previous position visited
  int positions = 0;
  WalkPositions(P.get(), GetParam().tree.depth, [&](typePOS *pos) {
    if (InCheck(pos)) return;
    positions++;
    Generate(pos, &g);
    for (int variant = 0; variant < 2; variant++) {
      const Stored s = variant ? Choose(pos, g, sibling, rng) : Stored{0, 0, 0};
      pos->DYN->killer1 = (uint16)s.killer1;
      pos->DYN->killer2 = (uint16)s.killer2;
      Picker pk(TRANS);
      pk.N.trans_move = s.trans;
      pk.N.TARGET = Enemy(pos);
      bool stays_empty;
      const std::vector<Handed> out = Drive(pos, &pk.N, &stays_empty);
      if (!stays_empty) Fail(pos, "an exhausted picker handed out more");

      std::vector<uint32> handed;
      for (const Handed &h : out) handed.push_back(MoveKey(h.word));
      std::sort(handed.begin(), handed.end());
      // Every generated move once; a killer that the capture stage hands out as well
      // comes twice; a hash move that the validity test refuses is not handed out
      // at all (only a king taking a guarded man, which is never legal).
      std::vector<uint32> want;
      for (auto &[w, list] : g.moves) {
        int n = 1;
        const bool killer = (w == s.killer1 || w == s.killer2) && w != s.trans;
        if (killer && list == 1 && !pos->sq[MoveTo(w)]) n = 2;
        if (w == s.trans && !OK(pos, w)) {
          n = 0;
          const uint64 eatt = pos->wtm ? pos->DYN->bAtt : pos->DYN->wAtt;
          if ((pos->sq[MoveFrom(w)] & 7) != wEnumK || !(eatt & SqSet[MoveTo(w)]))
            Fail(pos, "a generated hash move was refused: " + std::to_string(w));
        }
        want.insert(want.end(), n, w);
      }
      if (handed != want) {
        std::vector<uint32> extra, missing;
        std::set_difference(handed.begin(), handed.end(), want.begin(), want.end(), std::back_inserter(extra));
        std::set_difference(want.begin(), want.end(), handed.begin(), handed.end(), std::back_inserter(missing));
        Fail(pos, "handed out " + std::to_string(extra.size()) + " moves too many (first " +
                      std::to_string(extra.empty() ? 0 : extra[0]) + "), " + std::to_string(missing.size()) +
                      " too few (first " + std::to_string(missing.empty() ? 0 : missing[0]) + ")");
      }

      // The stages in their order, each in its own order.
      int last_phase = 0;
      uint32 last_capture = ~0u, last_quiet = ~0u, last_bad = ~0u;
      for (size_t i = 0; i < out.size(); i++) {
        const Handed &h = out[i];
        if (h.phase < last_phase) Fail(pos, "stages out of order");
        last_phase = h.phase;
        switch (h.phase) {
          case CAPTURE_GEN:
            if (i != 0 || h.word != MoveKey(s.trans)) Fail(pos, "the hash move is not first");
            break;
          case CAPTURE_MOVES:
            if (h.word > last_capture) Fail(pos, "captures not best first");
            last_capture = h.word;
            if (!(h.word & GOOD_CAPTURE) && !SEE(pos, h.word) && h.bc < 63) Fail(pos, "a losing capture came early");
            break;
          case KILLER1:
            if (h.word != s.killer1) Fail(pos, "not killer 1");
            break;
          case KILLER2:
            if (h.word != s.killer2) Fail(pos, "not killer 2");
            break;
          case ORDINARY_MOVES:
            if (h.word > last_quiet) Fail(pos, "quiet moves not in descending order");
            last_quiet = h.word;
            break;
          case BAD_CAPS:
            if ((h.word & GOOD_CAPTURE) || SEE(pos, h.word)) Fail(pos, "a deferred capture that wins");
            if (h.word > last_bad) Fail(pos, "deferred captures out of order");
            last_bad = h.word;
            break;
          default: Fail(pos, "handed out in phase " + std::to_string(h.phase));
        }
      }
    }
    pos->DYN->killer1 = pos->DYN->killer2 = 0;
    sibling.clear();
    for (auto &[w, list] : g.moves) sibling.push_back(w);
  });
  EXPECT_EQ(failures, 0);
  EXPECT_GT(positions, 0);
}

// The capture-and-check sequences: the hash move, the captures best first without
// it, the quiet checks as generated, and for the longer one the positional moves.
TEST_P(PickerTest, CaptureAndCheckSequencesHandOutTheirLists) {
  std::mt19937 rng(77);
  for (auto &piece : MAX_POSITIONAL_GAIN[0])
    for (auto &gain : piece) gain = (sint16)((int)(rng() % 201) - 100);
  Generated g;
  WalkPositions(P.get(), GetParam().tree.depth, [&](typePOS *pos) {
    if (InCheck(pos)) return;
    Generate(pos, &g);
    uint32 trans = 0;
    if (rng() & 1) {
      uint32 legal[MAX_MOVES];
      const int n = LegalMoves(pos, legal);
      if (n) trans = legal[rng() % n];
    }
    const uint64 enemy = Enemy(pos), pawns = pos->bitboard[pos->wtm ? bEnumP : wEnumP];
    for (int entry : {TRANS2, TRANS3}) {
      const uint64 target = (entry == TRANS2 && (rng() & 1)) ? enemy & ~pawns : enemy;
      const sint32 threshold = (sint32)(rng() % 60);
      std::vector<uint32> want;
      if (trans && OK(pos, trans)) want.push_back(trans);
      typeMoveList list[MAX_MOVES];
      typeMoveList *end = Captures(pos, list, target);
      std::vector<uint32> caps;
      for (typeMoveList *p = list; p < end; p++)
        if (MoveKey(p->move) != trans) caps.push_back(p->move);
      std::sort(caps.begin(), caps.end(), [](uint32 a, uint32 b) { return a > b; });
      want.insert(want.end(), caps.begin(), caps.end());
      end = QuietChecks(pos, list, target);
      for (typeMoveList *p = list; p < end; p++) want.push_back(p->move);
      if (entry == TRANS3) {
        end = PositionalMoves(pos, list, threshold);
        for (typeMoveList *p = list; p < end; p++) want.push_back(p->move);
      }

      Picker pk(entry);
      pk.N.trans_move = trans;
      pk.N.TARGET = target;
      pk.N.mask = threshold;
      bool stays_empty;
      const std::vector<Handed> out = Drive(pos, &pk.N, &stays_empty);
      if (!stays_empty) Fail(pos, "an exhausted picker handed out more");
      std::vector<uint32> got;
      for (const Handed &h : out) got.push_back(h.word);
      if (got != want)
        Fail(pos, "sequence " + std::to_string(entry) + ": " + std::to_string(got.size()) + " words, wanted " +
                      std::to_string(want.size()));
      // Everything handed out is pseudo-legal.
      for (uint32 w : got)
        if (!g.Has(w)) Fail(pos, "not pseudo-legal: " + std::to_string(w));
    }
  });
  ResetPositionalGain();
  EXPECT_EQ(failures, 0);
}

// In check the node writes its ordered evasions and gets them back as written.
TEST_P(PickerTest, EvasionListComesBackAsWritten) {
  int positions = 0;
  WalkPositions(P.get(), GetParam().tree.depth, [&](typePOS *pos) {
    if (!InCheck(pos)) return;
    positions++;
    Picker pk(EVADE_PHASE);
    typeMoveList *end = Evasions(pos, pk.N.LIST, ~0ULL);
    std::vector<uint32> want;
    for (typeMoveList *p = pk.N.LIST; p < end; p++) want.push_back(p->move);
    std::reverse(pk.N.LIST, end);  // the node's own order
    std::reverse(want.begin(), want.end());
    bool stays_empty;
    const std::vector<Handed> out = Drive(pos, &pk.N, &stays_empty);
    std::vector<uint32> got;
    for (const Handed &h : out) got.push_back(h.word);
    if (got != want || !stays_empty) Fail(pos, "evasions not handed back as written");
  });
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(PerftTrees, PickerTest, ::testing::ValuesIn(TreesAndMirrors(3)),
                         [](const auto &info) { return TreeName(info.param); });

// A position with 68 captures that lose by the exchange test: the picker keeps 63 of
// them for last and hands the others out as it meets them; none is lost and nothing
// is written past the deferred list.
TEST(PickerLimits, MoreLosingCapturesThanTheDeferredListHolds) {
  const char *fen = "k7/2p1Qp2/1pR1n1Q1/1Rp1Q1nR/p1Q1n1Q1/Rpn1Q1pR/1KQ1n1Qp/2n1Q1nR w - - 0 1";
  for (bool mirrored : {false, true}) {
    TestPosition P;
    P.SetFen(mirrored ? MirrorFen(fen) : fen);
    Generated g;
    Generate(P.get(), &g);
    int losing = 0;
    for (uint32 w : g.captures) losing += !(w & GOOD_CAPTURE) && !SEE(P.get(), w);
    ASSERT_GT(losing, 63);
    // On the heap with its exact size, so that a write past it is caught.
    auto N = std::make_unique<typeNEXT>();
    N->phase = TRANS;
    N->trans_move = 0;
    N->bc = 0;
    N->move = 0;
    N->TARGET = Enemy(P.get());
    bool stays_empty;
    const std::vector<Handed> out = Drive(P.get(), N.get(), &stays_empty);
    EXPECT_TRUE(stays_empty);
    EXPECT_EQ(N->bc, 63);
    std::vector<uint32> handed, want;
    int deferred = 0, early_losers = 0;
    for (const Handed &h : out) {
      handed.push_back(MoveKey(h.word));
      deferred += h.phase == BAD_CAPS;
      early_losers += h.phase == CAPTURE_MOVES && !(h.word & GOOD_CAPTURE) && !SEE(P.get(), h.word);
    }
    EXPECT_EQ(deferred, 63);
    EXPECT_EQ(early_losers, losing - 63);
    std::sort(handed.begin(), handed.end());
    for (auto &[w, list] : g.moves) want.push_back(w);
    EXPECT_EQ(handed, want) << (mirrored ? "mirrored" : "");
  }
}

// A phase beyond the last one answers 0 and changes nothing.
TEST(PickerLimits, PhaseBeyondTheLastAnswersZero) {
  TestPosition P;
  for (int phase : {(int)FASE_0, FASE_0 + 1, 1000}) {
    typeNEXT N, before;
    memset((void *)&N, 0x5A, sizeof N);
    N.phase = phase;
    memcpy((void *)&before, (const void *)&N, sizeof N);
    EXPECT_EQ(NextWhite(P.get(), &N), 0u);
    EXPECT_EQ(memcmp(&N, &before, sizeof N), 0);
  }
}

// The hash move is handed out first and not again; a quiet one is left out of the
// quiet moves; a killer equal to the hash move or onto an occupied square is
// skipped; a defended pawn taken by a knight comes only after the quiet moves.
TEST(PickerLimits, HashMoveKillersAndADeferredCapture) {
  TestPosition P;
  P.SetFen("4k3/8/2p5/3p4/8/2N5/8/4K2R w K - 0 1");
  const uint32 castle = MOVE_CASTLE | E1 << 6 | G1;
  const uint32 knight_takes = C3 << 6 | D5;
  const uint32 rook_up = H1 << 6 | H5;
  P->DYN->killer1 = (uint16)castle;          // equal to the hash move: skipped
  P->DYN->killer2 = (uint16)(C3 << 6 | D5);  // onto an occupied square: skipped here
  typeNEXT N;
  N.phase = TRANS;
  N.trans_move = castle;
  N.bc = 0;
  N.move = 0;
  bool stays_empty;
  const std::vector<Handed> out = Drive(P.get(), &N, &stays_empty);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().word, castle);
  EXPECT_EQ(MoveKey(out.back().word), knight_takes);
  EXPECT_EQ(out.back().phase, BAD_CAPS);
  int castles = 0, rook_moves = 0;
  for (const Handed &h : out) {
    castles += MoveKey(h.word) == castle;
    rook_moves += MoveKey(h.word) == rook_up;
    EXPECT_NE(h.phase, KILLER1);
    EXPECT_NE(h.phase, KILLER2);
  }
  EXPECT_EQ(castles, 1);
  EXPECT_EQ(rook_moves, 1);
}

}  // namespace

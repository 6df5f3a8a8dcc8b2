// The king-and-pawn-against-king bitbase against a separate brute-force solver, and
// its use by the kings-and-pawns evaluation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine_setup.h"
#include "eval/terms.h"

namespace {

// A brute-force solver gives the reference answer for each king-and-pawn position, and the
// engine's bitbase and evaluation are held against known results. Solver numbers the positions,
// links each legal one to its successors, then sweeps over them until no new win appears. The
// first test compares KPKWin with that result index by index, the second times InitKPK alone, and
// the third checks what Eval leaves in the position's record, for each case and its colour mirror.
// The engine tables must be set up before KPKWin is asked.
int Cheb(int a, int b) {
  int df = std::abs((a & 7) - (b & 7)), dr = std::abs((a >> 3) - (b >> 3));
  return df > dr ? df : dr;
}

// Squares next to s, by coordinates.
std::vector<int> Neighbours(int s) {
  std::vector<int> out;
  for (int df = -1; df <= 1; df++)
    for (int dr = -1; dr <= 1; dr++) {
      // File and rank are tested apart so that a step off the edge cannot wrap: from square 7 with
      // df = 1, f is 8 and is dropped instead of becoming square 8.
      int f = (s & 7) + df, r = (s >> 3) + dr;
      if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8) out.push_back(8 * r + f);
    }
  return out;
}

// The file tests stop wrap-around: a pawn on 8 attacks 17 but not 15, which lies at the far end of
// its own rank.
bool PawnAttacks(int p, int s) { return ((p & 7) > 0 && s == p + 7) || ((p & 7) < 7 && s == p + 9); }

// Positions: side 0 = the pawn's side to move, 1 = the defender to move.
struct Solver {
  // Side is the highest digit, so the lower half of the range holds the positions with the
  // attacker to move; Solve relies on this. The largest index is 524287, one below N.
  static int Index(int side, int a, int d, int p) { return ((side * 64 + a) * 64 + d) * 64 + p; }
  std::vector<char> legal, won;
  // Successors of each position, and whether the attacker wins at once (promotion) or
  // the defender draws at once (capturing the pawn).
  std::vector<std::vector<int>> next;
  std::vector<char> instant;

  static bool Legal(int side, int a, int d, int p) {
    if (p < 8 || p >= 56 || a == d || a == p || d == p || Cheb(a, d) <= 1) return false;
    // With the attacker to move, the defender has just moved and cannot have left his king
    // attacked by the pawn; with the defender to move that is an ordinary check.
    return side == 1 || !PawnAttacks(p, d);
  }

  // Wins grow from nothing, so whatever is never proved won, endless shuffling included, stays a
  // draw.
  void Solve() {
    const int N = 2 * 64 * 64 * 64;
    legal.assign(N, 0);
    won.assign(N, 0);
    next.assign(N, {});
    instant.assign(N, 0);
    for (int side = 0; side < 2; side++)
      for (int a = 0; a < 64; a++)
        for (int d = 0; d < 64; d++)
          for (int p = 8; p < 56; p++) {
            if (!Legal(side, a, d, p)) continue;
            const int i = Index(side, a, d, p);
            legal[i] = 1;
            if (side == 0) {
              for (int n : Neighbours(a))
                if (n != p && n != d && Cheb(n, d) > 1) next[i].push_back(Index(1, n, d, p));
              const int q = p + 8;
              if (q != a && q != d) {
                if (q >= 56) {
                  // A new piece that the defender can take at once is no win: the defending king
                  // must be away from q, or the attacking king must guard it. Otherwise the push
                  // adds neither a win nor a successor.
                  if (Cheb(q, d) > 1 || Cheb(q, a) == 1) instant[i] = 1;
                } else {
                  next[i].push_back(Index(1, a, d, q));
                  // The double step sits inside the test that q is free, so it cannot jump over a
                  // king.
                  if (p < 16 && q + 8 != a && q + 8 != d) next[i].push_back(Index(1, a, d, q + 8));
                }
              }
            } else {
              for (int n : Neighbours(d)) {
                // This comes before the capture test, so a pawn guarded by its king cannot be
                // taken.
                if (Cheb(n, a) <= 1 || PawnAttacks(p, n)) continue;
                if (n == p)
                  instant[i] = 1;  // takes the pawn
                else
                  next[i].push_back(Index(0, a, n, p));
              }
            }
          }
    // Entries of won only go from 0 to 1, so the sweeps must end.
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < N; i++) {
        if (!legal[i] || won[i]) continue;
        bool w;
        if (i < N / 2) {
          w = instant[i];
          for (int j : next[i]) w = w || won[j];
        } else {
          // Without the empty test a stalemate would count as won, since the loop below would find
          // no escape: kings on 41 and 56 with the pawn on 48 leave the defender no move.
          w = !instant[i] && !next[i].empty();
          for (int j : next[i]) w = w && won[j];
        }
        if (w) won[i] = changed = true;
      }
    }
  }
};

TEST(KPKBitbase, EqualsBruteForceOnEveryLegalPositionAndIsZeroElsewhere) {
  InitEngineTables();
  Solver s;
  s.Solve();
  int legal[2] = {0, 0}, won[2] = {0, 0}, mismatches = 0, stray = 0;
  for (int side = 0; side < 2; side++)
    for (int a = 0; a < 64; a++)
      for (int d = 0; d < 64; d++)
        for (int p = 8; p < 56; p++) {
          const int i = Solver::Index(side, a, d, p);
          const bool bit = KPKWin(a, d, p, side == 0);
          if (!s.legal[i]) {
            stray += bit;
            continue;
          }
          legal[side]++;
          won[side] += s.won[i];
          if (bit != (bool)s.won[i] && ++mismatches <= 5)
            ADD_FAILURE() << "side " << side << " a " << a << " d " << d << " p " << p << " bitbase " << bit;
        }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(stray, 0) << "bits set for impossible positions";
  // Fixed totals also catch an error that solver and bitbase might share. The two legal counts
  // differ by 4696, the positions where the pawn gives check.
  EXPECT_EQ(legal[0], 163328);
  EXPECT_EQ(legal[1], 168024);
  EXPECT_EQ(won[0], 124960);
  EXPECT_EQ(won[1], 97604);
  EXPECT_EQ(legal[0] + legal[1], 331352);
  EXPECT_EQ(won[0] + won[1], 222564);
}

TEST(KPKBitbase, BuildsQuickly) {
  InitEngineTables();
  const uint64 start = GetClock();
  InitKPK();
  const uint64 us = GetClock() - start;
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(us, 100000u) << "start-up build of the bitbase took " << us << " us";
#else
  (void)us;
#endif
}

sint32 FullEval(TestPosition &P) {
  Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  return P->DYN->Value;
}

struct KingPawnCase {
  const char *fen;
  bool win;  // the side with the pawn wins
};

// Kings-and-pawns values: a won bitbase position gets the win value, a drawn one 0.
TEST(KingPawnEvaluation, FollowsTheBitbase) {
  const KingPawnCase cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", false},
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", true},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true},
      // The rook-pawn rule and the bitbase agree on the draw.
      {"1k6/8/P1K5/8/8/8/8/8 w - - 0 1", false},
      {"k7/8/8/8/8/8/P7/1K6 w - - 0 1", false},
      // Outside the square of the pawn.
      {"1k6/8/8/8/8/8/7P/6K1 w - - 0 1", true},
      {"1k6/8/8/8/8/8/7P/6K1 b - - 0 1", false},
  };
  for (const KingPawnCase &c : cases) {
    for (bool mirrored : {false, true}) {
      TestPosition P;
      const std::string fen = mirrored ? MirrorFen(c.fen) : c.fen;
      P.SetFen(fen);
      EvalHashClear();
      const sint32 v = FullEval(P);
      // Value is for the side to move; the pawn's side is White unless mirrored.
      const bool pawn_side_to_move = (P->wtm != 0) != mirrored;
      const sint32 pawn_view = pawn_side_to_move ? v : -v;
      const int pawn = mirrored ? __builtin_ctzll(P->bitboard[bEnumP]) : __builtin_ctzll(P->bitboard[wEnumP]);
      // Ranks are counted from the pawn's own side: a mirrored pawn on square 52 gives 7 - 6 = 1,
      // like its twin on 12.
      const int rank_index = mirrored ? 7 - (pawn >> 3) : pawn >> 3;
      const int eg = EndgameHalf((sint32)P->DYN->STATIC) * (mirrored ? -1 : 1);
      if (c.win)
        EXPECT_EQ(pawn_view, eg + 250 + 75 * rank_index) << fen;
      else
        EXPECT_EQ(pawn_view, 0) << fen;
      EXPECT_EQ(P->DYN->exact, 0) << "the bitbase does not make a value exact: " << fen;
      EXPECT_EQ(P->DYN->lazy, 1) << fen;
    }
  }
}

}  // namespace

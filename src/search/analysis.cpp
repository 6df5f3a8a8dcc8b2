// Analysis mode and MultiPV: the top level and root searches of a side to move
// without a clock, or of every search with the option AlwaysAnalyze on.
//
// Unlike the normal top level, the analysis honours "searchmoves" (without a clock),
// plays no instant move from the table, applies no tablebase filter to the root and
// keeps no easy, bad or battle state of its own.  Its root search verifies late moves
// with a ladder of shallower null-window PV searches before it believes them, and
// with MultiPV above 1 it keeps the best lines, each searched with the full window,
// in MPV.
#include <cstring>

#include "root.h"

namespace {

// The lines of the last completed MultiPV iteration of this search, for the final
// report of a search halted in the middle of the next one.
typeMPV LAST_LINES[256];

// The move of the deepest lower bound the table holds for the root, the earlier
// slot on a tie; 0 when that entry has no move.
uint32 HashMove(const typePOS *P) {
  const uint64 key = P->DYN->HASH;
  const typeHash *bucket = HashBucket(key);
  uint32 move = 0;
  int depth = 0;
  for (int i = 0; i < 4; i++)
    if (bucket[i].hash == HashCheck(key) && bucket[i].DepthLower > depth) {
      move = bucket[i].move;
      depth = bucket[i].DepthLower;
    }
  return move;
}

// "searchmoves" restricts the root list of a search without a clock.
bool Searched(uint32 move) {
  if (!(ANALYSING && DO_SEARCH_MOVES)) return true;
  for (const uint32 *m = SEARCH_MOVES; *m; m++)
    if (SameMove(*m, move)) return true;
  return false;
}

// One root move searched against the root's alpha; full_beta is the root's upper
// bound for a full-window search.  The first moves get the full search at once
// (full); the others a scout, and a full search only once the scout and a
// null-window PV search have beaten alpha.  With no clock, a deep late move climbs a
// ladder of null-window PV searches 12, 8 and 4 half plies shallower first.  A move
// whose last search does not beat alpha gets the value alpha.  The caller tests the
// stop flag.
template <bool W>
int SearchRootMove(typePOS *P, uint32 move, int number, int depth, int alpha, int full_beta, bool full) {
  Make<W>(P, move);
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, move);
  const bool check = Side<!W>::Checkers(P->DYN) != 0;
  const int nd = depth - 2 + RootExtension<W>(P, move, check);
  if (DO_OUTPUT && ANALYSING && depth > 23) SEND("info currmove %s currmovenumber %d\n", Notate(move, STRING1), number);
  auto pv = [&](int lo, int hi, int d) { return -PVNode<!W>(P, -hi, -lo, d, check); };
  int v;
  if (full) {
    v = pv(alpha, full_beta, nd);
  } else {
    bool ladder = nd >= 16 && ANALYSING, beaten = true;
    if (ladder) {
      for (int less = 12; less >= 4; less -= 4) {
        v = pv(alpha, alpha + 1, nd - less);
        if (v <= alpha) {
          ladder = false;
          break;
        }
      }
    }
    if (ladder) {
      v = pv(alpha, alpha + 1, nd);
      beaten = v > alpha;
    } else {
      v = -Scout<!W>(P, -alpha, nd, check);
      if (v > alpha) v = pv(alpha, alpha + 1, nd);
      beaten = v > alpha;
    }
    if (beaten) v = pv(alpha, full_beta, nd);
    if (v <= alpha) v = alpha;
  }
  Undo<W>(P, move);
  return v;
}

// The words of the root list keep only their moves.
void ClearScores() {
  for (typeRootMoveList *m = ROOT_MOVE_LIST; m->move; m++) m->move = MoveKey(m->move);
}

}  // namespace

void CompleteMultiPVLines() {
  int n = 0;
  while (n < MULTI_PV && MPV[n].move) n++;
  for (const typeMPV *l = LAST_LINES; n < MULTI_PV && l->move; l++) {
    bool listed = false;
    for (int i = 0; i < n; i++) listed |= MPV[i].move == l->move;
    if (!listed) MPV[n++] = *l;
  }
  // Halted before any line was found: the move the search answers with.
  if (!n && ROOT_BEST_MOVE) MPV[0] = {ROOT_BEST_MOVE, ROOT_SCORE, ROOT_DEPTH};
}

void APPLY_SORT(int n, typeMPV *list) {
  for (int i = 1; i < n && list[i].move; i++) {
    const typeMPV x = list[i];
    int j = i;
    for (; j > 0 && list[j - 1].Value < x.Value; j--) list[j] = list[j - 1];
    list[j] = x;
  }
}

template <bool W>
void TopAnalysis(typePOS *P) {
  using C = Side<W>;
  // The time checks of AlwaysAnalyze read the flags the normal top level keeps.
  BAD_MOVE = 0;
  BATTLE_MOVE = 0;
  memset((void *)LAST_LINES, 0, sizeof LAST_LINES);
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
  const bool in_check = C::Checkers(P->DYN) != 0;
  typeMoveList LIST[MAX_MOVES];
  const typeMoveList *end = RootMoves<W>(P, LIST, in_check);
  const uint32 hash_move = HashMove(P);

  // The legal moves, as far as "searchmoves" allows them.
  int n = 0;
  for (const typeMoveList *m = LIST; m < end; m++) {
    const uint32 move = MoveKey(m->move);
    Make<W>(P, move);
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
    const bool legal = !(C::EnemyAtt(P->DYN) & P->bitboard[C::K]);
    Undo<W>(P, move);
    if (legal && Searched(move)) ROOT_MOVE_LIST[n++].move = move;
  }
  ROOT_MOVE_LIST[n].move = 0;
  OrderRootList(P, n, hash_move);

  if (n == 0) {
    NoRootMove(in_check);
    return;
  }
  for (int depth = 2; depth <= MAX_ROOT_DEPTH; depth += 2) {
    Iterate(depth, MULTI_PV == 1, [&](int ALPHA, int BETA) { return Analysis<W>(P, ALPHA, BETA, depth); });
    ROOT_PREVIOUS = ROOT_SCORE;
    CheckDone(P, depth / 2);
  }
}

template <bool W>
int Analysis(typePOS *P, int ALPHA, int BETA, int depth) {
  if (MULTI_PV != 1) return MultiPV<W>(P, depth);
  if (BETA > MATE) BETA = MATE;
  if (ALPHA < -MATE) ALPHA = -MATE;
  const int origALPHA = ALPHA;
  if (DO_OUTPUT) SEND("info depth %d\n", depth / 2);
  ClearScores();
  int best = VALUE_NONE, alpha = ALPHA;
  for (int cnt = 0; ROOT_MOVE_LIST[cnt].move; cnt++) {
    const uint32 move = ROOT_MOVE_LIST[cnt].move;
    const int v = SearchRootMove<W>(P, move, cnt + 1, depth, alpha, BETA, best == VALUE_NONE || depth <= 2);
    if (P->stop) return 0;
    RootMoveResult(P, cnt, move, v, alpha, origALPHA, BETA, depth, &best);
    if (v >= BETA) break;
    if (v > alpha) alpha = v;
  }
  // A restricted analysis leaves no result of the root behind.
  return EndRootIteration(P, depth, best, origALPHA, BETA, !DO_SEARCH_MOVES);
}

template <bool W>
int MultiPV(typePOS *P, int depth) {
  // From now on the output prints the lines of MPV.
  MULTI_PV_SEARCH = 1;
  memset((void *)MPV, 0, sizeof MPV);
  if (DO_OUTPUT) SEND("info depth %d\n", depth / 2);
  ClearScores();
  const uint64 key = P->DYN->HASH;
  int lines = 0, alpha = -MATE, best = VALUE_NONE;
  for (int cnt = 0; ROOT_MOVE_LIST[cnt].move; cnt++) {
    const uint32 move = ROOT_MOVE_LIST[cnt].move;
    const int v = SearchRootMove<W>(P, move, cnt + 1, depth, alpha, MATE, lines < MULTI_PV || depth <= 2);
    if (P->stop) return 0;
    if (v <= alpha) continue;
    if (v > best) StoreLower(P, key, move, depth, v);
    MPV[lines] = {move, v, depth};
    APPLY_SORT(lines + 1, MPV);
    lines++;
    // While lines are missing, any move close enough to the best is one; then only a
    // move better than the weakest of the wanted lines.
    if (lines < MULTI_PV) {
      alpha = MPV[0].Value - MULTI_CENTI_PAWN_PV;
      if (alpha < -MATE) alpha = -MATE;
    } else {
      alpha = MPV[MULTI_PV - 1].Value;
    }
    best = ROOT_SCORE = MPV[0].Value;
    ROOT_BEST_MOVE = MPV[0].move;
    // The lines printed now belong to this iteration.
    ROOT_DEPTH = depth;
    Information(P, SearchElapsed(), -MATE, MPV[0].Value, MATE);
  }
  // The next iteration starts with the lines, in their order.
  for (int i = 0; i < lines; i++)
    for (int j = i; ROOT_MOVE_LIST[j].move; j++)
      if (ROOT_MOVE_LIST[j].move == MPV[i].move) {
        const uint32 w = ROOT_MOVE_LIST[i].move;
        ROOT_MOVE_LIST[i].move = ROOT_MOVE_LIST[j].move;
        ROOT_MOVE_LIST[j].move = w;
        break;
      }
  ROOT_DEPTH = depth;
  memcpy((void *)LAST_LINES, (const void *)MPV, sizeof MPV);
  if (!DO_SEARCH_MOVES && lines) StoreExact(P, key, MPV[0].move, depth, MPV[0].Value);
  Information(P, SearchElapsed(), -MATE, MPV[0].Value, MATE);
  return MPV[0].Value;
}

template void TopAnalysis<true>(typePOS *);
template void TopAnalysis<false>(typePOS *);
template int Analysis<true>(typePOS *, int, int, int);
template int Analysis<false>(typePOS *, int, int, int);
template int MultiPV<true>(typePOS *, int);
template int MultiPV<false>(typePOS *, int);

// The move loops of a split point.  Every thread that takes part, the splitting one
// included, runs the loop of the split node's kind on its own copy of the position:
// it takes the next move from the node's shared picker under the split point's lock,
// searches it on the copy and reports a cut-off.  The loops take over the rest of the
// node's move list without the node's own pruning, only with its reductions and
// extensions.
#include "node_rules.h"
#include "smp.h"

namespace {

// A move taken from the shared picker, with what the loops read of the picker at
// that moment: the phase it came from and the cursor in the list of quiet moves.
struct Taken {
  uint32 move;
  int phase, cursor;
  int alpha, beta;  // the window of a PV split when the move was taken
};

// The next move of the split point for the copy P, under the split point's lock; false
// when a cut-off has been recorded, the copy has been stopped or the picker is used
// up (it then stays used up for every participant).
template <bool W>
bool TakeMove(typePOS *P, SPLITPUNKT *SP, Taken *t) {
  pthread_mutex_lock(&SP->splock);
  if (SP->tot || P->stop) {
    pthread_mutex_unlock(&SP->splock);
    return false;
  }
  t->alpha = SP->alpha;
  t->beta = SP->beta;
  typeNEXT *N = SP->MOVE_PICK;
  t->move = Next<W>(P, N);
  if (!t->move) N->phase = FASE_0;
  t->phase = N->phase;
  t->cursor = (int)N->move;
  pthread_mutex_unlock(&SP->splock);
  return t->move != 0;
}

// A quiet move that failed low loses history when the split node's static value came
// near the split point's alpha.
inline void FailedLow(typePOS *P, const SPLITPUNKT *SP, uint32 m, int captured, int static_value) {
  if (QuietMove(m, captured) && static_value > SP->alpha - 50) HistoryBad(P, m, SP->depth);
}

// The expected-all loop (children: expected-cut nodes) and the expected-cut loop
// (children: expected-all nodes), with the node's threshold VALUE.
template <bool W, bool all>
void NullWindowLoop(typePOS *P) {
  SPLITPUNKT *SP = P->SplitPoint;
  const int VALUE = SP->beta, D = SP->depth;
  const int static_value = P->DYN->Value;
  constexpr Deep child = all ? Deep::Cut : Deep::All;
  Taken t;
  while (TakeMove<W>(P, SP, &t)) {
    const uint32 m = MoveKey(t.move);
    if (all && m == SP->pick.exclude) continue;
    if (!MakeLegal<W>(P, m, EVAL_FULL_MIN, EVAL_FULL_MAX)) continue;
    const int captured = P->DYN->cp;
    int v;
    if (GivesCheck<W>(P)) {
      v = -NullWindowCheckChild<!W, child>(P, 1 - VALUE, D - 1);
    } else if (PassedPawnOn<W>(P, MoveTo(m), SIXTH_RANK)) {
      v = -NullWindowChild<!W, child>(P, 1 - VALUE, D - 1);
    } else if (t.phase == ORDINARY_MOVES) {
      // Late quiet moves are searched shallower first, the later the shallower.
      int reduced = all ? D - 2 - BSR((uint64)(t.cursor + 2)) : D - 4 - BSR((uint64)(t.cursor + 5));
      if (reduced < 8) reduced = 8;
      v = -NullWindowChild<!W, child>(P, 1 - VALUE, reduced);
      if (v >= VALUE) v = -NullWindowChild<!W, child>(P, 1 - VALUE, D - 2);
    } else {
      v = -NullWindowChild<!W, child>(P, 1 - VALUE, D - 2);
    }
    Undo<W>(P, m);
    if (P->stop) return;
    if (v >= VALUE) {
      oskel_fail_high(SP, P, m);
      return;
    }
    FailedLow(P, SP, m, captured, static_value);
  }
}

}  // namespace

template <bool W>
void AllSMP(typePOS *P) {
  NullWindowLoop<W, true>(P);
}
template <bool W>
void CutSMP(typePOS *P) {
  NullWindowLoop<W, false>(P);
}

// The PV loop: each move is scouted with the window of the split point when it was
// taken, and searched again with the full window when it beats alpha; a better
// value raises the split point's alpha for the moves taken after it.
template <bool W>
void PVNodeSMP(typePOS *P) {
  SPLITPUNKT *SP = P->SplitPoint;
  const int D = SP->depth;
  const int static_value = P->DYN->Value;
  const uint64 key = P->DYN->HASH;
  Taken t;
  while (TakeMove<W>(P, SP, &t)) {
    const uint32 m = MoveKey(t.move);
    if (!MakeLegal<W>(P, m, EVAL_FULL_MIN, EVAL_FULL_MAX)) continue;
    const int to = MoveTo(m);
    const int captured = P->DYN->cp;
    const bool check = GivesCheck<W>(P);
    int new_depth = D - 2;
    if (PassedPawnOn<W>(P, to, SIXTH_RANK))
      new_depth = D;
    else if (captured || check || PassedPawnOn<W>(P, to, FOURTH_RANK))
      new_depth = D - 1;
    const int alpha = t.alpha, beta = t.beta;
    int v = check ? -CutNodeCheck<!W>(P, -alpha, new_depth) : -CutNode<!W>(P, -alpha, new_depth);
    if (v <= alpha) {
      Undo<W>(P, m);
      if (P->stop) return;
      FailedLow(P, SP, m, captured, static_value);
      continue;
    }
    if (SP->tot || P->stop) {
      Undo<W>(P, m);
      if (P->stop) return;
      if (v >= beta) {
        oskel_fail_high(SP, P, m);
        return;
      }
      continue;
    }
    v = -PVNode<!W>(P, -beta, -alpha, new_depth, check);
    Undo<W>(P, m);
    if (P->stop) return;
    if (v > alpha) {
      pthread_mutex_lock(&SP->splock);
      if (v > SP->alpha) {
        SP->alpha = v;
        SP->value = v;
        SP->good_move = m;
      }
      pthread_mutex_unlock(&SP->splock);
      StoreLower(P, key, m, D, v);
      if (P->stop) return;
    }
    if (v >= beta) {
      oskel_fail_high(SP, P, m);
      return;
    }
  }
}

template void PVNodeSMP<true>(typePOS *);
template void PVNodeSMP<false>(typePOS *);
template void AllSMP<true>(typePOS *);
template void AllSMP<false>(typePOS *);
template void CutSMP<true>(typePOS *);
template void CutSMP<false>(typePOS *);

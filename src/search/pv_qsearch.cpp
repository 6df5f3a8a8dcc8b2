// The full-window quiescence search at the horizon of a principal variation.
//
// Without check the side may stand pat; it searches captures best first (those that
// lose material only at the first quiescence ply), then near the horizon quiet
// checks and quiet moves with a large learned positional gain.  In check it searches
// the evasions.  Scores inside the window are exact and stored as such.
#include "node_rules.h"

namespace {

// The entry: the guards, the window clamps, then the probe, where an exact entry
// ends the node whatever the window and a bound beyond the window ends it too.
inline bool PVQuiescenceEntry(const typePOS *P, int ALPHA, int BETA, uint32 *trans_move, int *result) {
  if (EntryGuards(P, result)) return true;
  if (BETA < -MATE) {
    *result = -MATE;
    return true;
  }
  if (ALPHA > MATE) {
    *result = MATE;
    return true;
  }
  int move_depth = 0;
  *trans_move = 0;
  return WalkBucket(P->DYN->HASH, [&](const typeHash *e) {
    if (e->flags & HASH_EXACT) {
      *result = ValueFromTable(e->ValueUpper, P->height);
      return true;
    }
    if (e->DepthLower && ValueFromTable(e->ValueLower, P->height) >= BETA) {
      *result = ValueFromTable(e->ValueLower, P->height);
      return true;
    }
    if (e->DepthUpper && ValueFromTable(e->ValueUpper, P->height) <= ALPHA) {
      *result = ValueFromTable(e->ValueUpper, P->height);
      return true;
    }
    CollectHashMove(e, trans_move, &move_depth);
    return false;
  });
}

// The search state of one call.
struct Window {
  int ALPHA, BETA;
  int alpha;
  int best_value;
  uint32 good_move;
  bool stopped;
};

// The value of one move searched at child depth `depth`; false when the move proved
// illegal or the search was stopped.
template <bool W>
inline bool Child(typePOS *P, uint32 m, Window &w, int depth, int *v) {
  if (!MakeLegal<W>(P, m, EVAL_FULL_MIN, EVAL_FULL_MAX)) return false;
  const typeDYNAMIC *N = P->DYN;
  if (N->exact)
    *v = -N->Value;
  else if (GivesCheck<W>(P))
    *v = -PVQsearchCheck<!W>(P, -w.BETA, -w.alpha, depth);
  else
    *v = -PVQsearch<!W>(P, -w.BETA, -w.alpha, depth);
  Undo<W>(P, m);
  if (P->stop) {
    w.stopped = true;
    return false;
  }
  return true;
}

// Searches a capture or a quiet check; true when it ends the node with a fail high.
template <bool W>
inline bool FailsHigh(typePOS *P, uint32 move, Window &w, int depth) {
  const uint32 m = MoveKey(move);
  int v;
  if (!Child<W>(P, m, w, depth, &v)) return false;
  if (v > w.best_value) {
    w.best_value = v;
    if (v > w.alpha) {
      w.alpha = v;
      w.good_move = m;
      if (v >= w.BETA) {
        StoreLower(P, P->DYN->HASH, m, 1, v);
        return true;
      }
    }
  }
  return false;
}

// The same for the evasions and the positional moves: every raise of alpha is
// stored as a lower bound at once.
template <bool W>
inline bool RaisesToBeta(typePOS *P, uint32 m, Window &w, int v) {
  if (v > w.best_value) {
    w.best_value = v;
    if (v > w.alpha) {
      StoreLower(P, P->DYN->HASH, m, 1, v);
      if (v >= w.BETA) return true;
      w.alpha = v;
      w.good_move = m;
    }
  }
  return false;
}

inline int End(const typePOS *P, const Window &w) {
  if (w.good_move)
    StoreExact(P, P->DYN->HASH, w.good_move, 1, w.best_value);
  else
    StoreUpper(P, P->DYN->HASH, 1, w.best_value);
  return w.best_value;
}

constexpr int DEFERRED_ROOM = 64;

}  // namespace

template <bool W>
int PVQsearch(typePOS *P, int ALPHA, int BETA, int depth) {
  using C = Side<W>;
  int result;
  uint32 trans_move;
  if (PVQuiescenceEntry(P, ALPHA, BETA, &trans_move, &result)) return result;
  const typeDYNAMIC *D = P->DYN;

  Window w{ALPHA, BETA, ALPHA, D->Value + 5, 0, false};
  if (w.best_value >= BETA) return w.best_value;
  if (w.best_value > w.alpha) w.alpha = w.best_value;

  const uint64 *bb = P->bitboard;
  uint64 TARGET = bb[C::EOcc];
  if (D->Value + 5 < ALPHA - 160) {
    TARGET &= ~bb[C::EP];
    if (D->Value + 5 < ALPHA - 500) {
      TARGET &= ~(bb[C::EN] | bb[C::EBL] | bb[C::EBD]);
      if (D->Value + 5 < ALPHA - 800) TARGET &= ~bb[C::ER];
    }
    w.best_value += 160;
  }

  typeMoveList LIST[MAX_MOVES];
  uint32 BAD_CAPS[DEFERRED_ROOM];
  int deferred = 0;
  Captures<W>(P, LIST, TARGET);
  RaiseHashMove(LIST, trans_move, 0xFFFF0000u);
  for (typeMoveList *p = LIST; p->move; p++) {
    const uint32 move = SelectLargest(p);
    if (!(move & GOOD_CAPTURE) && MoveKey(move) != trans_move && !SEE<W>(P, move)) {
      // A losing capture waits for the end of the good ones; when there is no room
      // left it is searched now where it would be searched at all.
      if (deferred < DEFERRED_ROOM) {
        BAD_CAPS[deferred++] = move;
        continue;
      }
      if (depth <= 0) continue;
    }
    if (FailsHigh<W>(P, move, w, depth - 1)) return w.best_value;
    if (w.stopped) return 0;
  }
  if (depth > 0) {
    for (int i = 0; i < deferred; i++) {
      if (FailsHigh<W>(P, BAD_CAPS[i], w, depth - 1)) return w.best_value;
      if (w.stopped) return 0;
    }
  }
  if (depth < -2) return End(P, w);

  if (D->Value >= w.alpha - (12 << (depth + 5)) - 100) {
    QuietChecks<W>(P, LIST, TARGET);
    for (typeMoveList *p = LIST; p->move; p++) {
      if (FailsHigh<W>(P, p->move, w, depth - 1)) return w.best_value;
      if (w.stopped) return 0;
    }
    // Quiet moves that have gained enough before to lift the static value to alpha;
    // checks were searched already, and a move whose own evaluation stays below
    // alpha is not searched.
    if (depth >= 0 && D->Value + 150 >= w.alpha) {
      PositionalMoves<W>(P, LIST, w.alpha - D->Value);
      for (typeMoveList *p = LIST; p->move; p++) {
        const uint32 m = MoveKey(p->move);
        if (!MakeLegal<W>(P, m, EVAL_FULL_MIN, EVAL_FULL_MAX)) continue;
        if (-P->DYN->Value < w.alpha || GivesCheck<W>(P)) {
          Undo<W>(P, m);
          continue;
        }
        const typeDYNAMIC *N = P->DYN;
        const int v = N->exact ? -N->Value : -PVQsearch<!W>(P, -BETA, -w.alpha, 0);
        Undo<W>(P, m);
        if (P->stop) return 0;
        if (RaisesToBeta<W>(P, m, w, v)) return v;
      }
    }
  }
  return End(P, w);
}

template <bool W>
int PVQsearchCheck(typePOS *P, int ALPHA, int BETA, int depth) {
  using C = Side<W>;
  int result;
  uint32 trans_move;
  if (PVQuiescenceEntry(P, ALPHA, BETA, &trans_move, &result)) return result;
  const typeDYNAMIC *D = P->DYN;

  const uint64 *bb = P->bitboard;
  Window w{ALPHA, BETA, ALPHA, 0, 0, false};
  uint64 TARGET;
  if (D->Value + 10 < ALPHA) {
    TARGET = bb[C::EOcc];
    w.best_value = D->Value + 10;
    if (D->Value + 10 < ALPHA - 200) {
      w.best_value = D->Value + 210;
      TARGET &= ~bb[C::EP];
      if (w.best_value < ALPHA - 500) TARGET &= ~(bb[C::EN] | bb[C::EBL] | bb[C::EBD]);
    }
  } else {
    TARGET = ~0ULL;
    w.best_value = P->height - MATE;
  }

  typeMoveList LIST[MAX_MOVES];
  const typeMoveList *end = Evasions<W>(P, LIST, TARGET);
  const int child_depth = end - LIST == 1 ? depth : depth - 1;
  RaiseHashMove(LIST, trans_move, 0xFFF00000u);
  for (typeMoveList *p = LIST; p->move; p++) {
    const uint32 m = MoveKey(SelectLargest(p));
    int v;
    if (!Child<W>(P, m, w, child_depth, &v)) {
      if (w.stopped) return 0;
      continue;
    }
    if (RaisesToBeta<W>(P, m, w, v)) return v;
  }
  return End(P, w);
}

template int PVQsearch<true>(typePOS *, int, int, int);
template int PVQsearch<false>(typePOS *, int, int, int);
template int PVQsearchCheck<true>(typePOS *, int, int, int);
template int PVQsearchCheck<false>(typePOS *, int, int, int);

// The principal-variation node: a full-window search that produces exact scores.
//
// It never makes a null move and prunes nothing.  It searches its hash move first,
// extends it when no other move comes near its value, and finds a hash move by
// internal iterative deepening when the table has none or only a much shallower
// one.  The other moves get a null-window scout first and a full-window search only
// when they beat alpha.  Only exact table entries end it.
#include "node_rules.h"

namespace {

// The probe: collects the hash move and the depth of the deepest entry; an exact
// entry at least as deep as the node ends it (outside analysis, where the node is
// searched anyway and the entry only kept alive).
inline bool ProbePV(typePOS *P, uint64 key, int depth, uint32 *trans_move, int *hash_depth, int *result) {
  int move_depth = 0;
  *trans_move = 0;
  *hash_depth = 0;
  return WalkBucket(key, [&](typeHash *e) {
    if (CollectHashMove(e, trans_move, &move_depth)) (P->DYN + 1)->move = e->move;
    const int d = e->DepthLower > e->DepthUpper ? e->DepthLower : e->DepthUpper;
    if (d > *hash_depth) *hash_depth = d;
    if ((e->flags & HASH_EXACT) && depth <= d) {
      e->age = (uint8)AGE;
      if (!ANALYSING) {
        *result = e->DepthLower > e->DepthUpper ? ValueFromTable(e->ValueLower, P->height)
                                                : ValueFromTable(e->ValueUpper, P->height);
        return true;
      }
    }
    return false;
  });
}

// A quiet move of the PV node: its destination is empty once it has been taken back,
// and it is neither en passant nor a promotion.
inline bool QuietAfterUndo(const typePOS *P, uint32 m) { return P->sq[MoveTo(m)] == 0 && !(m & 0x6000); }

// The node's end: the best move handed back in the next record, an exact entry when
// a move raised alpha, else an upper bound.
inline int Finish(typePOS *P, uint64 key, int depth, int best_value, uint32 good_move) {
  (P->DYN + 1)->move = (uint16)good_move;
  if (good_move) {
    QuietMoveResult(P, good_move, QuietAfterUndo(P, good_move), true, 0, depth);
    StoreExact(P, key, good_move, depth, best_value);
  } else {
    StoreUpper(P, key, depth, best_value);
  }
  return best_value;
}

}  // namespace

template <bool W>
int PVNode(typePOS *P, int ALPHA, int BETA, int depth, int check) {
  using C = Side<W>;
  if (BETA < -MATE) return -MATE;
  if (ALPHA > MATE) return MATE;
  if (depth <= 1) return check ? PVQsearchCheck<W>(P, ALPHA, BETA, 1) : PVQsearch<W>(P, ALPHA, BETA, 1);
  int result;
  if (EntryGuards(P, &result)) return result;
  typeDYNAMIC *D = P->DYN;
  const uint64 key = D->HASH;
  (D + 1)->move = 0;
  uint32 trans_move;
  int hash_depth;
  if (ProbePV(P, key, depth, &trans_move, &hash_depth, &result)) return result;

  // Internal iterative deepening, with the window widened by the depth: a search
  // succeeds when it comes out above ALPHA - depth, and its best move is taken.
  auto shallower = [&](int d, bool *succeeded) {
    const int v = PVNode<W>(P, ALPHA - depth, BETA + depth, d, check);
    *succeeded = v > ALPHA - depth;
    return !P->stop;
  };
  bool ok;
  if (!trans_move && depth > 5) {
    if (depth < 10) {
      if (!shallower(depth - 4, &ok)) return 0;
      if (ok) trans_move = (D + 1)->move;
    } else {
      if (!shallower(depth - 8, &ok)) return 0;
      if (ok) {
        trans_move = (D + 1)->move;
        if (!shallower(depth - 4, &ok)) return 0;
        if (ok) trans_move = (D + 1)->move;
      }
    }
  } else if (trans_move && depth > 9 && hash_depth + 8 < depth) {
    if (!shallower(depth - 8, &ok)) return 0;
    if (ok) {
      const uint32 first = (D + 1)->move;
      if (!shallower(depth - 4, &ok)) return 0;
      trans_move = ok ? (D + 1)->move : first;
    }
  }

  typeNEXT NextMove;
  NextMove.trans_move = trans_move;
  NextMove.bc = 0;
  NextMove.move = 0;
  NextMove.exclude = 0;
  int SINGULAR = 0;
  if (check) {
    const typeMoveList *end = OrderedEvasions<W, HashMoveIn::First>(P, NextMove.LIST, trans_move);
    NextMove.phase = EVADE_PHASE;
    const int count = (int)(end - NextMove.LIST);
    SINGULAR = count <= 1 ? 2 : count == 2 ? 1 : 0;
  } else {
    NextMove.phase = TRANS;
    NextMove.TARGET = P->bitboard[C::EOcc];
  }

  // Singular test: the hash move's value v at a reduced depth, then whether any
  // other move reaches v - depth / 2, and v - depth, at a lower depth still.
  if (depth > 15 && trans_move && SINGULAR < 2 && OK<W>(P, trans_move) &&
      MakeLegal<W>(P, trans_move, EVAL_FULL_MIN, EVAL_FULL_MAX)) {
    const int v = -PVNode<!W>(P, -BETA, -ALPHA, depth - 10, GivesCheck<W>(P));
    Undo<W>(P, trans_move);
    if (P->stop) return 0;
    const int reduced = depth - (depth > 23 ? 12 : depth / 2);
    auto others = [&](int value) {
      return check ? ExcludeCheck<W>(P, value, reduced, trans_move) : Exclude<W>(P, value, reduced, trans_move);
    };
    const int v1 = others(v - depth / 2);
    if (P->stop) return 0;
    if (v1 < v - depth / 2) {
      const int v2 = others(v - depth);
      if (P->stop) return 0;
      SINGULAR = v2 < v - depth ? 2 : 1;
    }
  }

  int best_value = VALUE_NONE;
  uint32 good_move = 0;
  bool offered = false;
  uint32 move;
  for (;;) {
    if (!offered && depth > 13 && !check && best_value != VALUE_NONE && SplitPossible()) {
      offered = true;
      int r;
      const bool split = OSKEL_SPLIT(P, &NextMove, depth, BETA, ALPHA, 1, &r);
      if (P->stop) return 0;
      if (split) {
        if (r > ALPHA || !good_move) return r;
        return Finish(P, key, depth, r, good_move);
      }
    }
    if (!(move = Next<W>(P, &NextMove))) break;
    const uint32 m = MoveKey(move);
    if (MovesBack(P, ALPHA, m)) {
      if (best_value < 0) best_value = 0;
      continue;
    }
    if (!MakeLegal<W>(P, m, EVAL_FULL_MIN, EVAL_FULL_MAX)) continue;
    const typeDYNAMIC *N = P->DYN;
    const int to = MoveTo(m);
    const bool gives_check = GivesCheck<W>(P);
    int extension = 0;
    if (PassedPawnOn<W>(P, to, SIXTH_RANK))
      extension = 2;
    else if (N->cp || gives_check)
      extension = 1;
    else if (check && PhaseUnits(N) > 17)
      extension = 1;
    else if (PassedPawnOn<W>(P, to, FOURTH_RANK))
      extension = 1;
    if (m != trans_move) SINGULAR = 0;
    const int new_depth = depth - 2 + (extension > SINGULAR ? extension : SINGULAR);
    int v;
    if (N->exact) {
      v = -N->Value;
    } else if (m != trans_move && new_depth > 1) {
      v = -Scout<!W>(P, -ALPHA, new_depth, gives_check);
      if (v > ALPHA) v = -PVNode<!W>(P, -BETA, -ALPHA, new_depth, gives_check);
    } else {
      v = -PVNode<!W>(P, -BETA, -ALPHA, new_depth, gives_check);
    }
    Undo<W>(P, m);
    if (P->stop) return 0;
    if (v <= ALPHA || v >= BETA) QuietMoveResult(P, m, QuietAfterUndo(P, m), v >= BETA, ALPHA, depth);
    if (v > best_value) {
      best_value = v;
      if (v > ALPHA) {
        StoreLower(P, key, m, depth, v);
        if (v >= BETA) return v;
        ALPHA = v;
        good_move = m;
      }
    }
  }
  if (best_value == VALUE_NONE) {
    (D + 1)->move = 0;
    return check ? P->height - MATE : 0;
  }
  return Finish(P, key, depth, best_value, good_move);
}

template int PVNode<true>(typePOS *, int, int, int, int);
template int PVNode<false>(typePOS *, int, int, int, int);

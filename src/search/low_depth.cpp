// The null-window nodes of the last plies before the quiescence search: depth 2 to 7
// half plies, and a side in check at any depth below 8.
//
// Their strength is static pruning: a hopeless-score exit, a static-score exit, a
// null move straight into the quiescence search, a move picker narrowed by margins,
// move-count pruning by the learned positional gain and pruning of moves that lose
// material.  Bounds are stored at the node's depth (at least 1 in check), without
// tags; a probe hit leaves the entry's age alone.
#include "node_rules.h"

namespace {

// The probe of both routines.  A bound of at least the node's depth that decides
// VALUE ends the node (in check a bound must also have a depth); the hash move is
// the move of the deepest lower bound.
template <bool in_check>
inline bool ProbeLowDepth(typePOS *P, uint64 key, int VALUE, int depth, uint32 *trans_move, int *result) {
  int move_depth = 0;
  *trans_move = 0;
  return WalkBucket(key, [&](const typeHash *e) {
    if ((!in_check || e->DepthLower) && e->DepthLower >= depth && ValueFromTable(e->ValueLower, P->height) >= VALUE) {
      if (!in_check) (P->DYN + 1)->move = e->move;
      *result = ValueFromTable(e->ValueLower, P->height);
      return true;
    }
    if ((!in_check || e->DepthUpper) && e->DepthUpper >= depth && ValueFromTable(e->ValueUpper, P->height) < VALUE) {
      *result = ValueFromTable(e->ValueUpper, P->height);
      return true;
    }
    CollectHashMove(e, trans_move, &move_depth);
    return false;
  });
}

// A child of a low-depth node: the quiescence search below depth 2.
template <bool W>
inline int Child(typePOS *P, int VALUE, int new_depth) {
  return new_depth < 2 ? -Qsearch<W>(P, 1 - VALUE, 0) : -LowDepth<W>(P, 1 - VALUE, new_depth);
}

}  // namespace

template <bool W>
int LowDepth(typePOS *P, int VALUE, int depth) {
  using C = Side<W>;
  int result;
  if (OutsideNullWindow(VALUE, &result)) return result;
  typeDYNAMIC *D = P->DYN;
  (D + 1)->move = 0;
  const int V = D->Value;
  if (V + 1125 < VALUE) return VALUE - 1;
  if (EntryGuards(P, &result)) return result;
  uint32 trans_move;
  if (ProbeLowDepth<false>(P, D->HASH, VALUE, depth, &trans_move, &result)) return result;
  if (V - 70 - 10 * depth >= VALUE) return V;

  if (V >= VALUE && MayPass<W>(D)) {
    MakeNull(P);
    int v = -Qsearch<!W>(P, 1 - VALUE, 0);
    UndoNull(P);
    if (P->stop) return 0;
    if (VERIFY_NULL && v >= VALUE) {
      const uint8 flags = D->flags;
      D->flags &= (uint8) ~(FLAG_WHITE_NULL | FLAG_BLACK_NULL);
      v = Qsearch<W>(P, VALUE, 0);
      D->flags = flags;
      if (P->stop) return 0;
    }
    if (v >= VALUE) {
      if (!trans_move) StoreLower(P, D->HASH, 0, depth, v);
      return v;
    }
  }

  const uint64 *bb = P->bitboard;
  int best_value = V < VALUE - 1 ? V : VALUE - 1;
  typeNEXT NextMove;
  NextMove.phase = TRANS;
  NextMove.TARGET = bb[C::EOcc];
  NextMove.trans_move = trans_move;
  NextMove.bc = 0;
  NextMove.move = 0;
  if (V + 50 + 8 * depth < VALUE) {
    // Far below VALUE: captures and checks only, with fewer victims the further.
    NextMove.phase = TRANS2;
    if (V + 75 + 32 * depth <= VALUE) {
      NextMove.TARGET &= ~bb[C::EP];
      if (C::OwnAtt(D) & bb[C::EP]) best_value += 125;
      if (depth <= 3 && V + 400 + 32 * depth <= VALUE) {
        NextMove.TARGET &= ~(bb[C::EN] | bb[C::EBL] | bb[C::EBD]);
        best_value += 300;
        if (V + 600 + 32 * depth <= VALUE) {
          NextMove.TARGET &= ~bb[C::ER];
          best_value += 200;
        }
      }
    }
  } else if (depth <= 3 && V + 4 * depth < VALUE) {
    // A little below: captures, checks and the quiet moves that have gained enough.
    NextMove.phase = TRANS3;
    NextMove.mask = 4 * depth + 5 + (VALUE - V);
  }

  const uint64 xray = C::Xray(D);
  const bool has_piece = (bb[C::Occ] ^ bb[C::K] ^ bb[C::P]) != 0;
  int cnt = 0;
  uint32 move;
  while ((move = Next<W>(P, &NextMove))) {
    const uint32 m = MoveKey(move);
    const int from = MoveFrom(m), to = MoveTo(m);
    if (MovesBack(P, VALUE, m)) {
      cnt++;
      if (best_value < 0) best_value = 0;
      continue;
    }
    if (cnt >= depth && NextMove.phase == ORDINARY_MOVES && !(move & 0xE000) && !(xray & SqSet[from]) && has_piece &&
        2 * depth + V + PositionalGain(P, m) < VALUE + 40 + 2 * cnt) {
      cnt++;
      continue;
    }
    if ((P->sq[to] == 0 || (depth <= 5 && !(move & GOOD_CAPTURE))) && !(xray & SqSet[from]) &&
        from != C::OwnKingSq(P) && !MoveIsEP(m) && m != trans_move && !SEE<W>(P, m)) {
      cnt++;
      continue;
    }
    if (!MakeLegal<W>(P, m, VALUE - NARROW_EVAL_MARGIN, VALUE + NARROW_EVAL_MARGIN)) continue;
    const bool check = GivesCheck<W>(P);
    if (check && NextMove.phase == POSITIONAL_GAIN_PHASE) {
      Undo<W>(P, m);
      continue;
    }
    const typeDYNAMIC *N = P->DYN;
    const int captured = N->cp;
    int v;
    if (N->exact) {
      v = -N->Value;
    } else if (check) {
      v = -LowDepthCheck<!W>(P, 1 - VALUE, depth - 1);
    } else {
      // Late moves whose own evaluation leaves them far below are not searched.
      if (cnt >= depth && 2 * depth - N->Value < VALUE + cnt) {
        Undo<W>(P, m);
        cnt++;
        continue;
      }
      v = Child<!W>(P, VALUE, depth - 2);
    }
    cnt++;
    Undo<W>(P, m);
    if (P->stop) return 0;
    QuietMoveResult(P, m, QuietMove(m, captured), v >= VALUE, VALUE, depth);
    if (v >= VALUE) {
      StoreLower(P, D->HASH, m, depth, v);
      return v;
    }
    if (v > best_value) best_value = v;
  }
  // No move at all with the full sequence: stalemate.
  if (cnt == 0 && NextMove.phase < TRANS2) return 0;
  StoreUpper(P, D->HASH, depth, best_value);
  return best_value;
}

template <bool W>
int LowDepthCheck(typePOS *P, int VALUE, int depth) {
  int result;
  if (OutsideNullWindow(VALUE, &result) || EntryGuards(P, &result)) return result;
  typeDYNAMIC *D = P->DYN;
  uint32 trans_move;
  if (ProbeLowDepth<true>(P, D->HASH, VALUE, depth, &trans_move, &result)) return result;
  if (trans_move && !OK<W>(P, trans_move)) trans_move = 0;
  int best_value = P->height - MATE;
  const int store_depth = depth > 1 ? depth : 1;

  // The hash move first, then the other evasions best first; quiet evasions by the
  // killers and the history, the first killer marked for the exchange test.
  typeMoveList LIST[MAX_MOVES + 1];
  typeMoveList *moves = LIST + 1;
  OrderedEvasions<W, HashMoveIn::Removed, true>(P, moves, trans_move);
  if (trans_move) (--moves)->move = trans_move;
  int pruned = 0;
  for (typeMoveList *p = moves; p->move; p++) {
    const uint32 m = MoveKey(p->move);
    if (MovesBack(P, VALUE, m)) {
      if (best_value < 0) best_value = 0;
      continue;
    }
    if ((p->move & MOVE_MARK) && VALUE > -DECISIVE && m != trans_move && !SEE<W>(P, m)) {
      pruned++;
      continue;
    }
    if (!MakeLegal<W>(P, m, VALUE - NARROW_EVAL_MARGIN, VALUE + NARROW_EVAL_MARGIN)) continue;
    const typeDYNAMIC *N = P->DYN;
    const int e = PhaseUnits(N) > 17 ? 1 : 0;
    int v;
    if (N->exact)
      v = -N->Value;
    else if (GivesCheck<W>(P))
      v = -LowDepthCheck<!W>(P, 1 - VALUE, depth - 1 + e);
    else
      v = Child<!W>(P, VALUE, depth - 2 + e);
    Undo<W>(P, m);
    if (P->stop) return 0;
    if (v > best_value) {
      if (v >= VALUE) {
        StoreLower(P, D->HASH, m, store_depth, v);
        return v;
      }
      best_value = v;
    }
  }
  if (pruned && best_value < -DECISIVE) best_value = VALUE - 1;
  StoreUpper(P, D->HASH, store_depth, best_value);
  return best_value;
}

template int LowDepth<true>(typePOS *, int, int);
template int LowDepth<false>(typePOS *, int, int);
template int LowDepthCheck<true>(typePOS *, int, int);
template int LowDepthCheck<false>(typePOS *, int, int);

// The null-window quiescence search below the horizon of the other null-window nodes.
//
// Without check the side may stand pat on its static value; it searches captures
// (those that lose material only when they may uncover a check), with the capture
// target shrinking the further the static value lies below VALUE, and near the
// horizon quiet checks.  In check it searches the evasions, pruning interpositions
// that lose material and quiet evasions with little to gain.  Every store is a bound
// at depth 1.
#include "node_rules.h"

namespace {

// The entry of both quiescence searches: the threshold clamp, the guards, then the
// probe, where a bound of any depth that decides VALUE ends the node (the tags and
// the age are left alone).
inline bool QuiescenceEntry(const typePOS *P, int VALUE, uint32 *trans_move, int *result) {
  if (OutsideNullWindow(VALUE, result) || EntryGuards(P, result)) return true;
  int move_depth = 0;
  *trans_move = 0;
  return WalkBucket(P->DYN->HASH, [&](const typeHash *e) {
    if (e->DepthLower && ValueFromTable(e->ValueLower, P->height) >= VALUE) {
      *result = ValueFromTable(e->ValueLower, P->height);
      return true;
    }
    if (e->DepthUpper && ValueFromTable(e->ValueUpper, P->height) < VALUE) {
      *result = ValueFromTable(e->ValueUpper, P->height);
      return true;
    }
    CollectHashMove(e, trans_move, &move_depth);
    return false;
  });
}

// Searches one move at child depth `depth` and tells whether it failed high.
// `searched` is false when the move proved illegal.
template <bool W>
inline bool FailsHigh(typePOS *P, uint32 move, int VALUE, int depth, int *best_value, bool *stopped) {
  const uint32 m = MoveKey(move);
  if (!MakeLegal<W>(P, m, VALUE - NARROW_EVAL_MARGIN, VALUE + NARROW_EVAL_MARGIN)) return false;
  const typeDYNAMIC *N = P->DYN;
  int v;
  if (N->exact)
    v = -N->Value;
  else if (GivesCheck<W>(P))
    v = -QsearchCheck<!W>(P, 1 - VALUE, depth);
  else
    v = -Qsearch<!W>(P, 1 - VALUE, depth);
  Undo<W>(P, m);
  if (P->stop) {
    *stopped = true;
    return false;
  }
  if (v > *best_value) {
    *best_value = v;
    if (v >= VALUE) {
      StoreLower(P, P->DYN->HASH, m, 1, v);
      return true;
    }
  }
  return false;
}

}  // namespace

template <bool W>
int Qsearch(typePOS *P, int VALUE, int depth) {
  using C = Side<W>;
  int result;
  uint32 trans_move;
  if (QuiescenceEntry(P, VALUE, &trans_move, &result)) return result;
  const typeDYNAMIC *D = P->DYN;

  int best_value = D->Value + 5;
  if (best_value >= VALUE) return best_value;
  const uint64 *bb = P->bitboard;
  uint64 TARGET = bb[C::EOcc];
  if (D->Value + 5 < VALUE - 160) {
    TARGET &= ~bb[C::EP];
    if (D->Value + 5 < VALUE - 500) {
      TARGET &= ~(bb[C::EN] | bb[C::EBL] | bb[C::EBD]);
      if (D->Value + 5 < VALUE - 800) TARGET &= ~bb[C::ER];
    }
    // The side may still win a pawn: the bound stays above the bare static value.
    if (C::OwnAtt(D) & bb[C::EP]) best_value = D->Value + 165;
  }

  typeMoveList LIST[MAX_MOVES];
  bool stopped = false;
  Captures<W>(P, LIST, TARGET);
  RaiseHashMove(LIST, trans_move, 0xFFFF0000u);
  const uint64 xray = C::Xray(D);
  for (typeMoveList *p = LIST; p->move; p++) {
    const uint32 move = SelectLargest(p);
    if (!(move & GOOD_CAPTURE) && MoveKey(move) != trans_move && !(xray & SqSet[MoveFrom(move)]) && !SEE<W>(P, move))
      continue;
    if (FailsHigh<W>(P, move, VALUE, depth - 1, &best_value, &stopped)) return best_value;
    if (stopped) return 0;
  }

  if (depth >= -1 && D->Value >= VALUE - 100 - (12 << (depth + 4))) {
    QuietChecks<W>(P, LIST, TARGET);
    for (typeMoveList *p = LIST; p->move; p++) {
      if (FailsHigh<W>(P, p->move, VALUE, depth - 1, &best_value, &stopped)) return best_value;
      if (stopped) return 0;
    }
  }
  StoreUpper(P, D->HASH, 1, best_value);
  return best_value;
}

template <bool W>
int QsearchCheck(typePOS *P, int VALUE, int depth) {
  using C = Side<W>;
  int result;
  uint32 trans_move;
  if (QuiescenceEntry(P, VALUE, &trans_move, &result)) return result;
  const typeDYNAMIC *D = P->DYN;

  // Far below VALUE only the evasions that capture something worth having are
  // searched, and the bound stays what standing there is worth.
  const uint64 *bb = P->bitboard;
  uint64 TARGET;
  int best_value;
  if (D->Value + 10 < VALUE) {
    TARGET = bb[C::EOcc];
    best_value = D->Value + 10;
    if (D->Value + 10 < VALUE - 200) {
      best_value = D->Value + 210;
      TARGET &= ~bb[C::EP];
      if (best_value < VALUE - 500) TARGET &= ~(bb[C::EN] | bb[C::EBL] | bb[C::EBD]);
    }
  } else {
    TARGET = ~0ULL;
    best_value = P->height - MATE;
  }

  typeMoveList LIST[MAX_MOVES];
  const typeMoveList *end = Evasions<W>(P, LIST, TARGET);
  const int child_depth = end - LIST >= 2 ? depth - 1 : depth;
  RaiseHashMove(LIST, trans_move, 0xFFF00000u);
  const bool may_prune = VALUE > -DECISIVE;
  int pruned = 0;
  bool stopped = false;
  for (typeMoveList *p = LIST; p->move; p++) {
    const uint32 move = SelectLargest(p);
    if (may_prune && MoveKey(move) != trans_move) {
      // An interposition that loses material, or a quiet evasion that cannot gain
      // enough, while the side has a piece to fight on with.
      if ((move & MOVE_MARK) && !SEE<W>(P, move)) {
        pruned++;
        continue;
      }
      if (P->sq[MoveTo(move)] == 0 && !(move & 0x6000) && MayPass<W>(D) &&
          D->Value + PositionalGain(P, move) < VALUE + 25) {
        pruned++;
        continue;
      }
    }
    if (FailsHigh<W>(P, move, VALUE, child_depth, &best_value, &stopped)) return best_value;
    if (stopped) return 0;
  }
  // A line cut short by pruning is no proof of a mate.
  if (pruned && best_value < -DECISIVE) best_value = VALUE - 1;
  StoreUpper(P, D->HASH, 1, best_value);
  return best_value;
}

template int Qsearch<true>(typePOS *, int, int);
template int Qsearch<false>(typePOS *, int, int);
template int QsearchCheck<true>(typePOS *, int, int);
template int QsearchCheck<false>(typePOS *, int, int);

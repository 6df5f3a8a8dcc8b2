// The check twins of the expected-cut, expected-all and exclusion nodes: the same
// null-window questions for a side in check.  They try the hash move first (in the
// expected-cut twin extended when it is singular), then every other evasion ordered
// by captures, killers and history, the later ones first at a reduced depth.  They
// update no history and no killers, and store at depth 1 at least.
#include "node_rules.h"

namespace {

enum class Twin { Cut, All, Exclude };

// K is fixed at compile time, so the singular test and the extra reduction exist in the
// expected-cut twin alone. MOVE matters to the exclusion twin only; the others pass 0.
template <bool W, Twin K>
int CheckTwin(typePOS *P, int VALUE, int depth, uint32 MOVE) {
  int result;
  if (OutsideNullWindow(VALUE, &result)) return result;
  typeDYNAMIC *D = P->DYN;
  (D + 1)->move = 0;
  if (EntryGuards(P, &result)) return result;
  const uint64 key = K == Twin::Exclude ? ExclusionKey<W>(D->HASH, MOVE) : D->HASH;
  constexpr ProbeKind probe = K == Twin::Cut   ? ProbeKind::CutCheck
                              : K == Twin::All ? ProbeKind::AllCheck
                                               : ProbeKind::ExcludeCheck;
  uint32 trans_move;
  if (ProbeNullWindow<W, probe>(P, key, VALUE, depth, &trans_move, &result)) return result;
  // The hash move is put into the list by hand below, so it must first pass OK for this position;
  // 0 means there is none.
  if (trans_move && !OK<W>(P, trans_move)) trans_move = 0;
  int SINGULAR = 0;
  if constexpr (K == Twin::Cut)
    if (depth > 15 && trans_move && !CutSingular<W, true>(P, VALUE, depth, trans_move, &SINGULAR)) return 0;

  typeMoveList LIST[MAX_MOVES + 1];
  // The spare slot in front lets the hash move be prepended without shifting the list, from which
  // it has been removed so that it is not searched twice.
  typeMoveList *moves = LIST + 1;
  OrderedEvasions<W, HashMoveIn::Removed>(P, moves, trans_move);
  if (trans_move) (--moves)->move = trans_move;
  // This mated score stands if no evasion is legal. The exclusion twin also returns it when MOVE
  // is the only legal one.
  int best_value = P->height - MATE;
  int cnt = 0;
  for (typeMoveList *p = moves; p->move; p++) {
    const uint32 m = MoveKey(p->move);
    if (K == Twin::Exclude && m == MOVE) continue;
    // The extension belongs to the hash move, which comes first, so any other move clears it.
    if (m != trans_move) SINGULAR = 0;
    if (MovesBack(P, VALUE, m)) {
      cnt++;
      // A move back counts as a draw without being made, so the result can no longer be below 0.
      if (best_value < 0) best_value = 0;
      continue;
    }
    // Refused moves leave cnt alone, so the first move really searched keeps its full depth.
    if (!MakeLegal<W>(P, m, VALUE - WIDE_EVAL_MARGIN, VALUE + WIDE_EVAL_MARGIN)) continue;
    const typeDYNAMIC *N = P->DYN;
    const int e = PhaseUnits(N) > 17 ? 1 : 0;
    constexpr Deep child = K == Twin::Cut ? Deep::All : Deep::Cut;
    int v;
    if (N->exact) {
      v = -N->Value;
    } else if (GivesCheck<W>(P)) {
      // A SINGULAR of 1 gives depth - 1, the same as without it; only a larger value deepens a
      // checking move.
      const int new_depth = SINGULAR ? depth - 2 + SINGULAR : depth - 1;
      v = -NullWindowCheckChild<!W, child>(P, 1 - VALUE, new_depth);
    } else {
      // At depth 8 with e = 0 and cnt = 2 the full depth is 6 and the reduced one 4, or 3 in the
      // expected-cut twin.
      int reduced = depth - 2 + e - (cnt < 2 ? cnt : 2);
      if constexpr (K == Twin::Cut) reduced -= 1 + (depth > 8 ? Log2(depth - 7) : 0);
      v = ReducedFirst<W, child>(P, VALUE, cnt >= 1, reduced, depth - 2 + (SINGULAR ? SINGULAR : e));
    }
    Undo<W>(P, m);
    // The move is already undone here, and v is dropped before it can reach the table.
    if (P->stop) return 0;
    if (v >= VALUE) {
      if constexpr (K == Twin::All)
        StoreLowerALL(P, key, m, depth > 1 ? depth : 1, v);
      else
        StoreLower(P, key, m, depth > 1 ? depth : 1, v);
      return v;
    }
    if (v > best_value) best_value = v;
    cnt++;
  }
  // Every searched move stayed below VALUE, so best_value is an upper bound that may be tighter
  // than VALUE - 1.
  if constexpr (K == Twin::Cut)
    StoreUpperCUT(P, key, depth > 1 ? depth : 1, best_value);
  else
    StoreUpper(P, key, depth > 1 ? depth : 1, best_value);
  return best_value;
}

}  // namespace

template <bool W>
int CutNodeCheck(typePOS *P, int VALUE, int depth) {
  return CheckTwin<W, Twin::Cut>(P, VALUE, depth, 0);
}
template <bool W>
int AllNodeCheck(typePOS *P, int VALUE, int depth) {
  return CheckTwin<W, Twin::All>(P, VALUE, depth, 0);
}
template <bool W>
int ExcludeCheck(typePOS *P, int VALUE, int depth, uint32 MOVE) {
  return CheckTwin<W, Twin::Exclude>(P, VALUE, depth, MoveKey(MOVE));
}

template int CutNodeCheck<true>(typePOS *, int, int);
template int CutNodeCheck<false>(typePOS *, int, int);
template int AllNodeCheck<true>(typePOS *, int, int);
template int AllNodeCheck<false>(typePOS *, int, int);
template int ExcludeCheck<true>(typePOS *, int, int, uint32);
template int ExcludeCheck<false>(typePOS *, int, int, uint32);

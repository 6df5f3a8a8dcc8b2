// The expected-all node and the exclusion node.
//
// The expected-all node is the null-window node where a fail low is expected (the
// children of expected-cut nodes): every move is expected to be searched and to
// fail, so it spends its effort on pruning: table bounds that distrust the upper
// bounds of expected-cut nodes, the null move with verification, a capture-only mode,
// late-move pruning, pruning of quiet moves that lose material, late futility and
// reductions.  Its children are expected-cut nodes.
//
// The exclusion node asks the same question with one move forbidden: can the side
// reach VALUE with any other move?  The singular tests and the proof of an instant
// move ask it.  Its results live under the position key salted by the excluded
// move; apart from that, the forbidden move and three constants it is the
// expected-all node, and it never splits.
#include "node_rules.h"

namespace {

template <bool W, bool excluding>
int AllOrExclude(typePOS *P, int VALUE, int depth, uint32 MOVE) {
  using C = Side<W>;
  int result;
  if (OutsideNullWindow(VALUE, &result)) return result;
  typeDYNAMIC *D = P->DYN;
  (D + 1)->move = 0;
  if (EntryGuards(P, &result)) return result;
  const uint64 key = excluding ? ExclusionKey<W>(D->HASH, MOVE) : D->HASH;
  constexpr ProbeKind probe = excluding ? ProbeKind::Exclude : ProbeKind::All;
  constexpr NullKind null_kind = excluding ? NullKind::Exclude : NullKind::All;
  uint32 trans_move;
  if (ProbeNullWindow<W, probe>(P, key, VALUE, depth, &trans_move, &result)) return result;
  if (VALUE <= D->Value && MayPass<W>(D) &&
      NullMoveDecides<W, null_kind>(P, key, VALUE, depth, trans_move, MOVE, &result))
    return result;

  typeNEXT NextMove;
  int cnt = StartPicker<W>(P, &NextMove, trans_move, excluding ? MOVE : 0, VALUE, depth, 192);

  // Late-move pruning margins: (5 << (depth - 6)) + 35, or 6 and 30 when excluding.
  constexpr int lmp_scale = excluding ? 6 : 5, lmp_slack = excluding ? 30 : 35;
  const uint64 xray = C::Xray(D);
  const int king = C::OwnKingSq(P);
  bool offered = excluding;
  for (;;) {
    if (!offered && depth > 13 && cnt > 0 && NextMove.phase >= CAPTURE_GEN && NextMove.phase <= ORDINARY_MOVES &&
        SplitPossible()) {
      offered = true;
      int r;
      const bool split = OSKEL_SPLIT(P, &NextMove, depth, VALUE, VALUE, 2, &r);
      if (P->stop) return 0;
      if (split) return r;
    }
    const uint32 move = Next<W>(P, &NextMove);
    if (!move) break;
    const uint32 m = MoveKey(move);
    if (excluding && m == MOVE) continue;
    if (MovesBack(P, VALUE, m)) {
      cnt++;
      continue;
    }
    const int phase = NextMove.phase, from = MoveFrom(m);
    if (depth < 20 && phase == ORDINARY_MOVES && !(xray & SqSet[from])) {
      if (cnt > 5 && !(move & 0xE000) &&
          (lmp_scale << (depth - 6)) + D->Value + PositionalGain(P, m) < VALUE + 2 * cnt + lmp_slack) {
        cnt++;
        continue;
      }
      // A quiet move that loses material: not the king, and no direct check.
      if ((2 << (depth - 6)) + D->Value < VALUE + 125 && from != king && !(move & MOVE_MARK) && !SEE<W>(P, m)) {
        cnt++;
        continue;
      }
    }
    if (!MakeLegal<W>(P, m, VALUE - WIDE_EVAL_MARGIN, VALUE + WIDE_EVAL_MARGIN)) continue;
    const int extension = PassedPawnOn<W>(P, MoveTo(m), SIXTH_RANK) ? 1 : 0;
    const typeDYNAMIC *N = P->DYN;
    const int captured = N->cp;
    int v = 0;
    if (N->exact) {
      v = -N->Value;
    } else if (GivesCheck<W>(P)) {
      v = -CutNodeCheck<!W>(P, 1 - VALUE, depth - 1);
    } else {
      if (cnt > 5 && depth < 20 && !captured && (2 << (depth - 6)) - N->Value < VALUE + cnt - 15) {
        Undo<W>(P, m);
        cnt++;
        continue;
      }
      v = ReducedFirst<W, Deep::Cut>(P, VALUE, phase == ORDINARY_MOVES && cnt > 2,
                                     depth - 2 + extension - Log2(cnt + 1), depth - 2 + extension);
    }
    Undo<W>(P, m);
    if (P->stop) return 0;
    cnt++;
    QuietMoveResult(P, m, QuietMove(m, captured), v >= VALUE, VALUE, depth);
    if (v < VALUE) continue;
    if (excluding)
      StoreLower(P, key, m, depth, v);
    else
      StoreLowerALL(P, key, m, depth, v);
    return v;
  }
  // Without any legal move the full sequence has found a stalemate; the exclusion
  // node only knows that no other move reaches VALUE.
  if (!excluding && cnt == 0 && NextMove.phase <= TRANS2) return 0;
  StoreUpper(P, key, depth, VALUE - 1);
  return VALUE - 1;
}

}  // namespace

template <bool W>
int AllNode(typePOS *P, int VALUE, int depth) {
  return AllOrExclude<W, false>(P, VALUE, depth, 0);
}
template <bool W>
int Exclude(typePOS *P, int VALUE, int depth, uint32 MOVE) {
  return AllOrExclude<W, true>(P, VALUE, depth, MoveKey(MOVE));
}

template int AllNode<true>(typePOS *, int, int);
template int AllNode<false>(typePOS *, int, int);
template int Exclude<true>(typePOS *, int, int, uint32);
template int Exclude<false>(typePOS *, int, int, uint32);

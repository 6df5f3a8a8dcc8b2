// The expected-cut node: a null-window node where a fail high is expected (the
// scouts of PV nodes and of the root, the children of expected-all and exclusion
// nodes).  It tries hard to fail high early: table bounds that distrust the lower
// bounds of expected-all nodes, the null move with verification, internal iterative
// deepening without a hash move, a singular extension of the hash move, a
// capture-only mode far below VALUE, late-move pruning and reductions.  Its
// children are expected-all nodes.
#include "node_rules.h"

template <bool W>
int CutNode(typePOS *P, int VALUE, int depth) {
  using C = Side<W>;
  int result;
  if (OutsideNullWindow(VALUE, &result)) return result;
  typeDYNAMIC *D = P->DYN;
  (D + 1)->move = 0;
  if (EntryGuards(P, &result)) return result;
  const uint64 key = D->HASH;
  uint32 trans_move;
  if (ProbeNullWindow<W, ProbeKind::Cut>(P, key, VALUE, depth, &trans_move, &result)) return result;
  if (VALUE <= D->Value && MayPass<W>(D) &&
      NullMoveDecides<W, NullKind::Cut>(P, key, VALUE, depth, trans_move, 0, &result))
    return result;

  if (!trans_move && depth > 5) {
    const int v = depth - 4 < 8 ? LowDepth<W>(P, VALUE, depth - 4) : CutNode<W>(P, VALUE, depth - 4);
    if (P->stop) return 0;
    if (v >= VALUE) trans_move = (D + 1)->move;
  }
  int SINGULAR = 0;
  if (depth > 15 && trans_move && OK<W>(P, trans_move) &&
      !CutSingular<W, false>(P, VALUE, depth, trans_move, &SINGULAR))
    return 0;

  typeNEXT NextMove;
  int cnt = StartPicker<W>(P, &NextMove, trans_move, 0, VALUE, depth, 240);

  const uint64 xray = C::Xray(D);
  bool offered = false;
  for (;;) {
    if (!offered && depth > 15 && cnt > 0 && NextMove.phase >= CAPTURE_GEN && NextMove.phase <= ORDINARY_MOVES &&
        SplitPossible()) {
      offered = true;
      int r;
      if (OSKEL_SPLIT(P, &NextMove, depth, VALUE, VALUE, 3, &r)) return P->stop ? 0 : r;
    }
    const uint32 move = Next<W>(P, &NextMove);
    if (!move) break;
    const uint32 m = MoveKey(move);
    if (MovesBack(P, VALUE, m)) {
      cnt++;
      continue;
    }
    const int phase = NextMove.phase;
    if (cnt > 5 && phase == ORDINARY_MOVES && !(move & 0xE000) && !(xray & SqSet[MoveFrom(m)]) && depth < 20 &&
        (1 << (depth - 6)) + D->Value + PositionalGain(P, m) < VALUE + 2 * cnt + 35) {
      cnt++;
      continue;
    }
    if (!MakeLegal<W>(P, m, VALUE - WIDE_EVAL_MARGIN, VALUE + WIDE_EVAL_MARGIN)) continue;
    const int to = MoveTo(m);
    int extension;
    if (m == trans_move) {
      extension = PassedPawnOn<W>(P, to, FOURTH_RANK) ? 1 : 0;
      if (D->cp && MoveTo(D->move) == to) extension++;
      if (extension < SINGULAR) extension = SINGULAR;
    } else {
      SINGULAR = 0;
      extension = PassedPawnOn<W>(P, to, SIXTH_RANK) ? 1 : 0;
    }
    const typeDYNAMIC *N = P->DYN;
    const int captured = N->cp;
    int v = 0;
    if (N->exact) {
      v = -N->Value;
    } else if (GivesCheck<W>(P)) {
      v = -AllNodeCheck<!W>(P, 1 - VALUE, depth - 2 + (extension > 1 ? extension : 1));
    } else {
      if (cnt > 2 && depth < 20 && !captured && (2 << (depth - 6)) - N->Value < VALUE + cnt - 15) {
        Undo<W>(P, m);
        cnt++;
        continue;
      }
      v = ReducedFirst<W, Deep::All>(P, VALUE, phase == ORDINARY_MOVES && extension == 0, depth - 6 - Log2(cnt + 4),
                                     depth - 2 + extension);
    }
    Undo<W>(P, m);
    if (P->stop) return 0;
    cnt++;
    QuietMoveResult(P, m, QuietMove(m, captured), v >= VALUE, VALUE, depth);
    if (v < VALUE) continue;
    StoreLower(P, key, m, depth, v);
    return v;
  }
  if (cnt == 0 && NextMove.phase <= TRANS2) return 0;
  StoreUpperCUT(P, key, depth, VALUE - 1);
  return VALUE - 1;
}

template int CutNode<true>(typePOS *, int, int);
template int CutNode<false>(typePOS *, int, int);

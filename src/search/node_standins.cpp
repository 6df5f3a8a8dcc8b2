// Plain alpha-beta in place of the node searches that are still to come: every node
// kind answers with a fail-soft full-width search of its depth (captures only once
// the depth is used up, all evasions in check), with the node conventions of
// search.h, so that callers get legal best moves and exact mate scores.
#include "../board/colour.h"
#include "../board/twins.h"
#include "../eval/eval.h"
#include "search.h"

namespace {

template <bool W>
int Plain(typePOS *P, int alpha, int beta, int depth) {
  using C = Side<W>;
  typeDYNAMIC *D = P->DYN;
  (D + 1)->move = 0;
  if (P->stop || D->reversible >= 100) return 0;
  for (int i = 4; i <= D->reversible && i <= (int)P->StackHeight; i += 2)
    if (P->STACK[P->StackHeight - i] == D->HASH) return 0;
  if (P->height >= MAX_HEIGHT) return D->Value;
  const bool check = C::Checkers(D) != 0;
  int best = check ? P->height - MATE : -MATE;
  if (!check && depth <= 0) {
    best = D->Value;
    if (best >= beta) return best;
    if (best > alpha) alpha = best;
  }
  typeMoveList LIST[MAX_MOVES], *end;
  if (check) {
    end = Evasions<W>(P, LIST, ~0ULL);
  } else {
    end = Captures<W>(P, LIST, P->bitboard[C::EOcc]);
    if (depth > 0) end = Ordinary<W>(P, end);
  }
  end->move = 0;
  uint32 good = 0;
  bool legal = false;
  for (typeMoveList *m = LIST; m < end; m++) {
    // Best first among what is left: captures and evasions carry their ordering
    // words, quiet moves their history.
    for (typeMoveList *q = m + 1; q < end; q++)
      if (q->move > m->move) {
        const uint32 t = q->move;
        q->move = m->move;
        m->move = t;
      }
    const uint32 move = m->move & 0x7FFF;
    Make<W>(P, move);
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, move);
    if (C::Checkers(P->DYN)) {
      Undo<W>(P, move);
      continue;
    }
    legal = true;
    const int v = P->DYN->exact ? -P->DYN->Value : -Plain<!W>(P, -beta, -alpha, depth - 2);
    Undo<W>(P, move);
    if (P->stop) return 0;
    if (v > best) {
      best = v;
      if (v > alpha) {
        alpha = v;
        good = move;
      }
    }
    if (v >= beta) break;
  }
  if (!legal && !check && depth > 0) best = 0;
  (D + 1)->move = (uint16)good;
  return best;
}

}  // namespace

template <bool W>
int PVNode(typePOS *P, int ALPHA, int BETA, int depth, int) {
  if (BETA < -MATE) return -MATE;
  if (ALPHA > MATE) return MATE;
  return Plain<W>(P, ALPHA, BETA, depth);
}
template <bool W>
int PVQsearch(typePOS *P, int ALPHA, int BETA, int) {
  return Plain<W>(P, ALPHA, BETA, 0);
}
template <bool W>
int PVQsearchCheck(typePOS *P, int ALPHA, int BETA, int) {
  return Plain<W>(P, ALPHA, BETA, 0);
}

namespace {
inline int Clamp(int VALUE) { return VALUE < -NULL_WINDOW_MAX ? -NULL_WINDOW_MAX : NULL_WINDOW_MAX; }
template <bool W>
int NullWindow(typePOS *P, int VALUE, int depth) {
  if (VALUE < -NULL_WINDOW_MAX || VALUE > NULL_WINDOW_MAX) return Clamp(VALUE);
  return Plain<W>(P, VALUE - 1, VALUE, depth);
}
}  // namespace

template <bool W>
int CutNode(typePOS *P, int VALUE, int depth) {
  return NullWindow<W>(P, VALUE, depth);
}
template <bool W>
int CutNodeCheck(typePOS *P, int VALUE, int depth) {
  return NullWindow<W>(P, VALUE, depth);
}
template <bool W>
int AllNode(typePOS *P, int VALUE, int depth) {
  return NullWindow<W>(P, VALUE, depth);
}
template <bool W>
int AllNodeCheck(typePOS *P, int VALUE, int depth) {
  return NullWindow<W>(P, VALUE, depth);
}
template <bool W>
int LowDepth(typePOS *P, int VALUE, int depth) {
  return NullWindow<W>(P, VALUE, depth);
}
template <bool W>
int LowDepthCheck(typePOS *P, int VALUE, int depth) {
  return NullWindow<W>(P, VALUE, depth);
}
template <bool W>
int Qsearch(typePOS *P, int VALUE, int) {
  return NullWindow<W>(P, VALUE, 0);
}
template <bool W>
int QsearchCheck(typePOS *P, int VALUE, int) {
  return NullWindow<W>(P, VALUE, 0);
}
// Another move is taken to reach VALUE: no move is singular, none is played
// without a search.
template <bool W>
int Exclude(typePOS *, int VALUE, int, uint32) {
  return VALUE;
}
template <bool W>
int ExcludeCheck(typePOS *, int VALUE, int, uint32) {
  return VALUE;
}

#define PV_KIND(f)                                     \
  template int f<true>(typePOS *, int, int, int, int); \
  template int f<false>(typePOS *, int, int, int, int);
#define QPV_KIND(f)                               \
  template int f<true>(typePOS *, int, int, int); \
  template int f<false>(typePOS *, int, int, int);
#define NULL_KIND(f)                         \
  template int f<true>(typePOS *, int, int); \
  template int f<false>(typePOS *, int, int);
#define EXCLUDE_KIND(f)                              \
  template int f<true>(typePOS *, int, int, uint32); \
  template int f<false>(typePOS *, int, int, uint32);
PV_KIND(PVNode)
QPV_KIND(PVQsearch)
QPV_KIND(PVQsearchCheck)
NULL_KIND(CutNode)
NULL_KIND(CutNodeCheck)
NULL_KIND(AllNode)
NULL_KIND(AllNodeCheck)
NULL_KIND(LowDepth)
NULL_KIND(LowDepthCheck)
NULL_KIND(Qsearch)
NULL_KIND(QsearchCheck)
EXCLUDE_KIND(Exclude)
EXCLUDE_KIND(ExcludeCheck)

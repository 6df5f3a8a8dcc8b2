// The node searches and the conventions they share with their callers (the root
// search, the analysis roots, the result output and the split-point loops).
//
// Every node kind exists for both sides to move.  Each pair is written once as a
// template on the side to move (PVNode<W>, CutNode<W>, ...): templates call the
// template of the colour they need, and the White/Black names below are the same
// routines for code that is not itself a template.  The null-window kinds also have
// a twin for a side to move in check (CutNodeCheck<W>, ...).
//
// Conventions:
// - Depth counts half plies (a ply is 2).  PV nodes serve depth 2 and more and hand
//   over to the PV quiescence search below; the expected-cut, expected-all and
//   exclusion nodes serve depth 8 and more; the low-depth nodes depth 2 to 7 (and a
//   side in check at any depth below 8); the quiescence searches depth 0 and below.
// - Scores are centipawns for the side to move.  Being mated at height h scores
//   h - MATE, so a mate found n plies from the root scores MATE - n; a draw is 0.
// - A null-window node called with VALUE tells whether the score reaches VALUE: it
//   returns a value >= VALUE (fail high) or below it (fail low), fail-soft.  Its
//   children are called with 1 - VALUE and negated; a PV child with (-BETA, -ALPHA).
// - Every node leaves in the record after its own (POSITION->DYN + 1) its best or
//   refuting move: the hash move after a table cut-off, 0 after a null-move cut-off,
//   the failing move after a fail high, the best move when a PV node ends.
// - Each make by the search counts a node and may run the stop check, which can end
//   the whole search by a long jump to the search driver.  The frames it crosses
//   hold only trivially destructible data.
// - A set stop flag of the position makes every node return 0 and store nothing.
#pragma once

#include "../board/Quorvin.h"
#include "../board/picker.h"
#include "../eval/eval.h"

constexpr int MATE = 30000;             // bound of full-window scores; mated at h: h - MATE
constexpr int NULL_WINDOW_MAX = 29999;  // null-window thresholds are clamped to +-this
constexpr int VALUE_NONE = -32750;      // a PV node's best value before any move
constexpr int DECISIVE = 25000;         // beyond +-this a score is a mate or a tablebase win
// Height (plies from the root) at which every node stops and answers with the
// static value: far below the 8-bit height field and the 1024-entry record and
// repetition stacks, and far beyond any depth the iterations reach.
constexpr int MAX_HEIGHT = 160;

// The evaluation windows of the node kinds: full, +-300 around VALUE in the deep
// null-window nodes, +-150 in the low-depth and quiescence nodes.
constexpr sint32 EVAL_FULL_MIN = -EVAL_FULL_WINDOW;
constexpr sint32 EVAL_FULL_MAX = EVAL_FULL_WINDOW;

// ---------------------------------------------------------------------------------
// Node routines, one template per kind.

template <bool W>
int PVNode(typePOS *POSITION, int ALPHA, int BETA, int depth, int check);
template <bool W>
int CutNode(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int CutNodeCheck(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int AllNode(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int AllNodeCheck(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int Exclude(typePOS *POSITION, int VALUE, int depth, uint32 MOVE);
template <bool W>
int ExcludeCheck(typePOS *POSITION, int VALUE, int depth, uint32 MOVE);
template <bool W>
int LowDepth(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int LowDepthCheck(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int Qsearch(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int QsearchCheck(typePOS *POSITION, int VALUE, int depth);
template <bool W>
int PVQsearch(typePOS *POSITION, int ALPHA, int BETA, int depth);
template <bool W>
int PVQsearchCheck(typePOS *POSITION, int ALPHA, int BETA, int depth);

// The same routines under their White and Black names.
inline int PVNodeWhite(typePOS *P, int ALPHA, int BETA, int depth, int check) {
  return PVNode<true>(P, ALPHA, BETA, depth, check);
}
inline int PVNodeBlack(typePOS *P, int ALPHA, int BETA, int depth, int check) {
  return PVNode<false>(P, ALPHA, BETA, depth, check);
}
inline int CutNodeWhite(typePOS *P, int VALUE, int depth) { return CutNode<true>(P, VALUE, depth); }
inline int CutNodeBlack(typePOS *P, int VALUE, int depth) { return CutNode<false>(P, VALUE, depth); }
inline int CutNodeWhiteCheck(typePOS *P, int VALUE, int depth) { return CutNodeCheck<true>(P, VALUE, depth); }
inline int CutNodeBlackCheck(typePOS *P, int VALUE, int depth) { return CutNodeCheck<false>(P, VALUE, depth); }
inline int AllNodeWhite(typePOS *P, int VALUE, int depth) { return AllNode<true>(P, VALUE, depth); }
inline int AllNodeBlack(typePOS *P, int VALUE, int depth) { return AllNode<false>(P, VALUE, depth); }
inline int AllNodeWhiteCheck(typePOS *P, int VALUE, int depth) { return AllNodeCheck<true>(P, VALUE, depth); }
inline int AllNodeBlackCheck(typePOS *P, int VALUE, int depth) { return AllNodeCheck<false>(P, VALUE, depth); }
inline int ExcludeWhite(typePOS *P, int VALUE, int depth, uint32 MOVE) { return Exclude<true>(P, VALUE, depth, MOVE); }
inline int ExcludeBlack(typePOS *P, int VALUE, int depth, uint32 MOVE) { return Exclude<false>(P, VALUE, depth, MOVE); }
inline int ExcludeWhiteCheck(typePOS *P, int VALUE, int depth, uint32 MOVE) {
  return ExcludeCheck<true>(P, VALUE, depth, MOVE);
}
inline int ExcludeBlackCheck(typePOS *P, int VALUE, int depth, uint32 MOVE) {
  return ExcludeCheck<false>(P, VALUE, depth, MOVE);
}
inline int LowDepthWhite(typePOS *P, int VALUE, int depth) { return LowDepth<true>(P, VALUE, depth); }
inline int LowDepthBlack(typePOS *P, int VALUE, int depth) { return LowDepth<false>(P, VALUE, depth); }
inline int LowDepthWhiteCheck(typePOS *P, int VALUE, int depth) { return LowDepthCheck<true>(P, VALUE, depth); }
inline int LowDepthBlackCheck(typePOS *P, int VALUE, int depth) { return LowDepthCheck<false>(P, VALUE, depth); }
inline int QsearchWhite(typePOS *P, int VALUE, int depth) { return Qsearch<true>(P, VALUE, depth); }
inline int QsearchBlack(typePOS *P, int VALUE, int depth) { return Qsearch<false>(P, VALUE, depth); }
inline int QsearchWhiteCheck(typePOS *P, int VALUE, int depth) { return QsearchCheck<true>(P, VALUE, depth); }
inline int QsearchBlackCheck(typePOS *P, int VALUE, int depth) { return QsearchCheck<false>(P, VALUE, depth); }
inline int PVQsearchWhite(typePOS *P, int ALPHA, int BETA, int depth) { return PVQsearch<true>(P, ALPHA, BETA, depth); }
inline int PVQsearchBlack(typePOS *P, int ALPHA, int BETA, int depth) {
  return PVQsearch<false>(P, ALPHA, BETA, depth);
}
inline int PVQsearchWhiteCheck(typePOS *P, int ALPHA, int BETA, int depth) {
  return PVQsearchCheck<true>(P, ALPHA, BETA, depth);
}
inline int PVQsearchBlackCheck(typePOS *P, int ALPHA, int BETA, int depth) {
  return PVQsearchCheck<false>(P, ALPHA, BETA, depth);
}

// A scout of a node's child at new_depth, for callers (the root, the analysis roots)
// that choose the child kind by the rules of the nodes: the low-depth node below
// depth 8 and the expected-cut node from 8 on, the check twins when the child is in
// check.  Called for the side to move of the child.
template <bool W>
inline int Scout(typePOS *P, int VALUE, int new_depth, bool check) {
  if (check) return new_depth < 8 ? LowDepthCheck<W>(P, VALUE, new_depth) : CutNodeCheck<W>(P, VALUE, new_depth);
  return new_depth < 8 ? LowDepth<W>(P, VALUE, new_depth) : CutNode<W>(P, VALUE, new_depth);
}

// ---------------------------------------------------------------------------------
// History and killers.
//
// HISTORY[cpu][piece on the from-square][to-square] is raised for a quiet move that
// fails high and lowered for one that fails low, in the slice of the position's
// thread; the killers are the two quiet moves that last failed high at a ply.

// A move is quiet when it captured nothing (the child record's cp) and is neither en
// passant nor a promotion; castling counts as quiet.
inline bool QuietMove(uint32 move, int captured) { return captured == 0 && (move & 0x6000) == 0; }

// h + ((0xFF00 - h) x depth) >> 8, and h - ((h x depth) >> 8), in 32 bits.
inline void HistoryGood(typePOS *P, uint32 move, int depth) {
  uint16 &h = HISTORY[P->cpu][P->sq[MoveFrom(move)]][MoveTo(move)];
  h = (uint16)(h + (((0xFF00u - h) * (uint32)depth) >> 8));
}
inline void HistoryBad(typePOS *P, uint32 move, int depth) {
  uint16 &h = HISTORY[P->cpu][P->sq[MoveFrom(move)]][MoveTo(move)];
  h = (uint16)(h - ((h * (uint32)depth) >> 8));
}
// The move becomes the first killer of the node's record; the old first becomes
// the second.
inline void NewKiller(typePOS *P, uint32 move) {
  typeDYNAMIC *D = P->DYN;
  const uint16 m = (uint16)MoveKey(move);
  if (D->killer1 != m) {
    D->killer2 = D->killer1;
    D->killer1 = m;
  }
}

// ---------------------------------------------------------------------------------
// Split offer of the threaded search.
//
// A PV (type 1), expected-all (type 2) or expected-cut (type 3) node deep enough
// offers the rest of its moves to idle threads.  Returns 1 when the split took place,
// with the split's value in *r, and 0 when no split was possible.
extern Relaxed<int> SMP_FREE;  // threads waiting for work
int OSKEL_SPLIT(typePOS *POSITION, typeNEXT *NextMove, int depth, int beta, int alpha, int NODE_TYPE, int *r);

// ---------------------------------------------------------------------------------
// Repetition keys at the start of a search.
//
// The draw test looks back at most `reversible` plies, so the keys of the game that
// a search can ever compare are the last reversible + 1 (the root's included).  The
// search driver rebuilds the stack from the game's per-ply records (DYN_ROOT up to
// DYN) with this routine: STACK[0 .. StackHeight] receives those keys, the root's
// last, so that however long the game, the search line always has room.
void RebuildRepetitionStack(typePOS *POSITION);

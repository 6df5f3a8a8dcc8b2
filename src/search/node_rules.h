// Rules that the node searches share: the entry guards, the table probes, the
// guarded table stores, making a move with its legality test, the extensions of
// passed pawns, the move-back rule, the null move and the order of evasions.
//
// Everything here is inline and works on the node's own stack: no node allocates,
// and no frame holds anything a long jump out of a make could leave half undone.
#pragma once

#include "../board/colour.h"
#include "../board/twins.h"
#include "../eval/eval.h"
#include "control.h"
#include "hash.h"
#include "search.h"

// The windows of the child evaluations: +-300 around VALUE in the deep null-window
// nodes and their check twins, +-150 in the low-depth and quiescence nodes.
constexpr int WIDE_EVAL_MARGIN = 300;
constexpr int NARROW_EVAL_MARGIN = 150;

// A side may make a null move when it has a piece (the material flags of the
// record, kept by the evaluation).
template <bool W>
constexpr uint8 NULL_BIT = W ? FLAG_WHITE_NULL : FLAG_BLACK_NULL;
template <bool W>
inline bool MayPass(const typeDYNAMIC *D) {
  return (D->flags & NULL_BIT<W>) != 0;
}

// The material-phase units of a record (16 minor-piece units and more besides the
// pawns mean the middle game is on).
inline int PhaseUnits(const typeDYNAMIC *D) { return (int)(D->material & 0xFF); }

// ---------------------------------------------------------------------------------
// Entry guards.

// A null-window threshold beyond +-29999 answers at once with the bound.
inline bool OutsideNullWindow(int VALUE, int *result) {
  if (VALUE < -NULL_WINDOW_MAX) {
    *result = -NULL_WINDOW_MAX;
    return true;
  }
  if (VALUE > NULL_WINDOW_MAX) {
    *result = NULL_WINDOW_MAX;
    return true;
  }
  return false;
}

// The current position repeats one of the earlier positions with the same side to
// move within the reversible span.
inline bool Repetition(const typePOS *P) {
  const typeDYNAMIC *D = P->DYN;
  const int span = D->reversible;
  const int height = (int)P->StackHeight;
  for (int i = 4; i <= span && i <= height; i += 2)
    if (P->STACK[height - i] == D->HASH) return true;
  return false;
}

// Stop, fifty-move rule and repetition give 0; a line as long as the height cap
// allows ends on the static value.
inline bool EntryGuards(const typePOS *P, int *result) {
  if (P->stop || P->DYN->reversible >= 100 || Repetition(P)) {
    *result = 0;
    return true;
  }
  if (P->height >= MAX_HEIGHT) {
    *result = P->DYN->Value;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------
// Transposition table.

inline typeHash *HashBucket(uint64 key) { return HashTable + ((uint32)key & HashMask); }
inline uint32 HashCheck(uint64 key) { return (uint32)(key >> 32); }

// Visits the entries of the key's bucket that carry its check word, in slot order,
// until `visit` answers true; true when it did.
template <class Visit>
inline bool WalkBucket(uint64 key, Visit visit) {
  typeHash *bucket = HashBucket(key);
  const uint32 check = HashCheck(key);
  for (int i = 0; i < 4; i++)
    if (bucket[i].hash == check && visit(bucket + i)) return true;
  return false;
}

// The hash move of a bucket: the move of the entry with the deepest lower bound, the
// earlier slot on a tie.  True when this entry gives a new one.
inline bool CollectHashMove(const typeHash *e, uint32 *trans_move, int *move_depth) {
  if (!e->move || e->DepthLower <= *move_depth) return false;
  *move_depth = e->DepthLower;
  *trans_move = e->move;
  return true;
}

// Which bounds of the table a null-window node trusts.
enum class ProbeKind { Cut, CutCheck, All, AllCheck, Exclude, ExcludeCheck };

// The probe of the deep null-window nodes.  Collects the hash move (the first entry
// with a move and a lower bound, replaced only by a strictly deeper lower bound) and
// writes it into the next record at once; the first entry whose bound decides the
// node ends it, with its age refreshed.
template <bool W, ProbeKind K>
inline bool ProbeNullWindow(typePOS *P, uint64 key, int VALUE, int depth, uint32 *trans_move, int *result) {
  int move_depth = 0;
  *trans_move = 0;
  return WalkBucket(key, [&](typeHash *e) {
    if (CollectHashMove(e, trans_move, &move_depth)) (P->DYN + 1)->move = e->move;
    if (depth <= e->DepthLower && VALUE <= ValueFromTable(e->ValueLower, P->height)) {
      bool trusted = true;
      if constexpr (K == ProbeKind::Cut || K == ProbeKind::CutCheck) trusted = !(e->flags & HASH_ALL);
      if constexpr (K == ProbeKind::Cut || K == ProbeKind::All || K == ProbeKind::Exclude)
        trusted = trusted && (e->move || MayPass<W>(P->DYN));
      if (trusted) {
        e->age = (uint8)AGE;
        *result = ValueFromTable(e->ValueLower, P->height);
        return true;
      }
    }
    if (depth <= e->DepthUpper && ValueFromTable(e->ValueUpper, P->height) < VALUE) {
      bool trusted = true;
      if constexpr (K == ProbeKind::All || K == ProbeKind::AllCheck) trusted = !(e->flags & HASH_CUT);
      if (trusted) {
        e->age = (uint8)AGE;
        *result = ValueFromTable(e->ValueUpper, P->height);
        return true;
      }
    }
    return false;
  });
}

// The exclusion nodes keep their results under the position key salted by the
// excluded move, so that they never answer for the whole position.  The salt comes
// from the piece-square keys of the all-men codes, which no man's key uses: a salt
// made of the king's own keys would take the king out of the key for a king move.
template <bool W>
inline uint64 ExclusionKey(uint64 key, uint32 move) {
  constexpr int mine = W ? wEnumOcc : bEnumOcc, theirs = W ? bEnumOcc : wEnumOcc;
  return key ^ ZOBRIST[mine][MoveFrom(move)] ^ ZOBRIST[theirs][MoveTo(move)];
}

// Table stores of a node.  A node whose stop flag is set never stores: a stopped
// result is a 0 that says nothing about the position.  Builds with search checks
// count every store that would break this rule.
#ifdef HALDRIN_CHECKS
extern uint64 STORES_AFTER_STOP;
// A test sets the stop flag of a position from its search itself once it has made
// this many moves (0: never).
extern uint64 STOP_AFTER_NODES;
inline void CheckStore(const typePOS *P) {
  if (P->stop) STORES_AFTER_STOP++;
}
#else
inline void CheckStore(const typePOS *) {}
#endif
inline void StoreLower(const typePOS *P, uint64 key, uint32 move, int depth, int value) {
  CheckStore(P);
  HashLowerNew(key, (int)move, depth, ValueToTable(value, P->height));
}
inline void StoreLowerALL(const typePOS *P, uint64 key, uint32 move, int depth, int value) {
  CheckStore(P);
  HashLowerALLNew(key, (int)move, depth, ValueToTable(value, P->height));
}
inline void StoreUpper(const typePOS *P, uint64 key, int depth, int value) {
  CheckStore(P);
  HashUpperNew(key, depth, ValueToTable(value, P->height));
}
inline void StoreUpperCUT(const typePOS *P, uint64 key, int depth, int value) {
  CheckStore(P);
  HashUpperCUTNew(key, depth, ValueToTable(value, P->height));
}
inline void StoreExact(const typePOS *P, uint64 key, uint32 move, int depth, int value) {
  CheckStore(P);
  HashExactNew(key, (int)move, depth, ValueToTable(value, P->height), HASH_EXACT);
}

// ---------------------------------------------------------------------------------
// Moves.

// Makes the move and evaluates the child with the window (lo, hi); a move that
// leaves the mover's king attacked is taken back at once and the result is false.
template <bool W>
inline bool MakeLegal(typePOS *P, uint32 move, sint32 lo, sint32 hi) {
  Make<W>(P, move);
  // The child's bucket is fetched while the evaluation runs: its probe comes next.
  __builtin_prefetch(HashBucket(P->DYN->HASH));
#ifdef HALDRIN_CHECKS
  if (STOP_AFTER_NODES && P->nodes >= STOP_AFTER_NODES) P->stop = 1;
#endif
  Eval(P, lo, hi, move);
  if (Side<W>::Checkers(P->DYN)) {
    Undo<W>(P, move);
    return false;
  }
  return true;
}
// After MakeLegal: the move checks the enemy king.
template <bool W>
inline bool GivesCheck(const typePOS *P) {
  return Side<!W>::Checkers(P->DYN) != 0;
}

// After the move to `to`: an own pawn stands there on the given rank (counted from 0
// on the own first rank) or beyond, with no enemy pawn left on its passed-pawn
// mask.
template <bool W>
inline bool PassedPawnOn(const typePOS *P, int to, int rank) {
  using C = Side<W>;
  const uint64 mask = W ? PassedPawnW[to] : PassedPawnB[to];
  return P->sq[to] == C::P && C::RankOf(to) >= rank && !(mask & P->bitboard[C::EP]);
}
constexpr int FOURTH_RANK = 3, SIXTH_RANK = 5;

// The move takes back the side's previous move (the record two plies up) onto an
// empty square.  Applies only when the node wants more than a draw (VALUE > 0) and
// the last two plies were reversible.
inline bool MovesBack(const typePOS *P, int VALUE, uint32 move) {
  const typeDYNAMIC *D = P->DYN;
  if (VALUE <= 0 || D->reversible < 2) return false;
  const int to = MoveTo(move), from = MoveFrom(move);
  return (uint32)(to << 6 | from) == (D - 1)->move && P->sq[to] == 0;
}

// The learned positional gain of a quiet move, in the slice of the position's thread.
inline int PositionalGain(const typePOS *P, uint32 move) {
  return MAX_POSITIONAL_GAIN[P->cpu][P->sq[MoveFrom(move)]][move & 0xFFF];
}

// floor(log2(n)) for n >= 1.
inline int Log2(uint32 n) { return BSR(n); }

// ---------------------------------------------------------------------------------
// Evasions of the check twins and of the PV node in check.
//
// All evasions are generated; quiet ones are ordered by the killers and the history
// (captures keep their generator words), then sorted best first.  `history_shift`
// is 15 for the deep nodes; the low-depth check twin orders by (history >> 1) << 16.
// The hash move is removed from the list (`remove_hash`) or put first.  Returns the
// end of the list, which is 0-terminated.
enum class HashMoveIn { Removed, First };
template <bool W, HashMoveIn H, bool halved_history = false>
inline typeMoveList *OrderedEvasions(typePOS *P, typeMoveList *LIST, uint32 trans_move) {
  typeMoveList *end = Evasions<W>(P, LIST, ~0ULL);
  const typeDYNAMIC *D = P->DYN;
  const uint16(&history)[16][64] = HISTORY[P->cpu];
  typeMoveList *out = LIST;
  for (typeMoveList *m = LIST; m < end; m++) {
    uint32 w = m->move;
    if (trans_move && MoveKey(w) == trans_move) {
      if constexpr (H == HashMoveIn::Removed) continue;
      w |= 0xFFFF0000u;
    } else if (w <= 0x80000000u) {
      const uint32 k = MoveKey(w);
      if (k == D->killer1)
        w |= ORDER_EVADE_KILLER1;
      else if (k == D->killer2)
        w |= ORDER_EVADE_KILLER2;
      else if constexpr (halved_history)
        w |= (uint32)(history[P->sq[MoveFrom(w)]][MoveTo(w)] >> 1) << 16;
      else
        w |= (uint32)history[P->sq[MoveFrom(w)]][MoveTo(w)] << 15;
    }
    (out++)->move = w;
  }
  out->move = 0;
  for (typeMoveList *m = LIST + 1; m < out; m++) {
    const uint32 w = m->move;
    typeMoveList *q = m;
    for (; q > LIST && (q - 1)->move < w; q--) q->move = (q - 1)->move;
    q->move = w;
  }
  return out;
}

// A list word whose move is the hash move gets the given high bits, so that it comes
// first in a best-first walk.
inline void RaiseHashMove(typeMoveList *LIST, uint32 trans_move, uint32 bits) {
  if (!trans_move) return;
  for (typeMoveList *m = LIST; m->move; m++)
    if (MoveKey(m->move) == trans_move) m->move |= bits;
}

// The split offer of rule L: threads are on and one of them is idle.
inline bool SplitPossible() { return TITANIC_MODE && SMP_FREE != 0; }

// ---------------------------------------------------------------------------------
// The null move of the expected-cut, expected-all and exclusion nodes.
//
// Not in check, VALUE <= the static value and the side has a piece: the side passes,
// and the opponent is searched at a depth reduced by 8 to 11 half plies.  A result
// that still reaches VALUE is verified (option VerifyNullMove) by a search of the
// node itself, without a further pass, 2 half plies shallower.  True when the null
// move decides the node, with its value (0 when the search was stopped); a lower
// bound without a move is stored when the node had no hash move.
enum class NullKind { Cut, All, Exclude };
template <bool W, NullKind K>
inline bool NullMoveDecides(typePOS *P, uint64 key, int VALUE, int depth, uint32 trans_move, uint32 MOVE, int *result) {
  typeDYNAMIC *D = P->DYN;
  const int gap = D->Value - VALUE;
  const int new_depth = depth - 8 - (gap < 96 ? gap : 96) / 32;
  MakeNull(P);
  int v;
  if (new_depth < 2)
    v = -Qsearch<!W>(P, 1 - VALUE, 0);
  else if (new_depth < 8)
    v = -LowDepth<!W>(P, 1 - VALUE, new_depth);
  else if constexpr (K == NullKind::Cut)
    v = -AllNode<!W>(P, 1 - VALUE, new_depth);
  else
    v = -CutNode<!W>(P, 1 - VALUE, new_depth);
  UndoNull(P);
  if (P->stop) {
    *result = 0;
    return true;
  }
  const int verify_depth = new_depth - 2;
  if (VERIFY_NULL && v >= VALUE && (K != NullKind::Exclude || verify_depth >= 8)) {
    const uint8 flags = D->flags;
    D->flags &= (uint8) ~(FLAG_WHITE_NULL | FLAG_BLACK_NULL);
    if (verify_depth < 2)
      v = Qsearch<W>(P, VALUE, 0);
    else if (verify_depth < 8)
      v = LowDepth<W>(P, VALUE, verify_depth);
    else if constexpr (K == NullKind::Cut)
      v = CutNode<W>(P, VALUE, verify_depth);
    else if constexpr (K == NullKind::All)
      v = AllNode<W>(P, VALUE, verify_depth);
    else
      v = Exclude<W>(P, VALUE, verify_depth, MOVE);
    D->flags = flags;
    if (P->stop) {
      *result = 0;
      return true;
    }
  }
  if (v < VALUE) return false;
  if (!trans_move) {
    if constexpr (K == NullKind::All)
      StoreLowerALL(P, key, 0, depth, v);
    else
      StoreLower(P, key, 0, depth, v);
  }
  *result = v;
  return true;
}

// ---------------------------------------------------------------------------------
// Children of the null-window nodes, chosen by depth: the quiescence search below 2,
// the low-depth node below 8, else the deep kind given (expected cut or expected
// all); for a child in check the low-depth check twin below 8, else the deep kind's
// check twin.  VALUE is the child's threshold.
enum class Deep { Cut, All };
template <bool W, Deep K>
inline int NullWindowChild(typePOS *P, int VALUE, int depth) {
  if (depth < 2) return Qsearch<W>(P, VALUE, 0);
  if (depth < 8) return LowDepth<W>(P, VALUE, depth);
  if constexpr (K == Deep::Cut)
    return CutNode<W>(P, VALUE, depth);
  else
    return AllNode<W>(P, VALUE, depth);
}
// The value, for the side W that made the move, of a child searched first at a
// reduced depth (when `reduce`), and at the full depth only when that reaches VALUE.
template <bool W, Deep K>
inline int ReducedFirst(typePOS *P, int VALUE, bool reduce, int reduced_depth, int full_depth) {
  if (reduce) {
    const int v = -NullWindowChild<!W, K>(P, 1 - VALUE, reduced_depth);
    if (v < VALUE) return v;
  }
  return -NullWindowChild<!W, K>(P, 1 - VALUE, full_depth);
}
template <bool W, Deep K>
inline int NullWindowCheckChild(typePOS *P, int VALUE, int depth) {
  if (depth < 8) return LowDepthCheck<W>(P, VALUE, depth);
  if constexpr (K == Deep::Cut)
    return CutNodeCheck<W>(P, VALUE, depth);
  else
    return AllNodeCheck<W>(P, VALUE, depth);
}

// The singular test of the expected-cut node and its check twin: how much to extend
// the hash move because no other move comes near VALUE.  Two exclusion searches at
// a reduced depth ask whether another move reaches VALUE - depth, then VALUE -
// 2 x depth; each that fails adds a half ply, and one more close to the root.  False
// when the search was stopped.
template <bool W, bool in_check>
inline bool CutSingular(typePOS *P, int VALUE, int depth, uint32 trans_move, int *SINGULAR) {
  auto exclude = [&](int value, int d) {
    if constexpr (in_check)
      return ExcludeCheck<W>(P, value, d, trans_move);
    else
      return Exclude<W>(P, value, d, trans_move);
  };
  const int reduced = depth - (depth > 23 ? 12 : depth / 2);
  *SINGULAR = 0;
  int v = exclude(VALUE - depth, reduced);
  if (P->stop) return false;
  if (v >= VALUE - depth) return true;
  *SINGULAR = 1 + (depth >= 4 * P->height ? 1 : 0);
  v = exclude(VALUE - 2 * depth, reduced);
  if (P->stop) return false;
  if (v < VALUE - 2 * depth) *SINGULAR += 1 + (depth >= 8 * P->height ? 1 : 0);
  return true;
}

// The history of a quiet move once it has been searched and taken back: a fail high
// raises it and makes the move the first killer; a fail low lowers it, but only when
// the node's static value came within 50 of the bound it failed to reach.
inline void QuietMoveResult(typePOS *P, uint32 move, bool quiet, bool failed_high, int bound, int depth) {
  if (!quiet) return;
  if (failed_high) {
    HistoryGood(P, move, depth);
    NewKiller(P, move);
  } else if (P->DYN->Value > bound - 50) {
    HistoryBad(P, move, depth);
  }
}

// The picker of the expected-cut, expected-all and exclusion nodes: the full
// sequence, or, below depth 20 and far below VALUE (VALUE - the static value at least
// 48 x depth - margin), the hash move, captures and quiet checks only, leaving out
// the enemy pawns when further still.  Returns the count of tried moves the node
// starts with: 1 in the capture-only mode, so that a node that finds no move there
// is not taken for a stalemate.
template <bool W>
inline int StartPicker(typePOS *P, typeNEXT *N, uint32 trans_move, uint32 exclude, int VALUE, int depth, int margin) {
  using C = Side<W>;
  N->phase = TRANS;
  N->trans_move = trans_move;
  N->TARGET = P->bitboard[C::EOcc];
  N->bc = 0;
  N->move = 0;
  N->exclude = exclude;
  const int gap = VALUE - P->DYN->Value;
  if (depth >= 20 || gap < 48 * depth - margin) return 0;
  N->phase = TRANS2;
  if (gap >= 48 * depth - 96) N->TARGET &= ~P->bitboard[C::EP];
  return 1;
}

// What the two top levels share, the normal one and the analysis one: the moves of
// the root, the root's table entry, the order of the root list, the extension of a
// root move and the aspiration window.
#pragma once

#include "../board/colour.h"
#include "../board/twins.h"
#include "control.h"
#include "node_rules.h"

// Root capture ordering by piece code: pawn, knight, king, the two bishops, rook,
// queen.
constexpr int ROOT_PIECE_VALUE[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

constexpr int ASPIRATION_DEPTH = 14;  // half plies
constexpr int ASPIRATION_WINDOW = 8;
constexpr int MAX_ROOT_DEPTH = 250;  // half plies

// The words of a root list carry the move in their low bits and its ordering key or
// score in the high half.
inline uint32 ScoreBits(uint32 word) { return word >> 16; }

inline int Count(const typeRootMoveList *list) {
  int n = 0;
  while (list[n].move) n++;
  return n;
}

// Stable insertion sort of the list by descending key: a word moves only past words
// with a strictly smaller key.
template <typename Key>
void SortRoot(typeRootMoveList *list, int n, Key key) {
  for (int i = 1; i < n; i++) {
    const uint32 w = list[i].move;
    int j = i;
    for (; j > 0 && key(list[j - 1].move) < key(w); j--) list[j].move = list[j - 1].move;
    list[j].move = w;
  }
}

// Every pseudo-legal move of the root: the evasions in check, else the captures of
// enemy men and then the quiet moves.  Returns the end of the list.
template <bool W>
typeMoveList *RootMoves(typePOS *P, typeMoveList *LIST, bool in_check) {
  if (in_check) return Evasions<W>(P, LIST, ~0ULL);
  return Ordinary<W>(P, Captures<W>(P, LIST, P->bitboard[Side<W>::EOcc]));
}

// What the table holds for the root: the hash move as the nodes find it (the
// deepest lower bound with a move, the earlier slot on a tie) and the last exact
// entry of the bucket.
struct RootEntry {
  uint32 hash_move = 0, exact_move = 0;
  int exact_value = 0, exact_depth = 0;
};
inline RootEntry RootProbe(const typePOS *P) {
  RootEntry r;
  const uint64 key = P->DYN->HASH;
  const typeHash *bucket = HashBucket(key);
  int hash_depth = 0;
  for (int i = 0; i < 4; i++) {
    const typeHash *e = bucket + i;
    if (e->hash != HashCheck(key)) continue;
    if (e->move && e->DepthLower > hash_depth) {
      r.hash_move = e->move;
      hash_depth = e->DepthLower;
    }
    if (e->flags & HASH_EXACT) {
      r.exact_move = e->move;
      r.exact_value = ValueFromTable(e->ValueUpper, P->height);
      r.exact_depth = e->DepthLower;
    }
  }
  return r;
}

// Orders the n moves of ROOT_MOVE_LIST: captures by the value of the victim, then of
// the mover, all of them before the quiet moves; a quiet hash move first of all.
inline void OrderRootList(const typePOS *P, int n, uint32 hash_move) {
  for (int i = 0; i < n; i++) {
    uint32 &w = ROOT_MOVE_LIST[i].move;
    const int victim = P->sq[MoveTo(w)];
    if (victim)
      w |= ((uint32)(16 * ROOT_PIECE_VALUE[victim] - ROOT_PIECE_VALUE[P->sq[MoveFrom(w)]]) << 16) - 0x1000000u;
    if (hash_move && w == hash_move) w = hash_move | 0xFFFF0000u;
  }
  SortRoot(ROOT_MOVE_LIST, n, [](uint32 w) { return w; });
}

// The result of a root without a legal move: mated when in check, else stalemate.
inline void NoRootMove(bool in_check) {
  ROOT_SCORE = in_check ? -MATE : 0;
  ROOT_BEST_MOVE = 0;
  ROOT_DEPTH = 0;
}

// The extension of a root move once it has been made: a capture, a check, or a
// passed pawn that reaches its fourth rank is searched a half ply deeper.
template <bool W>
inline int RootExtension(const typePOS *P, uint32 move, bool check) {
  return P->DYN->cp || check || PassedPawnOn<W>(P, MoveTo(move), FOURTH_RANK) ? 1 : 0;
}

inline sint64 SearchElapsed() { return (sint64)(GetClock() - START_CLOCK); }

// A root move's value v against the window of the iteration: its score goes into its
// list word (the original alpha when it did not beat alpha), and a move above alpha
// that is the best so far becomes the root's best move, is stored and reported.  True
// in that case.
inline bool RootMoveResult(typePOS *P, int cnt, uint32 move, int v, int ALPHA, int origALPHA, int BETA, int depth,
                           int *best_value) {
  const int s = v > ALPHA ? v : origALPHA;
  ROOT_MOVE_LIST[cnt].move |= (uint32)(s + 0x8000) << 16;
  if (v <= *best_value) return false;
  *best_value = v;
  if (v <= ALPHA) return false;
  StoreLower(P, P->DYN->HASH, move, depth, v);
  ROOT_BEST_MOVE = move;
  ROOT_SCORE = v;
  ROOT_DEPTH = depth;
  if (v < BETA) Information(P, SearchElapsed(), origALPHA, v, BETA);
  return true;
}

// The end of a root iteration: the list sorted by score for the next one (moves never
// searched last), the root's exact result or upper bound stored when `store` says so,
// and the line reported.  Returns the best value.
inline int EndRootIteration(typePOS *P, int depth, int best_value, int origALPHA, int BETA, bool store) {
  SortRoot(ROOT_MOVE_LIST, Count(ROOT_MOVE_LIST), ScoreBits);
  ROOT_DEPTH = depth;
  const uint64 key = P->DYN->HASH;
  if (store && best_value > origALPHA && best_value < BETA) StoreExact(P, key, ROOT_BEST_MOVE, depth, best_value);
  if (store && best_value <= origALPHA) StoreUpper(P, key, depth, origALPHA);
  Information(P, SearchElapsed(), origALPHA, best_value, BETA);
  return best_value;
}

// One iteration of the top level: from depth 14 on, with a score that is no mate,
// a window of +-8 around the last score, widened on each failure on its failing
// side by a growing step (8, 12, 18, ...) until the result lies inside; otherwise
// the full window.  search(ALPHA, BETA) runs the root search.
template <class Search>
void Iterate(int depth, bool aspirate, Search search) {
  if (!aspirate || depth < ASPIRATION_DEPTH || ROOT_SCORE < -DECISIVE || ROOT_SCORE > DECISIVE) {
    search(-MATE, MATE);
    return;
  }
  int ALPHA = ROOT_SCORE - ASPIRATION_WINDOW, BETA = ROOT_SCORE + ASPIRATION_WINDOW;
  if (ALPHA < -DECISIVE) ALPHA = -MATE;
  if (BETA > DECISIVE) BETA = MATE;
  int delta = ASPIRATION_WINDOW;
  for (;;) {
    const int v = search(ALPHA, BETA);
    if (v > ALPHA && v < BETA) return;
    if (v >= BETA) {
      ROOT_SCORE = BETA;
      BETA += delta;
    }
    if (v <= ALPHA) {
      ROOT_SCORE = ALPHA;
      ALPHA -= delta;
    }
    delta += delta / 2;
  }
}

// ---------------------------------------------------------------------------------
// Analysis: the top level and root searches used when the side to move has no clock
// or the option AlwaysAnalyze is on.

// The analysis top level; on return ROOT_BEST_MOVE, ROOT_SCORE and ROOT_DEPTH hold
// the answer.
template <bool W>
void TopAnalysis(typePOS *P);
// One root iteration of the analysis, the MultiPV one when MultiPV is above 1.
template <bool W>
int Analysis(typePOS *P, int ALPHA, int BETA, int depth);
// One MultiPV root iteration: the best lines in MPV; returns the best line's value.
template <bool W>
int MultiPV(typePOS *P, int depth);
// Sorts the first n lines by descending value, stopping at a line without a move;
// stable.
void APPLY_SORT(int n, typeMPV *list);

inline void WhiteTopAnalysis(typePOS *P) { TopAnalysis<true>(P); }
inline void BlackTopAnalysis(typePOS *P) { TopAnalysis<false>(P); }
inline int WhiteAnalysis(typePOS *P, int ALPHA, int BETA, int depth) { return Analysis<true>(P, ALPHA, BETA, depth); }
inline int BlackAnalysis(typePOS *P, int ALPHA, int BETA, int depth) { return Analysis<false>(P, ALPHA, BETA, depth); }
inline int WhiteMultiPV(typePOS *P, int depth) { return MultiPV<true>(P, depth); }
inline int BlackMultiPV(typePOS *P, int depth) { return MultiPV<false>(P, depth); }

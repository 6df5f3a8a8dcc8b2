// The top level of a search and the root search.
//
// The top level builds the list of legal root moves (filtered by the win/draw/loss
// tables when few men remain), orders it, and deepens iteratively; from 7 plies on
// each iteration starts with a narrow aspiration window around the last score.  It
// may instead play at once a move that the hash proves from an earlier, deep search.
// The root search runs one principal-variation pass over the list, reports new best
// moves and re-sorts the list by score for the next iteration.  A search without a
// clock, or every search with AlwaysAnalyze on, goes to the analysis top level.
#include "../board/arrays.h"
#include "../board/colour.h"
#include "../board/twins.h"
#include "../eval/eval.h"
#include "../tablebase/ZelphTripleBase.h"
#include "control.h"
#include "node_rules.h"
#include "position_command.h"
#include "root.h"
#include "search.h"

typeRootMoveList ROOT_MOVE_LIST[MAX_MOVES];

namespace {

// Men on the board, a White pawn blocked by a Black pawn not counted.
int TableMen(const typePOS *P) {
  const uint64 blocked = P->bitboard[wEnumP] & (P->bitboard[bEnumP] >> 8);
  return POPCNT(P->OccupiedBW) - POPCNT(blocked);
}

// Filters the generated list in place: illegal moves go, and with the triple tables
// active the moves that spoil a won or drawn root.  Tables that contradict each other
// (a won root whose every move leaves the opponent winning) would leave no move at
// all; then every legal move stays.  Returns the number kept.
template <bool W>
int FilterRoot(typePOS *P, typeRootMoveList *list) {
  using C = Side<W>;
  int R = 0;
  const bool active = ZELPH_LOAD && TableMen(P) <= 5 && TRIPLE_VALUE(P, &R);
  // The child's value for the mover, when a table knows it.
  auto child = [&](uint32 move, bool *legal, int *v) {
    Make<W>(P, move);
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
    *legal = !(C::EnemyAtt(P->DYN) & P->bitboard[C::K]);
    int c = 0;
    const bool known = *legal && active && TRIPLE_VALUE(P, &c);
    *v = -c;
    Undo<W>(P, move);
    return known;
  };
  uint32 legal_moves[MAX_MOVES];
  int kept = 0, legal_count = 0;
  for (int i = 0; list[i].move; i++) {
    const uint32 move = MoveKey(list[i].move);
    bool legal;
    int v;
    const bool known = child(move, &legal, &v);
    if (!legal) continue;
    legal_moves[legal_count++] = move;
    if (known) {
      if (R > 0 && v <= 0) continue;
      if (R == 0) {
        if (v < 0) continue;
        if (v > 0) R = 1;
      }
      if (R < 0 && v >= 0) R = v > 0 ? 1 : 0;
    }
    list[kept++].move = move;
  }
  list[kept].move = 0;
  if (!active) return kept;
  int n = 0;
  for (int i = 0; i < kept; i++) {
    const uint32 move = list[i].move;
    bool legal;
    int v;
    if (child(move, &legal, &v) && ((R > 0 && v <= 0) || (R == 0 && v < 0))) continue;
    list[n++].move = move;
  }
  if (n == 0)
    for (; n < legal_count; n++) list[n].move = legal_moves[n];
  list[n].move = 0;
  return n;
}

}  // namespace

template <bool W>
int Root(typePOS *P, int ALPHA, int BETA, int depth) {
  if (BETA > MATE) BETA = MATE;
  if (ALPHA < -MATE) ALPHA = -MATE;
  const int origALPHA = ALPHA;
  if (DO_OUTPUT) SEND("info depth %d\n", depth / 2);
  for (typeRootMoveList *m = ROOT_MOVE_LIST; m->move; m++) m->move = MoveKey(m->move);
  int best_value = VALUE_NONE;
  for (int cnt = 0; ROOT_MOVE_LIST[cnt].move; cnt++) {
    const uint32 move = ROOT_MOVE_LIST[cnt].move;
    Make<W>(P, move);
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, move);
    const bool check = GivesCheck<W>(P);
    const int new_depth = depth - 2 + RootExtension<W>(P, move, check);
    if (DO_OUTPUT && SEND_CURR_MOVE && depth > 21)
      SEND("info currmove %s currmovenumber %d\n", Notate(move, STRING1), cnt + 1);

    int v;
    if (best_value == VALUE_NONE || depth <= 2) {
      v = -PVNode<!W>(P, -BETA, -ALPHA, new_depth, check);
    } else {
      v = -Scout<!W>(P, -ALPHA, new_depth, check);
      if (v > ALPHA) {
        BATTLE_MOVE = 1;
        EASY_MOVE = 0;
        v = -PVNode<!W>(P, -ALPHA - 1, -ALPHA, new_depth, check);
        if (v > ALPHA) v = -PVNode<!W>(P, -BETA, -ALPHA, new_depth, check);
      }
      if (v <= ALPHA) v = ALPHA;
    }
    Undo<W>(P, move);
    if (P->stop) return 0;

    if (RootMoveResult(P, cnt, move, v, ALPHA, origALPHA, BETA, depth, &best_value)) {
      if (v < ROOT_PREVIOUS - 25) {
        BAD_MOVE = 1;
        EASY_MOVE = 0;
      } else {
        BAD_MOVE = 0;
      }
    }
    if (v <= ALPHA) {
      if (cnt == 0) {
        BAD_MOVE = 1;
        EASY_MOVE = 0;
      }
    } else {
      ALPHA = v;
    }
    if (v >= BETA) break;
  }
  return EndRootIteration(P, depth, best_value, origALPHA, BETA, true);
}

template <bool W>
void Top(typePOS *P) {
  using C = Side<W>;
  if (ANALYSING || ALWAYS_ANALYZE) {
    TopAnalysis<W>(P);
    return;
  }
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
  const bool in_check = C::Checkers(P->DYN) != 0;
  typeMoveList LIST[MAX_MOVES];
  const typeMoveList *end = RootMoves<W>(P, LIST, in_check);

  // An earlier search that saw this position deep enough answers at once, when an
  // exclusion search confirms that no other move comes near.
  const RootEntry e = RootProbe(P);
  const uint32 hash_move = e.hash_move;
  if (e.exact_depth >= PREVIOUS_DEPTH - 6 && hash_move == e.exact_move && !UCI_PONDER && hash_move && PREVIOUS_FAST &&
      PREVIOUS_DEPTH > 17 && ALLOW_INSTANT_MOVE && OK<W>(P, hash_move) && e.exact_value > -DECISIVE &&
      e.exact_value < DECISIVE) {
    ROOT_BEST_MOVE = hash_move;
    PREVIOUS_FAST = 0;
    ROOT_SCORE = e.exact_value;
    ROOT_DEPTH = e.exact_depth;
    const int bar = e.exact_value - 50;
    const int v = in_check ? ExcludeCheck<W>(P, bar, PREVIOUS_DEPTH - 6, e.exact_move)
                           : Exclude<W>(P, bar, PREVIOUS_DEPTH - 6, e.exact_move);
    if (v < bar) return;
  }
  PREVIOUS_FAST = 1;

  int n = 0;
  for (const typeMoveList *m = LIST; m < end; m++) ROOT_MOVE_LIST[n++].move = m->move;
  ROOT_MOVE_LIST[n].move = 0;
  n = FilterRoot<W>(P, ROOT_MOVE_LIST);
  OrderRootList(P, n, hash_move);

  if (n == 0) {
    NoRootMove(in_check);
    return;
  }

  for (int depth = 2; depth <= MAX_ROOT_DEPTH; depth += 2) {
    BAD_MOVE = 0;
    BATTLE_MOVE = 0;
    Iterate(depth, true, [&](int ALPHA, int BETA) { return Root<W>(P, ALPHA, BETA, depth); });
    // A forced move, or one about two pawns better than the next, is easy.
    if (depth == 2 && (n == 1 || ROOT_MOVE_LIST[0].move - ROOT_MOVE_LIST[1].move > 0xC7FFFFu)) EASY_MOVE = 1;
    ROOT_PREVIOUS = ROOT_SCORE;
    CheckDone(P, depth / 2);
  }
}

void TopWhite(typePOS *POSITION) { Top<true>(POSITION); }
void TopBlack(typePOS *POSITION) { Top<false>(POSITION); }
int RootWhite(typePOS *POSITION, int ALPHA, int BETA, int depth) { return Root<true>(POSITION, ALPHA, BETA, depth); }
int RootBlack(typePOS *POSITION, int ALPHA, int BETA, int depth) { return Root<false>(POSITION, ALPHA, BETA, depth); }

/*
 * Searches a position to a fixed depth in the test's own thread, with a root loop that calls the
 * engine's PVNode and Scout. PrepareSearch brings the records and counters to a known state, then
 * TopT collects the legal moves and calls RootT at depths 2, 4, 6 and so on. The move list carries
 * its scores from one depth to the next, so each iteration tries the best moves of the previous
 * one first.
 */
#include "search_harness.h"

#include <cstring>

#include "board/colour.h"
#include "board/twins.h"
#include "eval/eval.h"
#include "search/control.h"
#include "search/node_rules.h"
#include "search/position_command.h"
#include "search/search.h"

namespace {

struct RootMove {
  uint32 word;  // 15-bit move; ordering key, later score + 0x8000, in bits 16-31
};

// Indexed by piece code, Black's being White's plus 8. Used for ordering captures; kings count 0.
const int PieceValue[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

// Searches the root moves inside the window, then sorts the list by score. Expects a non-empty
// list of legal moves.
template <bool W>
int RootT(typePOS *P, RootMove *list, int count, int ALPHA, int BETA, int depth, uint32 *best_move) {
  using C = Side<W>;
  if (BETA > MATE) BETA = MATE;
  if (ALPHA < -MATE) ALPHA = -MATE;
  const int origALPHA = ALPHA;
  int best_value = VALUE_NONE;
  // Read before any move is made, because P->DYN points to another record after Make.
  const uint64 key = P->DYN->HASH;
  // Clears the previous scores, since new ones are added with OR.
  for (int i = 0; i < count; i++) list[i].word &= 0x7FFF;
  for (int i = 0; i < count; i++) {
    const uint32 move = list[i].word & 0x7FFF;
    Make<W>(P, move);
#ifdef HALDRIN_CHECKS
    // The root's own moves count towards a test's stop point, as the nodes' moves do.
    if (STOP_AFTER_NODES && P->nodes >= STOP_AFTER_NODES) P->stop = 1;
#endif
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, move);
    const typeDYNAMIC *N = P->DYN;
    const bool check = Side<!W>::Checkers(N) != 0;
    int ext = 0;
    const int to = MoveTo(move);
    if (N->cp || check)
      ext = 1;
    else if (P->sq[to] == C::P && (W ? to >= 24 : to <= 39) &&
             !((W ? PassedPawnW[to] : PassedPawnB[to]) & P->bitboard[C::EP]))
      ext = 1;
    const int new_depth = depth - 2 + ext;
    int v;
    // The first move gets the full window, as do all moves at depth 2. Later ones must beat ALPHA
    // in a scout search, then in a window one point wide, before the full window is spent on them.
    if (best_value == VALUE_NONE || depth <= 2) {
      v = -PVNode<!W>(P, -BETA, -ALPHA, new_depth, check);
    } else {
      v = -Scout<!W>(P, -ALPHA, new_depth, check);
      if (v > ALPHA) {
        v = -PVNode<!W>(P, -ALPHA - 1, -ALPHA, new_depth, check);
        if (v > ALPHA) v = -PVNode<!W>(P, -BETA, -ALPHA, new_depth, check);
      }
      if (v <= ALPHA) v = ALPHA;
    }
    Undo<W>(P, move);
    if (P->stop) return 0;
    // Moves that fail to raise ALPHA share the score origALPHA, so the stable sort keeps their
    // earlier order. Adding 0x8000 makes negative scores sort correctly as unsigned: -1 becomes
    // 0x7FFF and 0 becomes 0x8000.
    const int s = v > ALPHA ? v : origALPHA;
    list[i].word |= (uint32)(s + 0x8000) << 16;
    if (v > best_value) {
      best_value = v;
      if (v > ALPHA) {
        HashLowerNew(key, (int)move, depth, v);
        *best_move = move;
      }
    }
    if (v > ALPHA) ALPHA = v;
    if (v >= BETA) break;
  }
  // Stable sort by score, best first.
  for (int i = 1; i < count; i++) {
    const RootMove m = list[i];
    int j = i;
    while (j > 0 && (list[j - 1].word >> 16) < (m.word >> 16)) {
      list[j] = list[j - 1];
      j--;
    }
    list[j] = m;
  }
  // A result at or above BETA needs no store here: HashLowerNew recorded it in the loop.
  if (best_value > origALPHA && best_value < BETA)
    HashExactNew(key, (int)*best_move, depth, best_value, HASH_EXACT);
  else if (best_value <= origALPHA)
    HashUpperNew(key, depth, origALPHA);
  return best_value;
}

template <bool W>
RootResult TopT(typePOS *P, int max_depth, uint64 *iteration_nodes) {
  using C = Side<W>;
  RootResult r{0, 0, 0, 0};
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
  const bool in_check = C::Checkers(P->DYN) != 0;
  typeMoveList LIST[MAX_MOVES], *end;
  if (in_check) {
    end = Evasions<W>(P, LIST, ~0ULL);
  } else {
    end = Captures<W>(P, LIST, P->bitboard[C::EOcc]);
    end = Ordinary<W>(P, end);
  }
  RootMove list[MAX_MOVES];
  int count = 0;
  for (typeMoveList *m = LIST; m < end; m++) {
    const uint32 move = m->move & 0x7FFF;
    Make<W>(P, move);
    // Refreshes the attack maps after the move; Checkers then tells whether the mover's own king
    // is attacked.
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
    const bool legal = C::Checkers(P->DYN) == 0;
    Undo<W>(P, move);
    if (!legal) continue;
    uint32 word = move;
    const int victim = P->sq[MoveTo(move)];
    // Subtracting 0x1000000 wraps the key round to the top of the unsigned range, so captures sort
    // above quiet moves, whose key is 0. Pawn takes queen gives 16 * 9 - 1 = 143 and a key of
    // 0xFF8F; queen takes pawn gives 7 and 0xFF07.
    if (victim) word |= ((uint32)(16 * PieceValue[victim] - PieceValue[P->sq[MoveFrom(move)]]) << 16) - 0x1000000;
    list[count++].word = word;
  }
  for (int i = 1; i < count; i++) {
    const RootMove m = list[i];
    int j = i;
    while (j > 0 && list[j - 1].word < m.word) {
      list[j] = list[j - 1];
      j--;
    }
    list[j] = m;
  }
  if (!count) {
    r.score = in_check ? -MATE : 0;
    return r;
  }
  int score = 0;
  uint32 best = list[0].word & 0x7FFF;
  for (int depth = 2; depth <= max_depth; depth += 2) {
    if (depth < 14 || score < -DECISIVE || score > DECISIVE) {
      score = RootT<W>(P, list, count, -MATE, MATE, depth, &best);
    } else {
      // From depth 14 the window starts 8 points either side of the last score, and the failing
      // side widens by 8, 12, 18 and so on. With score 20 it is 12 to 28; a fail high raises beta
      // to 36, then 48. Bounds past DECISIVE open fully to mate.
      int alpha = score - 8, beta = score + 8, delta = 8;
      if (alpha < -DECISIVE) alpha = -MATE;
      if (beta > DECISIVE) beta = MATE;
      for (;;) {
        const int v = RootT<W>(P, list, count, alpha, beta, depth, &best);
        if (v > alpha && v < beta) {
          score = v;
          break;
        }
        if (v >= beta) beta += delta;
        if (v <= alpha) alpha -= delta;
        delta += delta / 2;
      }
    }
    if (P->stop) break;
    r.depth = depth;
    // Holds the running node total, not that of one iteration. The array needs max_depth / 2 + 1
    // entries, and entry 0 is not written.
    if (iteration_nodes) iteration_nodes[depth / 2] = P->nodes;
  }
  r.move = best;
  r.score = score;
  return r;
}

}  // namespace

void PrepareSearch(TestPosition &tp) {
  typePOS *P = tp.get();
  RebuildRepetitionStack(P);
  typeDYNAMIC *root = P->DYN_ROOT;
  // The current record must be copied to slot 1 before the clearing below, which may wipe the slot
  // it came from.
  if (P->DYN != root + 1) memcpy((void *)(root + 1), (const void *)P->DYN, sizeof(typeDYNAMIC));
  memset((void *)root, 0, sizeof(typeDYNAMIC));
  memset((void *)(root + 2), 0, 254 * sizeof(typeDYNAMIC));
  P->DYN = root + 1;
  P->height = 0;
  P->stop = 0;
  P->nodes = 0;
  NODE_CHECK = 0;
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
}

// An odd depth stops at the even one below it: 7 searches 2, 4 and 6.
RootResult SearchToDepth(TestPosition &tp, int depth, uint64 *iteration_nodes) {
  PrepareSearch(tp);
  IncrementAge();
  typePOS *P = tp.get();
  RootResult r = P->wtm ? TopT<true>(P, depth, iteration_nodes) : TopT<false>(P, depth, iteration_nodes);
  r.nodes = P->nodes;
  return r;
}

RootResult FreshSearch(const std::string &position, int depth) {
  TestPosition tp;
  NewGame(tp.get(), true);
  tp.Set(position);
  return SearchToDepth(tp, depth);
}

std::string MoveText(uint32 move) {
  char text[8];
  return Notate(move, text);
}

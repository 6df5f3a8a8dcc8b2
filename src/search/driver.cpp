// The search driver: one "go" from its start to "bestmove", with the "info" lines of
// the principal variation and the choice of the ponder move.
#include <cstdio>
#include <cstring>

#include "../board/colour.h"
#include "../board/twins.h"
#include "../eval/eval.h"
#include "control.h"
#include "node_rules.h"
#include "position_command.h"
#include "search.h"
#include "smp.h"

typeMPV MPV[256];
uint8 MULTI_PV_SEARCH = 0;
uint32 ROOT_BEST_MOVE = 0;
sint32 ROOT_SCORE = 0, ROOT_DEPTH = 0, ROOT_PREVIOUS = -30000;

namespace {

constexpr int MAX_PV_MOVES = 250;

bool InCheck(const typePOS *P) { return P->wtm ? P->DYN->wKcheck != 0 : P->DYN->bKcheck != 0; }

// The side that just moved left its king attacked.
bool MoverInCheck(const typePOS *P) {
  return P->wtm ? (P->DYN->wAtt & P->bitboard[bEnumK]) != 0 : (P->DYN->bAtt & P->bitboard[wEnumK]) != 0;
}

// A move that may really be played in the position: it passes the validity test and
// leaves the mover's king safe.  Needs the attack maps of the current record.
bool Playable(typePOS *P, uint32 move) {
  if (!MoveKey(move) || !OK(P, move)) return false;
  Make(P, move);
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
  const bool legal = !MoverInCheck(P);
  Undo(P, move);
  return legal;
}

// Takes the search position back to its root record after a halt, null moves
// included.
void BackToRoot(typePOS *P) {
  while (P->DYN != P->DYN_ROOT + 1) {
    if (P->DYN->move)
      Undo(P, P->DYN->move);
    else
      UndoNull(P);
  }
}

// The next move of the principal variation from the position's key: the PV hash
// first, then the transposition table.
uint32 StoredMove(uint64 key) {
  const typePVHash *pv = PVHashTable + (key & 0xFFFC);
  for (int i = 0; i < 4; i++)
    if (pv[i].hash == key) {
      if (pv[i].move) return pv[i].move;
      break;
    }
  const typeHash *bucket = HashBucket(key);
  for (int i = 0; i < 4; i++)
    if (bucket[i].hash == HashCheck(key)) return bucket[i].move;
  return 0;
}

// The ponder move the PV hash keeps for the position.
uint32 PVHashMove(uint64 key) {
  const typePVHash *pv = PVHashTable + (key & 0xFFFC);
  for (int i = 0; i < 4; i++)
    if (pv[i].hash == key) return pv[i].move;
  return 0;
}

// The score as UCI writes it: mate in moves, or centipawns.
void ScoreText(char *out, size_t size, int v) {
  if (v > 28976)
    snprintf(out, size, "mate %d", (30001 - v) / 2);
  else if (v < -28976)
    snprintf(out, size, "mate %d", (-30000 - v) / 2);
  else
    snprintf(out, size, "cp %d", v);
}

// The text of a principal variation: its first move and what the hash tables hold
// after it, ending at a repeated position, a missing or invalid move, 250 moves or a
// long run of reversible moves.  The position is left as it was.
void PVText(typePOS *P, uint32 first, char *out) {
  uint64 seen[MAX_PV_MOVES + 2];
  uint32 made[MAX_PV_MOVES + 2];
  int n_seen = 0, n_made = 0;
  char *o = out;
  *o = 0;
  seen[n_seen++] = P->DYN->HASH;
  uint32 move = first;
  if (!Playable(P, move)) return;
  o += strlen(Notate(move, o));
  for (int count = 1;;) {
    Make(P, move);
    made[n_made++] = move;
    Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
    bool repeated = false;
    for (int i = 0; i < n_seen; i++) repeated |= seen[i] == P->DYN->HASH;
    if (repeated) break;
    seen[n_seen++] = P->DYN->HASH;
    move = StoredMove(P->DYN->HASH);
    if (!move || !OK(P, move)) break;
    if (++count > MAX_PV_MOVES || P->DYN->reversible > 100) break;
    *o++ = ' ';
    o += strlen(Notate(move, o));
  }
  while (n_made) Undo(P, made[--n_made]);
}

// The ponder move found by short searches of the position after the best move, when
// the hash has none; none once the hard limit has passed.
uint32 SearchPonderMove(typePOS *P) {
  uint32 move = 0;
  for (int depth = 2; depth <= 10; depth += 2) {
    if ((sint64)(GetClock() - START_CLOCK) > ABSOLUTE_TIME) break;
    const int check = InCheck(P);
    if (P->wtm)
      PVNodeWhite(P, VALUE_NONE, -VALUE_NONE, depth, check);
    else
      PVNodeBlack(P, VALUE_NONE, -VALUE_NONE, depth, check);
    move = (P->DYN + 1)->move;
  }
  return move;
}

}  // namespace

void Information(typePOS *POSITION, sint64 x, int ALPHA, int Value, int BETA) {
  if (x < (sint64)OUTPUT_DELAY * 1000) return;
  DO_OUTPUT = 1;
  uint64 nodes, tbhits;
  SearchCounters(&nodes, &tbhits);
  const sint64 t = x / 1000;
  const sint64 nps = t ? (sint64)(nodes / (uint64)t) * 1000 : 0;
  // Several lines only when this search's MultiPV root filled them.
  const int lines = MULTI_PV > 1 && MULTI_PV_SEARCH ? MULTI_PV : 1;
  if (lines == 1) MPV[0] = {ROOT_BEST_MOVE, Value, ROOT_DEPTH};
  static char pv[MAX_PV_MOVES * 6 + 8];
  for (int i = 0; i < lines && MPV[i].move; i++) {
    PVText(POSITION, MPV[i].move, pv);
    if (!pv[0]) continue;
    const int v = MPV[i].Value;
    char score[32], hits[40] = "";
    ScoreText(score, sizeof score, v);
    if (tbhits) snprintf(hits, sizeof hits, " tbhits %lld", (long long)tbhits);
    SEND("info multipv %d time %lld nodes %lld nps %lld%s score %s%s depth %d pv %s\n", i + 1, (long long)t,
         (long long)nodes, (long long)nps, hits, score,
         v <= ALPHA  ? " upperbound"
         : v >= BETA ? " lowerbound"
                     : "",
         MPV[i].depth / 2, pv);
  }
}

void OutputBestMove(typePOS *POSITION) {
  typePOS *P = POSITION;
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
  if (!Playable(P, ROOT_BEST_MOVE)) {
    SEND("bestmove NULL\n");
    return;
  }
  const uint32 best = MoveKey(ROOT_BEST_MOVE);
  Make(P, best);
  Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
  uint32 ponder = PVHashMove(P->DYN->HASH);
  if (!ponder && UCI_PONDER) ponder = SearchPonderMove(P);
  if (!Playable(P, ponder)) ponder = 0;
  Undo(P, best);
  SEND("bestmove %s ponder %s\n", Notate(best, STRING1), Notate(ponder, STRING2));
}

void Search(typePOS *POSITION) {
  typePOS *P = POSITION;
  SUPPRESS_INPUT = 0;
  NEW_GAME = 0;
  START_CLOCK = GetClock();
  INIT_CLOCK = ProcessorClock();
  DO_OUTPUT = 0;
  PONDER_HIT = 0;
  ROOT_SCORE = 0;
  ROOT_DEPTH = 0;
  ROOT_BEST_MOVE = 0;
  MULTI_PV_SEARCH = 0;
  ROOT_MOVE_LIST[0].move = 0;

  RebuildRepetitionStack(P);
  NODE_CHECK = 0;
  P->nodes = 0;

  // In analysis a position seen only once before in the game is no draw, and no
  // record up to the root carries a game move.
  if (ANALYSING) {
    const int back = (int)P->StackHeight;
    typeDYNAMIC *first = P->DYN - back;
    for (typeDYNAMIC *q = P->DYN_ROOT; q < P->DYN; q++) {
      if (q >= first) {
        bool again = false;
        for (typeDYNAMIC *r = q + 2; r < P->DYN; r += 2) again |= r->HASH == q->HASH;
        if (!again) P->STACK[q - first] = 0;
      }
      (q + 1)->move = 0;
    }
  }

  // The root becomes the second record, with a zeroed one before it.
  if (P->DYN != P->DYN_ROOT + 1) memcpy((void *)(P->DYN_ROOT + 1), (const void *)P->DYN, sizeof(typeDYNAMIC));
  memset((void *)P->DYN_ROOT, 0, sizeof(typeDYNAMIC));
  memset((void *)(P->DYN_ROOT + 2), 0, 254 * sizeof(typeDYNAMIC));
  P->height = 0;
  P->DYN = P->DYN_ROOT + 1;
  IncrementAge();

  SEARCH_ZELPH_BASES = 1;
  SUPPRESS_INPUT = 1;
  if (!ZelphFare(P)) {
    SUPPRESS_INPUT = 0;
    ROOT_PREVIOUS = -30000;
    EASY_MOVE = 0;
    JUMP_IS_SET = 1;
    P->tbhits = 0;
    // A threaded search runs on the main thread's first slot, a copy of the root
    // (volatile: both live across the long jump of a halt).
    volatile bool threaded = TITANIC_MODE;
    typePOS *volatile S = threaded ? oskel_init_smp(P) : P;
    if (setjmp(J) == 0) {
      if (S->wtm)
        TopWhite(S);
      else
        TopBlack(S);
    }
    if (threaded) oskel_end_smp();
    JUMP_IS_SET = 0;
    PREVIOUS_DEPTH = ROOT_DEPTH;
    if (!threaded) BackToRoot(P);
    // A search halted before it scored any move still answers with a legal one: the
    // first of its ordered root list.
    if (!ROOT_BEST_MOVE) {
      Eval(P, EVAL_FULL_MIN, EVAL_FULL_MAX, 0);
      for (int i = 0; ROOT_MOVE_LIST[i].move && !ROOT_BEST_MOVE; i++)
        if (Playable(P, ROOT_MOVE_LIST[i].move)) ROOT_BEST_MOVE = MoveKey(ROOT_MOVE_LIST[i].move);
    }
    // A GUI still gets every line of a MultiPV search that a halt cut short.
    if (MULTI_PV_SEARCH) CompleteMultiPVLines();
    SUPPRESS_INPUT = 1;
    Information(P, (sint64)(GetClock() - START_CLOCK), -32767, ROOT_SCORE, 32767);
  }

  // An infinite or ponder search answers only at "stop" or "ponderhit"; meanwhile
  // the engine reads its input as during the search.
  SUPPRESS_INPUT = 0;
  RESULT_WAITING = 1;
  if (DO_INFINITE && !STOP)
    while (!STOP) Input(P);
  if (DO_PONDER && !STOP && !PONDER_HIT)
    while (!STOP && !PONDER_HIT) Input(P);
  RESULT_WAITING = 0;

  SUPPRESS_INPUT = 1;
  OutputBestMove(P);
  SUPPRESS_INPUT = 0;
}

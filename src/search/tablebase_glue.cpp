// The engine's side of the tablebases: their start-up, the two buttons that register
// the total tables and load the triple tables of a directory tree, and the root
// shortcut that answers a search from the total tables.
#include <cstdio>
#include <cstring>

#include "../board/bits.h"
#include "../board/make.h"
#include "../board/movegen.h"
#include "../eval/eval.h"
#include "../tablebase/ZelphTripleBase.h"
#include "control.h"

namespace {

// Perturbs the root's key for one evaluation, so that the evaluation hash misses.
constexpr uint64 FRESH_EVAL_KEY = 0xFA73E65B089C41D2ULL;

// Scans a directory, then each of its subdirectories.
void ScanTree(const char *dir, const char *const *subdirectories, void (*scan)(const char *)) {
  scan(dir);
  char path[TB_PATH_SIZE];
  for (const char *const *s = subdirectories; *s; s++) {
    snprintf(path, sizeof path, "%s/%s", dir, *s);
    scan(path);
  }
}

// The side that has just moved stands in check.
bool MoverInCheck(const typePOS *P) {
  return P->wtm ? (P->DYN->wAtt & P->bitboard[bEnumK]) != 0 : (P->DYN->bAtt & P->bitboard[wEnumK]) != 0;
}

bool InCheck(const typePOS *P) {
  return P->wtm ? (P->DYN->bAtt & P->bitboard[wEnumK]) != 0 : (P->DYN->wAtt & P->bitboard[bEnumK]) != 0;
}

uint64 BlockedPawns(const typePOS *P) { return P->bitboard[wEnumP] & (P->bitboard[bEnumP] >> 8); }

// A move of the "go searchmoves" list, when the search would keep to one: only an
// analysis does; with a clock the list is ignored.
bool Allowed(uint32 move) {
  if (!(ANALYSING && DO_SEARCH_MOVES)) return true;
  for (int i = 0; SEARCH_MOVES[i]; i++)
    if (SameMove(SEARCH_MOVES[i], move)) return true;
  return false;
}

}  // namespace

void total_iniz() {
  InitTotalBaseUtility(false);
  ZelphTotal_azzera();
  InitInitTotalBaseCache(1);
  TOT_INDICI = 0;
  READY_TRIPLE_BASE();
  NUM_TRIPLE_BASES = 0;
}

void RegisterZelphTotalBases() {
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", ZELPH_TOTAL_DIR);
  static const char *const SUB[] = {"3", "4", "5", "6", "Z", nullptr};
  ScanTree(TOTAL_BASE_DIRECTORY, SUB, GetTotalBase);
  SEND("info string %d ZelphTotalBases registered with %lld indici %dmb\n", NUM_TOTAL_BASES, (long long)TOT_INDICI,
       (int)(TOT_INDICI >> 18));
}

void LoadZelphTripleBases() {
  ZELPH_LOAD = 1;
  snprintf(TRIPLE_DIR, sizeof TRIPLE_DIR, "%s", ZELPH_TRIPLE_DIR);
  CleanupTriple();
  static const char *const SUB[] = {"2", "3", "4", "5", "Z", nullptr};
  ScanTree(TRIPLE_DIR, SUB, GetTripleBase);
  triple_statistica();
}

namespace {

// The table move of a position.  A `reply` position comes after a move of a lost one
// and must be won for its side to move: tables that say otherwise contradict each
// other, and following them would recurse from lost position to lost position
// without end.  A won position never recurses, so the moves looked at are at most
// two plies deep; each needs a free per-ply record.
bool TableMove(typePOS *P, uint32 *move, int *value, bool reply) {
  if (P->DYN->oo || P->DYN->ep) return false;
  if (P->DYN - P->DYN_ROOT >= MAX_PLY_RECORDS - 1) return false;
  int R;
  if (!ZelphTotalBaseScore(P, &R) || R == 3 || (reply && R != 1)) return false;

  typeMoveList list[MAX_MOVES];
  Eval(P, -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  typeMoveList *end = InCheck(P) ? EvasionMoves(P, list, ~0ULL) : OrdinaryMoves(P, CaptureMoves(P, list, ~0ULL));
  end->move = 0;

  bool taken = false;
  int resistance = 0, fastest = 255;
  for (typeMoveList *l = list; l->move; l++) {
    const uint32 m = MoveKey(l->move);
    const bool conversion = P->sq[MoveTo(m)] || MoveIsEP(m) || MoveIsPromotion(m);
    Make(P, m);
    Eval(P, -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
    if (MoverInCheck(P)) {
      Undo(P, m);
      continue;
    }
    int C;
    if (!ZelphTotalBaseScore(P, &C)) {
      Undo(P, m);
      return false;
    }
    if (R >= 3) {
      // The opponent's best win after this move, by the same rule one ply deeper.
      uint32 answer;
      int C2;
      if (!TableMove(P, &answer, &C2, true)) {
        Undo(P, m);
        return false;
      }
      if (C2 > resistance) {
        *move = m;
        *value = C2;
        resistance = C2;
        taken = true;
      }
    }
    Undo(P, m);
    if (R == 2 && C == 2) {
      *move = m;
      *value = 2;
      return true;
    }
    if (R == 1 && C >= 3) {
      if (conversion) {
        *move = m;
        *value = C;
        return true;
      }
      if (C < fastest) {
        *move = m;
        *value = C;
        fastest = C;
        taken = true;
      }
    }
  }
  return taken;
}

}  // namespace

bool Zelph_mossa(typePOS *P, uint32 *move, int *value) { return TableMove(P, move, value, false); }

bool ZelphFare(typePOS *P) {
  // A fresh evaluation of the root decides whether the search may probe the triple
  // tables: not when the root itself is already decided by one.
  P->DYN->HASH ^= FRESH_EVAL_KEY;
  SEARCH_ZELPH_BASES = 1;
  Eval(P, -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  P->DYN->HASH ^= FRESH_EVAL_KEY;
  SEARCH_ZELPH_BASES = P->DYN->exact ? 0 : 1;

  if (POPCNT(P->OccupiedBW) - POPCNT(BlockedPawns(P)) >= 7) return false;
  int V, W;
  uint32 M;
  if (!ZelphTotalBaseScore(P, &V) || !Zelph_mossa(P, &M, &W)) return false;
  if (!Allowed(M)) return false;

  char text[16];
  Notate(M, text);
  const int men = POPCNT(P->OccupiedBW);
  if (V == 2)
    SEND("info depth 0 score cp 0 pv %s\n", text);
  else if (V == 1)
    SEND("info depth 0 score cp %d pv %s\n", 28000 - 1000 * men - W, text);
  else
    SEND("info depth 0 score cp %d pv %s\n", 1000 * men + W - 28000, text);
  ROOT_BEST_MOVE = M;
  return true;
}

// Speed of the move-ordering code: perft driven through the staged picker (the full
// sequence out of check, the evasion list in check) against perft over the plain
// generators, exchange tests per second over the captures of those positions, and
// transposition-table stores per second.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine_setup.h"
#include "perft.h"
#include "search/hash.h"

namespace {

// Moves are made before their legality is known; one that leaves the mover's own king attacked is
// undone without being counted. At depth 1 each remaining move is one leaf, with no further call.
uint64 PickerPerft(typePOS *P, int depth) {
  typeNEXT N;
  Mobility(P);
  if (InCheck(P)) {
    typeMoveList *end = Evasions(P, N.LIST, ~0ULL);
    (void)end;
    N.phase = EVADE_PHASE;
  } else {
    N.phase = TRANS;
    N.bc = 0;
  }
  // With no hash move and no killers, leftovers in this ply's record cannot alter the sequence.
  N.trans_move = 0;
  N.move = 0;
  P->DYN->killer1 = P->DYN->killer2 = 0;
  uint64 count = 0;
  for (uint32 m; (m = Next(P, &N));) {
    m = MoveKey(m);
    Make(P, m);
    // The legality test needs the attack maps of the position after the move, so this must stand
    // between Make and the test.
    Mobility(P);
    if (!MoverLeftInCheck(P)) count += depth <= 1 ? 1 : PickerPerft(P, depth - 1);
    Undo(P, m);
  }
  return count;
}

// Returns the number of SEE calls and adds their results to *yes. Positions in check contribute no
// calls, but their children are still visited.
uint64 SeeCalls(typePOS *P, int depth, uint64 *yes) {
  typeMoveList list[MAX_MOVES];
  Mobility(P);
  uint64 calls = 0;
  if (!InCheck(P)) {
    typeMoveList *end = CaptureMoves(P, list, ~0ULL);
    // Repetition makes the exchange tests outweigh the move generation timed with them; three
    // captures give 768 calls.
    for (int rep = 0; rep < 256; rep++)
      for (typeMoveList *p = list; p < end; p++, calls++) *yes += SEE(P, p->move);
  }
  // The position itself has been tested by now, so a depth of zero or below still covers the root.
  if (depth <= 0) return calls;
  uint32 moves[MAX_MOVES];
  const int n = LegalMoves(P, moves);
  for (int i = 0; i < n; i++) {
    Make(P, moves[i]);
    calls += SeeCalls(P, depth - 1, yes);
    Undo(P, moves[i]);
  }
  return calls;
}

double Seconds(uint64 start) { return (double)(GetClock() - start) / 1e6; }

}  // namespace

int main(int argc, char **argv) {
  const int depth = argc > 1 ? atoi(argv[1]) : 5;
  const char *command = argc > 2 ? argv[2] : "startpos";
  static TestPosition P;
  P.Set(command);

  uint64 t = GetClock();
  const uint64 plain = Perft(P.get(), depth, false);
  const double plain_s = Seconds(t);
  t = GetClock();
  const uint64 picked = PickerPerft(P.get(), depth);
  const double picked_s = Seconds(t);
  printf("perft %d, generators: %" PRIu64 " leaves, %.0f leaves/s\n", depth, plain, plain / plain_s);
  printf("perft %d, picker:     %" PRIu64 " leaves, %.0f leaves/s%s\n", depth, picked, picked / picked_s,
         picked == plain ? "" : "  MISMATCH");

  uint64 yes = 0;
  t = GetClock();
  const uint64 calls = SeeCalls(P.get(), depth - 2, &yes);
  printf("exchange test: %" PRIu64 " calls, %.0f calls/s (%.1f%% accepted)\n", calls, calls / Seconds(t),
         calls ? 100.0 * yes / calls : 0.0);

  InitHash(32);
  uint64 key = 0x9E3779B97F4A7C15ULL;
  const int stores = 20000000;
  t = GetClock();
  for (int i = 0; i < stores; i++) {
    key = key * 6364136223846793005ULL + 1442695040888963407ULL;
    // The four store functions take turns, 5,000,000 calls each. For i = 5 this is HashUpperNew
    // with depth 7 and value -5.
    switch (i & 3) {
      case 0: HashLowerNew(key, MoveKey(i), 2 + (i & 15), i & 255); break;
      case 1: HashUpperNew(key, 2 + (i & 15), -(i & 255)); break;
      case 2: HashLowerALLNew(key, MoveKey(i), 2 + (i & 15), i & 255); break;
      default: HashUpperCUTNew(key, 2 + (i & 15), -(i & 255)); break;
    }
  }
  printf("table stores (32 MB, random keys): %.0f stores/s\n", stores / Seconds(t));
  return picked == plain ? 0 : 1;
}

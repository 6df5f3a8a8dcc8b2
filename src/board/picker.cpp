// Staged move picker: hands a node its moves one at a time, generating each kind only
// when the earlier kinds are used up.
#include "picker.h"

#include <initializer_list>
#include <type_traits>

#include "colour.h"
#include "move_ok.h"
#include "movegen.h"
#include "quiet_checks.h"
#include "see.h"
#include "twins.h"

// A node declares its picker without initialising it and sets only the fields its
// entry phase needs; the lists are far too big to clear at every node.
static_assert(std::is_trivially_default_constructible_v<typeNEXT>, "typeNEXT must not initialise itself");

namespace {

constexpr int BAD_CAPS_ROOM = 63;  // deferred captures, besides the terminator

// Best-first selection: the largest word from the cursor on goes under the cursor
// and is handed out; 0 when the list is used up.  Never passes the terminator.
inline uint32 SelectBest(typeNEXT *N) {
  const uint32 best = SelectLargest(N->LIST + N->move);
  if (best) N->move++;
  return best;
}

// The entry under the cursor of a plain list; the cursor stays on the terminator.
inline uint32 Walk(typeNEXT *N) {
  const uint32 m = N->LIST[N->move].move;
  if (m) N->move++;
  return m;
}

template <bool W>
inline bool KillerFits(typePOS *P, uint32 k, uint32 trans) {
  return k && k != trans && P->sq[MoveTo(k)] == 0 && OK<W>(P, k);
}

// Each sequence opens with the same three stages at consecutive phases: the hash
// move, the capture generation and the captures.  The position of phase in that run
// (0, 1 or 2), or -1 for the later stages.
inline int OpeningStage(int phase) {
  for (int first : {TRANS, TRANS2, TRANS3})
    if (phase >= first && phase <= first + 2) return phase - first;
  return -1;
}

// The best capture left that is not the hash move, or 0.  The full sequence defers
// the captures that lose material until its quiet moves are done.
template <bool W>
inline uint32 BestCapture(typePOS *P, typeNEXT *N, uint32 trans) {
  uint32 m;
  while ((m = SelectBest(N))) {
    if (MoveKey(m) == trans) continue;
    if (N->phase != CAPTURE_MOVES || (m & GOOD_CAPTURE) || SEE<W>(P, m)) return m;
    // When there is no room left to keep a losing capture, it is handed out now
    // rather than lost.
    if (N->bc >= BAD_CAPS_ROOM) return m;
    N->BAD_CAPS[N->bc++] = m;
  }
  return 0;
}

template <bool W>
uint32 NextT(typePOS *P, typeNEXT *N) {
  using C = Side<W>;
  const uint32 trans = MoveKey(N->trans_move);
  uint32 m;
  switch (OpeningStage(N->phase)) {
    case 0:
      N->phase++;
      if (trans && OK<W>(P, trans)) return trans;
      [[fallthrough]];
    case 1:
      N->phase++;
      N->move = 0;
      Captures<W>(P, N->LIST, N->phase == CAPTURE_MOVES2 ? N->TARGET : P->bitboard[C::EOcc]);
      [[fallthrough]];
    case 2:
      if ((m = BestCapture<W>(P, N, trans))) return m;
      // The captures are used up: each sequence goes on its own way.
      if (N->phase == CAPTURE_MOVES) {
        N->phase = KILLER1;
        m = P->DYN->killer1;
        if (KillerFits<W>(P, m, trans)) return m;
      } else if (N->phase == CAPTURE_MOVES2) {
        N->phase = QUIET_CHECKS;
        N->move = 0;
        QuietChecks<W>(P, N->LIST, N->TARGET);
        return Walk(N);
      } else {
        N->phase = QUIET_CHECKS3;
        N->move = 0;
        QuietChecks<W>(P, N->LIST, P->bitboard[C::EOcc]);
      }
      break;
    default: break;
  }

  switch (N->phase) {
    case KILLER1:
      N->phase = KILLER2;
      m = P->DYN->killer2;
      if (KillerFits<W>(P, m, trans)) return m;
      [[fallthrough]];
    case KILLER2: {
      N->phase = ORDINARY_MOVES;
      N->move = 0;
      typeMoveList *end = Ordinary<W>(P, N->LIST);
      SortOrdinary(N->LIST, end, trans, P->DYN->killer1, P->DYN->killer2);
    }
      [[fallthrough]];
    case ORDINARY_MOVES:
      if ((m = Walk(N))) return m;
      N->phase = BAD_CAPS;
      N->move = 0;
      N->BAD_CAPS[N->bc] = 0;
      [[fallthrough]];
    case BAD_CAPS:
      m = N->BAD_CAPS[N->move];
      if (m) N->move++;
      return m;

    case QUIET_CHECKS3:
      if ((m = Walk(N))) return m;
      N->phase = POSITIONAL_GAIN_PHASE;
      N->move = 0;
      PositionalMoves<W>(P, N->LIST, N->mask);
      return Walk(N);
    case QUIET_CHECKS:
    case EVADE_PHASE:
    case POSITIONAL_GAIN_PHASE: return Walk(N);

    default:  // FASE_0: the moves are exhausted
      return 0;
  }
}

}  // namespace

uint32 NextWhite(typePOS *POSITION, typeNEXT *NextMove) { return NextT<true>(POSITION, NextMove); }
uint32 NextBlack(typePOS *POSITION, typeNEXT *NextMove) { return NextT<false>(POSITION, NextMove); }

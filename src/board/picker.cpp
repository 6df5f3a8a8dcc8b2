// Staged move picker: hands a node its moves one at a time, generating each kind only
// when the earlier kinds are used up.
#include <type_traits>

#include "colour.h"

// A node declares its picker without initialising it and sets only the fields its
// entry phase needs; the lists are far too big to clear at every node.
static_assert(std::is_trivially_default_constructible_v<typeNEXT>, "typeNEXT must not initialise itself");

namespace {

constexpr uint32 GOOD_CAPTURE = 0x00300000;  // winning or even capture (bits 20 and 21)
constexpr int BAD_CAPS_ROOM = 63;            // deferred captures, besides the terminator

// Best-first selection: the largest word from the cursor on goes under the cursor
// and is handed out; 0 when the list is used up.  Never passes the terminator.
inline uint32 SelectBest(typeNEXT *N) {
  typeMoveList *p = N->LIST + N->move;
  uint32 best = p->move;
  if (!best) return 0;
  N->move++;
  for (typeMoveList *q = p + 1; q->move; q++)
    if (q->move > best) {
      const uint32 w = q->move;
      q->move = best;
      best = w;
    }
  p->move = best;
  return best;
}

// The entry under the cursor of a plain list; the cursor stays on the terminator.
inline uint32 Walk(typeNEXT *N) {
  const uint32 m = N->LIST[N->move].move;
  if (m) N->move++;
  return m;
}

template <bool W>
inline bool Ok(typePOS *P, uint32 m) {
  return W ? WhiteOK(P, m) : BlackOK(P, m);
}

template <bool W>
inline bool KillerFits(typePOS *P, uint32 k, uint32 trans) {
  return k && k != trans && P->sq[MoveTo(k)] == 0 && Ok<W>(P, k);
}

template <bool W>
uint32 NextT(typePOS *P, typeNEXT *N) {
  using C = Side<W>;
  const uint32 trans = N->trans_move & 0x7FFF;
  uint32 m;
  switch (N->phase) {
    case TRANS:
      N->phase = CAPTURE_GEN;
      if (trans && Ok<W>(P, trans)) return trans;
      [[fallthrough]];
    case CAPTURE_GEN:
      N->phase = CAPTURE_MOVES;
      N->move = 0;
      W ? WhiteCaptures(P, N->LIST, P->bitboard[C::EOcc]) : BlackCaptures(P, N->LIST, P->bitboard[C::EOcc]);
      [[fallthrough]];
    case CAPTURE_MOVES:
      while ((m = SelectBest(N))) {
        if ((m & 0x7FFF) == trans) continue;
        if ((m & GOOD_CAPTURE) || (W ? WhiteSEE(P, m) : BlackSEE(P, m))) return m;
        // A losing capture waits until the quiet moves are done; when there is no
        // room left to keep it, it is handed out now rather than lost.
        if (N->bc >= BAD_CAPS_ROOM) return m;
        N->BAD_CAPS[N->bc++] = m;
      }
      N->phase = KILLER1;
      m = P->DYN->killer1;
      if (KillerFits<W>(P, m, trans)) return m;
      [[fallthrough]];
    case KILLER1:
      N->phase = KILLER2;
      m = P->DYN->killer2;
      if (KillerFits<W>(P, m, trans)) return m;
      [[fallthrough]];
    case KILLER2: {
      N->phase = ORDINARY_MOVES;
      N->move = 0;
      typeMoveList *end = W ? WhiteOrdinary(P, N->LIST) : BlackOrdinary(P, N->LIST);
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

    case TRANS2:
      N->phase = CAPTURE_PGEN2;
      if (trans && Ok<W>(P, trans)) return trans;
      [[fallthrough]];
    case CAPTURE_PGEN2:
      N->phase = CAPTURE_MOVES2;
      N->move = 0;
      W ? WhiteCaptures(P, N->LIST, N->TARGET) : BlackCaptures(P, N->LIST, N->TARGET);
      [[fallthrough]];
    case CAPTURE_MOVES2:
      while ((m = SelectBest(N)))
        if ((m & 0x7FFF) != trans) return m;
      N->phase = QUIET_CHECKS;
      N->move = 0;
      W ? QuietChecksWhite(P, N->LIST, N->TARGET) : QuietChecksBlack(P, N->LIST, N->TARGET);
      return Walk(N);
    case QUIET_CHECKS:
    case EVADE_PHASE:
    case POSITIONAL_GAIN_PHASE:
      return Walk(N);

    case TRANS3:
      N->phase = CAPTURE_GEN3;
      if (trans && Ok<W>(P, trans)) return trans;
      [[fallthrough]];
    case CAPTURE_GEN3:
      N->phase = CAPTURE_MOVES3;
      N->move = 0;
      W ? WhiteCaptures(P, N->LIST, P->bitboard[C::EOcc]) : BlackCaptures(P, N->LIST, P->bitboard[C::EOcc]);
      [[fallthrough]];
    case CAPTURE_MOVES3:
      while ((m = SelectBest(N)))
        if ((m & 0x7FFF) != trans) return m;
      N->phase = QUIET_CHECKS3;
      N->move = 0;
      W ? QuietChecksWhite(P, N->LIST, P->bitboard[C::EOcc]) : QuietChecksBlack(P, N->LIST, P->bitboard[C::EOcc]);
      [[fallthrough]];
    case QUIET_CHECKS3:
      if ((m = Walk(N))) return m;
      N->phase = POSITIONAL_GAIN_PHASE;
      N->move = 0;
      W ? PositionalMovesWhite(P, N->LIST, N->mask) : PositionalMovesBlack(P, N->LIST, N->mask);
      return Walk(N);

    default:  // FASE_0: the moves are exhausted
      return 0;
  }
}

}  // namespace

uint32 NextWhite(typePOS *POSITION, typeNEXT *NextMove) { return NextT<true>(POSITION, NextMove); }
uint32 NextBlack(typePOS *POSITION, typeNEXT *NextMove) { return NextT<false>(POSITION, NextMove); }

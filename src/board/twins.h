// Colour dispatch for the board's White/Black twins.
//
// Code that is itself a template on the side to move calls the twin of its own colour
// through the forwarders below, Captures<W>(...), SEE<W>(...) and so on, so that the
// choice is made once at compile time and a template never has to pick a White or a
// Black routine by hand.  Code outside such templates (the position command, the
// tablebase probes, the tests) calls the plain forms of the same names, which pick the
// twin for the side to move of the position.
//
// Make<W> and Undo<W> are MakeWhite/MakeBlack and UndoWhite/UndoBlack: W is the side
// that makes (or made) the move, and a make counts one node.  The plain Make and Undo
// are the dispatchers for moves played outside the search tree, which count none.
#pragma once

#include "Quorvin.h"
#include "make.h"
#include "move_ok.h"
#include "movegen.h"
#include "picker.h"
#include "quiet_checks.h"
#include "see.h"

template <bool W>
inline typeMoveList *Captures(typePOS *P, typeMoveList *L, uint64 mask) {
  if constexpr (W)
    return WhiteCaptures(P, L, mask);
  else
    return BlackCaptures(P, L, mask);
}
template <bool W>
inline typeMoveList *Ordinary(typePOS *P, typeMoveList *L) {
  if constexpr (W)
    return WhiteOrdinary(P, L);
  else
    return BlackOrdinary(P, L);
}
template <bool W>
inline typeMoveList *Evasions(typePOS *P, typeMoveList *L, uint64 c2) {
  if constexpr (W)
    return WhiteEvasions(P, L, c2);
  else
    return BlackEvasions(P, L, c2);
}
template <bool W>
inline typeMoveList *QuietChecks(typePOS *P, typeMoveList *L, uint64 mask) {
  if constexpr (W)
    return QuietChecksWhite(P, L, mask);
  else
    return QuietChecksBlack(P, L, mask);
}
template <bool W>
inline typeMoveList *PositionalMoves(typePOS *P, typeMoveList *L, sint32 av) {
  if constexpr (W)
    return PositionalMovesWhite(P, L, av);
  else
    return PositionalMovesBlack(P, L, av);
}
template <bool W>
inline bool SEE(typePOS *P, uint32 move) {
  if constexpr (W)
    return WhiteSEE(P, move);
  else
    return BlackSEE(P, move);
}
template <bool W>
inline bool OK(typePOS *P, uint32 move) {
  if constexpr (W)
    return WhiteOK(P, move);
  else
    return BlackOK(P, move);
}
template <bool W>
inline uint32 Next(typePOS *P, typeNEXT *N) {
  if constexpr (W)
    return NextWhite(P, N);
  else
    return NextBlack(P, N);
}
template <bool W>
inline void Make(typePOS *P, uint32 move) {
  if constexpr (W)
    MakeWhite(P, move);
  else
    MakeBlack(P, move);
}
template <bool W>
inline void Undo(typePOS *P, uint32 move) {
  if constexpr (W)
    UndoWhite(P, move);
  else
    UndoBlack(P, move);
}

// The same routines for the side to move of P.
inline typeMoveList *Captures(typePOS *P, typeMoveList *L, uint64 mask) {
  return P->wtm ? Captures<true>(P, L, mask) : Captures<false>(P, L, mask);
}
inline typeMoveList *Ordinary(typePOS *P, typeMoveList *L) {
  return P->wtm ? Ordinary<true>(P, L) : Ordinary<false>(P, L);
}
inline typeMoveList *Evasions(typePOS *P, typeMoveList *L, uint64 c2) {
  return P->wtm ? Evasions<true>(P, L, c2) : Evasions<false>(P, L, c2);
}
inline typeMoveList *QuietChecks(typePOS *P, typeMoveList *L, uint64 mask) {
  return P->wtm ? QuietChecks<true>(P, L, mask) : QuietChecks<false>(P, L, mask);
}
inline typeMoveList *PositionalMoves(typePOS *P, typeMoveList *L, sint32 av) {
  return P->wtm ? PositionalMoves<true>(P, L, av) : PositionalMoves<false>(P, L, av);
}
inline bool SEE(typePOS *P, uint32 move) { return P->wtm ? SEE<true>(P, move) : SEE<false>(P, move); }
inline bool OK(typePOS *P, uint32 move) { return P->wtm ? OK<true>(P, move) : OK<false>(P, move); }
inline uint32 Next(typePOS *P, typeNEXT *N) { return P->wtm ? Next<true>(P, N) : Next<false>(P, N); }

// Pieces of make and undo shared by the engine and the builder, each of which has its
// own make and undo: the occupancies of a square, the squares from which a double
// step can be taken en passant, and the man a promotion makes.
#pragma once

#include "arrays.h"
#include "bits.h"
#include "colour.h"

inline void LiftOcc(typePOS *P, int s) {
  P->OccupiedBW &= SqClear[s];
  P->OccupiedL90 &= ClearL90[s];
  P->OccupiedL45 &= ClearL45[s];
  P->OccupiedR45 &= ClearR45[s];
}
inline void PlaceOcc(typePOS *P, int s) {
  P->OccupiedBW |= SqSet[s];
  P->OccupiedL90 |= SetL90[s];
  P->OccupiedL45 |= SetL45[s];
  P->OccupiedR45 |= SetR45[s];
}

// By the file of a double step's destination: the squares beside it from which an
// enemy pawn could take en passant.
inline constexpr uint64 WhiteEP[8] = {Bit(B4),           Bit(A4) | Bit(C4), Bit(B4) | Bit(D4), Bit(C4) | Bit(E4),
                                      Bit(D4) | Bit(F4), Bit(E4) | Bit(G4), Bit(F4) | Bit(H4), Bit(G4)};
inline constexpr uint64 BlackEP[8] = {Bit(B5),           Bit(A5) | Bit(C5), Bit(B5) | Bit(D5), Bit(C5) | Bit(E5),
                                      Bit(D5) | Bit(F5), Bit(E5) | Bit(G5), Bit(F5) | Bit(H5), Bit(G5)};

// By the file of a double step's destination, for the side that makes it.
template <bool W>
inline uint64 EnPassantTakers(int to) {
  if constexpr (W)
    return WhiteEP[to & 7];
  else
    return BlackEP[to & 7];
}

// The man a promotion to `to` makes, a bishop by the colour of its square.
template <bool W>
inline int PromotedTo(uint32 move, int to) {
  static constexpr uint8 Kind[8] = {0, 0, 0, 0, wEnumN, wEnumBL, wEnumR, wEnumQ};
  const int m = Kind[MoveFlag(move)] + Side<W>::Occ;
  return (m == Side<W>::BL && (SqSet[to] & DARK)) ? Side<W>::BD : m;
}

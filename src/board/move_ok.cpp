// Move validity test: is a stored move word (hash move, killer, ponder move, a move
// read back from the hash tables) a pseudo-legal move of the side to move here?
// Words from the hash tables may belong to another position altogether, so every
// word accepted here must be one that make and undo handle without damage.
#include "move_ok.h"

#include "colour.h"

namespace {

template <bool W>
bool OkT(typePOS *P, uint32 move) {
  using C = Side<W>;
  const int to = MoveTo(move), fr = MoveFrom(move);
  const uint64 *bb = P->bitboard;
  const int pi = P->sq[fr];
  if (!(bb[C::Occ] & SqSet[fr])) return false;
  if ((bb[C::Occ] | bb[C::EK]) & SqSet[to]) return false;
  if (MoveIsPromotion(move) && pi != C::P) return false;
  const uint64 eatt = C::EnemyAtt(P->DYN);

  if (MoveIsEP(move)) {
    const int ep = P->DYN->ep;
    return pi == C::P && ep != 0 && to == ep && (C::PawnFrom(to) & SqSet[fr]);
  }

  // A castling word onto the castling squares is castling or nothing: make moves the
  // rook for it whatever man the word moves.
  if (MoveIsCastle(move) && (to == C::G1sq || to == C::C1sq)) {
    if (pi != C::K || fr != C::E1sq || (eatt & SqSet[C::E1sq])) return false;
    const uint64 occ = P->OccupiedBW;
    if (to == C::G1sq) return (P->DYN->oo & C::RightK) && !((SqSet[C::F1sq] | SqSet[C::G1sq]) & (occ | eatt));
    return (P->DYN->oo & C::RightQ) && !((SqSet[C::B1sq] | SqSet[C::C1sq] | SqSet[C::D1sq]) & occ) &&
           !((SqSet[C::C1sq] | SqSet[C::D1sq]) & eatt);
  }

  switch (pi) {
    case C::N: return (AttN[fr] & SqSet[to]) != 0;
    case C::BL:
    case C::BD: return (AttB(P, fr) & SqSet[to]) != 0;
    case C::R: return (AttR(P, fr) & SqSet[to]) != 0;
    case C::Q: return (AttQ(P, fr) & SqSet[to]) != 0;
    case C::K: return (AttK[fr] & ~eatt & SqSet[to]) != 0;
    default: break;
  }

  // A pawn: promotion flags exactly on the last rank.
  if (MoveIsPromotion(move) != ((SqSet[to] & C::Rank8) != 0)) return false;
  if (C::PawnFrom(to) & SqSet[fr]) return (bb[C::EOcc] & SqSet[to]) != 0;
  if (fr == to - C::Up) return P->sq[to] == 0;
  if (fr == to - 2 * C::Up && (SqSet[fr] & C::Rank2)) return P->sq[to - C::Up] == 0 && P->sq[to] == 0;
  return false;
}

}  // namespace

bool WhiteOK(typePOS *POSITION, uint32 move) { return OkT<true>(POSITION, move); }
bool BlackOK(typePOS *POSITION, uint32 move) { return OkT<false>(POSITION, move); }

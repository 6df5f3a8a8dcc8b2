// Make and undo of moves and of the null move, keeping the keys, the material key and
// the piece-square score incrementally in the per-ply records.
#include "make.h"

#include <cstring>

#include "bits.h"
#include "colour.h"
#include "occupancy.h"

// Plays and takes back moves on a position. Each make pushes a per-ply record, updates the board
// arrays, bitboards and rotated occupancies in place, and stores the new hash on the repetition
// stack. Undo reverses only the board and pops the record, which brings back keys, material,
// score, rights and en passant square together. Moves must therefore be undone in reverse order,
// each with the same move word.
uint64 NODE_CHECK = 0;

namespace {

// Castling rights a move keeps when it leaves or lands on each square.
// clang-format off
const uint8 CastleTable[64] = {
  13, 15, 15, 15, 12, 15, 15, 14,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
  15, 15, 15, 15, 15, 15, 15, 15,
   7, 15, 15, 15,  3, 15, 15, 11
};
// clang-format on

// Moves the castling rook in every board structure; the keys are the caller's.
template <bool W>
inline void ShiftRook(typePOS *P, int from, int to) {
  using C = Side<W>;
  // The XOR moves the rook only if from is occupied and to is empty; ShiftRook with swapped
  // squares is its own inverse.
  P->bitboard[C::Occ] ^= SqSet[from] | SqSet[to];
  P->bitboard[C::R] ^= SqSet[from] | SqSet[to];
  LiftOcc(P, from);
  PlaceOcc(P, to);
  P->sq[from] = 0;
  P->sq[to] = C::R;
}

template <bool W>
inline void MakeT(typePOS *P, uint32 move) {
  using C = Side<W>;
  const int to = MoveTo(move), from = MoveFrom(move);
  P->nodes++;
  if (W && P->cpu == 0) {
    // Only the thread with cpu 0 polls, on every 4096th counted White move, and before the record
    // is pushed or the board changes.
    if ((++NODE_CHECK & 4095) == 0) CheckDone(P, 0);
  }
  typeDYNAMIC *N = P->DYN + 1;
  // Only HASH to cp is inherited. The attack sets, values and flags of the new record still hold
  // whatever an earlier visit left there.
  memcpy((void *)N, (const void *)P->DYN, DYN_KEY_GROUP);
  P->DYN = N;
  N->reversible++;
  N->move = (uint16)move;

  // Both squares count, since a rook captured in its corner loses the right too. A rook going from
  // a1 to a8 keeps 13 & 7 = 5, so rights 15 become 5 and the key XORed is number 10.
  const uint8 oo = N->oo & CastleTable[to] & CastleTable[from];
  const uint64 zc = ZobristCastling[N->oo ^ oo];
  N->HASH ^= zc;
  N->PAWN_HASH ^= zc;
  N->oo = oo;
  // Square 0 means no en passant square. The old file key has to leave the hash before a double
  // step may set a new one.
  if (N->ep) {
    N->HASH ^= ZobristEP[N->ep & 7];
    N->ep = 0;
  }

  const int pi = P->sq[from];
  P->sq[from] = 0;
  P->bitboard[C::Occ] &= SqClear[from];
  P->bitboard[pi] &= SqClear[from];
  LiftOcc(P, from);
  N->STATIC += (uint32)(PieceSquareValue[pi][to] - PieceSquareValue[pi][from]);
  // Read before the mover overwrites the square, and kept in the record for UndoT. An en passant
  // capture lands on an empty square, so cp is 0 there.
  const int cp = P->sq[to];
  N->cp = (uint8)cp;
  const uint64 zm = ZOBRIST[pi][from] ^ ZOBRIST[pi][to];
  N->HASH ^= zm;
  // The pawn key covers pawns, kings and castling rights, but no other men.
  if (pi == C::P || pi == C::K) N->PAWN_HASH ^= zm;
  if (pi == C::K) C::KingSq(P) = (uint8)to;
  P->wtm ^= 1;
  P->height++;
  N->HASH ^= ZobristWTM;

  // The target stays occupied in a capture, so the rotated boards need no change there; a quiet
  // move has to place its man.
  if (cp) {
    P->bitboard[C::EOcc] &= SqClear[to];
    P->bitboard[cp] &= SqClear[to];
    N->material -= MATERIAL_VALUE[cp];
    N->STATIC -= (uint32)PieceSquareValue[cp][to];
    N->HASH ^= ZOBRIST[cp][to];
    if (cp == C::EP) N->PAWN_HASH ^= ZOBRIST[cp][to];
    N->reversible = 0;
  } else {
    PlaceOcc(P, to);
    if (MoveIsCastle(move)) {
      N->reversible = 0;
      int rf = -1, rt = -1;
      if (to == C::G1sq) rf = C::H1sq, rt = C::F1sq;
      if (to == C::C1sq) rf = C::A1sq, rt = C::D1sq;
      if (rf >= 0) {
        ShiftRook<W>(P, rf, rt);
        N->STATIC += (uint32)(PieceSquareValue[C::R][rt] - PieceSquareValue[C::R][rf]);
        N->HASH ^= ZOBRIST[C::R][rf] ^ ZOBRIST[C::R][rt];
      }
    }
  }
  P->bitboard[C::Occ] |= SqSet[to];
  P->bitboard[pi] |= SqSet[to];
  P->sq[to] = (uint8)pi;

  if (pi == C::P) {
    N->reversible = 0;
    if (MoveIsEP(move)) {
      // Flipping bit 3 gives the square behind the target for either colour: to e6 (44) gives e5
      // (36), and to e3 (20) gives e4 (28).
      const int cap = to ^ 8;
      P->bitboard[C::EOcc] &= SqClear[cap];
      P->bitboard[C::EP] &= SqClear[cap];
      LiftOcc(P, cap);
      P->sq[cap] = 0;
      N->material -= MATERIAL_VALUE[C::EP];
      N->STATIC -= (uint32)PieceSquareValue[C::EP][cap];
      N->HASH ^= ZOBRIST[C::EP][cap];
      N->PAWN_HASH ^= ZOBRIST[C::EP][cap];
    } else if (MoveIsPromotion(move)) {
      const int m = PromotedTo<W>(move, to);
      P->sq[to] = (uint8)m;
      // Tested before the new piece joins its bitboard, so the flag is set only when one with this
      // code already stands on the board. Later records inherit it with the key group.
      if (P->bitboard[m]) N->material |= MATERIAL_RECOUNT;
      P->bitboard[C::P] &= SqClear[to];
      P->bitboard[m] |= SqSet[to];
      N->material += MATERIAL_VALUE[m] - MATERIAL_VALUE[C::P];
      N->STATIC += (uint32)(PieceSquareValue[m][to] - PieceSquareValue[C::P][to]);
      N->HASH ^= ZOBRIST[C::P][to] ^ ZOBRIST[m][to];
      // The general step already moved the pawn's key from the old square to this one, so removing
      // it here leaves no trace of the pawn.
      N->PAWN_HASH ^= ZOBRIST[C::P][to];
    } else if ((from ^ to) == 16 && (EnPassantTakers<W>(to) & P->bitboard[C::EP])) {
      N->ep = (uint8)((from + to) >> 1);
      N->HASH ^= ZobristEP[N->ep & 7];
    }
  }
  P->StackHeight++;
  // Pushed last, once the hash has all its changes.
  P->STACK[P->StackHeight] = N->HASH;
}

template <bool W>
inline void UndoT(typePOS *P, uint32 move) {
  using C = Side<W>;
  const int to = MoveTo(move), from = MoveFrom(move);
  P->wtm ^= 1;
  P->height--;
  int pi = P->sq[to];
  const int cp = P->DYN->cp;
  // The promoted piece leaves its own bitboard here, and the code below then puts a pawn back on
  // from.
  if (MoveIsPromotion(move)) {
    P->bitboard[pi] &= SqClear[to];
    pi = C::P;
  } else if (pi == C::K) {
    C::KingSq(P) = (uint8)from;
  }
  P->sq[from] = (uint8)pi;
  P->sq[to] = (uint8)cp;
  P->bitboard[C::Occ] |= SqSet[from];
  P->bitboard[pi] |= SqSet[from];
  PlaceOcc(P, from);
  P->bitboard[C::Occ] &= SqClear[to];
  P->bitboard[pi] &= SqClear[to];
  // After a capture the square stays occupied by the restored man, so its rotated bits are left
  // alone.
  if (cp) {
    P->bitboard[C::EOcc] |= SqSet[to];
    P->bitboard[cp] |= SqSet[to];
  } else {
    LiftOcc(P, to);
    if (MoveIsCastle(move)) {
      if (to == C::G1sq) ShiftRook<W>(P, C::F1sq, C::H1sq);
      if (to == C::C1sq) ShiftRook<W>(P, C::D1sq, C::A1sq);
    } else if (MoveIsEP(move)) {
      const int cap = to ^ 8;
      P->sq[cap] = C::EP;
      P->bitboard[C::EOcc] |= SqSet[cap];
      P->bitboard[C::EP] |= SqSet[cap];
      PlaceOcc(P, cap);
    }
  }
  P->DYN--;
  P->StackHeight--;
}

}  // namespace

void MakeWhite(typePOS *POSITION, uint32 move) { MakeT<true>(POSITION, move); }
void MakeBlack(typePOS *POSITION, uint32 move) { MakeT<false>(POSITION, move); }
void UndoWhite(typePOS *POSITION, uint32 move) { UndoT<true>(POSITION, move); }
void UndoBlack(typePOS *POSITION, uint32 move) { UndoT<false>(POSITION, move); }

// Moves played outside the search tree count no node and never reach the stop check.
void Make(typePOS *POSITION, uint32 move) {
  // Cancels in advance the node that MakeT will count.
  POSITION->nodes--;
  if (POSITION->wtm) {
    // MakeT adds the step back, so 4095 stays 4095 and no poll fires. At a multiple of 4096 the
    // counter must not be lowered, or the increment would land on that multiple again.
    if (POSITION->cpu == 0 && (NODE_CHECK & 4095) != 0) NODE_CHECK--;
    MakeWhite(POSITION, move);
  } else {
    MakeBlack(POSITION, move);
  }
}

void Undo(typePOS *POSITION, uint32 move) {
  // The side to move is the opponent of the side that made the move.
  if (POSITION->wtm)
    UndoBlack(POSITION, move);
  else
    UndoWhite(POSITION, move);
}

void MakeNull(typePOS *POSITION) {
  typeDYNAMIC *D = POSITION->DYN, *N = D + 1;
  POSITION->nodes++;
  D->SAVED_FLAGS = D->flags;
  // The board does not change in a pass, so the attack and x-ray sets are copied as well as the
  // keys.
  memcpy((void *)N, (const void *)D, DYN_NULL_GROUP);
  N->HASH ^= ZobristWTM;
  POSITION->DYN = N;
  POSITION->wtm ^= 1;
  POSITION->height++;
  N->reversible++;
  if (N->ep) {
    N->HASH ^= ZobristEP[N->ep & 7];
    N->ep = 0;
  }
  // Seen from the other side, less 5: a parent value of 30 becomes -35.
  N->Value = -D->Value - 5;
  N->PositionalValue = D->PositionalValue;
  N->lazy = D->lazy;
  // Neither side can pass twice in a row, nobody is in check after a pass, and the
  // child's value is no tablebase result.
  N->flags = D->flags & 0xFC;
  N->wKcheck = N->bKcheck = 0;
  N->exact = 0;
  N->move = 0;
  POSITION->StackHeight++;
  POSITION->STACK[POSITION->StackHeight] = N->HASH;
}

void UndoNull(typePOS *POSITION) {
  POSITION->DYN--;
  POSITION->StackHeight--;
  POSITION->height--;
  POSITION->wtm ^= 1;
  // DYN already points at the parent again, whose flags MakeNull saved in that same record.
  POSITION->DYN->flags = POSITION->DYN->SAVED_FLAGS;
}

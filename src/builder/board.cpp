// The builder's own board: make and undo that keep the board and nothing else, the
// capture-and-promotion generators restricted to a target set, and the counter of a
// side's remaining legal quiet moves.  The make and undo routines carry the engine's
// names so that the tablebase probe, shared by both programs, plays its en-passant
// captures with them here.
#include <cstring>

#include "../board/occupancy.h"
#include "Zelph_gen_mossa.h"

namespace {

// Plays one move for the side W. The new state goes into the next DYN entry, and P->DYN->cp there
// keeps the captured man for UndoT. A DYN entry must be free above the current one.
template <bool W>
inline void MakeT(typePOS *P, uint32 move) {
  using C = Side<W>;
  const int to = MoveTo(move), from = MoveFrom(move), flag = MoveFlag(move);
  typeDYNAMIC *N = P->DYN + 1;
  // Just the first DYN_KEY_GROUP bytes carry over; later fields of the new entry still hold
  // whatever an earlier line left there.
  memcpy((void *)N, (const void *)P->DYN, DYN_KEY_GROUP);
  P->DYN = N;
  N->ep = 0;

  const int pi = P->sq[from];
  P->sq[from] = 0;
  P->bitboard[C::Occ] &= SqClear[from];
  P->bitboard[pi] &= SqClear[from];
  LiftOcc(P, from);
  const int cp = P->sq[to];
  N->cp = (uint8)cp;
  P->wtm ^= 1;
  if (pi == C::K) C::KingSq(P) = (uint8)to;
  // On a capture the square stays occupied, so the shared occupancy changes only when the target
  // was empty.
  if (cp == 0) {
    PlaceOcc(P, to);
  } else {
    P->bitboard[C::EOcc] &= SqClear[to];
    P->bitboard[cp] &= SqClear[to];
  }
  P->sq[to] = (uint8)pi;
  P->bitboard[C::Occ] |= SqSet[to];
  P->bitboard[pi] |= SqSet[to];

  if (pi != C::P) return;
  if (flag == MoveFlag(MOVE_EP)) {
    // Flipping bit 3 finds the passed pawn for both sides: White landing on e6 (44) gives e5 (36),
    // Black landing on e3 (20) gives e4 (28). cp stays 0 because the target itself was empty.
    const int cap = to ^ 8;
    P->bitboard[C::EOcc] &= SqClear[cap];
    P->bitboard[C::EP] &= SqClear[cap];
    LiftOcc(P, cap);
    P->sq[cap] = 0;
  } else if (flag >= 4) {
    // The pawn already stands on the target, so only its type changes; the side's occupancy bit is
    // right as it is.
    const int m = PromotedTo<W>(move, to);
    P->sq[to] = (uint8)m;
    P->bitboard[C::P] &= SqClear[to];
    P->bitboard[m] |= SqSet[to];
  } else if ((from ^ to) == 16 && (EnPassantTakers<W>(to) & P->bitboard[C::EP])) {
    // A double push such as 12 to 28 has from ^ to = 16 and stores the square between, 20. It is
    // stored only when an enemy pawn stands on a taking square, otherwise ep stays 0.
    N->ep = (uint8)((from + to) >> 1);
  }
}

// Takes back the last move made by side W, reading the captured man from the current DYN entry, so
// undos must run in reverse order of the makes.
template <bool W>
inline void UndoT(typePOS *P, uint32 move) {
  using C = Side<W>;
  const int to = MoveTo(move), from = MoveFrom(move), flag = MoveFlag(move);
  P->wtm ^= 1;
  int pi = P->sq[to];
  // The promoted man leaves its own bitboard before pi becomes a pawn, or its bit would remain on
  // the target square.
  if (flag >= 4) {
    P->bitboard[pi] &= SqClear[to];
    pi = C::P;
  }
  const int cp = P->DYN->cp;
  P->sq[from] = (uint8)pi;
  P->sq[to] = (uint8)cp;
  if (pi == C::K) C::KingSq(P) = (uint8)from;
  P->bitboard[C::Occ] |= SqSet[from];
  P->bitboard[pi] |= SqSet[from];
  PlaceOcc(P, from);
  P->bitboard[C::Occ] &= SqClear[to];
  P->bitboard[pi] &= SqClear[to];
  if (cp) {
    P->bitboard[C::EOcc] |= SqSet[to];
    P->bitboard[cp] |= SqSet[to];
  } else {
    LiftOcc(P, to);
    if (flag == MoveFlag(MOVE_EP)) {
      const int cap = to ^ 8;
      P->sq[cap] = C::EP;
      P->bitboard[C::EOcc] |= SqSet[cap];
      P->bitboard[C::EP] |= SqSet[cap];
      PlaceOcc(P, cap);
    }
  }
  P->DYN--;
}

// The target fills the low six bits and the origin the next six: 12 to 28 gives 12 * 64 + 28 =
// 796.
inline uint32 Word(int from, int to) { return (uint32)(from << 6 | to); }

// Appends a word for every target square of one man.
inline typeMoveList *AddTargets(typeMoveList *L, int from, uint64 targets) {
  for (; targets; BitClear(targets)) (L++)->move = Word(from, BSF(targets));
  return L;
}

// OwnAtt and EnemyAtt are read, not computed, so the DYN entry must already describe this
// position. Pins and checks are not tested. The mask should hold enemy men, since pawn captures
// are not checked for a victim.
template <bool W>
inline typeMoveList *CapturesT(typePOS *P, typeMoveList *L, uint64 mask) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const uint64 pawns = bb[C::P];
  if (mask & C::OwnAtt(P->DYN)) {
    // Pawn captures that do not reach the last rank.
    const uint64 target = mask & ~C::Rank8;
    for (uint64 t = C::CaptureWest(pawns) & target; t; BitClear(t)) {
      int to = BSF(t);
      (L++)->move = Word(to - C::WestDelta, to);
    }
    for (uint64 t = C::CaptureEast(pawns) & target; t; BitClear(t)) {
      int to = BSF(t);
      (L++)->move = Word(to - C::EastDelta, to);
    }
    for (uint64 b = bb[C::N]; b; BitClear(b)) L = AddTargets(L, BSF(b), AttN[BSF(b)] & mask);
    for (uint64 b = bb[C::BL] | bb[C::BD]; b; BitClear(b)) L = AddTargets(L, BSF(b), AttB(P, BSF(b)) & mask);
    for (uint64 b = bb[C::R]; b; BitClear(b)) L = AddTargets(L, BSF(b), AttR(P, BSF(b)) & mask);
    for (uint64 b = bb[C::Q]; b; BitClear(b)) L = AddTargets(L, BSF(b), AttQ(P, BSF(b)) & mask);
    const int k = C::KingSq(P);
    L = AddTargets(L, k, AttK[k] & mask & ~C::EnemyAtt(P->DYN));
  }
  // Promotions, each as a queen promotion: the caller derives the others from it.
  for (uint64 b = pawns & C::Rank7; b; BitClear(b)) {
    const int from = BSF(b), ahead = from + C::Up;
    // A promoting push captures nothing, so it ignores the mask and also sits outside the OwnAtt
    // shortcut.
    if (P->sq[ahead] == 0) (L++)->move = MOVE_PROMOTE_Q | Word(from, ahead);
    // The file tests stop wrapping: from a7 (48), ahead - 1 is 55, which is h7.
    if (File(from) != FA && (SqSet[ahead - 1] & mask)) (L++)->move = MOVE_PROMOTE_Q | Word(from, ahead - 1);
    if (File(from) != FH && (SqSet[ahead + 1] & mask)) (L++)->move = MOVE_PROMOTE_Q | Word(from, ahead + 1);
  }
  // A zero word ends the list; the returned pointer addresses it, so further moves can overwrite
  // it.
  L->move = 0;
  return L;
}

}  // namespace

void MakeWhite(typePOS *POSITION, uint32 move) { MakeT<true>(POSITION, move); }
void MakeBlack(typePOS *POSITION, uint32 move) { MakeT<false>(POSITION, move); }
void UndoWhite(typePOS *POSITION, uint32 move) { UndoT<true>(POSITION, move); }
void UndoBlack(typePOS *POSITION, uint32 move) { UndoT<false>(POSITION, move); }

void Make(typePOS *POSITION, uint32 move) {
  if (POSITION->wtm)
    MakeWhite(POSITION, move);
  else
    MakeBlack(POSITION, move);
}

void Undo(typePOS *POSITION, uint32 move) {
  // The side to move is the one that did not play the last move, hence the crossed calls.
  if (POSITION->wtm)
    UndoBlack(POSITION, move);
  else
    UndoWhite(POSITION, move);
}

typeMoveList *WhiteCaptures(typePOS *POSITION, typeMoveList *LIST, uint64 mask) {
  return CapturesT<true>(POSITION, LIST, mask);
}
typeMoveList *BlackCaptures(typePOS *POSITION, typeMoveList *LIST, uint64 mask) {
  return CapturesT<false>(POSITION, LIST, mask);
}

typeMoveList *GenCapturesTotal(typePOS *POSITION, typeMoveList *LIST) {
  if (POSITION->wtm) return WhiteCaptures(POSITION, LIST, POSITION->bitboard[bEnumOcc]);
  return BlackCaptures(POSITION, LIST, POSITION->bitboard[wEnumOcc]);
}

// Counts White's moves to empty squares, without promotions or castling. Double pushes that a
// black pawn might take en passant are counted too, and their target squares are set in *ep.
int CountWhite(typePOS *POSITION, uint64 *ep) {
  typePOS *P = POSITION;
  const uint64 *bb = P->bitboard;
  const uint64 E = ~P->OccupiedBW;
  // Must run before the pins, checks and attacks are read from the DYN entry below.
  Mobility(P);
  const typeDYNAMIC *D = P->DYN;
  const int k = P->wKsq;
  const uint64 pinned = D->bXray;
  const uint64 pawns = bb[wEnumP];
  *ep = 0;
  if (D->wKcheck == 0) {
    int n = 0;
    for (uint64 b = bb[wEnumN] & ~pinned; b; BitClear(b)) n += POPCNT(AttN[BSF(b)] & E);
    auto lines = [&](uint64 men, auto att) {
      for (; men; BitClear(men)) {
        const int s = BSF(men);
        uint64 A = att(s) & E;
        // A pinned line piece keeps the squares between king and pinner. With king e1, rook e3 and
        // pinner e8, that leaves e2 and e4 to e7, five moves.
        if (SqSet[s] & pinned) A &= INTERPOSE[k][P->XRAYb[s]];
        n += POPCNT(A);
      }
    };
    lines(bb[wEnumBL] | bb[wEnumBD], [&](int s) { return AttB(P, s); });
    lines(bb[wEnumR], [&](int s) { return AttR(P, s); });
    lines(bb[wEnumQ], [&](int s) { return AttQ(P, s); });
    n += POPCNT(AttK[k] & E & ~D->bAtt);
    // A pinned pawn still pushes along the king's file.
    const uint64 free_pawns = pawns & (~pinned | FileArray[File(k)]);
    const uint64 single = ((free_pawns & ~Side<true>::Rank7) << 8) & E;
    const uint64 dbl = (((single & Side<true>::Rank3) << 8) & E);
    n += POPCNT(single) + POPCNT(dbl);
    for (uint64 t = dbl; t; BitClear(t))
      if (WhiteEP[File(BSF(t))] & bb[bEnumP]) *ep |= SqSet[BSF(t)];
    return n;
  }

  const int c1 = BSF(D->wKcheck);
  // EVADE knows squares, not men. For a pawn or king on c all the king's neighbouring squares are
  // restored, leaving bAtt to exclude the attacked ones.
  auto escape = [&](int c) {
    uint64 e = EVADE[k][c];
    if (P->sq[c] == bEnumP || P->sq[c] == bEnumK) e |= AttK[k];
    return e;
  };
  uint64 K = E & ~D->bAtt & escape(c1);
  uint64 rest = D->wKcheck & (D->wKcheck - 1);
  if (rest == 0) {
    int n = POPCNT(K);
    // Only an empty square between king and checker can block; a contact or knight check has none,
    // so king moves are all that count.
    const uint64 I = INTERPOSE[k][c1] & E;
    if (I == 0) return n;
    const uint64 free_pawns = pawns & ~pinned;
    // Not yet limited to I: a push from 12 may pass 20 outside the line and still block on 28.
    const uint64 single = ((free_pawns & ~Side<true>::Rank7) << 8) & E;
    n += POPCNT(single & I);
    const uint64 dbl = ((single & Side<true>::Rank3) << 8) & E & I;
    n += POPCNT(dbl);
    for (uint64 t = dbl; t; BitClear(t))
      if (WhiteEP[File(BSF(t))] & bb[bEnumP]) *ep |= SqSet[BSF(t)];
    for (uint64 b = bb[wEnumN] & ~pinned; b; BitClear(b)) n += POPCNT(AttN[BSF(b)] & I);
    for (uint64 b = (bb[wEnumBL] | bb[wEnumBD]) & ~pinned; b; BitClear(b)) n += POPCNT(AttB(P, BSF(b)) & I);
    for (uint64 b = bb[wEnumR] & ~pinned; b; BitClear(b)) n += POPCNT(AttR(P, BSF(b)) & I);
    for (uint64 b = bb[wEnumQ] & ~pinned; b; BitClear(b)) n += POPCNT(AttQ(P, BSF(b)) & I);
    return n;
  }
  // Three or more checkers are reported as all ones in *ep, which real results cannot equal
  // because they hold fourth-rank squares only.
  if (rest & (rest - 1)) {
    *ep = ~0ULL;
    return 0;
  }
  // In double check only the king can move, and it must escape both checkers.
  K &= escape(BSF(rest));
  return POPCNT(K);
}

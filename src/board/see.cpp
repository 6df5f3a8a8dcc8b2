// Static exchange test: does a move survive the captures that may follow on its
// destination, with both sides taking back with their cheapest man and free to stop?
// A threshold test, not a value: it stops as soon as the outcome is settled.
#include "see.h"

#include "bits.h"
#include "colour.h"

namespace {

// Exchange values by piece code, the same for both colours.
// clang-format off
constexpr int SeeValue[16] = {
  0, 100, 325, 12345678, 325, 325, 500, 975,
  0, 100, 325, 12345678, 325, 325, 500, 975
};
// clang-format on
constexpr int THRESHOLD = -60;
constexpr int ENEMY_KING = 12345;  // the opponent's king as a recapturing man
constexpr int OWN_KING = 23456;    // the cost of a recapture by the mover's own king

// The first square of a set in the walking order of the side to move, so that the
// Black twin picks the mirror image of what White picks.
template <bool W>
inline int First(uint64 b) {
  return W ? BSF(b) : BSF(__builtin_bswap64(b)) ^ 56;
}

// The first man behind x, seen from to, along the line that joins them, in the
// position's occupancy; -1 when there is none.
inline int Behind(const typePOS *P, int x, int to, int d) {
  for (uint64 c = AttLine(P, d, x) & P->OccupiedBW; c; BitClear(c)) {
    const int s = BSF(c);
    if (INTERPOSE[to][s] & SqSet[x]) return s;  // x lies strictly between to and s
  }
  return -1;
}

template <bool W>
bool SeeT(typePOS *P, uint32 move) {
  using C = Side<W>;
  const int to = MoveTo(move), fr = MoveFrom(move);
  const uint64 *bb = P->bitboard;
  const int ek = C::EnemyKingSq(P);

  // Enemy men pinned against their king take no part, unless the mover is the slider
  // that pins them or the destination lies on the pin line.  The pinner is found on
  // the board: the owner entries of the position may belong to a deeper position.
  uint64 out = 0;
  for (uint64 pinned = C::Xray(P->DYN) & bb[C::EOcc]; pinned; BitClear(pinned)) {
    const int b = BSF(pinned);
    const int d = LINE[ek][b];
    if (d == NO_LINE) continue;
    const uint64 beyond = AttLine(P, d, b) & P->OccupiedBW & ~SqSet[ek];
    const int pinner = beyond ? BSF(beyond) : -1;
    if (pinner != fr && LINE[to][b] != d) out |= SqSet[b];
  }
  const uint64 enemy = bb[C::EOcc] & ~out;
  const uint64 epawns = bb[C::EP] & enemy, eknights = bb[C::EN] & enemy;

  // Quick refusals: a man moved onto a square guarded by a cheaper enemy man.
  const int d = SeeValue[P->sq[fr]] - SeeValue[P->sq[to]];
  if (d > 100 && (C::EnemyPawnFrom(to) & epawns)) return false;
  const uint64 diag = AttB(P, to);
  if (d > 325 && ((AttN[to] & eknights) || (diag & (bb[C::EBL] | bb[C::EBD]) & enemy))) return false;

  const uint64 DS = bb[C::BL] | bb[C::BD] | bb[C::Q] | ((bb[C::EBL] | bb[C::EBD] | bb[C::EQ]) & enemy);
  const uint64 OS = bb[C::R] | bb[C::Q] | ((bb[C::ER] | bb[C::EQ]) & enemy);
  const uint64 gone = SqSet[fr] | SqSet[to];
  uint64 O = (C::PawnFrom(to) & bb[C::P]) | (C::EnemyPawnFrom(to) & epawns) | (AttK[to] & (bb[C::K] | bb[C::EK])) |
             (AttN[to] & (bb[C::N] | eknights)) | (diag & DS) | (AttR(P, to) & OS);
  O &= ~gone;
  uint64 U = ~gone;
  // A slider that joins the exchange once the man in front of it has left.
  auto uncover = [&](int x) {
    const int line = LINE[x][to];
    if (line == NO_LINE) return;
    const int s = Behind(P, x, to, line);
    if (s >= 0 && (SqSet[s] & (line < 2 ? DS : OS) & U)) O |= SqSet[s];
  };
  uncover(fr);

  int balance = SeeValue[P->sq[to]] - SeeValue[P->sq[fr]];
  for (;;) {
    U &= ~O;
    // The opponent takes back with its cheapest man.
    int gain;
    uint64 S;
    if ((S = O & bb[C::EP])) {
      O &= SqClear[First<W>(S)];
      gain = balance + 100;
    } else if ((S = O & bb[C::EN])) {
      O &= SqClear[First<W>(S)];
      gain = balance + 325;
    } else if ((S = O & (bb[C::EBL] | bb[C::EBD]))) {
      const int s = First<W>(S);
      O &= SqClear[s];
      uncover(s);
      gain = balance + 325;
    } else if ((S = O & bb[C::ER])) {
      const int s = First<W>(S);
      O &= SqClear[s];
      uncover(s);
      gain = balance + 500;
    } else if ((S = O & bb[C::EQ])) {
      const int s = First<W>(S);
      O &= SqClear[s];
      uncover(s);
      gain = balance + 975;
    } else if (O & bb[C::EK]) {
      gain = balance + ENEMY_KING;  // the king stays: nothing can take it back
    } else {
      return true;
    }
    if (gain < THRESHOLD) return false;

    // The mover's side takes back with its cheapest man.
    if ((S = O & bb[C::P])) {
      O &= SqClear[First<W>(S)];
      balance = gain - 100;
    } else if ((S = O & bb[C::N])) {
      O &= SqClear[First<W>(S)];
      balance = gain - 325;
    } else if ((S = O & (bb[C::BL] | bb[C::BD]))) {
      const int s = First<W>(S);
      O &= SqClear[s];
      uncover(s);
      balance = gain - 325;
    } else if ((S = O & bb[C::R])) {
      const int s = First<W>(S);
      O &= SqClear[s];
      uncover(s);
      balance = gain - 500;
    } else if ((S = O & bb[C::Q])) {
      const int s = First<W>(S);
      O &= SqClear[s];
      uncover(s);
      balance = gain - 975;
    } else if (O & bb[C::K]) {
      // The king may take only if nothing is left to take it back.
      if (gain > 6174) return true;
      balance = gain - OWN_KING;
    } else {
      return false;
    }
    if (balance >= THRESHOLD) return true;
  }
}

}  // namespace

bool WhiteSEE(typePOS *POSITION, uint32 move) { return SeeT<true>(POSITION, move); }
bool BlackSEE(typePOS *POSITION, uint32 move) { return SeeT<false>(POSITION, move); }

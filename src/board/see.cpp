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

  // Takes the cheapest man of one side (its men are the codes from its pawn on) out of
  // the attackers, uncovering a slider behind it, in the walking order of the side to
  // move; returns its exchange value, KING for a king, which stays, and 0 for none.
  constexpr int KING = -1;
  auto take_cheapest = [&](int pawn) {
    static constexpr int order[6] = {0, 1, 3, 5, 6, 2};  // pawn, knight, bishops, rook, queen, king
    for (int k : order) {
      const int code = pawn + k;
      const uint64 S = O & (k == 3 ? bb[code] | bb[code + 1] : bb[code]);
      if (!S) continue;
      if (code == pawn + 2) return KING;
      const int s = C::First(S);
      O &= SqClear[s];
      if (k >= 3) uncover(s);
      return SeeValue[code];
    }
    return 0;
  };

  // The two sides take back in turn, each with its cheapest man, and either may stop.
  int balance = SeeValue[P->sq[to]] - SeeValue[P->sq[fr]];
  for (;;) {
    U &= ~O;
    const int theirs = take_cheapest(C::EP);
    if (!theirs) return true;
    const int gain = balance + (theirs == KING ? ENEMY_KING : theirs);  // a king cannot be taken back
    if (gain < THRESHOLD) return false;

    const int ours = take_cheapest(C::P);
    if (!ours) return false;
    if (ours == KING) {
      // The king may take only if nothing is left to take it back.
      if (gain > 6174) return true;
      balance = gain - OWN_KING;
    } else {
      balance = gain - ours;
    }
    if (balance >= THRESHOLD) return true;
  }
}

}  // namespace

bool WhiteSEE(typePOS *POSITION, uint32 move) { return SeeT<true>(POSITION, move); }
bool BlackSEE(typePOS *POSITION, uint32 move) { return SeeT<false>(POSITION, move); }

// The king-and-pawn-against-king bitbase, built at start-up by retrograde analysis.
//
// The solver works on sets of attacking-king squares: for each pawn square and
// defending-king square one 64-bit set holds the attacking-king squares from which
// the attacking side wins, once with the attacker and once with the defender to
// move.  Both sets only grow, so sweeping until nothing changes reaches the least
// fixed point, which is the set of positions won by force.
#include "../board/arrays.h"
#include "../board/bits.h"
#include "../board/colour.h"
#include "terms.h"

uint8 BrenitWTM[24576];
uint8 BrenitBTM[24576];

namespace {

constexpr uint64 FILE_A = 0x0101010101010101ULL, FILE_H = 0x8080808080808080ULL;

// The squares next to any square of b.
uint64 KingSpread(uint64 b) {
  const uint64 e = b & ~FILE_H, w = b & ~FILE_A;
  return (b << 8) | (b >> 8) | (e << 1) | (w >> 1) | (e << 9) | (w << 7) | (e >> 7) | (w >> 9);
}

// Squares a pawn on p attacks (it moves up the board).
uint64 PawnAttacks(int p) { return Side<true>::PawnAttacks(1ULL << p); }

// Indexed [pawn square - 8][defending king]; bit = attacking king.
uint64 AttackerWins[48][64];   // attacker to move
uint64 DefenderLoses[48][64];  // defender to move
// Attacking-king squares of the legal positions with the defender, or the attacker,
// to move.
uint64 LegalDefenderToMove[48][64], LegalAttackerToMove[48][64];

}  // namespace

void InitKPK() {
  auto &legal_b = LegalDefenderToMove, &legal_w = LegalAttackerToMove;
  for (int p = 8; p < 56; p++)
    for (int d = 0; d < 64; d++) {
      // Attacking king on neither man's square and not next to the defending king.
      uint64 lb = d == p ? 0 : ~(1ULL << p) & ~(1ULL << d) & ~AttK[d];
      legal_b[p - 8][d] = lb;
      // With the attacker to move the defending king must not be in check.
      legal_w[p - 8][d] = (PawnAttacks(p) & (1ULL << d)) ? 0 : lb;
      AttackerWins[p - 8][d] = DefenderLoses[p - 8][d] = 0;
    }

  for (bool changed = true; changed;) {
    changed = false;
    // Pawns nearest promotion first, so that a sweep carries their results down.
    for (int p = 55; p >= 8; p--) {
      const uint64 pawn_att = PawnAttacks(p);
      for (int d = 0; d < 64; d++) {
        if (d == p) continue;
        // Attacker to move: a king step to a lost defender position, a pawn push to
        // one, or a promotion the defending king cannot answer by a capture.
        uint64 w = KingSpread(DefenderLoses[p - 8][d]);
        const int q = p + 8;
        if (q != d) {
          if (q >= 56) {
            w |= ((AttK[d] & (1ULL << q)) ? AttK[q] : ~0ULL) & ~(1ULL << q);
          } else {
            w |= DefenderLoses[q - 8][d] & ~(1ULL << q);
            if (p < 16 && q + 8 != d) w |= DefenderLoses[q][d] & ~(1ULL << q);
          }
        }
        w &= legal_w[p - 8][d];
        // Defender to move: lost when it has a move and every move loses.  Taking an
        // unprotected pawn draws.
        uint64 any = 0, saved = 0;
        for (uint64 to = AttK[d] & ~pawn_att; to; BitClear(to)) {
          const int t = BSF(to);
          const uint64 allowed = ~AttK[t];  // attacking-king squares that allow the step
          any |= allowed;
          saved |= t == p ? allowed : allowed & ~AttackerWins[p - 8][t];
        }
        const uint64 l = legal_b[p - 8][d] & any & ~saved;
        if (w != AttackerWins[p - 8][d] || l != DefenderLoses[p - 8][d]) {
          AttackerWins[p - 8][d] = w;
          DefenderLoses[p - 8][d] = l;
          changed = true;
        }
      }
    }
  }

  for (int i = 0; i < 24576; i++) BrenitWTM[i] = BrenitBTM[i] = 0;
  for (int p = 8; p < 56; p++)
    for (int d = 0; d < 64; d++)
      for (int a = 0; a < 64; a++) {
        const int byte = a * 384 + d * 6 + (p >> 3) - 1;
        if (AttackerWins[p - 8][d] & (1ULL << a)) BrenitWTM[byte] |= (uint8)(1 << (p & 7));
        if (DefenderLoses[p - 8][d] & (1ULL << a)) BrenitBTM[byte] |= (uint8)(1 << (p & 7));
      }
}

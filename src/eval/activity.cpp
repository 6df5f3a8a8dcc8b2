// Piece activity and king safety: one pass over the pieces of both sides that scores
// mobility, attacks, x-rays, outposts, open files, advanced rooks and queens, trapped
// pieces and the attack on each king, and fills the attack maps on the way.
#include "../board/colour.h"
#include "terms.h"

// By king file: the neighbouring file along which a king on the edge is cut off.
const uint64 CrampFile[8] = {0x0202020202020202ULL, 0, 0, 0, 0, 0, 0, 0x4040404040404040ULL};

namespace {

// X-ray values of a White slider by the code of the man between it and the Black
// king; Black sliders read the entry of the colour-exchanged code.
constexpr uint32 Z = 0;
// clang-format off
const uint32 QxrayD[16] = {Z, Score(1, 2), Score(2, 4), Score(2, 4), Z, Z, Score(2, 4), Z,
                           Z, Z,           Score(2, 5), Z,           Z, Z, Score(2, 5), Z};
const uint32 QxrayO[16] = {Z, Z, Score(2, 4), Score(2, 4), Score(2, 4), Score(2, 4), Z, Z,
                           Z, Z, Score(2, 5), Z,           Score(2, 5), Score(2, 5), Z, Z};
const uint32 Rxray[16] = {Z, Z, Score(3, 5), Score(3, 5), Score(3, 5), Score(3, 5), Z, Z,
                          Z, Score(2, 5), Score(2, 5), Z, Score(2, 5), Score(2, 5), Z, Score(10, 20)};
const uint32 Bxray[16] = {Z, Score(3, 5), Score(3, 5), Score(3, 5), Z, Z, Score(3, 5), Z,
                          Z, Score(2, 5), Score(2, 5), Z, Z, Z, Score(15, 25), Score(10, 20)};
// clang-format on

const int KingSafetyMult[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// By bishop square: the square whose enemy pawn shuts the bishop in, and the one
// that closes its way back (0, a1, where no pawn can stand, elsewhere).
// clang-format off
const uint8 BishopTrapSq[64] = {
  0,  C2, 0, 0, 0, 0, F2, 0,
  B3, 0,  0, 0, 0, 0, 0,  G3,
  B4, 0,  0, 0, 0, 0, 0,  G4,
  0,  0,  0, 0, 0, 0, 0,  0,
  0,  0,  0, 0, 0, 0, 0,  0,
  B5, 0,  0, 0, 0, 0, 0,  G5,
  B6, 0,  0, 0, 0, 0, 0,  G6,
  0,  C7, 0, 0, 0, 0, F7, 0
};
const uint8 GoodBishopTrapSq[64] = {
  0,  D1, 0, 0, 0, 0, E1, 0,
  C2, 0,  0, 0, 0, 0, 0,  F2,
  C3, 0,  0, 0, 0, 0, 0,  F3,
  0,  0,  0, 0, 0, 0, 0,  0,
  0,  0,  0, 0, 0, 0, 0,  0,
  C6, 0,  0, 0, 0, 0, 0,  F6,
  C7, 0,  0, 0, 0, 0, 0,  F7,
  0,  D8, 0, 0, 0, 0, E8, 0
};
// clang-format on

// By king square: the corner squares where a rook is shut in by its own king.
// clang-format off
const uint64 RookTrapped[64] = {
    0, Bit(A1) | Bit(A2), Bit(A1) | Bit(B1) | Bit(A2) | Bit(B2), 0, 0, Bit(G1) | Bit(H1) | Bit(G2) | Bit(H2), Bit(H1) | Bit(H2), 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, Bit(A8) | Bit(A7), Bit(A8) | Bit(B8) | Bit(A7) | Bit(B7), 0, 0, Bit(G8) | Bit(H8) | Bit(G7) | Bit(H7), Bit(H8) | Bit(H7), 0};
// clang-format on

constexpr uint32 HIT = 1 << 16;  // one attacker in a king-attack word

// What one side's pass leaves for the rest of the evaluation.
struct SideState {
  uint64 att;       // squares the side attacks
  uint64 checkers;  // its men attacking the enemy king
  uint64 xray;      // men alone between its sliders and the enemy king
  uint64 patt;      // squares its pawns attack
  uint32 hits;      // its attack on the enemy king: attackers << 16 | weights
  int good;         // its attacks on enemy men of higher value
};

// One side's pass over its pieces: scores them (in W's view) and fills its part of
// the attack maps.  Each kind of piece has its own routine; they share what the side
// knows about both kings and the pawns.
template <bool W>
struct PiecePass {
  using C = Side<W>;
  typePOS *const P;
  const typePawnEval *const PE;
  SideState &own, &enemy;
  const uint64 *const bb = P->bitboard;
  const int eK = C::EnemyKingSq(P);
  const uint64 eKbit = bb[C::EK], oKbit = bb[C::K];
  const uint64 eKatt = AttK[eK], oKatt = AttK[C::OwnKingSq(P)];
  const uint64 ownOcc = bb[C::Occ], enemyOcc = bb[C::EOcc];
  const uint64 oP = bb[C::P], eP = bb[C::EP];
  const uint64 eMinor = bb[C::EN] | bb[C::EBL] | bb[C::EBD], eMajor = bb[C::ER] | bb[C::EQ];
  const uint64 safe = ~enemy.patt;
  const uint64 hit_target = (enemyOcc & safe) | eKatt;  // an outpost's useful targets
  const uint64 rank6 = W ? RankArray[R6] : RankArray[R3];
  const uint64 rank7 = C::Rank7, rank8 = C::Rank8;
  const uint64 deep = rank7 | rank8;
  // Squares worth reaching for a minor piece: enemy pieces, and empty or enemy
  // squares that no enemy pawn guards.
  const uint64 M = (enemyOcc & ~eP) | (~ownOcc & safe);
  uint8 *const owner = W ? P->XRAYw : P->XRAYb;
  uint32 T = 0;

  PiecePass(typePOS *pos, const typePawnEval *pe, SideState &o, SideState &e) : P(pos), PE(pe), own(o), enemy(e) {}

  // The man alone between the slider on s and the enemy king, valued by what it is;
  // a Black slider reads its table colour-exchanged.
  void Xray(int s, uint64 X, const uint32 *table) {
    if (!X) return;
    own.xray |= X;
    const int x = BSF(X);
    owner[x] = (uint8)s;
    T += table[P->sq[x] ^ C::Occ];
  }
  bool AttackedByEnemyPawn(int s) const { return (C::EnemyPawnFrom(s) & eP) != 0; }
  // Files b to g, ranks 4 to 6, and no enemy pawn left that could chase the piece.
  bool Outpost(int s) const {
    const int f = File(s), r = C::RankOf(s);
    return f >= FB && f <= FG && r >= 3 && r <= 5 && !(IsolatedFiles[f] & C::InFront(Rank(s)) & eP);
  }

  // A minor piece on s that attacks A: the enemy rooks and queens it hits, and an
  // enemy pawn that hits it.
  void MinorThreats(int s, uint64 A) {
    if (A & eMajor) {
      own.good++;
      T += Score(7, 10);
    }
    if (AttackedByEnemyPawn(s)) {
      enemy.good++;
      T -= Score(5, 7);
    }
  }

  // Queens: x-rays, mobility, attacks, and the seventh rank.
  void Queens() {
    for (uint64 b = bb[C::Q]; b;) {
      const int s = C::Pop(b);
      const uint64 Ad = AttB(P, s), Ao = AttR(P, s), A = Ad | Ao;
      if (DIAG[s] & eKbit)
        Xray(s, Ad & AttB(P, eK), QxrayD);
      else if (ORTHO[s] & eKbit)
        Xray(s, Ao & AttR(P, eK), QxrayO);
      own.att |= A;
      if (A & eKatt) own.hits += HIT + 40;
      if (A & eKbit) own.checkers |= SqSet[s];
      if (A & oKatt) T += Score(5, 2);
      T += Score(2, 2) * (uint32)POPCNT(A & ~ownOcc & safe);
      if (A & enemyOcc & safe) T += Score(4, 4);
      if (AttackedByEnemyPawn(s)) {
        enemy.good++;
        T -= Score(8, 12);
      }
      if ((SqSet[s] & rank7) && ((eP | eKbit) & deep))
        T += ((Ao & bb[C::R] & rank7) && (eKbit & rank8)) ? Score(15, 40) : Score(5, 25);
    }
  }

  // Rooks: x-rays, mobility, attacks, open and half-open files, advanced ranks.
  void Rooks() {
    for (uint64 b = bb[C::R]; b;) {
      const int s = C::Pop(b), r = C::RankOf(s);
      const uint64 A = AttR(P, s);
      if (ORTHO[s] & eKbit) Xray(s, A & AttR(P, eK), Rxray);
      own.att |= A;
      if (A & eKatt) own.hits += HIT + 25;
      if (A & eKbit) own.checkers |= SqSet[s];
      if (A & oKatt) T += Score(3, 1);
      T += Score(2, 3) * (uint32)POPCNT(A & ~oP & safe);
      if (A & eP & safe) T += Score(2, 3);
      if (A & eMinor & safe) T += Score(4, 5);
      if (A & bb[C::EQ]) {
        own.good++;
        T += Score(5, 5);
      }
      if (AttackedByEnemyPawn(s)) {
        enemy.good++;
        T -= Score(7, 10);
      }
      const uint64 file_ahead = C::FileAhead(s);
      if (!(file_ahead & oP)) {
        if (!(file_ahead & eP)) {
          // Open file: an enemy minor on it, held by a pawn, blocks the rook.
          const uint64 blockers = file_ahead & eMinor & enemy.patt;
          if (!blockers) {
            T += Score(23, 16);
          } else {
            const int t = C::Rearmost(blockers);
            const uint64 behind_t = Side<!W>::InFront(Rank(t));
            T += (IsolatedFiles[File(t)] & behind_t & oP) ? Score(18, 11) : Score(13, 6);
          }
        } else {
          // Half-open file: better when its enemy pawn cannot be defended by a pawn.
          const uint64 pawns = file_ahead & eP;
          const int t = C::Rearmost(pawns);
          const uint64 behind_t = C::InFront(Rank(t));
          T += (IsolatedFiles[File(t)] & behind_t & eP) ? Score(3, 6) : Score(8, 11);
        }
        if (file_ahead & eKbit) T += Score(15, 0);
      }
      if (Outpost(s) && (C::PawnFrom(s) & oP)) T += (AttRank(P, s) & hit_target) ? Score(4, 6) : Score(1, 2);
      if (r == 7) {
        if (eKbit & rank8) T += Score(5, 10);
      } else if (r == 6) {
        if ((eP | eKbit) & deep)
          T += ((eKbit & rank8) && (A & (bb[C::R] | bb[C::Q]) & rank7)) ? Score(20, 50) : Score(10, 30);
      } else if (r == 5) {
        if ((eP | eKbit) & (rank6 | deep)) T += Score(5, 15);
      }
    }
  }

  // Bishops: mobility forward, attacks, pawns on their colour, outposts, traps.
  void Bishops() {
    for (uint64 b = bb[C::BL] | bb[C::BD]; b;) {
      const int s = C::Pop(b);
      const uint64 A = AttB(P, s);
      if (DIAG[s] & eKbit) Xray(s, A & AttB(P, eK), Bxray);
      own.att |= A;
      if (A & eKatt) own.hits += HIT + 15;
      if (A & eKbit) own.checkers |= SqSet[s];
      if (A & oKatt) T += Score(2, 1);
      T += Score(5, 5) * (uint32)POPCNT(A & M & C::InFront(Rank(s)));
      if (A & eP & safe) T += Score(3, 4);
      if (A & bb[C::EN] & safe) T += Score(5, 5);
      MinorThreats(s, A);
      // Pawns on the bishop's colour; enemy pawns there that no pawn defends are targets.
      const bool dark = (SqSet[s] & DARK) != 0;
      const int own_weight = W ? (dark ? PE->wPdark : PE->wPlight) : (dark ? PE->bPdark : PE->bPlight);
      const int enemy_weight = W ? (dark ? PE->bPdark : PE->bPlight) : (dark ? PE->wPdark : PE->wPlight);
      const int crowd = own_weight + enemy_weight / 2;
      T -= Score(crowd, crowd);
      const uint64 behind = Side<!W>::InFront(Rank(s));
      T += Score(0, 2) * (uint32)POPCNT(eP & (dark ? DARK : LIGHT) & behind & ~enemy.patt);
      if (Outpost(s) && (C::PawnFrom(s) & oP)) T += (A & hit_target) ? Score(4, 6) : Score(1, 2);
      if (SqSet[BishopTrapSq[s]] & eP) T -= (SqSet[GoodBishopTrapSq[s]] & eP) ? Score(80, 80) : Score(40, 40);
    }
  }

  // Knights: mobility forward, attacks and outposts.
  void Knights() {
    for (uint64 b = bb[C::N]; b;) {
      const int s = C::Pop(b);
      const uint64 A = AttN[s];
      own.att |= A;
      if (A & (eKatt | eKbit)) own.hits += HIT + 15;
      if (A & eKbit) own.checkers |= SqSet[s];
      if (A & (oKatt | oKbit)) T += Score(4, 2);
      T += Score(6, 8) * (uint32)POPCNT(A & M & C::InFront(Rank(s)));
      if (A & eP & safe) T += Score(3, 4);
      if (A & (bb[C::EBL] | bb[C::EBD]) & safe) T += Score(5, 5);
      MinorThreats(s, A);
      if (Outpost(s)) {
        if (!(C::PawnFrom(s) & oP)) {
          T += Score(2, 3);
        } else if (!(A & hit_target)) {
          T += Score(4, 6);
        } else {
          T += C::RankOf(s) == 4 ? Score(11, 13) : Score(9, 11);
          if (File(s) == FD || File(s) == FE) T += Score(3, 3);
        }
      }
    }
  }
};

// Scores the pieces of side W (in W's view) and fills its part of the attack maps.
template <bool W>
uint32 Pieces(typePOS *P, const typePawnEval *PE, SideState &own, SideState &enemy) {
  PiecePass<W> pass(P, PE, own, enemy);
  pass.T -= Score(3, 10) * (uint32)POPCNT(Side<W>::Forward(pass.oP) & P->OccupiedBW);
  pass.Queens();
  pass.Rooks();
  pass.Bishops();
  pass.Knights();
  return pass.T;
}

// A rook in the corner behind its own king, with its own pawn still in front of it.
template <bool W>
uint32 RookShutIn(const typePOS *P) {
  using C = Side<W>;
  const uint64 rooks = P->bitboard[C::R] & RookTrapped[C::OwnKingSq(P)];
  if (!rooks) return 0;
  // White takes the lowest rook, Black the highest.
  const int s = C::Rearmost(rooks);
  const uint64 pawns = C::FileAhead(s) & P->bitboard[C::P];
  if (!pawns) return 0;
  const int r = C::RankOf(C::Rearmost(pawns));
  return Score(-10 * (6 - r), 0);
}

// The danger to side W's king: its shelter and the enemy's attack on it.
template <bool W>
uint32 KingSafety(const typePOS *P, uint32 shelter, uint32 hits) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  int count = (int)(hits >> 16);
  if (count > 15) count = 15;
  uint32 danger = shelter + ((((hits & 0xFFFF) * (uint32)KingSafetyMult[count]) >> 3) << 16);
  if (!bb[C::EQ])
    danger = (((danger >> 16) * (uint32)POPCNT(bb[C::ER] | bb[C::EN] | bb[C::EBL] | bb[C::EBD])) >> 3) << 16;
  return danger;
}

// A king on the edge whose neighbouring file holds an enemy queen or rook.
template <bool W>
uint32 CrampedKing(const typePOS *P) {
  using C = Side<W>;
  const uint64 file = CrampFile[File(C::OwnKingSq(P))];
  if (!(file & (P->bitboard[C::EQ] | P->bitboard[C::ER]))) return 0;
  return (file & (P->bitboard[wEnumP] | P->bitboard[bEnumP])) ? Score(0, 5) : Score(5, 20);
}

}  // namespace

uint32 PieceActivity(typePOS *P, const typePawnEval *PE) {
  typeDYNAMIC *D = P->DYN;
  const uint64 *bb = P->bitboard;
  const uint64 wP = bb[wEnumP], bP = bb[bEnumP];
  SideState w, b;
  w.patt = Side<true>::PawnAttacks(wP);
  b.patt = Side<false>::PawnAttacks(bP);
  w.att = w.patt;
  b.att = b.patt;
  w.checkers = AttPw[P->bKsq] & wP;
  b.checkers = AttPb[P->wKsq] & bP;
  w.xray = b.xray = 0;
  w.hits = (w.patt & AttK[P->bKsq]) ? HIT : 0;
  b.hits = (b.patt & AttK[P->wKsq]) ? HIT : 0;
  w.good = b.good = 0;

  uint32 T = Pieces<true>(P, PE, w, b) - Pieces<false>(P, PE, b, w);

  const uint64 wKatt = AttK[P->wKsq], bKatt = AttK[P->bKsq];
  w.att |= wKatt;
  b.att |= bKatt;
  if (wKatt & bb[bEnumK]) {
    w.checkers |= bb[wEnumK];
    b.checkers |= bb[bEnumK];
  }
  D->wAtt = w.att;
  D->bAtt = b.att;
  D->wXray = w.xray;
  D->bXray = b.xray;
  D->bKcheck = w.checkers;
  D->wKcheck = b.checkers;

  // A king next to an enemy pawn that no enemy man defends.
  if (wKatt & bP & ~b.att) T += Score(0, 5);
  if (bKatt & wP & ~w.att) T -= Score(0, 5);
  T += RookShutIn<true>(P) - RookShutIn<false>(P);
  T -= KingSafety<true>(P, PE->wKdanger, b.hits);
  T += KingSafety<false>(P, PE->bKdanger, w.hits);
  if (w.good >= 2) T += Score(15, 25);
  if (b.good >= 2) T -= Score(15, 25);
  T += CrampedKing<false>(P) - CrampedKing<true>(P);
  return T;
}

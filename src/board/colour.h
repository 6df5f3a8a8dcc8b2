// Colour traits for the White/Black twins: each twin is written once as a template
// on the side to move and instantiated for both colours.
#pragma once

#include "Quorvin.h"
#include "arrays.h"
#include "bits.h"

template <bool W>
struct Side {
  // Own and enemy piece codes.
  static constexpr int Occ = W ? wEnumOcc : bEnumOcc;
  static constexpr int P = W ? wEnumP : bEnumP;
  static constexpr int N = W ? wEnumN : bEnumN;
  static constexpr int K = W ? wEnumK : bEnumK;
  static constexpr int BL = W ? wEnumBL : bEnumBL;
  static constexpr int BD = W ? wEnumBD : bEnumBD;
  static constexpr int R = W ? wEnumR : bEnumR;
  static constexpr int Q = W ? wEnumQ : bEnumQ;
  static constexpr int EOcc = W ? bEnumOcc : wEnumOcc;
  static constexpr int EP = W ? bEnumP : wEnumP;
  static constexpr int EN = W ? bEnumN : wEnumN;
  static constexpr int EK = W ? bEnumK : wEnumK;
  static constexpr int EBL = W ? bEnumBL : wEnumBL;
  static constexpr int EBD = W ? bEnumBD : wEnumBD;
  static constexpr int ER = W ? bEnumR : wEnumR;
  static constexpr int EQ = W ? bEnumQ : wEnumQ;

  // Pawn geometry: a square one rank forward, and the ranks seen from this side.
  static constexpr int Up = W ? 8 : -8;
  static constexpr uint64 Rank2 = W ? 0xFF00ULL : 0xFF000000000000ULL;
  static constexpr uint64 Rank3 = W ? 0xFF0000ULL : 0xFF0000000000ULL;
  static constexpr uint64 Rank7 = W ? 0xFF000000000000ULL : 0xFF00ULL;
  static constexpr uint64 Rank8 = W ? 0xFF00000000000000ULL : 0xFFULL;
  static constexpr uint64 FileA = 0x0101010101010101ULL;
  static constexpr uint64 FileH = 0x8080808080808080ULL;
  static uint64 Forward(uint64 b) { return W ? b << 8 : b >> 8; }
  // Pawn attacks towards the a-file and towards the h-file.
  static uint64 CaptureWest(uint64 pawns) { return W ? (pawns & ~FileA) << 7 : (pawns & ~FileA) >> 9; }
  static uint64 CaptureEast(uint64 pawns) { return W ? (pawns & ~FileH) << 9 : (pawns & ~FileH) >> 7; }
  static constexpr int WestDelta = W ? 7 : -9;  // to - from of a capture towards the a-file
  static constexpr int EastDelta = W ? 9 : -7;

  // Squares of the back rank.
  static constexpr int E1sq = W ? E1 : E8;
  static constexpr int G1sq = W ? G1 : G8;
  static constexpr int C1sq = W ? C1 : C8;
  static constexpr int F1sq = W ? F1 : F8;
  static constexpr int D1sq = W ? D1 : D8;
  static constexpr int B1sq = W ? B1 : B8;
  static constexpr int H1sq = W ? H1 : H8;
  static constexpr int A1sq = W ? A1 : A8;
  static constexpr int RightK = W ? ooK : ook;
  static constexpr int RightQ = W ? ooQ : ooq;

  // Takes the next square out of a set in this side's walking order: lowest first for
  // White, and for Black lowest first on the rank-mirrored board, so that the Black
  // twin produces the mirror image of what White produces.
  static int First(uint64 b) { return W ? BSF(b) : BSF(__builtin_bswap64(b)) ^ 56; }
  static int Pop(uint64 &b) {
    const int s = First(b);
    if (W)
      b &= b - 1;
    else
      b &= SqClear[s];
    return s;
  }

  // The rank of s counted from this side's first rank, 0 to 7.
  static constexpr int RankOf(int s) { return W ? s >> 3 : 7 - (s >> 3); }
  // The squares that a set of this side's pawns attacks.
  static uint64 PawnAttacks(uint64 pawns) { return CaptureWest(pawns) | CaptureEast(pawns); }
  // The squares in front of s on its file, and the ranks in front of rank r.
  static uint64 FileAhead(int s) { return W ? OpenFileW[s] : OpenFileB[s]; }
  static uint64 InFront(int r) { return W ? InFrontW[r] : InFrontB[r]; }

  // The square of a set nearest to this side's first rank, and the one furthest from it.
  static int Rearmost(uint64 b) { return W ? BSF(b) : BSR(b); }
  static int Foremost(uint64 b) { return W ? BSR(b) : BSF(b); }

  static uint8 &KingSq(typePOS *P) { return W ? P->wKsq : P->bKsq; }
  static int OwnKingSq(const typePOS *P) { return W ? P->wKsq : P->bKsq; }
  static uint8 EnemyKingSq(const typePOS *P) { return W ? P->bKsq : P->wKsq; }
  static uint64 OwnAtt(const typeDYNAMIC *D) { return W ? D->wAtt : D->bAtt; }
  static uint64 EnemyAtt(const typeDYNAMIC *D) { return W ? D->bAtt : D->wAtt; }
  // The enemy men giving check to this side's king.
  static uint64 Checkers(const typeDYNAMIC *D) { return W ? D->wKcheck : D->bKcheck; }
  // This side's x-ray set: men alone between its sliders and the enemy king.
  static uint64 Xray(const typeDYNAMIC *D) { return W ? D->wXray : D->bXray; }
  // Squares from which a pawn of this side attacks s, and from which an enemy pawn does.
  static uint64 PawnFrom(int s) { return W ? AttPw[s] : AttPb[s]; }
  static uint64 EnemyPawnFrom(int s) { return W ? AttPb[s] : AttPw[s]; }
};

// Each man of `men` with each square of its reach, in the walking order of side W:
// add(from, to) for every pair.  The generators write their words through it.
template <bool W, class Reach, class Add>
inline void EachMove(uint64 men, Reach reach, Add add) {
  while (men) {
    const int s = Side<W>::Pop(men);
    for (uint64 T = reach(s); T;) add(s, Side<W>::Pop(T));
  }
}

// Board tables: single-square and rotated masks, line attacks, piece attacks,
// pawn-structure masks, interposition and evasion sets, and the Zobrist keys.
#pragma once

#include "Quorvin.h"

extern const uint64 FileArray[8];
extern const uint64 RankArray[8];
extern const uint8 Left90[64];
extern const uint8 Left45[64];
extern const uint8 Right45[64];
extern const sint32 SHIFT[64];

extern uint64 SqSet[64], SqClear[64];
extern uint64 SetL90[64], SetL45[64], SetR45[64];
extern uint64 ClearL90[64], ClearL45[64], ClearR45[64];
extern sint32 LineShift[4][64];
extern uint64 LineMask[4][64][64];
extern uint64 AttN[64], AttK[64], AttPw[64], AttPb[64];
extern uint64 IsolatedFiles[8], FilesLeft[8], FilesRight[8];
extern uint64 InFrontW[8], NotInFrontW[8], InFrontB[8], NotInFrontB[8];
extern uint64 PassedPawnW[64], PassedPawnB[64];
extern uint64 ProtectedPawnW[64], ProtectedPawnB[64];
extern uint64 OpenFileW[64], OpenFileB[64];
extern uint64 DOUBLED[64], ConnectedPawns[64], LEFT2[64], LONG_DIAG[64];
extern uint64 QuadrantBKwtm[64], QuadrantBKbtm[64], QuadrantWKwtm[64], QuadrantWKbtm[64];
extern uint64 ShepherdWK[64], ShepherdBK[64];
extern uint64 DIAG[64], ORTHO[64], NON_DIAG[64], NON_ORTHO[64];
extern sint8 LINE[64][64];
extern uint64 INTERPOSE[64][64];
extern uint64 EVADE[64][64];

// Direction numbers of LineShift, LineMask and LINE.
enum { DIR_A8H1 = 0, DIR_A1H8 = 1, DIR_RANK = 2, DIR_FILE = 3, NO_LINE = 37 };

extern uint64 ZobristWTM;
extern uint64 ZobristCastling[16];
extern uint64 ZOBRIST[16][64];
extern uint64 ZobristEP[8];
extern uint64 randkey;

// King steps between two squares (the larger of the file and rank distances).
inline int Distance(int a, int b) {
  const int df = File(a) > File(b) ? File(a) - File(b) : File(b) - File(a);
  const int dr = Rank(a) > Rank(b) ? Rank(a) - Rank(b) : Rank(b) - Rank(a);
  return df > dr ? df : dr;
}

// Line attacks of a slider on s with the position's occupancies.
inline uint64 AttDiagA8H1(const typePOS *P, int s) { return LineMask[0][s][(P->OccupiedL45 >> LineShift[0][s]) & 63]; }
inline uint64 AttDiagA1H8(const typePOS *P, int s) { return LineMask[1][s][(P->OccupiedR45 >> LineShift[1][s]) & 63]; }
inline uint64 AttRank(const typePOS *P, int s) { return LineMask[2][s][(P->OccupiedBW >> LineShift[2][s]) & 63]; }
inline uint64 AttFile(const typePOS *P, int s) { return LineMask[3][s][(P->OccupiedL90 >> LineShift[3][s]) & 63]; }
inline uint64 AttB(const typePOS *P, int s) { return AttDiagA8H1(P, s) | AttDiagA1H8(P, s); }
inline uint64 AttR(const typePOS *P, int s) { return AttRank(P, s) | AttFile(P, s); }
inline uint64 AttQ(const typePOS *P, int s) { return AttB(P, s) | AttR(P, s); }
// Attacks along direction d.
inline uint64 AttLine(const typePOS *P, int d, int s) {
  switch (d) {
    case 0: return AttDiagA8H1(P, s);
    case 1: return AttDiagA1H8(P, s);
    case 2: return AttRank(P, s);
    default: return AttFile(P, s);
  }
}

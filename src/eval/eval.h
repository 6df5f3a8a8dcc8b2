// The evaluation: material table, piece-square tables, pawn structure with its hash,
// and the static evaluation Eval.
#pragma once

#include "../board/Quorvin.h"

// Material table entry, indexed by the material key.
struct typeMATERIAL {
  sint16 Value;  // White's view, phase-interpolated and weighted
  uint8 token;   // final-score multiplier in 128ths
  uint8 flags;
};
constexpr int MATERIAL_TABLE_SIZE = 419904;
extern typeMATERIAL MATERIAL[MATERIAL_TABLE_SIZE];
extern uint64 UCI_PawnScale, UCI_KnightScale, UCI_BishopScale, UCI_RookScale, UCI_QueenScale,
    UCI_BishopPairScale;
void InitMaterialValue();
void InitStatic();
// Opening and endgame piece-square values of the White men by square.
int ValueOpenP(int sq);
int ValueEndP(int sq);
int ValueOpenN(int sq);
int ValueEndN(int sq);
int ValueOpenB(int sq);
int ValueEndB(int sq);
int ValueOpenR(int sq);
int ValueEndR(int sq);
int ValueOpenQ(int sq);
int ValueEndQ(int sq);
int ValueOpenK(int sq);
int ValueEndK(int sq);
// Packed scores: opening in the upper half, endgame in the lower half.
inline int EndgameHalf(sint32 packed) { return (sint16)(packed & 0xFFFF); }
inline int OpeningHalf(sint32 packed) { return (packed >> 16) + (EndgameHalf(packed) < 0 ? 1 : 0); }

// Pawn-hash entry: four 64-bit words; in the table word 0 holds the pawn key XOR
// words 1 to 3.
struct typePawnEval {
  uint64 PAWN_HASH;
  uint8 wPfile_count, bPfile_count, OpenFileCount, locked;
  uint32 wKdanger;
  uint32 bKdanger;
  uint8 wPlight, wPdark, bPlight, bPdark;
  uint8 wPassedFiles, bPassedFiles, wDrawWeight, bDrawWeight;
  uint32 SCORE;
};
static_assert(sizeof(typePawnEval) == 32, "a pawn-hash entry is four 64-bit words");

extern typePawnEval *PawnHash;
extern uint64 PawnHashSize;
uint64 InitPawnHash(int mb);
void PawnHashReset();
void InitPawns();

// Static evaluation.
void Eval(typePOS *POSITION, sint32 min, sint32 max, uint32 move);
void EvalHashClear();
extern uint64 EvalHash[32768];

// Score noise.
extern uint64 RANDOM_COUNT, RANDOM_BITS;
struct RAND {
  alignas(64) uint64 RandKey;
};
extern RAND Rand[4];

// Evaluation tables and entry points that are still to come.
#include "eval.h"

typeMATERIAL MATERIAL[MATERIAL_TABLE_SIZE];
uint64 UCI_PawnScale, UCI_KnightScale, UCI_BishopScale, UCI_RookScale, UCI_QueenScale,
    UCI_BishopPairScale;
uint64 EvalHash[32768];
uint32 MATERIAL_VALUE[16];
sint32 PieceSquareValue[16][64];
uint32 CAPTURE_VALUE[16][16];

void InitMaterialValue() {}
void InitStatic() {}
void InitPawns() {}
void InitCaptureValues() {}
void EvalHashClear() {}
void Eval(typePOS *, sint32, sint32, uint32) {}

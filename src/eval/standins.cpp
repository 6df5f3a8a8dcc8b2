// Evaluation tables and entry points that are still to come.
#include "eval.h"

typeMATERIAL MATERIAL[MATERIAL_TABLE_SIZE];
uint64 UCI_PawnScale, UCI_KnightScale, UCI_BishopScale, UCI_RookScale, UCI_QueenScale,
    UCI_BishopPairScale;
uint64 EvalHash[32768];

void InitMaterialValue() {}
void InitPawns() {}
void EvalHashClear() {}
// Until the evaluation exists, evaluating a position fills its attack maps.
void Eval(typePOS *POSITION, sint32, sint32, uint32) { Mobility(POSITION); }

// The engine's tables, built at start-up in the order their users need: the board
// tables come before the piece scales, which come before the material table.
#include "../eval/eval.h"
#include "control.h"

void BuildTables() {
  rp_init();
  InitPawnHash(2);
  InitHash(32);
  ResetHistory();
  InitCaptureValues();
  InitArrays();
  InitPawns();

  UCI_BishopPairScale = 45;
  UCI_PawnScale = 100;
  UCI_KnightScale = 300;
  UCI_BishopScale = 310;
  UCI_RookScale = 500;
  UCI_QueenScale = 950;
  InitMaterialValue();
  InitStatic();
}

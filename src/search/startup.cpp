// The engine's tables, built at start-up in the order their users need: the board
// tables come before the piece scales, which come before the material table.
#include "../board/movegen.h"
#include "../eval/eval.h"
#include "control.h"

typePOS ROOT_POSIZIONE0[1];

void BuildTables() {
  rp_init();
  InitPawnHash(2);
  InitHash(32);
  ResetHistory();
  InitCaptureValues();
  InitArrays();
  InitPawns();

  SetDefaultPieceScales();
  InitMaterialValue();
  InitStatic();
}

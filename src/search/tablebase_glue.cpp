// The engine's side of the tablebases: their start-up.
#include "../tablebase/ZelphTripleBase.h"
#include "control.h"

void total_iniz() {
  InitTotalBaseUtility(false);
  ZelphTotal_azzera();
  InitInitTotalBaseCache(1);
  TOT_INDICI = 0;
  READY_TRIPLE_BASE();
  NUM_TRIPLE_BASES = 0;
}

/*
 * Starts the engine's tables once per process and resets the tablebase registry between tests,
 * closing table files and freeing their indexes before the records are cleared.
 */
#include "tb_setup.h"

#include <cstdlib>

#include "engine_setup.h"
#include "search/control.h"
#include "tablebase/ZelphTripleBase.h"

void InitTablebases() {
  static bool done = false;
  if (done) return;
  done = true;
  InitEngineTables();
  Printed([] { total_iniz(); });
}

void ResetTablebases() {
  InitTablebases();
  for (ZelphTotalBase &t : TABLE_TOTAL_BASES) {
    if (t.Fdata) fclose(t.Fdata);
    free(t.indici);
  }
  ZelphTotal_azzera();
  fc = 0;
  CleanupTriple();
  Printed([] { SetTotalBaseCache(1); });
}

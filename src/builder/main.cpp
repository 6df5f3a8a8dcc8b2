// zelphbuild: start-up, the command line and the choice of the action applied to
// every table name on it.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "../tablebase/ZelphTotalBase.h"
#include "../tablebase/ZelphTripleBase.h"
#include "Zelph_gen_mossa.h"

int main(int argc, char **argv) {
  // A reader that closes the pipe must not end a build by a signal half-way through
  // writing a table, nor must a file-size limit set by the shell: the write then
  // fails with its error, and the build ends through its usual path.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A damaged block that ends the process in the decoder leaves no work files either.
  TB_FINE_FATALE = BuilderEnding;
  InitArrays();
  InitTotalBaseUtility(true);
  TotalBaseInit();
  InitInitTotalBaseCache(64);
  iniz_vario();
  snprintf(TOTAL_BASE_DIRECTORY, sizeof TOTAL_BASE_DIRECTORY, "%s", "ZelphTotalBase");
  snprintf(TRIPLE_DIR, sizeof TRIPLE_DIR, "%s", "ZelphTripleBase");
  INIT_TRIPLE_BASE();
  NUM_TRIPLE_BASES = 0;
  const int code = argomenti_lavora(argc, argv);
  fflush(stdout);
  return code;
}

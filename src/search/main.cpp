// haldrin: start-up of the engine, then the command loop.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control.h"
#include "position_command.h"

int main() {
  // A GUI that closes its end of the pipe must not kill the engine by a signal.
  signal(SIGPIPE, SIG_IGN);

  printf("%s verzione %s\n", "Haldrin-Beta", "271828-Beta");
  printf("Capitalist multicore mode compiled\n");
  printf("ZelphBases enabled by compile\n");

  memset((void *)ROOT_POSIZIONE0, 0, sizeof(ROOT_POSIZIONE0));
  ROOT_POSIZIONE0->DYN_ROOT = (typeDYNAMIC *)calloc(MAX_PLY_RECORDS, sizeof(typeDYNAMIC));
  if (!ROOT_POSIZIONE0->DYN_ROOT) EndProcess(1);
  ROOT_POSIZIONE0->DYN = ROOT_POSIZIONE0->DYN_ROOT;
  CPUS_SIZE = 1;
  ROOT_POSIZIONE0->stop = 0;

  BuildTables();
  NewGame(ROOT_POSIZIONE0, true);
  SetOptionDefaults();
  total_iniz();

  SUPPRESS_INPUT = 0;
  INPUT_BUFFER = (char *)calloc(INPUT_BUFFER_SIZE, 1);
  if (!INPUT_BUFFER) EndProcess(1);

  for (;;) Input(ROOT_POSIZIONE0);
}

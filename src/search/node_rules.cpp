// The repetition keys a search starts from, and the counters of the search checks.
#include "node_rules.h"

void RebuildRepetitionStack(typePOS *P) {
  // Only the last reversible + 1 positions of the game can repeat in the search, and
  // no more of them than the game has records for (below the first record lies the
  // zeroed one).
  const typeDYNAMIC *D = P->DYN;
  const int available = D > P->DYN_ROOT ? (int)(D - P->DYN_ROOT) - 1 : 0;
  const int back = D->reversible < available ? D->reversible : available;
  for (int i = 0; i <= back; i++) P->STACK[i] = (D - back + i)->HASH;
  P->StackHeight = (uint64)back;
}

#ifdef HALDRIN_CHECKS
uint64 STORES_AFTER_STOP = 0;
uint64 STOP_AFTER_NODES = 0;
#endif

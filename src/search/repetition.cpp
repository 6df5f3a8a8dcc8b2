// The repetition keys a search starts from.
#include "search.h"

void RebuildRepetitionStack(typePOS *P) {
  // Only the last reversible + 1 positions of the game can repeat in the search,
  // and no more of them than the game has records for.
  const typeDYNAMIC *D = P->DYN;
  const int available = D > P->DYN_ROOT ? (int)(D - P->DYN_ROOT) - 1 : 0;  // below the first one is the zeroed record
  const int back = D->reversible < available ? D->reversible : available;
  for (int i = 0; i <= back; i++) P->STACK[i] = (D - back + i)->HASH;
  P->StackHeight = (uint64)back;
}

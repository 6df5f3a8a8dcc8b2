// Engine commands and tables that are still to come, in their simplest correct form.
#include <cstdio>

#include "../board/make.h"
#include "../eval/eval.h"
#include "control.h"

// No tablebase can be read yet.  Loading the triple tables switches their probing
// on, which answers nothing while no table is loaded; registering finds no table.
void LoadZelphTripleBases() { ZELPH_LOAD = 1; }
void RegisterZelphTotalBases() {}

// The root shortcut decides afresh whether the evaluation may probe the triple
// tables; no total table can answer.
bool ZelphFare(typePOS *) {
  SEARCH_ZELPH_BASES = 1;
  return false;
}

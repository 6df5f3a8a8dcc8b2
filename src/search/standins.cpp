// Engine commands and tables that are still to come, in their simplest correct form.
#include <cstdio>

#include "../board/make.h"
#include "../eval/eval.h"
#include "control.h"

void BenchMark(typePOS *, const char *) {}

void rp_init() {}

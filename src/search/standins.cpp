// Engine commands and tables that are still to come, in their simplest correct form:
// no search ever runs, so halting does nothing and the commands that start or
// configure one are ignored.
#include <cstdio>

#include "../board/make.h"
#include "../eval/eval.h"
#include "control.h"

volatile uint8 JUMP_IS_SET = 0;
volatile uint8 STOP = 0;
uint64 CPUS_SIZE = 1;
uint8 TITANIC_MODE = 0;
jmp_buf J;
uint8 VERIFY_NULL = 1;
uint8 ANALYSING = 0;

void HaltSearch(int, int) { STOP = 1; }
void ponderhit() {}
void InitSearch(typePOS *, char *) {}
void Search(typePOS *) {}
void BenchMark(typePOS *, const char *) {}
void SetOption(typePOS *, char *) {}
void UciReply() {}
void SetOptionDefaults() {
  SEARCH_ZELPH_BASES = 1;
  ZELPH_LOAD = 0;
  VERIFY_NULL = 1;
}
void CheckDone(typePOS *, int) {}

void rp_init() {}

void total_iniz() { printf("TotalBaseCache is %lldmb + (1mb)\n", 1LL); }

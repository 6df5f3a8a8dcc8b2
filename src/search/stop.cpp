// Stop checks: a running search ends only by a long jump back into the search
// driver.  The checks decide when to jump (depth, time, "stop", "ponderhit") and keep
// the engine answering its input meanwhile.
#include <time.h>

#include <cmath>
#include <csetjmp>

#include "control.h"
#include "smp.h"

jmp_buf J;
volatile uint8 JUMP_IS_SET = 0;
volatile uint8 STOP = 0;
volatile uint8 RESULT_WAITING = 0;
uint8 PONDER_HIT = 0;
uint64 START_CLOCK = 0;
sint64 INIT_CLOCK = 0;
uint8 DO_OUTPUT = 0;
uint8 EASY_MOVE = 0, BATTLE_MOVE = 0, BAD_MOVE = 0;

namespace {

// Sets the stop flags, ends pondering and infinite mode and, while a search runs,
// jumps back into it.
void Halt() {
  STOP = 1;
  DO_PONDER = 0;
  DO_INFINITE = 0;
  SUPPRESS_INPUT = 1;
  if (JUMP_IS_SET) longjmp(J, 1);
}

// The soft limits, tested at the end of an iteration or at the first check after a
// ponderhit.  A search whose best move has fallen runs on to the hard limit.
bool SoftLimitReached(sint64 x) {
  if (!BAD_MOVE && x >= BATTLE_TIME) return true;
  if (EASY_MOVE && x >= EASY_TIME) return true;
  if (!BATTLE_MOVE && !BAD_MOVE && x >= ORDINARY_TIME) return true;
  return false;
}

// The steps both checks share, around the soft-limit test of each.
template <bool ALTERNATIVE>
void Check(typePOS *POSITION, int d) {
  const sint64 x = (sint64)(GetClock() - START_CLOCK);
  if (d == DEPTH) Halt();
  if (x - LAST_MESSAGE > 1000000) Info(x);
  // The time limits do not apply while pondering or in infinite mode, nor at the end
  // of the first seven iterations.
  if (!DO_PONDER && !DO_INFINITE && (d <= 0 || d >= 8)) {
    if (x > ABSOLUTE_TIME) Halt();
    if (d != 0 || NEW_PONDERHIT) {
      if (ALTERNATIVE) {
        SEND("DebugTimeA: NEW_PONDERHIT %d INCREASED_DEPTH %d time_factor %f ", NEW_PONDERHIT, INCREASED_DEPTH,
             (double)time_factor);
        SEND("MOVES: EASY %d BATTLE %d BAD %d ", EASY_MOVE, BATTLE_MOVE, BAD_MOVE);
        SEND(" TIMES: EASY %lld BATTLE %lld ORDINARY %lld CLOCK %lld\n", (long long)EASY_TIME, (long long)BATTLE_TIME,
             (long long)ORDINARY_TIME, (long long)x);
      }
      NEW_PONDERHIT = 0;
      if (SoftLimitReached(x)) {
        // Ahead of its schedule, the alternative check grants one more iteration
        // per search.
        if (ALTERNATIVE && !INCREASED_DEPTH && time_factor > 1.05f)
          INCREASED_DEPTH = 1;
        else
          Halt();
      }
    }
  }
  while (TryInput()) Input(POSITION);
}

}  // namespace

void CheckDone(typePOS *POSITION, int d) {
  if (SUPPRESS_INPUT || !JUMP_IS_SET) return;
  if (USE_ALTERNATIVE_TIME)
    CheckDoneAlternative(POSITION, d);
  else
    Check<false>(POSITION, d);
}

void CheckDoneAlternative(typePOS *POSITION, int d) {
  if (SUPPRESS_INPUT || !JUMP_IS_SET) return;
  Check<true>(POSITION, d);
}

sint64 ProcessorClock() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return (sint64)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void SearchCounters(uint64 *nodes, uint64 *tbhits) {
  if (!TITANIC_MODE) {
    *nodes = ROOT_POSIZIONE0->nodes;
    *tbhits = ROOT_POSIZIONE0->tbhits;
    return;
  }
  // A threaded search counts in the slots of its threads.
  *nodes = *tbhits = 0;
  for (int i = 0; i < SMP_THREADS; i++)
    for (const typePOS &slot : ROOT_POSITION[i]) {
      *nodes += slot.nodes;
      *tbhits += slot.tbhits;
    }
}

void Info(sint64 x) {
  if (x < (sint64)OUTPUT_DELAY * 1000) return;
  DO_OUTPUT = 1;
  LAST_MESSAGE = x;
  uint64 nodes, tbhits;
  SearchCounters(&nodes, &tbhits);
  const sint64 t = x / 1000;
  const sint64 nps = t ? (sint64)(nodes / (uint64)t) * 1000 : 0;
  const int cpuload = x > 0 ? (int)std::lround((double)(ProcessorClock() - INIT_CLOCK) / (double)x * 1000.0) : 0;
  SEND("info time %lld nodes %lld nps %lld", (long long)t, (long long)nodes, (long long)nps);
  if (tbhits) SEND(" tbhits %lld", (long long)tbhits);
  SEND(" cpuload %d\n", cpuload);
}

void ponderhit() {
  if (!DO_PONDER) return;
  PONDER_HIT = 1;
  NEW_PONDERHIT = 1;
  DO_PONDER = 0;
  // The hard limit counts from the ponderhit.
  ABSOLUTE_TIME += (sint64)(GetClock() - START_CLOCK);
}

void HaltSearch(int, int) { Halt(); }

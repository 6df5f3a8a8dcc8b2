// Output, clock, input poll and fatal exits, shared by both programs.
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "Quorvin.h"

// Gives the programs their console and clock: formatted output flushed at once, a microsecond
// timer, a non-blocking look at standard input, error exits and move text. The error exits print a
// banner and the message, then leave through EndProcess with code 1.
volatile uint8 SUPPRESS_INPUT = 0;

void SEND(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  fflush(stdout);
}

// Microseconds on the monotonic clock: elapsed times stay right when the wall clock
// is stepped.
uint64 GetClock() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64)ts.tv_sec * 1000000ULL + (uint64)(ts.tv_nsec / 1000);
}

bool TryInput() {
  // A set flag hides waiting input from the caller without reading it.
  if (SUPPRESS_INPUT) return false;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(0, &set);
  struct timeval tv = {0, 0};
  // The zero timeout makes this a poll. End of input also counts as readable, and a failed select
  // gives false.
  return select(1, &set, nullptr, nullptr, &tv) > 0;
}

void EndProcess(int code) {
  // _exit does not flush stdio buffers, so pending text would be lost without this.
  fflush(stdout);
  _exit(code);
}

[[noreturn]] static void Fatal(const char *banner, const char *fmt, va_list ap) {
  fputs(banner, stdout);
  vprintf(fmt, ap);
  EndProcess(1);
}

void FEN_ERROR(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Fatal("*** FEN ERR ***\n", fmt, ap);
}

void ERROR_END(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Fatal("*** ERRORE ***\n", fmt, ap);
}

// M needs room for 6 bytes: four for the squares, one for a promotion letter and the terminator.
char *Notate(uint32 move, char *M) {
  if (MoveKey(move) == 0) {
    snprintf(M, 6, "NULL");
    return M;
  }
  int fr = MoveFrom(move), to = MoveTo(move);
  int n = snprintf(M, 6, "%c%c%c%c", 'a' + File(fr), '1' + Rank(fr), 'a' + File(to), '1' + Rank(to));
  if (MoveIsPromotion(move)) {
    // The promotion flags run from 4 to 7, so a queen, flag 7, picks index 3.
    M[n] = "nbrq"[MoveFlag(move) - MoveFlag(MOVE_PROMOTE_N)];
    M[n + 1] = 0;
  }
  return M;
}

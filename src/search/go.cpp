// The "go" command: the limits of the next search and its time budgets.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control.h"
#include "position_command.h"

sint32 DEPTH = 255;
sint64 ABSOLUTE_TIME = NO_LIMIT, DESIRED_TIME = NO_LIMIT, BATTLE_TIME = NO_LIMIT, EASY_TIME = NO_LIMIT,
       ORDINARY_TIME = NO_LIMIT, INCREMENT = 0;
uint8 DO_INFINITE = 0, DO_PONDER = 0, NEW_PONDERHIT = 0, DO_SEARCH_MOVES = 0, ANALYSING = 0;
uint32 SEARCH_MOVES[SEARCH_MOVES_SIZE];
sint64 LAST_MESSAGE = 0;
sint32 moves_in_control = 0, old_mtg = 0;
sint64 total_white_time = 0, total_black_time = 0;
float time_factor = 1.0f;
uint8 INCREASED_DEPTH = 0;

namespace {

// Longest clock or increment taken from a "go" line, in milliseconds (about 31
// years): every product of the time managers then stays far inside 64 bits.
constexpr sint64 MAX_MILLISECONDS = 1000000000000LL;

// A decimal number as "go" reads it: text that is no number reads 0, and a number
// beyond the 64-bit range stops at the range's end.
sint64 Number(const std::string &w) { return (sint64)strtoll(w.c_str(), nullptr, 10); }

sint64 Clamp(sint64 v, sint64 lo, sint64 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Milliseconds from the line to microseconds; a negative time counts as none.
sint64 Micros(const std::string &w) { return Clamp(Number(w), 0, MAX_MILLISECONDS) * 1000; }

// A move of "searchmoves" in coordinate notation; anything else is not a move.
uint32 SearchMove(const typePOS *P, const std::string &w) { return FullMove(P, w.c_str()); }

// a x b / c, truncated toward zero, for non-negative a and b and positive c; in
// floating point when the product leaves 64 bits.
sint64 MulDiv(sint64 a, sint64 b, sint64 c) {
  sint64 p;
  if (!__builtin_mul_overflow(a, b, &p)) return p / c;
  return (sint64)((long double)a * (long double)b / (long double)c);
}

// A budget computed in floating point, brought into 0..hi before it becomes an integer.
sint64 Whole(double v, sint64 hi) {
  if (!(v > 0)) return 0;
  if (v >= (double)hi) return hi;
  return (sint64)v;
}

// Neither budget may outrun the clock: the hard limit keeps a reserve for the last
// node check, the unwinding and the answer, and the planned time stays inside it.
void KeepInsideClock(sint64 TIME) {
  const sint64 reserve = TIME / 10 < 50000 ? TIME / 10 : 50000;
  sint64 cap = TIME - reserve;
  if (cap < 1000) cap = 1000;
  if (ABSOLUTE_TIME > cap) ABSOLUTE_TIME = cap;
  if (DESIRED_TIME > ABSOLUTE_TIME) DESIRED_TIME = ABSOLUTE_TIME;
}

}  // namespace

void TimeManager(sint64 TIME, sint64 INC, sint32 mtg) {
  auto cut = [](sint64 x) { return x < 10000000 ? x / 10 : 1000000; };
  if (mtg > 0) {
    const sint64 m = mtg < 25 ? mtg : 25;
    DESIRED_TIME = INC + TIME / m;
    ABSOLUTE_TIME = TIME * m / (4 * m - 3) - cut(TIME);
    if (mtg == 1) ABSOLUTE_TIME -= cut(ABSOLUTE_TIME);
    if (ABSOLUTE_TIME < 1000) ABSOLUTE_TIME = 1000;
  } else {
    ABSOLUTE_TIME = TIME / 4 - 10000;
    if (ABSOLUTE_TIME < 1000) ABSOLUTE_TIME = 1000;
    DESIRED_TIME = INC + ABSOLUTE_TIME / 11;
  }
  if (DESIRED_TIME > ABSOLUTE_TIME) DESIRED_TIME = ABSOLUTE_TIME;
  if (DESIRED_TIME < 1000) DESIRED_TIME = 1000;
  KeepInsideClock(TIME);
  EASY_TIME = UCI_PONDER ? DESIRED_TIME / 3 : DESIRED_TIME / 4;
  BATTLE_TIME = DESIRED_TIME;
  ORDINARY_TIME = 3 * DESIRED_TIME / 4;
}

void TimeManagerAlternative(sint64 TOTAL, sint64 TIME, sint64 INC, sint32 mtg) {
  const sint64 T = TIME * 9 / 10 > TIME - 500000 ? TIME * 9 / 10 : TIME - 500000;
  if (mtg > 0) {
    old_mtg = mtg;
    // Above 1 the engine is ahead of the schedule of the time control's start; a
    // control that started without time gives no schedule.
    const double f = TOTAL > 0 ? (double)T * moves_in_control / ((double)TOTAL * mtg) : 1.0;
    time_factor = (float)f;
    if (f < 1)
      DESIRED_TIME = INC + T / mtg;
    else
      DESIRED_TIME = Whole(std::fmin((double)T, f * f * (double)T / mtg + (double)INC), T);
    if (f < 1.2 && mtg > 2)
      ABSOLUTE_TIME = Whole(std::fmin(6.0 * (double)DESIRED_TIME, (double)T * f * (mtg + 2.0) / (mtg + 3.0)), T);
    else
      ABSOLUTE_TIME = MulDiv(T, (sint64)mtg + 1, (sint64)mtg + 2);
    if (ABSOLUTE_TIME < 10000) ABSOLUTE_TIME = 10000;
  } else {
    const sint64 t20 = T / 20;
    if (INC < t20) {
      DESIRED_TIME = INC + MulDiv(T, t20, (UCI_PONDER ? 44 : 50) * t20 - 20 * INC);
      ABSOLUTE_TIME = MulDiv(T, t20, 5 * t20 - 3 * INC);
    } else {
      ABSOLUTE_TIME = T / 2;
      DESIRED_TIME = INC + (UCI_PONDER ? T / 24 : T / 30);
    }
    const double r = TOTAL > 0 ? ((double)T + 20.0 * (double)INC) / (double)TOTAL : 1.0;
    if (6 * r < 1)
      ABSOLUTE_TIME /= 2;
    else if (3 * r < 1)
      ABSOLUTE_TIME = Whole(3 * r * (double)ABSOLUTE_TIME, ABSOLUTE_TIME);
    if (T < 500000) {
      ABSOLUTE_TIME = 10000;
      DESIRED_TIME = 5000;
    }
    if (INC < 500000 && 500000 <= T && T <= 999999) {
      ABSOLUTE_TIME = t20;
      DESIRED_TIME = T / 80;
    }
    if (INC < 500000 && 1000000 <= T && T <= 1999999) ABSOLUTE_TIME = T / 10;
  }
  if (DESIRED_TIME < 5000) DESIRED_TIME = 5000;
  KeepInsideClock(TIME);
  BATTLE_TIME = DESIRED_TIME;
  EASY_TIME = DESIRED_TIME / 4;
  ORDINARY_TIME = 3 * (DESIRED_TIME / 4);
}

void InitSearch(typePOS *POSITION, char *I) {
  STOP = 0;
  DEPTH = 255;
  DO_INFINITE = DO_PONDER = NEW_PONDERHIT = DO_SEARCH_MOVES = 0;
  LAST_MESSAGE = 0;
  DESIRED_TIME = ABSOLUTE_TIME = NO_LIMIT;
  sint64 wtime = NO_LIMIT, btime = NO_LIMIT, winc = 0, binc = 0;
  sint32 movestogo = 0;
  int moves = 0;

  // Words at blanks; the first one is the command itself.
  std::string line(I), word;
  std::size_t at = 0;
  auto next = [&]() {
    while (at < line.size() && line[at] == ' ') at++;
    if (at >= line.size()) return false;
    std::size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    word = line.substr(at, end - at);
    at = end;
    return true;
  };
  next();
  while (next()) {
    const std::string key = word;
    const bool needs_value = key == "depth" || key == "movetime" || key == "wtime" || key == "btime" || key == "winc" ||
                             key == "binc" || key == "movestogo";
    if (needs_value) {
      if (!next()) break;
      if (key == "depth") DEPTH = (sint32)Clamp(Number(word), 1, INT32_MAX);
      if (key == "movetime") {
        const sint64 ms = Clamp(Number(word), 0, MAX_MILLISECONDS);
        ABSOLUTE_TIME = ms >= 2 ? ms * 1000 : 1000;
      }
      if (key == "wtime") wtime = Micros(word);
      if (key == "btime") btime = Micros(word);
      if (key == "winc") winc = Micros(word);
      if (key == "binc") binc = Micros(word);
      if (key == "movestogo") movestogo = (sint32)Clamp(Number(word), 0, INT32_MAX);
    } else if (key == "infinite") {
      DO_INFINITE = 1;
    } else if (key == "ponder") {
      DO_PONDER = 1;
    } else if (key == "searchmoves") {
      DO_SEARCH_MOVES = 1;
    } else if (DO_SEARCH_MOVES) {
      const uint32 move = SearchMove(POSITION, key);
      if (move && moves < SEARCH_MOVES_SIZE - 1) SEARCH_MOVES[moves++] = move;
    } else {
      ERROR_END("go string: %s", key.c_str());
    }
  }

  BATTLE_TIME = ORDINARY_TIME = EASY_TIME = NO_LIMIT;
  time_factor = 1.0f;
  INCREASED_DEPTH = 0;

  // A new time control begins with a new game or when the moves to go grow.
  if (NEW_GAME || movestogo > old_mtg) {
    auto usable = [](sint64 t) {
      if (t == NO_LIMIT) return t;
      return t * 95 / 100 > t - 500000 ? t * 95 / 100 : t - 500000;
    };
    moves_in_control = movestogo;
    total_white_time = usable(wtime);
    total_black_time = usable(btime);
  }

  const sint64 clock = POSITION->wtm ? wtime : btime;
  if (clock == NO_LIMIT) {
    ANALYSING = 1;
    if (DO_SEARCH_MOVES) SEARCH_MOVES[moves] = 0;
    return;
  }
  sint64 TIME = clock - (sint64)BUFFER_TIME * 1000;
  if (TIME < 0) TIME = 0;
  INCREMENT = POSITION->wtm ? winc : binc;
  if (USE_ALTERNATIVE_TIME)
    TimeManagerAlternative(POSITION->wtm ? total_white_time : total_black_time, TIME, INCREMENT, movestogo);
  else
    TimeManager(TIME, INCREMENT, movestogo);
  ANALYSING = 0;
  if (DO_SEARCH_MOVES) SEARCH_MOVES[moves] = 0;
}

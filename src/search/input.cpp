// The line reader and the command dispatcher.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../board/setup.h"
#include "control.h"
#include "position_command.h"

char *INPUT_BUFFER;

namespace {

// Reads one byte of standard input; the end of input or a read error ends the
// engine as "quit" does.
char ReadByte() {
  char c;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    EndProcess(0);
  }
}

bool Is(const char *I, const char *word) { return strcmp(I, word) == 0; }
bool Begins(const char *I, const char *word) { return strncmp(I, word, strlen(word)) == 0; }

}  // namespace

void Input(typePOS *POSITION) {
  if (SUPPRESS_INPUT) return;
  // A line leaves room for the two 0 bytes that end it; a longer one is read to its
  // newline and dropped.
  const int limit = INPUT_BUFFER_SIZE - 2;
  int n = 0;
  bool too_long = false;
  for (;;) {
    char c = ReadByte();
    if (c == '\n') break;
    if (n < limit)
      INPUT_BUFFER[n++] = c;
    else
      too_long = true;
  }
  if (too_long) return;
  INPUT_BUFFER[n] = 0;
  INPUT_BUFFER[n + 1] = 0;
  ParseInput(POSITION, INPUT_BUFFER);
}

void ParseInput(typePOS *POSITION, char *I) {
  if (Is(I, "quit")) EndProcess(0);
  if (Is(I, "stop")) HaltSearch(0, 0);
  if (Is(I, "isready")) SEND("readyok\n");
  if (Is(I, "ponderhit")) ponderhit();
  // During a search the halt jumps out before the new game; a finished search that
  // waits for "stop" or "ponderhit" is only ended, so that its answer belongs to the
  // position it searched.
  if (Is(I, "ucinewgame")) {
    HaltSearch(0, 0);
    if (!RESULT_WAITING) NewGame(POSITION, true);
  }
  // Every other line is dropped while a search runs or waits to answer.
  if (JUMP_IS_SET || RESULT_WAITING) return;
  if (Is(I, "benchmark"))
    BenchMark(POSITION, "go movetime 1000");
  else if (Begins(I, "benchmark"))
    BenchMark(POSITION, I + 10);
  if (Begins(I, "go")) {
    InitSearch(POSITION, I);
    if (BOARD_IS_OK) Search(POSITION);
  }
  if (Begins(I, "position")) InitPosition(POSITION, I + 9);
  if (Begins(I, "setoption name")) SetOption(POSITION, I + 15);
  if (Is(I, "uci")) UciReply();
  SUPPRESS_INPUT = 0;
}

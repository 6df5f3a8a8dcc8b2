// Quiet-move history and positional gains, one slice per search thread.  The quiet
// generators and the positional-move generators read them for ordering.
#include "Quorvin.h"

uint16 HISTORY[4][16][64];
sint16 MAX_POSITIONAL_GAIN[4][16][4096];

void ResetHistory() {
  for (auto &thread : HISTORY)
    for (auto &piece : thread)
      for (auto &h : piece) h = 2048;
}

void ResetPositionalGain() {
  for (auto &thread : MAX_POSITIONAL_GAIN)
    for (auto &piece : thread)
      for (auto &g : piece) g = 0;
}

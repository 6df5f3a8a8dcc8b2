// Staged move picker.
#pragma once

#include "Quorvin.h"

// Staged move-picker state.
struct typeNEXT {
  sint32 phase;
  sint32 mask;
  sint32 bc;
  uint32 trans_move;
  uint32 move;
  uint32 exclude;
  uint64 TARGET;
  typeMoveList LIST[MAX_MOVES];
  uint32 BAD_CAPS[64];
};

// Picker phases.
// clang-format off
enum {
  TRANS = 0, CAPTURE_GEN = 1, CAPTURE_MOVES = 2, KILLER1 = 3, KILLER2 = 4, ORDINARY_MOVES = 5,
  BAD_CAPS = 6, TRANS2 = 7, CAPTURE_PGEN2 = 8, CAPTURE_MOVES2 = 9, QUIET_CHECKS = 10,
  EVADE_PHASE = 11, TRANS3 = 12, CAPTURE_GEN3 = 13, CAPTURE_MOVES3 = 14, QUIET_CHECKS3 = 15,
  POSITIONAL_GAIN_PHASE = 16, FASE_0 = 17
};
// clang-format on

// Best-first selection in a 0-terminated list: the largest word from p on trades
// places with p and is returned; 0 when p is the terminator.  Never passes it.
inline uint32 SelectLargest(typeMoveList *p) {
  uint32 best = p->move;
  if (!best) return 0;
  for (typeMoveList *q = p + 1; q->move; q++)
    if (q->move > best) {
      const uint32 w = q->move;
      q->move = best;
      best = w;
    }
  p->move = best;
  return best;
}

uint32 NextWhite(typePOS *POSITION, typeNEXT *NextMove);
uint32 NextBlack(typePOS *POSITION, typeNEXT *NextMove);

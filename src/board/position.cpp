// Position set-up.
#include <cstring>

#include "Quorvin.h"

// Sets up the standard starting array by writing the squares and the root record directly, without
// parsing the FEN text, and puts PREVIOUS_DEPTH and PREVIOUS_FAST back to their start values.
uint8 BOARD_IS_OK = 0;
uint8 NEW_GAME = 0;
sint32 PREVIOUS_DEPTH = 1000, PREVIOUS_FAST = 0;
uint8 SEARCH_ZELPH_BASES = 1;
uint8 ZELPH_LOAD = 0;
uint64 NODE_CHECK = 0;

const char ORIGINAL_POSITION[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

void NewGame(typePOS *POSITION, bool) {
  static const uint8 back[8] = {wEnumR, wEnumN, wEnumBD, wEnumQ, wEnumK, wEnumBL, wEnumN, wEnumR};
  memset(POSITION->sq, 0, sizeof(POSITION->sq));
  memset((void *)POSITION->DYN_ROOT, 0, 256 * sizeof(typeDYNAMIC));
  POSITION->DYN = POSITION->DYN_ROOT + 1;
  POSITION->wtm = 1;
  POSITION->height = 0;
  POSITION->DYN->oo = 15;
  for (int f = 0; f < 8; f++) {
    POSITION->sq[f] = back[f];
    POSITION->sq[56 + f] = back[f] + 8;
    POSITION->sq[8 + f] = wEnumP;
    POSITION->sq[48 + f] = bEnumP;
  }
  // The loop gave Black White's bishop codes file by file, but c1 is dark where c8 is light, so
  // the two codes must trade places.
  POSITION->sq[C8] = bEnumBL;
  POSITION->sq[F8] = bEnumBD;
  NEW_GAME = 1;
  POSITION->StackHeight = 0;
  PREVIOUS_DEPTH = 1000;
  PREVIOUS_FAST = 0;
}

void InitPosition(typePOS *, char *) {}

// Position set-up: FEN reading and writing and the validation of a position.
#pragma once

#include "Quorvin.h"

extern const char ORIGINAL_POSITION[];
extern uint8 BOARD_IS_OK;  // the root position passed validation

// Reads the six FEN fields from I (stopping early at the end of the text or at the
// word "moves"), sets the position up and validates it; returns the text after the
// last field read.  Never returns on bad input.
const char *ReadFEN(typePOS *POSITION, const char *I);
// Builds everything else from sq, wtm and the root record's oo, ep and reversible,
// and validates; never returns on an illegal position.
void InitBitboards(typePOS *POSITION);
// Writes the position as FEN text into ARR (88 bytes) and returns ARR.
char *EmitFen(const typePOS *POSITION, char *ARR);

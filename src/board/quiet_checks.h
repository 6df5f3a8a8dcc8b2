// Quiet checks and positional moves: the non-capturing moves tried near the horizon.
#pragma once

#include "Quorvin.h"

typeMoveList *QuietChecksWhite(typePOS *POSITION, typeMoveList *LIST, uint64 mask);
typeMoveList *QuietChecksBlack(typePOS *POSITION, typeMoveList *LIST, uint64 mask);
typeMoveList *PositionalMovesWhite(typePOS *POSITION, typeMoveList *LIST, sint32 av);
typeMoveList *PositionalMovesBlack(typePOS *POSITION, typeMoveList *LIST, sint32 av);

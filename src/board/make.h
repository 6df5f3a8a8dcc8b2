// Make and undo of moves and of the null move.
//
// MakeWhite and MakeBlack are the search's: each counts a node, and on thread 0 every
// 4096th White move calls the stop check.  Make and Undo are the dispatchers for moves
// played outside the search tree; they count no node.
#pragma once

#include "Quorvin.h"

extern uint64 NODE_CHECK;  // stop-check counter of thread 0

void MakeWhite(typePOS *POSITION, uint32 move);
void MakeBlack(typePOS *POSITION, uint32 move);
void UndoWhite(typePOS *POSITION, uint32 move);
void UndoBlack(typePOS *POSITION, uint32 move);
void Make(typePOS *POSITION, uint32 move);
void Undo(typePOS *POSITION, uint32 move);
void MakeNull(typePOS *POSITION);
void UndoNull(typePOS *POSITION);

// Stop check of a running search, supplied by the host program; called from
// MakeWhite on thread 0.
void CheckDone(typePOS *POSITION, int d);

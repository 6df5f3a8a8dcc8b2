// The "position" command and the new game, with the search state they reset.
#pragma once

#include "../board/Quorvin.h"

extern uint8 NEW_GAME;  // set by NewGame, cleared by the search driver
extern sint32 PREVIOUS_DEPTH, PREVIOUS_FAST;

// A move in coordinate notation (e2e4, e7e8q) as a move word of the position: the
// castling and en-passant flags come from the board; 0 for text that is no move.
uint32 FullMove(const typePOS *POSITION, const char *w);

// The start position, with the hash, history and gain tables cleared when full.
void NewGame(typePOS *POSITION, bool full);
// The "position" command; I is the text after "position" and one blank.
void InitPosition(typePOS *POSITION, char *I);

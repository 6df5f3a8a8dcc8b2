// The "position" command and the new game, with the search state they reset.
#pragma once

#include "../board/Quorvin.h"

extern uint8 NEW_GAME;  // set by NewGame, cleared by the search driver
extern sint32 PREVIOUS_DEPTH, PREVIOUS_FAST;

// The start position, with the hash, history and gain tables cleared when full.
void NewGame(typePOS *POSITION, bool full);
// The "position" command; I is the text after "position" and one blank.
void InitPosition(typePOS *POSITION, char *I);

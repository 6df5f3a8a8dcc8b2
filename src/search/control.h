// Search control globals shared by the command loop, the time control, the root
// search and the output.
#pragma once

#include <csetjmp>

#include "../board/Quorvin.h"
#include "hash.h"

extern typePOS ROOT_POSIZIONE0[1];
extern char *INPUT_BUFFER;
constexpr int INPUT_BUFFER_SIZE = 65536;

extern volatile uint8 JUMP_IS_SET;  // a search is running and may be halted by a long jump
extern volatile uint8 STOP;         // the global stop flag
extern jmp_buf J;                   // where a halt jumps back to, inside the search driver

extern uint8 VERIFY_NULL;  // null-move results are verified by a shallower search
extern uint8 ANALYSING;    // no clock: the search runs in analysis mode

extern uint64 CPUS_SIZE;
extern uint8 TITANIC_MODE;

// Command loop.
void Input(typePOS *POSITION);
void ParseInput(typePOS *POSITION, char *I);

// Engine commands.
void HaltSearch(int d, int rank);
void ponderhit();
void InitSearch(typePOS *POSITION, char *I);
void Search(typePOS *POSITION);
void BenchMark(typePOS *POSITION, const char *GoString);
void SetOption(typePOS *POSITION, char *I);
void UciReply();
void SetOptionDefaults();

// Thread data, hashes, history, board tables and keys, king-shelter descriptors,
// piece scales, material and piece-square tables, in start-up order.
void BuildTables();

// Start-up of the thread data and the tablebase access (the transposition table
// is in hash.h).
void rp_init();
void total_iniz();

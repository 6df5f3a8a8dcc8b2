// Search control globals shared by the command loop, the time control, the root
// search and the output.
#pragma once

#include <csetjmp>

#include "../board/Quorvin.h"
#include "hash.h"

extern typePOS ROOT_POSIZIONE0[1];
extern char *INPUT_BUFFER;
constexpr int INPUT_BUFFER_SIZE = 65536;

// ---------------------------------------------------------------------------------
// Options.

extern uint8 TITANIC_MODE;          // threaded search
extern uint64 CPUS_SIZE;            // threads taking part in a threaded search, 1..4
extern uint8 UCI_PONDER;            // the GUI may ask for pondering
extern uint8 VERIFY_NULL;           // null-move cut-offs are verified
extern uint8 USE_ALTERNATIVE_TIME;  // the alternative time manager and stop check
extern uint8 ALLOW_INSTANT_MOVE;    // a deep exact hash result may be played at once
extern uint64 BUFFER_TIME;          // milliseconds kept back from every clock
extern uint64 OUTPUT_DELAY;         // milliseconds before the first info line
constexpr int DIRECTORY_SIZE = 1024;
extern char ZELPH_TRIPLE_DIR[DIRECTORY_SIZE], ZELPH_TOTAL_DIR[DIRECTORY_SIZE];
extern sint32 MULTI_PV, MULTI_CENTI_PAWN_PV;
extern uint8 ALWAYS_ANALYZE;  // every search runs the analysis top level
extern uint8 SEND_CURR_MOVE;  // "info currmove" lines in deep iterations

// Scratch texts for move and FEN output.
extern char STRING1[128], STRING2[128];

// ---------------------------------------------------------------------------------
// Limits and time budgets of "go" (microseconds).

constexpr sint64 NO_LIMIT = 0x07FFFFFFFFFFFFFFLL;

extern sint32 DEPTH;  // depth limit in plies; 255 when none
extern sint64 ABSOLUTE_TIME, DESIRED_TIME, BATTLE_TIME, EASY_TIME, ORDINARY_TIME, INCREMENT;
extern uint8 DO_INFINITE, DO_PONDER, NEW_PONDERHIT, DO_SEARCH_MOVES, ANALYSING;
constexpr int SEARCH_MOVES_SIZE = 256;
extern uint32 SEARCH_MOVES[SEARCH_MOVES_SIZE];  // ended by 0
extern sint64 LAST_MESSAGE;                     // elapsed time at the last periodic info line
extern sint32 moves_in_control, old_mtg;
extern sint64 total_white_time, total_black_time;
extern float time_factor;
extern uint8 INCREASED_DEPTH;

void TimeManager(sint64 TIME, sint64 INC, sint32 mtg);
void TimeManagerAlternative(sint64 TOTAL, sint64 TIME, sint64 INC, sint32 mtg);

// ---------------------------------------------------------------------------------
// Stopping.

extern jmp_buf J;                      // where every halt of a running search lands
extern volatile uint8 JUMP_IS_SET;     // a search is running and may be halted by a long jump
extern volatile uint8 STOP;            // the global stop flag
extern volatile uint8 RESULT_WAITING;  // a finished infinite or ponder search waits to answer
extern uint8 PONDER_HIT;
extern uint64 START_CLOCK;  // GetClock at the start of the search
extern sint64 INIT_CLOCK;   // processor time at the start of the search
extern uint8 DO_OUTPUT;     // an info line has been sent in this search
extern uint8 EASY_MOVE, BATTLE_MOVE, BAD_MOVE;

void CheckDoneAlternative(typePOS *POSITION, int d);
void Info(sint64 x);
// Processor time of the whole process in microseconds.
sint64 ProcessorClock();
// Nodes and tablebase hits of the running or last search.
void SearchCounters(uint64 *nodes, uint64 *tbhits);

// ---------------------------------------------------------------------------------
// Search driver, root and output.

// One principal variation: its first move, its score for the side to move and the
// depth (half plies) of the iteration that found it.
struct typeMPV {
  uint32 move;
  sint32 Value;
  sint32 depth;
};
extern typeMPV MPV[256];
extern uint8 MULTI_PV_SEARCH;  // this search's MultiPV root filled MPV
// Before the final report of a MultiPV search: the lines that a halted iteration has
// not reached are taken from the last completed iteration.
void CompleteMultiPVLines();
extern uint32 ROOT_BEST_MOVE;
extern sint32 ROOT_SCORE, ROOT_DEPTH, ROOT_PREVIOUS;

struct typeRootMoveList {
  uint32 move;
  uint64 nodes;
};
extern typeRootMoveList ROOT_MOVE_LIST[MAX_MOVES];

void Information(typePOS *POSITION, sint64 x, int ALPHA, int Value, int BETA);
void OutputBestMove(typePOS *POSITION);
void TopWhite(typePOS *POSITION);
void TopBlack(typePOS *POSITION);
int RootWhite(typePOS *POSITION, int ALPHA, int BETA, int depth);
int RootBlack(typePOS *POSITION, int ALPHA, int BETA, int depth);

// ---------------------------------------------------------------------------------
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

// Tablebase options: the two buttons, the page-cache size (megabytes, 1..1024) and
// the root shortcut, which answers true when a table has chosen ROOT_BEST_MOVE.
void LoadZelphTripleBases();
void RegisterZelphTotalBases();
void SetTotalBaseCache(sint64 mb);
bool ZelphFare(typePOS *POSITION);
// The table's best move of a position with its value (the child's value after a won
// or drawn position's move, the opponent's best win after a lost position's move).
bool Zelph_mossa(typePOS *POSITION, uint32 *move, int *value);

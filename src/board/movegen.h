// Move generators: captures, ordinary moves and check evasions, as White/Black twins
// and as dispatchers on the side to move.  Every word carries its ordering score in
// its upper half, so that lists sort by plain unsigned comparison.
#pragma once

#include "Quorvin.h"

extern uint32 CAPTURE_VALUE[16][16];  // ordering word by attacker and victim code

// Ordering words.  Bits 21 and 20 of a capture word mark a capture by a cheaper man
// and by a man of the same value: winning or even captures, taken without an
// exchange test.
constexpr uint32 CAPTURE_CHEAPER = 0x00200000;
constexpr uint32 CAPTURE_EVEN = 0x00100000;
constexpr uint32 GOOD_CAPTURE = CAPTURE_CHEAPER | CAPTURE_EVEN;
// Promotions in the capture list: the words of a queen push and of a checking knight
// push, and what a capture that promotes to a queen or to a checking knight adds to
// its capture word.
constexpr uint32 ORDER_PUSH_QUEEN = 0xD8000000;
constexpr uint32 ORDER_PUSH_KNIGHT_CHECK = 0xC2000000;
constexpr uint32 ORDER_CAPTURE_QUEEN = 0x28000000;
constexpr uint32 ORDER_CAPTURE_KNIGHT_CHECK = 0x1A000000;
// Queen promotions in the evasion list: what a capture adds to its capture word, and
// the word of a push.
constexpr uint32 ORDER_EVADE_CAPTURE_QUEEN = 0x20000000;
constexpr uint32 ORDER_EVADE_PUSH_QUEEN = 0x06008000;
// What the search's evasion ordering adds to a quiet evasion that is the first or the
// second killer: the top score of a history word, with and without the mark bit.
constexpr uint32 ORDER_EVADE_KILLER1 = 32767u << 16 | MOVE_MARK;
constexpr uint32 ORDER_EVADE_KILLER2 = 32767u << 16;

void InitCaptureValues();
typeMoveList *WhiteCaptures(typePOS *POSITION, typeMoveList *LIST, uint64 mask);
typeMoveList *BlackCaptures(typePOS *POSITION, typeMoveList *LIST, uint64 mask);
typeMoveList *WhiteOrdinary(typePOS *POSITION, typeMoveList *LIST);
typeMoveList *BlackOrdinary(typePOS *POSITION, typeMoveList *LIST);
typeMoveList *WhiteEvasions(typePOS *POSITION, typeMoveList *LIST, uint64 c2);
typeMoveList *BlackEvasions(typePOS *POSITION, typeMoveList *LIST, uint64 c2);
typeMoveList *CaptureMoves(typePOS *POSITION, typeMoveList *list, uint64 mask);
typeMoveList *OrdinaryMoves(typePOS *POSITION, typeMoveList *list);
typeMoveList *EvasionMoves(typePOS *POSITION, typeMoveList *list, uint64 mask);
void SortOrdinary(typeMoveList *m1, typeMoveList *m2, uint32 s1, uint32 s2, uint32 s3);

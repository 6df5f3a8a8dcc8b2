// The evaluation as the rest of the engine sees it: the static evaluation Eval with
// its hash, the material flags the search reads, and the set-up of the tables and
// options.  The parts of the evaluation are declared in terms.h.
#pragma once

#include "../board/Quorvin.h"
#include "../board/bits.h"

// ---------------------------------------------------------------------------------
// Material table and piece scales.

extern uint64 UCI_PawnScale, UCI_KnightScale, UCI_BishopScale, UCI_RookScale, UCI_QueenScale, UCI_BishopPairScale;

// Material flags.
constexpr uint8 FLAG_WHITE_NULL = 0x02;   // White may make a null move
constexpr uint8 FLAG_BLACK_NULL = 0x01;   // Black may make a null move
constexpr uint8 FLAG_ENDGAME = 0x1C;      // mask of the endgame code
constexpr uint8 ENDGAME_QQ = 0x04;        // queen against queen
constexpr uint8 ENDGAME_RR = 0x08;        // rook against rook
constexpr uint8 ENDGAME_BB_SAME = 0x0C;   // bishops on the same colour
constexpr uint8 ENDGAME_BB_OPP = 0x10;    // bishops of opposite colours
constexpr uint8 ENDGAME_NN = 0x14;        // knight against knight
constexpr uint8 ENDGAME_NB = 0x18;        // knight against bishop
constexpr uint8 ENDGAME_KPK = 0x1C;       // king and one pawn against king
constexpr uint8 FLAG_WHITE_MINOR = 0x20;  // White's only piece is one minor
constexpr uint8 FLAG_BLACK_MINOR = 0x40;  // Black's only piece is one minor
constexpr uint8 FLAG_KBNK = 0x80;         // bishop and knight against a bare king

// Builds the material table from the piece scales.
void InitMaterialValue();
// The six piece scales at their default values (the table is not rebuilt).
void SetDefaultPieceScales();

// Piece-square tables.
void InitStatic();

// The pawn hash: sized to a power of two of megabytes (1 to 1024, halved while it
// cannot be allocated); returns the megabytes in use.
uint64 InitPawnHash(int mb);
void PawnHashReset();
// Fills the king-shelter descriptors and builds the king-and-pawn bitbase; needs the board tables
// (InitArrays) first.
void InitPawns();

// ---------------------------------------------------------------------------------
// Static evaluation.

// The triple-table switches of the evaluation, set by the engine's tablebase glue.
extern uint8 ZELPH_LOAD;          // triple tables are loaded
extern uint8 SEARCH_ZELPH_BASES;  // the evaluation may probe them

// The window bound of a full evaluation: callers that want no lazy exit pass
// -EVAL_FULL_WINDOW and EVAL_FULL_WINDOW.
constexpr sint32 EVAL_FULL_WINDOW = 32767 * 65536;
void Eval(typePOS *POSITION, sint32 min, sint32 max, uint32 move);
void EvalHashClear();

// Score noise, set by options.
extern sint32 RANDOM_COUNT, RANDOM_BITS;  // options RandomCount 0..8, RandomBits 1..3

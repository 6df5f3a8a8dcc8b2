// Shared records, piece codes and global declarations of the board model.
//
// Squares run a1 = 0 .. h8 = 63 (square = 8 x rank + file).  Piece codes: 1 pawn,
// 2 knight, 3 king, 4 light-square bishop, 5 dark-square bishop, 6 rook, 7 queen for
// White, the same plus 8 for Black; 0 and 8 index the all-men bitboards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>

#include "relaxed.h"

typedef uint64_t uint64;
typedef int64_t sint64;
typedef uint32_t uint32;
typedef int32_t sint32;
typedef uint16_t uint16;
typedef int16_t sint16;
typedef uint8_t uint8;
typedef int8_t sint8;

// clang-format off
enum EnumSquares {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8
};
// clang-format on
enum EnumRanks { R1, R2, R3, R4, R5, R6, R7, R8 };
enum EnumFiles { FA, FB, FC, FD, FE, FF, FG, FH };

// clang-format off
enum EnumPieces {
  wEnumOcc = 0, wEnumP = 1, wEnumN = 2, wEnumK = 3, wEnumBL = 4, wEnumBD = 5, wEnumR = 6, wEnumQ = 7,
  bEnumOcc = 8, bEnumP = 9, bEnumN = 10, bEnumK = 11, bEnumBL = 12, bEnumBD = 13, bEnumR = 14, bEnumQ = 15
};
// clang-format on

constexpr uint64 DARK = 0xAA55AA55AA55AA55ULL;  // a1 is dark, h1 is light
constexpr uint64 LIGHT = ~DARK;

inline int Rank(int s) { return s >> 3; }
inline int File(int s) { return s & 7; }

// Castling rights bits of `oo`.
enum { ooK = 1, ooQ = 2, ook = 4, ooq = 8 };

// Move word: to in bits 0-5, from in 6-11, flag in 12-14, generator mark in 15,
// ordering score in 16-31.  The low 15 bits (to, from and flag) are the move itself:
// moves are compared on them, and every 16-bit move field keeps only them.
constexpr uint32 MOVE_CASTLE = 0x1000;
constexpr uint32 MOVE_EP = 0x3000;
constexpr uint32 MOVE_PROMOTE_N = 0x4000;
constexpr uint32 MOVE_PROMOTE_B = 0x5000;
constexpr uint32 MOVE_PROMOTE_R = 0x6000;
constexpr uint32 MOVE_PROMOTE_Q = 0x7000;
constexpr uint32 MOVE_MARK = 0x8000;
constexpr uint32 FLAG_MASK = 0x7000;
constexpr uint32 MOVE_PROMOTION = 0x4000;  // set in all four promotion flags
constexpr uint32 MOVE_KEY_MASK = 0x7FFF;
constexpr int MOVE_SCORE_SHIFT = 16;

// The move itself, without the generator mark and the ordering score.
constexpr uint32 MoveKey(uint32 m) { return m & MOVE_KEY_MASK; }
// Two words that stand for the same move.
constexpr bool SameMove(uint32 a, uint32 b) { return MoveKey(a) == MoveKey(b); }
constexpr uint32 MoveWord(int from, int to) { return (uint32)(from << 6 | to); }
inline int MoveTo(uint32 m) { return m & 63; }
inline int MoveFrom(uint32 m) { return (m >> 6) & 63; }
inline int MoveFlag(uint32 m) { return (m >> 12) & 7; }
inline bool MoveIsPromotion(uint32 m) { return (m & MOVE_PROMOTION) != 0; }
inline bool MoveIsEP(uint32 m) { return (m & FLAG_MASK) == MOVE_EP; }
inline bool MoveIsCastle(uint32 m) { return (m & FLAG_MASK) == MOVE_CASTLE; }

// Bit 31 of the material key: the counts do not fit the table index, and the value is
// recounted from the board.
constexpr uint32 MATERIAL_RECOUNT = 0x80000000u;

constexpr int MAX_PLY_RECORDS = 1024;  // per-ply records owned by each position
constexpr int MAX_STACK = 1024;        // repetition keys owned by each position
constexpr int MAX_MOVES = 256;         // entries of a move list, terminator included

// The per-ply record.  Make copies the key group HASH..cp into the next record; the
// null move copies HASH..bXray.  Both groups are addressed by offsetof so that the
// copies stay right whatever the ABI's alignment of 64-bit fields.
struct typeDYNAMIC {
  uint64 HASH;
  uint64 PAWN_HASH;
  uint32 material;
  uint32 STATIC;
  uint8 _7;  // carried along with the key group, never read
  uint8 oo;
  uint8 reversible;
  uint8 ep;
  uint8 cp;
  uint64 wAtt;
  uint64 bAtt;
  uint64 wXray;
  uint64 bXray;
  sint32 Value;
  sint32 PositionalValue;
  uint16 killer1;
  uint16 killer2;
  uint16 move;
  uint8 exact;
  uint8 lazy;
  uint8 SAVED_FLAGS;
  uint8 flags;
  uint64 wKcheck;
  uint64 bKcheck;
};

// Byte length of the group HASH..cp and of the group HASH..bXray.
constexpr size_t DYN_KEY_GROUP = offsetof(typeDYNAMIC, cp) + sizeof(uint8);
constexpr size_t DYN_NULL_GROUP = offsetof(typeDYNAMIC, bXray) + sizeof(uint64);
static_assert(offsetof(typeDYNAMIC, HASH) == 0, "key group starts the record");
static_assert(offsetof(typeDYNAMIC, cp) < offsetof(typeDYNAMIC, wAtt), "key group precedes the attack sets");
static_assert(offsetof(typeDYNAMIC, bXray) < offsetof(typeDYNAMIC, Value), "null group precedes the values");

struct SPLITPUNKT;

// One board with its search state.
struct typePOS {
  uint8 sq[64];
  uint64 bitboard[16];
  uint64 OccupiedBW, OccupiedL90, OccupiedL45, OccupiedR45;
  uint8 XRAYw[64], XRAYb[64];
  uint8 wtm, wKsq, bKsq, height;
  typeDYNAMIC *DYN, *DYN_ROOT;
  uint64 STACK[MAX_STACK];
  uint64 StackHeight;
  // The threading fields: the thread that owns the slot, its counters (read by the
  // main thread's output while the owner counts), the stop flag (set by other threads
  // when the slot's work is no longer wanted) and the links of a split point.
  uint64 cpu;
  Relaxed<uint64> nodes, tbhits;
  Relaxed<uint8> stop;
  uint8 used;
  pthread_mutex_t padlock;
  Relaxed<sint32> child_count;
  typePOS *parent;
  typePOS *children[4];
  SPLITPUNKT *SplitPoint;
};

struct typeMoveList {
  uint32 move;
};

// ---------------------------------------------------------------------------------
// Globals shared by the board code and its callers.

extern volatile uint8 SUPPRESS_INPUT;  // set while a halted search unwinds
extern uint16 HISTORY[4][16][64];
extern sint16 MAX_POSITIONAL_GAIN[4][16][4096];
extern uint32 MATERIAL_VALUE[16];
extern sint32 PieceSquareValue[16][64];

// ---------------------------------------------------------------------------------
// Output, clock, input poll and fatal exits.

void SEND(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
uint64 GetClock();
bool TryInput();
[[noreturn]] void FEN_ERROR(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ERROR_END(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Flush standard output and end the process at once, without running static
// destructors under threads that may still be running.
[[noreturn]] void EndProcess(int code);

// Move text.
char *Notate(uint32 move, char *M);

// Board tables and keys.
void InitArrays();
void InitZobrist();
void InitRandom32(uint64 x);  // supplied by the host program
uint16 RAND16();
uint64 GET_RAND();

// Attack maps.
void Mobility(typePOS *POSITION);

// Search-table resets used by a new game.
void ResetHistory();
void ResetPositionalGain();

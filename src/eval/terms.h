// The parts of the evaluation, shared by its files and read by the tests: the material
// table, the piece-square tables, pawn structure and the pawn hash, the terms of the
// full evaluation and the endings, the evaluation hash and the noise generator.
#pragma once

#include "eval.h"

// ---------------------------------------------------------------------------------
// Material table.

// Material table entry, indexed by the material key.
struct typeMATERIAL {
  sint16 Value;  // White's view, phase-interpolated and weighted
  uint8 token;   // final-score multiplier in 128ths
  uint8 flags;
};
constexpr int MATERIAL_TABLE_SIZE = 419904;
extern typeMATERIAL MATERIAL[MATERIAL_TABLE_SIZE];

// The table index in bits 8 to 26 of a material key.
constexpr uint32 MaterialIndex(uint32 key) { return (key >> 8) & ((1u << 19) - 1); }

// The twelve counts of a material index.
struct typeMaterialCounts {
  int wQ, bQ, wR, bR, wBL, wBD, bBL, bBD, wN, bN, wP, bP;
};

// Decodes a table index into its counts.
void CalculateMaterialValue(int index, typeMaterialCounts *c);
// The balance as four 16-bit lanes (phases 32, 24, 8, 0) in one word, built from the
// piece values of the last InitMaterialValue.
uint64 ComputeValue(const typeMaterialCounts &c);
// Reads the four lanes of a packed balance back as exact signed numbers.
void ReadLanes(uint64 packed, int lanes[4]);
int WhiteWeight(const typeMaterialCounts &c);
int BlackWeight(const typeMaterialCounts &c);
uint8 InitTokens(const typeMaterialCounts &c);
uint8 InitFlags(const typeMaterialCounts &c);

// Material value of the position (White's view) when its key has the recount mark.
sint32 MaterialRecount(typePOS *POSITION, uint8 *token);
// Material value (White's view) and token of the position; sets the record's flags.
inline sint32 MaterialValue(typePOS *POSITION, uint8 *token) {
  typeDYNAMIC *D = POSITION->DYN;
  if (D->material & MATERIAL_RECOUNT) return MaterialRecount(POSITION, token);
  const typeMATERIAL &m = MATERIAL[MaterialIndex(D->material)];
  D->flags = m.flags;
  *token = m.token;
  return m.Value;
}

// ---------------------------------------------------------------------------------
// Piece-square tables.

// Opening and endgame piece-square values of the White men by square.
int ValueOpenP(int sq);
int ValueEndP(int sq);
int ValueOpenN(int sq);
int ValueEndN(int sq);
int ValueOpenB(int sq);
int ValueEndB(int sq);
int ValueOpenR(int sq);
int ValueEndR(int sq);
int ValueOpenQ(int sq);
int ValueEndQ(int sq);
int ValueOpenK(int sq);
int ValueEndK(int sq);
// Packed scores: opening in the upper half, endgame in the lower half.
inline int EndgameHalf(sint32 packed) { return (sint16)(packed & 0xFFFF); }
inline int OpeningHalf(sint32 packed) { return (packed >> 16) + (EndgameHalf(packed) < 0 ? 1 : 0); }
// A packed score built from its halves; sums are kept unsigned so that they wrap.
constexpr uint32 Score(int opening, int endgame) { return (uint32)(opening * 65536 + endgame); }
// Blend of a packed score by the phase units (0 to 32), truncating toward zero.
inline int Blend(uint32 packed, int phase) {
  return (OpeningHalf((sint32)packed) * phase + EndgameHalf((sint32)packed) * (32 - phase)) / 32;
}

// ---------------------------------------------------------------------------------
// Pawn structure, king shelter and the pawn hash.

// Pawn-hash entry: four 64-bit words; in the table word 0 holds the pawn key XOR
// words 1 to 3.
struct typePawnEval {
  uint64 PAWN_HASH;
  uint8 wPfile_count, bPfile_count, OpenFileCount, locked;
  uint32 wKdanger;
  uint32 bKdanger;
  uint8 wPlight, wPdark, bPlight, bPdark;
  uint8 wPassedFiles, bPassedFiles, wDrawWeight, bDrawWeight;
  uint32 SCORE;
};
static_assert(sizeof(typePawnEval) == 32, "a pawn-hash entry is four 64-bit words");

extern typePawnEval *PawnHash;
extern uint64 PawnHashSize;

// King-shelter description for a king on one file.
struct typePAWNptr {
  uint64 EDGE, MIDDLE, CENTER;
  uint8 ShelterEdge[8], ShelterMiddle[8], ShelterCenter[8];
  uint8 StormEdge[8], StormMiddle[8], StormCenter[8];
  uint8 ShelterDiag[8];
  uint8 ZERO, VALU_ZERO;
};
extern typePAWNptr PAWNptr[8];

// Shelter-and-storm danger of a king standing on sq.
int WhiteKingDanger(typePOS *POSITION, int sq);
int BlackKingDanger(typePOS *POSITION, int sq);
// Computes the entry of the position's pawns and kings into *RESULT (with the plain
// key) and stores it, folded, in the pawn hash.
void PawnEval(typePOS *POSITION, typePawnEval *RESULT);
// Copies the pawn-hash entry of key into *copy; true when the copy belongs to key.
bool PawnHashRead(uint64 key, typePawnEval *copy);

// ---------------------------------------------------------------------------------
// Terms of the full evaluation and the endings.

// Piece activity and king safety (packed, White's view); fills the record's attack,
// x-ray and checker sets and the position's x-ray owners.
uint32 PieceActivity(typePOS *POSITION, const typePawnEval *PE);
extern const uint64 CrampFile[8];
// Passed-pawn terms of the full evaluation (packed, White's view); needs the attack
// sets of the record.
uint32 PassedPawnTerms(typePOS *POSITION, const typePawnEval *PE);
// Kings and pawns only: the value (White's view) with White, or Black, to move; fills
// the attack and checker sets.
sint32 KingPawnWhite(typePOS *POSITION, const typePawnEval *PE, sint32 matval, uint8 token);
sint32 KingPawnBlack(typePOS *POSITION, const typePawnEval *PE, sint32 matval, uint8 token);
// Drives the bare king towards the corner the bishop can cover (bishop and knight
// against king); v is White's view.
sint32 CornerDrive(typePOS *POSITION, sint32 v);
// Lone-minor draw patterns: true when White's (Black's) winning chances are nil.
bool WhiteMinorDraw(typePOS *POSITION);
bool BlackMinorDraw(typePOS *POSITION);

// King-and-pawn-against-king bitbase: byte = attacking king x 384 + defending king x
// 6 + (pawn rank index - 1), bit = pawn file; 1 when the attacking side wins.
extern uint8 BrenitWTM[24576];  // the pawn's side to move
extern uint8 BrenitBTM[24576];  // the defending side to move
void InitKPK();
// The attacking side wins; the pawn moves up the board.
inline bool KPKWin(int attacking_king, int defending_king, int pawn, bool attacker_to_move) {
  const uint8 *table = attacker_to_move ? BrenitWTM : BrenitBTM;
  return (table[attacking_king * 384 + defending_king * 6 + (pawn >> 3) - 1] >> (pawn & 7)) & 1;
}

// ---------------------------------------------------------------------------------
// Evaluation hash, fifty-move scaling and score noise.

constexpr int EVAL_HASH_SIZE = 32768;  // entries, a power of two
alignas(64) extern uint64 EvalHash[EVAL_HASH_SIZE];
// The entry that holds key.
inline uint64 &EvalHashEntry(uint64 key) { return EvalHash[key & (EVAL_HASH_SIZE - 1)]; }
// Evaluation-hash entries are read and written as whole words, so that a reader never
// sees the key bits of one entry with the value of another.
inline uint64 EvalHashLoad(uint64 key) { return __atomic_load_n(&EvalHashEntry(key), __ATOMIC_RELAXED); }
inline void EvalHashStore(uint64 key, sint32 value) {
  __atomic_store_n(&EvalHashEntry(key), (key & ~0xFFFFULL) | (uint16)value, __ATOMIC_RELAXED);
}

// The value scaled towards a draw as the fifty-move count grows (White's view).
inline sint32 FiftyMoveScale(sint32 v, int reversible) {
  if (reversible <= 50) return v;
  int k = 114 - reversible;
  return v * (k > 0 ? k : 0) / 64;
}

struct RAND {
  alignas(64) uint64 RandKey;
};
extern RAND Rand[4];
// Advances the generator of one thread and returns its next 32-bit draw.
uint32 Random32(int cpu);
// The noise that a draw gives: RANDOM_COUNT terms of RANDOM_BITS bits and a sign bit.
sint32 ScoreNoise(uint32 draw);

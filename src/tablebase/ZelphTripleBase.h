// Win/draw/loss tablebases: the triple tables of at most three units, loaded whole
// into memory.  Loading is shared by the engine and the builder; the probe (its
// square-order tables and its lookup) is the engine's alone.
#pragma once

#include "ZelphTotalBase.h"

constexpr int MAX_TRIPLE_BASES = 1024;

// One loaded triple table.  Outcome codes are 1 win, 2 draw, 3 loss for White to
// move; the run stream counts states, which rank the outcomes by frequency.
struct ZelphTripleBase {
  uint8 *data;   // the run stream, whole blocks only
  int *ind;      // block start table, padded to a power of two entries
  int prop_ind;  // bytes per block of the run stream
  uint8 w[4];    // outcome code of the states ranked 1, 2, 3; w[2] = 0: one outcome only
  uint8 wi[4];   // state of each outcome code
  sint8 p[4];    // unit code of each slot, in name order
  int cnt;       // positions the file covers
  int index;     // entries of the padded block start table minus one
  int by;        // bytes of run stream
  int bs;        // depth of the binary search over the blocks, -1 below two blocks
  uint16 m[4];   // index multiplier of each slot
  char nome[8];  // internal name
};

extern ZelphTripleBase TABLE_TRIPLE_BASES[MAX_TRIPLE_BASES];
extern int NUM_TRIPLE_BASES;
extern int TRIPLE_BASE_TABLE[65536];
extern uint64 bytesTRIPLE, indTRIPLE, indTRIPLEx;
extern char TRIPLE_DIR[TB_DIR_SIZE];

// The square order of each kind of unit in a triple file, each ended by 255.
extern const uint8 ENUMn[65], ENUM_ALF[65], ENUM_BI_PED[49], ENUM_NE_PED[49], ENUM_BLOCKED[41], ENUM0[2];
// The square order of a unit code (ENUM0 for an absent slot).
const uint8 *triple_lista(int code);

// Names and registry.
void INIT_TRIPLE_BASE();
void un_windows_triple(char *name);
// Fills p, m and nome from a name and writes its keys with number NUM_TRIPLE_BASES;
// false, with nothing written, for a name that cannot be a triple table.
bool zelph_triple_utilita(ZelphTripleBase *record, const char *name);
ZelphTripleBase *cog_triple(const char *text);

// Loading.
void GetTripleBase(const char *directory);
void load_triple(const char *name, const char *directory);
void triple_statistica();
void CleanupTriple();

// The probe (engine only).
extern uint8 nMUNE[64], alfMUNE[64], bipedMUNE[64], nepedMUNE[64], BLOCKED_MUNE[64];
extern const uint8 NX[4][2];
void READY_TRIPLE_BASE();
bool TRIPLE_opera(type_PiSq *PQ, int *num, int *pos);
// The outcome code (1..3) of position number n of a table, 0 when n is not one.
int triple_esito(const ZelphTripleBase *tb, int n);
// Answers 1 (the side to move wins), 0 (draw) or -1 (loses) through *value; false
// when no loaded table can answer.  Needs the attack sets of the current record.
bool TRIPLE_VALUE(typePOS *POSITION, int *value);

// Total tablebases: table names and unit codes, the registry of tables, position
// indexing, the directory scan and index files, the block decoder, the page cache
// and the probes.  Shared by the engine and the builder; the probes make their
// en-passant captures with the host program's Make and Undo.
//
// Unit codes: pawn 1, knight 2, bishop 4, rook 6, queen 7, Black 8 higher, and 8 for
// a blocked pawn pair (a White pawn with a Black pawn directly in front of it, one
// colourless unit).  Every table holds White-to-move positions; Black to move is
// looked up with colours exchanged.
#pragma once

#include <cstdio>
#include <cstring>

#include "../board/Quorvin.h"

constexpr int MAX_TOTAL_BASES = 1024;  // records per registry
constexpr int TB_DIR_SIZE = 1024;      // directory texts, terminator included
constexpr int TB_NAME_SIZE = 32;       // a table's internal name, terminator included
constexpr int TB_PATH_SIZE = TB_DIR_SIZE + 64;
// The longest directory path a table's record holds, with the "/" the record adds
// and the terminator.
constexpr int TB_DIR_MAX = TB_DIR_SIZE - 2;
inline bool DirectoryFits(const char *directory) { return strlen(directory) <= (size_t)TB_DIR_MAX; }
constexpr uint32 TB_PAGE = 65536;  // value bytes per block and per cache page
constexpr uint32 TB_SUPERBLOCK = 1u << 20;
// The read buffer of one stored block or superblock.
constexpr uint32 TB_BLOCCO_SIZE = (1u << 20) + 128;
// Room the block decoder needs for its move-to-front stream: the start list and one
// token per byte of the last column, which can exceed a page for high-entropy blocks.
constexpr uint32 TB_MTF_SIZE = TB_PAGE + 512;

// One registered total table.  The fields from `sbuf` to `PER`, `PawnMult8`, `supp`,
// `simm`, `MEMORIA`, the work-file handles and the slice lengths belong to the
// builder's work data.
struct ZelphTotalBase {
  uint64 m[4];                                  // index multiplier of each slot
  uint8 *sbuf, *data, *mbuf, *vbuf, *pbuf;      // builder work bytes and bit slices
  uint8 *MAR, *VIT, *PER;                       // builder bitmaps (memory mode)
  uint8 p[4];                                   // unit code of each slot, in name order
  uint64 pro;                                   // indexes of the table
  uint64 PawnMult;                              // positions per king slice
  uint64 PawnMult8;                             // builder: bytes of one bit slice
  uint64 supp;                                  // builder: records in the SUPP file
  sint32 num;                                   // the record's own number
  uint32 *indici;                               // cumulative block offsets (mod 2^32)
  uint32 indici_num;                            // entries of `indici`
  uint32 BLOCCO_pro;                            // positions per stored unit: 2^16 or 2^20
  uint32 BWT;                                   // block kind from the index header
  uint8 PEDONE;                                 // some slot holds a pawn or blocked pair
  uint8 simm, MEMORIA;                          // builder flags
  uint8 TYPE;                                   // block kind decoded; always 5
  uint8 Fdata_rotto;                            // the data file could not be opened
  FILE *Fdata;                                  // the data file, opened on first use
  FILE *Frima, *Fvit, *Fmar, *Fper, *Fsupp;     // builder work files
  int *rima_pro, *vit_pro, *per_pro, *mar_pro;  // builder: stored slice lengths
  uint32 supp_indice[8];                        // wrap points of `indici`, all ones unused
  char DIR_NOME[TB_DIR_SIZE];                   // directory of the files, ending in "/"
  char string[TB_NAME_SIZE];                    // internal name used in the file names
};

// The units of one position as the indexing sees them.
struct type_PiSq {
  uint8 pi[4];     // unit codes in ascending order of their squares
  uint8 sq[4];     // unit squares (a blocked pair at its White pawn)
  uint8 wK, bK;    // king squares
  uint8 wtm;       // White to move
  uint8 pedone;    // some unit is a pawn or a blocked pair
  uint32 n;        // number of units
  uint64 Blocked;  // input: White pawns to be read with their blocker as one unit
};

// ---------------------------------------------------------------------------------
// Names, codes and the registry of total tables.

extern ZelphTotalBase TABLE_TOTAL_BASES[MAX_TOTAL_BASES];
extern int NUM_TOTAL_BASES;
extern uint64 TOT_INDICI;
// Keyed by four unit codes c0 x 4096 + c1 x 256 + c2 x 16 + c3: -1, or the table
// number in bits 0-15 and, for each slot j, the key position holding it in bits
// 16 + 2j and 17 + 2j.
extern int TotalBaseTable[65536];
extern int col_scamb[16];
extern char TOTAL_BASE_DIRECTORY[TB_DIR_SIZE];
extern char COMPRESSA_PREFISSO[TB_DIR_SIZE];

// Unit code of a name letter; 0 for any other character.
int codice_lettera(char c);
// Key of four unit codes in the lookup tables.
inline int chiave_codici(int c0, int c1, int c2, int c3) { return (c0 << 12) | (c1 << 8) | (c2 << 4) | c3; }
// True when a name (already in internal form, "0" counting as padding) may be
// registered as a table of at most `max_units` units: unit letters only, and equal
// units next to each other, so that the slot multipliers and the index agree.
bool nome_valido(const char *name, int max_units);

void ZelphTotal_azzera();  // empty registry, every record without an open file
// Registers a table in `record`, which must be record NUM_TOTAL_BASES; false when
// nothing was registered (material known, name refused, or registry full, which
// sends a line naming the table).
bool ZelphTotal_add(ZelphTotalBase *record, char *name, const char *directory);
int ZelphTotal_scop(const char *name);
void ZelphTotal_sott(const char *name);
// Takes back the latest registration: its keys, its offset table and its number.
void ZelphTotal_annulla(ZelphTotalBase *tb);
void un_windows(char *name);
int nome_canonico(char *name, uint8 *simm);

// Multipliers of four slot codes; `triple` applies the rule of the triple tables.
void moltiplicatori(const uint8 *codes, uint64 *m, bool triple);

// ---------------------------------------------------------------------------------
// Position indexing.

extern uint8 lanc_oriz[64], lanc_vert[64], lanc_diag[64];
extern uint8 lanc_norm[8][64];
extern uint8 oLANC[64][64];
extern uint8 lanc_pedone[4][64];
extern sint16 RE_normale[4096], RE_pedone[4096];
extern uint16 inverso_normale_re[462], inverso_pedone_re[1806];
extern int STESSO2[64][64];
extern int STESSO3[64][64][64];
extern int (*STESSO4)[64][64][64];  // builder only
extern uint16 Sq2Normal[2016], Sq2Pawn[1128], Sq2Blocked[780];
extern uint32 quad_tre_normale[41664], quad_tre_pedone[17296], quad_tre_blocked[9880];
extern uint32 quad_quat_normale[635376], quad_quat_pedone[194580], quad_quat_blocked[91390];

// Binomial coefficient C(n, k) for the small arguments of the index arithmetic.
uint64 binomiale(uint64 n, int k);

void InitTotalBaseUtility(bool builder);
// The blocked pairs an index reads as one unit: the first and third of every run of
// horizontally adjacent White pawns that each have a Black pawn directly in front.
uint64 coppie_bloccate(const typePOS *POSITION);
bool BITBORDO_PQ(const typePOS *POSITION, type_PiSq *PQ);
bool tot_ind_ott(type_PiSq *PQ, int *num, uint64 *ind, uint64 *diag, int *slice);
bool ott_indice(type_PiSq *PQ, uint64 *ind, uint64 *diag, int *slice);
bool fare_PQ(type_PiSq *PQ, int *value, uint64 *ind, uint64 *diag, int *slice);

// ---------------------------------------------------------------------------------
// Directory scan and registration.

// Sends the reading line and hands every entry of the directory whose name begins
// with the prefix, or with the prefix in lower case, to `take` (the rest of the
// name, the directory); sends the not-found line when it cannot be opened, and a line
// with the limit when its path is too long for a table's record.
void scansione(const char *directory, const char *prefix, void (*take)(const char *name, const char *directory));
void GetTotalBase(const char *directory);
int ZelphTotal_registro(const char *name, const char *directory);
int STAT(const char *file);
// Opens a table file for binary reading: only a regular file is opened, so a FIFO or
// a device in a table file's place cannot hold the program.  The one wait is for a
// regular file under another process's write lease, until the lease is given up or
// the kernel breaks it (after /proc/sys/fs/lease-break-time seconds).
// Null when the file is not opened, with errno the reason, or 0 when the path names
// something other than a regular file; `size`, when given, receives the file's size.
FILE *apri_tabella(const char *path, uint64 *size = nullptr);
// File offset of entry `entry` of a table's offsets, counting its wrap points.
uint64 offset_vero(const ZelphTotalBase *tb, uint32 entry);

// ---------------------------------------------------------------------------------
// Block format and decoder.  The decoders take the stored length and the room of
// their output, and answer -1 (or false) for data that no encoder writes; a code
// longer than 24 bits ends the process.

// Called, when set, after the decoder's message and just before a code longer than 24
// bits ends the process, so that the program can remove the files it was writing.
extern void (*TB_FINE_FATALE)();

int huffman_annul(const uint8 *in, uint64 in_len, uint8 *out, uint64 out_cap);
int blocco_decompressa(uint8 *out, uint64 out_cap, const uint8 *in, uint64 in_len, int kind);
// Work slices of the builder, decoded in place: `buf` holds `stored` bytes and has
// room for the raw length R.
bool dehuffman1(uint8 *buf, uint64 stored, uint64 R);
bool dehuffman2(uint8 *buf, uint64 stored, uint64 R);
void data_ripar(uint8 *out, const uint8 *nibbles, uint64 n);

// ---------------------------------------------------------------------------------
// Page cache and probes.

extern uint64 TB_CACHE_COUNT;
extern uint32 espul_conto;
extern int fc;
// Pages of registered tables that could not be read or decoded, and the number of the
// table of the last one.  A probe answers such a page's positions with no value, as it
// does a position without one; a caller that must tell the two apart compares the
// count before and after its probe.
extern uint64 TB_PAGINE_ROTTE;
extern int TB_PAGINA_ROTTA_NUM;
// Probes that found no registered table under any reading of the position's units,
// and the unit codes of the last reading of the latest one, with the side to move's
// men as White's (the codes of the table it looked for).  A caller that must tell a
// missing table from a position without a value compares the count before and after
// its probe.
extern uint64 TB_SENZA_TAVOLA;
extern uint8 TB_SENZA_TAVOLA_CODICI[4];

void InitInitTotalBaseCache(uint64 mb);
// Reads from `F`, the table's data file, the stored unit that holds position `pos`
// into `unit` (room for TB_BLOCCO_SIZE bytes) and decodes the position's block into
// `page`; false when the unit cannot be read or the block does not give exactly the
// positions it holds.  The probes and the builder's statistics both read blocks
// through here, so that both refuse the same blocks.
bool blocco_leggi(const ZelphTotalBase *tb, FILE *F, uint64 pos, uint8 *unit, uint8 *page);
void SetTotalBaseCache(sint64 mb);
const uint8 *scopPILA(ZelphTotalBase *tb, uint64 pos);
int tot_valu(ZelphTotalBase *tb, uint64 pos);
void re_fetta(ZelphTotalBase *tb, uint64 slice);
bool TotalBaseScore(typePOS *POSITION, int *value);
bool ZelphTotalBaseScore(typePOS *POSITION, int *value);

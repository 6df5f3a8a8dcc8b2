// zelphbuild: the tablebase builder.  Its own board, the generator tables, the work
// data of a build, the population, the un-move arithmetic, the retrograde passes, the
// finishing into compressed files, the block compressor, the build schedule, the
// statistics and the re-indexer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "../board/Quorvin.h"
#include "../board/arrays.h"
#include "../board/bits.h"
#include "../board/make.h"
#include "../board/movegen.h"
#include "../board/occupancy.h"
#include "../tablebase/ZelphTotalBase.h"

// Room for a file name: a directory, a prefix and a table name.
constexpr size_t BUILD_PATH = 2 * TB_DIR_SIZE + 2 * TB_NAME_SIZE;

// ---------------------------------------------------------------------------------
// Fatal exits and files to remove on them.

// Prints the message, removes the files of the build in progress, flushes standard
// output and ends the process with status 1, from any thread.
[[noreturn]] void BuilderFatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The same clean-up for a fatal exit that prints its own message and ends the process
// itself: the block decoder's, through TB_FINE_FATALE.
void BuilderEnding();
// Files that a fatal exit removes: the work and temporary files of the running build.
void ForgetOnFatal(const char *path);
void RemoveOnFatal(const char *path);

// Creates a file of the running build for writing and reading back.  Whatever stands
// under the name is removed first and the file is made anew, exclusively and without
// following a link, so that nothing the builder writes goes through a link to another
// file.  A fatal exit removes the file; one that cannot be made ends the build with
// "Cannot create <path>: <reason>".
FILE *FreshFile(const char *path);

// ---------------------------------------------------------------------------------
// Board: its make and undo, and its WhiteCaptures and BlackCaptures, carry the
// engine's names (board/make.h, board/movegen.h); the builder never links the engine's.

typeMoveList *GenCapturesTotal(typePOS *POSITION, typeMoveList *LIST);
// White's legal moves that neither capture nor promote; *ep receives the
// destinations of the counted double steps that a Black pawn could take en passant.
int CountWhite(typePOS *POSITION, uint64 *ep);

// ---------------------------------------------------------------------------------
// Generator tables.

extern uint64 RAGGIO_N[64], RAGGIO_S[64], RAGGIO_E[64], RAGGIO_O[64];
extern uint64 RAGGIO_NE[64], RAGGIO_NO[64], RAGGIO_SE[64], RAGGIO_SO[64];
extern char AMMET[64][64];
extern uint16 RIMAP_NORMALE[462], RIMAP_PEDONE[1806];
extern sint16 FINE_DES_NORMALE[462][8], FINE_DES_PEDONE[1806][8];
// The destination slices that step k of the processing order reaches, ended by -1.
extern sint16 PASSO_DES_NORMALE[462][10], PASSO_DES_PEDONE[1806][10];
void iniz_vario();

// ---------------------------------------------------------------------------------
// Block compressor.

// Room the Huffman coder may write for n input symbols.
inline size_t HuffmanBound(size_t n) { return 1282 + 3 * (n > 256 ? n : 256); }
// Room compressa needs for a block of n value bytes.
inline size_t CompressBound(size_t n) { return 3 * n + 2048; }

int compressa(uint8 *buffer, int n, int kind);
int rle_fare(uint8 *buffer, int n);
int huffman_fare(const uint8 *input, int N, uint8 *output);
int huffman1(uint8 *slice, uint8 *output, int R);
int huffman2(uint8 *slice, uint8 *output, int R);
void data_scisma(const uint8 *input, uint8 *nibbles, int n);

// ---------------------------------------------------------------------------------
// Command line and driver.

extern int MEMORIA;  // "--mem": builds keep their work data in memory

void TotalBaseInit();
int argomenti_lavora(int argc, char **argv);
// Strict checks of a table name as typed: the internal form (unit letters, then "0"
// padding up to four characters) or the king form (KQKr); writes the canonical
// internal name.  The triple form (Kwqbr) is accepted for the triple action.
bool CheckTableName(const char *arg, int max_units, char *canonical);
bool CheckTripleName(const char *arg, char *canonical);

// ---------------------------------------------------------------------------------
// Work data of a build: a work byte and the won (MAR), processed (VIT) and lost (PER)
// bits of every position.  The bits of slice s occupy PawnMult8 bytes of their own.

enum : uint8 {
  WB_BROKEN = 126,    // a placement that cannot occur in play; carries VIT
  WB_UNSET = 127,     // no counter: won through a conversion, or no placement reaches it
  WB_DRAWN = 129,     // stalemate, or a drawing conversion before a winning one
  WB_LOST0 = 130,     // lost at once; 130 + N lost in won-position pass N
  WB_LOST_SUPP = 245  // lost in pass 115 or later; the pass is in the SUPP file
};
constexpr int SUPP_FIRST_PASS = 115;  // passes from this one on record their losses
constexpr int SUPP_GROUPS = 42;       // files the SUPP file is split into at finishing
constexpr int MAX_LOSS_DEPTH = 247;   // 3 + N must stay a value byte below 251

// Byte of the bit arrays that holds position (slice, index).
inline uint64 BitByte(const ZelphTotalBase *tb, uint64 slice, uint64 index) {
  return slice * tb->PawnMult8 + (index >> 3);
}
inline bool GetBit(const uint8 *bits, uint64 byte, uint64 index) { return (bits[byte] >> (index & 7)) & 1; }
inline void SetBit(uint8 *bits, uint64 byte, uint64 index) { bits[byte] |= (uint8)(1 << (index & 7)); }
inline void ClearBit(uint8 *bits, uint64 byte, uint64 index) { bits[byte] &= (uint8) ~(1 << (index & 7)); }

// Allocates the memory-mode work data of a table; a table too large for memory ends
// the build with a message that points to disk mode.
void AllocateWorkData(ZelphTotalBase *tb);
void FreeWorkData(ZelphTotalBase *tb);

// ---------------------------------------------------------------------------------
// Population, passes, finishing and schedule.

extern int NUMERO_DI_ITERAZIONE;

void popolare(typePOS *POSITION, const int *PI, ZelphTotalBase *tb);
void DrawBoard(typePOS *POSITION);
// Places the men of a position on an empty board, White to move: kings and units of
// the given codes (a bishop takes the code of its square's colour, a blocked pair puts
// a White pawn on its square and a Black pawn above it).
void SetupPosition(typePOS *POSITION, int wK, int bK, const int *codes, const int *squares, int units);

// The probes of smaller tables a build makes: ZelphTotalBaseScore of a position, and
// the value byte of an indexed position (PQ, White to move), as the probes answer.  A
// table whose block of the position cannot be read ends the build with its file and
// the position.
bool BuildProbe(typePOS *POSITION, int *value);
// The same for a position whose value the build needs: *absent tells whether no table
// is registered for it under any reading of its units, and then `name` (room for 16
// characters) receives the name of the table its last reading looked for.
bool BuildProbe(typePOS *POSITION, int *value, bool *absent, char *name);
int BuildValue(ZelphTotalBase *tb, uint64 pos, const type_PiSq &PQ);

uint64 fareRIMA(ZelphTotalBase *Tot1, int iter, ZelphTotalBase *Tot2);
uint64 fareMARCO(ZelphTotalBase *Tot1, int iter, ZelphTotalBase *Tot2);

void fine_rtb_memoria(ZelphTotalBase *tb);
void fine_disco(ZelphTotalBase *tb);
void supp_42_iniz(ZelphTotalBase *tb, uint64 *supp_conto);

// Builds a table with its colour twin once its smaller tables are there (built first
// with recursion); false when a missing one left it unbuilt.
bool TotalBasePrepare(const char *name, int recurse);
// The line of a table that a build needs and does not find, named as the build looked
// it up: "Needed dependency <name> unavailable".
void NeededDependency(const char *name);
void RTBfare(const char *name, uint8 simm);
void NOME_INVERSO(const char *name, char *twin);
void simmetria(const char *name, char *twin);

// The statistics and the re-indexed copy of a finished table; false when the table is
// not found or its statistics or copy cannot be made.
bool TotalBaseStats(const char *name, const char *typed);
bool TotalBaseReindex(const char *name, const char *typed);

// ---------------------------------------------------------------------------------
// Triple tables.

// Checks the total tables this material is read from, then the triple tables its
// probe needs (building them first with recursion), then builds it; false when the
// table was not written.
bool triple_disposto(const char *name, int recurse);
// False, with nothing written, when no position of the material was found in its
// total table or a capture or promotion reached a material without a table.
bool TripleBaseMake(typePOS *POSITION, int c0, int c1, int c2, const char *name);
// The three outcome codes ranked by their counts C[1..3], most first; on equal counts
// a draw before a win before a loss.
void TripleRank(const uint64 *C, int *ranked);
// The full form of a triple file: the outcome (1..3) of position i in bits 2(i mod 4)
// of byte i / 4, the ranked outcomes and the letters of the table's name.
std::vector<uint8> TripleFullForm(const uint8 *packed, uint64 count, const int *ranked, int letters);

// The claim of this process on a table it builds (or on a triple table, named with its
// "TRIPLE." prefix) in a directory, for the life of the object.  A table that another
// zelphbuild is building, or a lock that cannot be had, ends the run with a message;
// with `must` false it leaves the claim not held instead.
struct TableLock {
  TableLock(const char *dir, const char *file, bool must = true);
  ~TableLock();
  TableLock(const TableLock &) = delete;
  TableLock &operator=(const TableLock &) = delete;
  char path[BUILD_PATH];
  int fd = -1;
  bool held = false;

 private:
  // Takes the lock; false, with the reason in `why`, when it cannot be had.
  bool Take(const char *file, char *why, size_t size);
};

// The directory of a registered table's files, without the "/" its record ends with.
std::string TableDirectory(const ZelphTotalBase *tb);

// Removes what a killed build or re-indexing of a table left in the table's directory
// (lock, work, SUPP and temporary files) once the table is complete there, unless
// another zelphbuild holds the table's lock.
void ClearLeftovers(const ZelphTotalBase *tb);

// Creates a directory and its parents; false on failure.
bool MakeDirectories(const char *path);

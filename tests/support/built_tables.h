// Tablebases built by the real zelphbuild, once per build tree and builder binary,
// and the engine's probe of them.
#pragma once

#include <string>
#include <vector>

#include "board/Quorvin.h"
#include "solver.h"

// The directory holding "ZelphTotalBase" and "ZelphTripleBase": the total tables of
// every material of at most one unit, of KQKR with its twin, and the triple tables
// of the same materials.
const std::string &BuiltTables();
// The materials of BuiltTables, colour twins included.
extern const char *const kBuiltMaterials[];

// Empties the engine's registries and registers the built total tables (and loads
// the triple tables when asked).
void UseBuiltTables(bool triple);

// The engine's board of a solver board, with zeroed per-ply records: no castling,
// no en passant.
struct ProbeBoard {
  typePOS P{};
  typeDYNAMIC stack[64]{};
  ProbeBoard() { P.DYN = P.DYN_ROOT = stack + 1; }
  void Set(const solver::Board &b, bool wtm);
};
// Total-table value byte of a solver board through the engine's probe; 0 when the
// probe answers nothing.
int TotalValue(const solver::Board &b, bool wtm);
// The FEN of a solver board with no castling and no en passant.
std::string FenOf(const solver::Board &b, bool wtm);

// Every White-to-move position a triple file of the material covers (on every
// `step`-th king slice), probed through the engine's triple probe, which resolves
// captures and checks itself, against the total tables.
struct TripleTally {
  uint64 positions = 0, refused = 0, wrong = 0;
  std::vector<std::string> samples;  // the first wrong positions
};
TripleTally CheckTripleTable(const char *name, int step);

// Start-up of the builder's tables for its tests, and small helpers shared by them.
#pragma once

#include <string>
#include <vector>

#include "../../src/builder/Zelph_gen_mossa.h"
#include "probe_board.h"
#include "solver.h"

// A fresh empty directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// A board with its own stack of per-ply records.
struct TestBoard {
  typePOS P{};
  typeDYNAMIC stack[16]{};
  TestBoard() { P.DYN = P.DYN_ROOT = stack; }
};

// The regular files below a directory, relative to it and sorted.
std::vector<std::string> RegularFiles(const std::string &dir);

// Empties the registry: closes the tables' data files and frees their offset tables.
void ResetRegistry();

// Registers every table of the subdirectories 3 and 4 of `root`, after emptying the
// registry and the page cache.
void RegisterTables(const std::string &root);

// Value byte the project's probe gives a solver board, 0 when it answers nothing.
int ProbeValue(const solver::Board &b, bool wtm);

// Damages blocks of the finished table `name` in `dir` (every block when `blocks` is
// empty) the way a bad disk might: each keeps its size, but its Huffman stream claims
// 0xFFFFFFFF symbols, so that it no longer decodes.
void DamageBlocks(const std::string &dir, const std::string &name, const std::vector<uint32> &blocks = {});

// A test-only writer of tablebase files, written from the file formats alone: blocks
// of kind 5 (run-length coding, a plain Burrows-Wheeler transform, move-to-front
// coding and a Huffman code), total-table index and data files in the normal and
// the superblock layout, and triple files in both forms.  It lets the readers be
// tested against files that no builder wrote.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tbw {

using Bytes = std::vector<uint8_t>;

// The stages of a block, each the inverse of one decoder stage.
Bytes RleEncode(const uint8_t *values, size_t n);
// Sorted rotations; *primary is the sorted place of rotation 0.
Bytes BwtLastColumn(const Bytes &in, uint32_t *primary);
Bytes MtfEncode(const Bytes &last);
// A Huffman stream of the symbols.  With `lengths` (256 entries, 0 for symbols that
// do not occur) that prefix code is used instead of the optimal one.
Bytes HuffmanStream(const Bytes &symbols, const std::vector<int> *lengths = nullptr);
// A whole kind-5 block of value bytes.
Bytes Block(const uint8_t *values, size_t n, const std::vector<int> *lengths = nullptr);

// Geometry of a total table by the rules of its name: positions per king slice and
// the number of positions.
struct Geometry {
  uint64_t pawn_mult;
  uint64_t slices;
  uint64_t pro;
};
Geometry TotalGeometry(const std::string &name);
Geometry TripleGeometry(const std::string &name);

using ValueFn = std::function<uint8_t(uint64_t)>;
// The value that reveals a position's number.
inline uint8_t Revealing(uint64_t pos) { return (uint8_t)(3 + pos % 200); }

// The stored blocks of a table, and its index offsets (modulo 2^32).  An empty value
// function stands for Revealing, which is written much faster.
struct TotalFiles {
  Bytes index, data;
};
TotalFiles TotalTable(const std::string &name, const ValueFn &value, bool superblock = false);
// Writes "iCOMP."+name and "COMP."+name into `dir`.
void WriteTotal(const std::string &dir, const std::string &name, const ValueFn &value, bool superblock = false);

// Triple files: the run-coded full form, or the two bytes of a single outcome when
// every position has it.  `outcome` gives 1 win, 2 draw, 3 loss for every position.
Bytes TripleFile(const std::string &name, const std::vector<uint8_t> &outcome);
void WriteFile(const std::string &path, const Bytes &bytes);
Bytes ReadFile(const std::string &path);

// A fresh empty directory under the system's temporary directory.
std::string TempDir(const std::string &tag);

}  // namespace tbw

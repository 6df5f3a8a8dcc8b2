/*
 * Has the builder program write tables into a cache directory, then checks the engine's triple
 * probe against its total probe position by position. BuiltTables runs the builder under a file
 * lock when the stored stamp no longer matches the builder binary, and UseBuiltTables registers
 * the result with the engine. ProbeBoard::Set turns a solver board into the engine's board, and
 * both TotalValue and CheckTripleTable probe through it. The tables must be registered before
 * either of them is called, because they probe whatever the engine has loaded.
 */
#include "built_tables.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "board/arrays.h"
#include "engine_process.h"
#include "tablebase/ZelphTotalBase.h"
#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

// The null entry ends the list: Build walks it without a count.
const char *const kBuiltMaterials[] = {"", "Q", "R", "B", "N", "P", "Z", "q", "r", "b", "n", "p", "Qr", "Rq", nullptr};

namespace {

// Returns void because ASSERT_EQ leaves the function with a plain return. Each builder run gets
// 600000 ms to finish its output and as much again to exit.
void Build(const std::string &d) {
  const RunResult total = RunWithInput(
      ZELPHBUILD_PATH, "", 600000, {"--mem", "--recurse", "--noload-triple", "Q", "R", "B", "N", "P", "Z", "Qr"}, d);
  ASSERT_EQ(total.code, 0) << (total.lines.empty() ? "" : total.lines.back());
  std::vector<std::string> args = {"--ZelphTripleBase", "--recurse"};
  for (const char *const *m = kBuiltMaterials; *m; m++) args.emplace_back(*m);
  const RunResult triple = RunWithInput(ZELPHBUILD_PATH, "", 600000, args, d);
  ASSERT_EQ(triple.code, 0) << (triple.lines.empty() ? "" : triple.lines.back());
}

// What the tables were built by: the builder's size and modification time.
std::string Stamp() {
  struct stat st;
  if (stat(ZELPHBUILD_PATH, &st) != 0) return "";
  return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

const std::string &BuiltTables() {
  // Built once per build tree and builder binary; test processes running at once
  // wait for the first to finish them.
  static const std::string dir = [] {
    const std::string cache = BUILT_TABLES_CACHE, tables = cache + "/tables", stamp = cache + "/stamp";
    mkdir(cache.c_str(), 0755);
    const int lock = open((cache + "/lock").c_str(), O_CREAT | O_RDWR, 0644);
    // flock blocks while another process holds the lock, and the kernel drops it if that process
    // dies, so a crashed builder does not hang later runs.
    if (lock < 0 || flock(lock, LOCK_EX) != 0) abort();
    const tbw::Bytes have = tbw::ReadFile(stamp);
    const std::string want = Stamp();
    if (std::string(have.begin(), have.end()) != want) {
      // The order matters: old tables go first, new ones grow under a temporary name, and the
      // stamp is written last. A run killed in between leaves a stamp that still differs, so the
      // next run starts again.
      std::filesystem::remove_all(tables);
      const std::string tmp = cache + "/building";
      std::filesystem::remove_all(tmp);
      mkdir(tmp.c_str(), 0755);
      Build(tmp);
      rename(tmp.c_str(), tables.c_str());
      tbw::WriteFile(stamp, tbw::Bytes(want.begin(), want.end()));
    }
    close(lock);
    return tables;
  }();
  return dir;
}

void UseBuiltTables(bool triple) {
  const std::string &d = BuiltTables();
  ResetTablebases();
  Printed([&] {
    SetTotalBaseCache(16);
    for (int men = 3; men <= 4; men++) GetTotalBase((d + "/ZelphTotalBase/" + std::to_string(men)).c_str());
    if (triple)
      for (int men = 2; men <= 4; men++) GetTripleBase((d + "/ZelphTripleBase/" + std::to_string(men)).c_str());
  });
}

// Needs both kings on the board: wKsq and bKsq are written when a king is met, so without one they
// would keep the value of the previous call.
void ProbeBoard::Set(const solver::Board &b, bool wtm) {
  static const int code[7] = {0, wEnumP, wEnumN, wEnumBL, wEnumR, wEnumQ, wEnumK};
  memset(P.sq, 0, sizeof P.sq);
  memset(P.bitboard, 0, sizeof P.bitboard);
  memset((void *)stack, 0, sizeof stack);
  P.DYN = stack + 1;
  P.OccupiedBW = P.OccupiedL90 = P.OccupiedL45 = P.OccupiedR45 = 0;
  for (int s = 0; s < 64; s++) {
    if (!b[s]) continue;
    int c = code[b[s] > 0 ? b[s] : -b[s]];
    // The solver has one bishop man, while the engine has separate codes by square colour. A
    // bishop on a1, a dark square, becomes wEnumBD, and adding 8 makes it Black's.
    if (c == wEnumBL && (SqSet[s] & DARK)) c = wEnumBD;
    if (b[s] < 0) c += 8;
    P.sq[s] = (uint8)c;
    P.bitboard[c] |= SqSet[s];
    P.bitboard[c < 8 ? wEnumOcc : bEnumOcc] |= SqSet[s];
    P.OccupiedBW |= SqSet[s];
    P.OccupiedL90 |= SetL90[s];
    P.OccupiedL45 |= SetL45[s];
    P.OccupiedR45 |= SetR45[s];
    if (c == wEnumK) P.wKsq = (uint8)s;
    if (c == bEnumK) P.bKsq = (uint8)s;
  }
  P.wtm = wtm ? 1 : 0;
  // Runs last, since it works from the boards filled above. CheckTripleTable reads wAtt right
  // after Set.
  Mobility(&P);
}

int TotalValue(const solver::Board &b, bool wtm) {
  static ProbeBoard board;
  board.Set(b, wtm);
  int v = 0;
  return ZelphTotalBaseScore(&board.P, &v) ? v : 0;
}

std::string FenOf(const solver::Board &b, bool wtm) {
  static const char letters[] = " pnbrqk";
  std::string fen;
  // FEN starts at rank 8, while square 0 is a1, so ranks run downwards. A rank with one pawn on e
  // gives "4p3": the run of 4 is written before the man and the 3 after the loop.
  for (int r = 7; r >= 0; r--) {
    int empty = 0;
    for (int f = 0; f < 8; f++) {
      const int m = b[8 * r + f];
      if (!m) {
        empty++;
        continue;
      }
      if (empty) fen += (char)('0' + empty);
      empty = 0;
      const char c = letters[m > 0 ? m : -m];
      fen += m > 0 ? (char)toupper(c) : c;
    }
    if (empty) fen += (char)('0' + empty);
    if (r) fen += '/';
  }
  return fen + (wtm ? " w - - 0 1" : " b - - 0 1");
}

namespace {

// Solver men of a unit code (a blocked pair is handled by the caller).
int8_t Man(int code) {
  // Black codes are White's plus 8: code 12 gives -man[4] = -3. Codes 3 and 5 have no entry here
  // and give 0.
  static const int8_t man[8] = {0, 1, 2, 0, 3, 0, 4, 5};
  return code < 8 ? man[code] : (int8_t)-man[code - 8];
}

}  // namespace

// step must be positive or the slice loop does not advance. At most two units besides the kings
// are placed.
TripleTally CheckTripleTable(const char *name, int step) {
  TripleTally t;
  int codes[3] = {};
  for (int j = 0; j < 3 && name[j]; j++) codes[j] = codice_lettera(name[j]);
  const bool pawns = strpbrk(name, "PpZ") != nullptr;
  const int slices = pawns ? 1806 : 462;
  int len[3];
  for (int j = 0; j < 3; j++) {
    len[j] = 0;
    while (triple_lista(codes[j])[len[j]] != 255) len[j]++;
  }
  ProbeBoard pb;
  for (int s = 0; s < slices; s += step) {
    const int k = pawns ? inverso_pedone_re[s] : inverso_normale_re[s];
    // A slice unpacks to a king pair, White's square times 64 plus Black's: 81 is White on 1 (b1)
    // and Black on 17 (b3).
    const int wK = k >> 6, bK = k & 63;
    // With two equal units b stays below a, so a pair of squares is tried once and not again with
    // the units swapped.
    for (int a = 0; a < len[0]; a++)
      for (int b = 0; b < (codes[1] && codes[1] == codes[0] ? a : len[1]); b++) {
        solver::Board B{};
        B[wK] = 6;
        B[bK] = -6;
        const int at[2] = {a, b};
        bool clash = false;
        for (int j = 0; j < 2 && codes[j]; j++) {
          const int sq = triple_lista(codes[j])[at[j]];
          // Code 8 is a blocked pair: a white pawn on sq and a black pawn directly in front of it,
          // so both squares must be free.
          if (codes[j] == 8) {
            clash |= B[sq] || B[sq + 8];
            B[sq] = 1;
            B[sq + 8] = -1;
          } else {
            clash |= B[sq] != 0;
            B[sq] = Man(codes[j]);
          }
        }
        // Two blocked pairs side by side read as one pair and two pawns.
        if (codes[0] == 8 && codes[1] == 8) {
          const int a = triple_lista(8)[at[0]], b = triple_lista(8)[at[1]];
          // The file test keeps board edges apart: squares 31 (h4) and 32 (a5) differ by 1 but are
          // not neighbours, so they do not clash.
          clash |= (a == b + 1 && File(b) != 7) || (b == a + 1 && File(a) != 7);
        }
        if (clash) continue;
        pb.Set(B, true);
        if (pb.P.DYN->wAtt & SqSet[bK]) continue;  // Black in check: no position
        t.positions++;
        int v = 0, r = 0;
        if (!ZelphTotalBaseScore(&pb.P, &v) || !TRIPLE_VALUE(&pb.P, &r)) {
          t.refused++;
          continue;
        }
        // Maps the total table's byte to the triple probe's scale: 1 expects 1, 2 expects 0 and
        // other values expect -1.
        const int want = v == 1 ? 1 : v == 2 ? 0 : -1;
        // The increment sits in the condition, so every mismatch is counted but samples are kept
        // for the first three.
        if (r != want && t.wrong++ < 3)
          t.samples.push_back(FenOf(B, true) + ": total " + std::to_string(v) + ", triple " + std::to_string(r));
      }
  }
  return t;
}

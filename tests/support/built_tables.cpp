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
#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

const char *const kBuiltMaterials[] = {"", "Q", "R", "B", "N", "P", "Z", "q", "r", "b", "n", "p", "Qr", "Rq", nullptr};

namespace {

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
    if (lock < 0 || flock(lock, LOCK_EX) != 0) abort();
    const tbw::Bytes have = tbw::ReadFile(stamp);
    const std::string want = Stamp();
    if (std::string(have.begin(), have.end()) != want) {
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

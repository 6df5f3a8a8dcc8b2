/*
 * Sets up engine tables and positions for tests and mirrors FEN text between the colours. A
 * TestPosition first makes sure the tables exist, then points its per-ply records at its own array
 * and hands text to the engine's position command. The two check tests read stored attack maps, so
 * these must be current for the position, for example after Mobility.
 */
#include "engine_setup.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "board/setup.h"
#include "eval/terms.h"
#include "search/control.h"
#include "search/position_command.h"

void InitEngineTables() {
  static bool done = false;
  if (done) return;
  done = true;
  BuildTables();
  SetOptionDefaults();
  ResetPositionalGain();
  EvalHashClear();
}

bool InCheck(const typePOS *P) {
  return P->wtm ? (P->DYN->bAtt & P->bitboard[wEnumK]) != 0 : (P->DYN->wAtt & P->bitboard[bEnumK]) != 0;
}

bool MoverLeftInCheck(const typePOS *P) {
  return P->wtm ? (P->DYN->wAtt & P->bitboard[bEnumK]) != 0 : (P->DYN->bAtt & P->bitboard[wEnumK]) != 0;
}

// "e4" gives 4 + 8 * 3 = 28.
int Square(const char *text) { return (text[0] - 'a') + 8 * (text[1] - '1'); }

TestPosition::TestPosition() {
  InitEngineTables();
  memset((void *)&pos, 0, sizeof pos);
  memset((void *)records, 0, sizeof records);
  // The record pointers must be set before Set, which works on the position through them.
  pos.DYN_ROOT = pos.DYN = records;
  Set("startpos");
}

void TestPosition::Set(const std::string &command) {
  // The command line carries two 0 bytes at its end, as the line reader leaves it.
  std::vector<char> text(command.begin(), command.end());
  text.push_back(0);
  text.push_back(0);
  InitPosition(&pos, text.data());
}

std::string TestPosition::Fen() {
  char buf[88];
  return EmitFen(&pos, buf);
}

std::string MirrorFen(const std::string &fen) {
  std::istringstream in(fen);
  std::string board, side, castle, ep, rest;
  in >> board >> side >> castle >> ep;
  std::getline(in, rest);
  std::vector<std::string> ranks;
  std::stringstream b(board);
  for (std::string r; std::getline(b, r, '/');) ranks.push_back(r);
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) {
    for (char c : ranks[i]) out += isupper((unsigned char)c) ? (char)tolower(c) : (char)toupper(c);
    if (i) out += '/';
  }
  std::string rights;
  // Looks up each right with its case swapped, in the fixed order KQkq: "KQq" becomes "Qkq".
  for (char c : std::string("KQkq"))
    if (castle.find(isupper((unsigned char)c) ? (char)tolower(c) : (char)toupper(c)) != std::string::npos) rights += c;
  if (rights.empty()) rights.push_back('-');  // assigning "-" draws a false -Wrestrict from GCC 12
  // Rank 3 becomes '1' + '8' - '3' = '6'; the file stays.
  if (ep != "-") ep[1] = (char)('1' + '8' - ep[1]);
  return out + " " + (side == "w" ? "b" : "w") + " " + rights + " " + ep + rest;
}

// Test helpers: the engine's tables set up as at start-up, and positions set up from
// FEN text.
#pragma once

#include <string>

#include "board/Quorvin.h"
#include "board/setup.h"
#include "board/twins.h"

// Builds every table the engine builds at start-up; safe to call more than once.
void InitEngineTables();

// A position with its own stack of per-ply records.
struct TestPosition {
  typePOS pos;
  typeDYNAMIC records[MAX_PLY_RECORDS];
  TestPosition();
  // Runs the "position" command with this text ("startpos ...", "fen ...").
  void Set(const std::string &command);
  void SetFen(const std::string &fen) { Set("fen " + fen); }
  typePOS *operator->() { return &pos; }
  typePOS *get() { return &pos; }
  std::string Fen();
};

// The side to move is in check, by the attack maps of the current record.
bool InCheck(const typePOS *P);
// The side that has just moved left its own king attacked: the move was not legal.
bool MoverLeftInCheck(const typePOS *P);
// The square of a coordinate text such as "e4".
int Square(const char *text);

// The colour-mirrored twin of a FEN: ranks mirrored, colours, side to move, castling
// rights and the en-passant square exchanged.
std::string MirrorFen(const std::string &fen);

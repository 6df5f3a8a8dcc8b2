// The "position" command with its move list, and the new game.
#include "position_command.h"

#include <cstdlib>
#include <cstring>

#include "../board/make.h"
#include "../board/movegen.h"
#include "../board/setup.h"
#include "../board/words.h"
#include "../eval/eval.h"
#include "hash.h"

// Sets up the board from the start position or a FEN and replays the listed moves on it.
// InitPosition drives this; ReadMoves has FullMove translate a word and accepts the move only if
// the generators produce it too. NewGame resets what is kept between searches.
uint8 NEW_GAME = 0;
sint32 PREVIOUS_DEPTH = 1000, PREVIOUS_FAST = 0;

namespace {

constexpr int MOVE_WORD_MAX = 255;  // longest move word kept

void ReadMoves(typePOS *P, Words &in) {
  char word[MOVE_WORD_MAX + 2];
  typeMoveList LIST[MAX_MOVES];
  // The check test below reads the attack maps of the current record, so Mobility must run here
  // and again after Make.
  Mobility(P);
  while (!in.AtEnd()) {
    in.Next(word, MOVE_WORD_MAX + 1);
    // The root record is the second of the stack, and every move pushes one more.
    if (P->DYN - P->DYN_ROOT >= MAX_PLY_RECORDS - 1) ERROR_END("moves? %s\n", word);
    typeDYNAMIC *D = P->DYN;
    const bool in_check = P->wtm ? (D->bAtt & P->bitboard[wEnumK]) : (D->wAtt & P->bitboard[bEnumK]);
    typeMoveList *end;
    if (in_check) {
      end = EvasionMoves(P, LIST, ~0ULL);
    } else {
      end = CaptureMoves(P, LIST, ~0ULL);
      end = OrdinaryMoves(P, end);
    }
    const uint32 move = FullMove(P, word);
    bool found = false;
    for (typeMoveList *m = LIST; m < end; m++)
      if (move && MoveKey(m->move) == move) found = true;
    if (!found) ERROR_END("moves? %s\n", word);
    Make(P, move);
    // A move that leaves the mover's king attacked is not a move of the game.
    Mobility(P);
    // Make has passed the turn, so with White to move it is Black's king that must not be
    // attacked.
    if (P->wtm ? (P->DYN->wAtt & P->bitboard[bEnumK]) : (P->DYN->bAtt & P->bitboard[wEnumK]))
      ERROR_END("moves? %s\n", word);
  }
}

}  // namespace

// Squares count from a1 = 0, so e2e4 gives 12 and 28. Legality is left to the caller.
uint32 FullMove(const typePOS *P, const char *w) {
  size_t n = strlen(w);
  auto square = [](const char *c) {
    return (c[0] >= 'a' && c[0] <= 'h' && c[1] >= '1' && c[1] <= '8') ? (c[0] - 'a') + 8 * (c[1] - '1') : -1;
  };
  if (n != 4 && n != 5) return 0;
  int from = square(w), to = square(w + 2);
  if (from < 0 || to < 0) return 0;
  uint32 move = MoveWord(from, to);
  int pi = P->sq[from];
  // Castling is written as the king's move, e1g1 being 4 to 6; an ordinary king step changes the
  // number by 1, 7, 8 or 9.
  if ((pi == wEnumK || pi == bEnumK) && std::abs(to - from) == 2) move |= MOVE_CASTLE;
  if (to != 0 && to == P->DYN->ep && (pi == wEnumP || pi == bEnumP)) move |= MOVE_EP;
  if (n == 5) {
    switch (w[4]) {
      case 'n': move |= MOVE_PROMOTE_N; break;
      case 'b': move |= MOVE_PROMOTE_B; break;
      case 'r': move |= MOVE_PROMOTE_R; break;
      case 'q': move |= MOVE_PROMOTE_Q; break;
      default: return 0;
    }
  }
  return move;
}

void NewGame(typePOS *P, bool full) {
  NEW_GAME = 1;
  PREVIOUS_DEPTH = 1000;
  PREVIOUS_FAST = 0;
  ReadFEN(P, ORIGINAL_POSITION);
  if (full) {
    HashClear();
    EvalHashClear();
    ResetHistory();
    ResetPositionalGain();
    PawnHashReset();
  }
}

void InitPosition(typePOS *P, char *I) {
  NODE_CHECK = 0;
  SEARCH_ZELPH_BASES = 1;
  Words in{I};
  if (in.NextIs("startpos")) {
    in.Skip();
    ReadFEN(P, ORIGINAL_POSITION);
  } else if (in.NextIs("fen")) {
    in.Skip();
    // ReadFEN returns where it stopped, so the search for "moves" goes on from there.
    in.p = ReadFEN(P, in.p);
  }
  if (in.NextIs("moves")) {
    in.Skip();
    ReadMoves(P, in);
  }
  // Mate scores are measured from height, so the root must be 0 however many moves were replayed.
  P->height = 0;
  if (NEW_GAME) ResetPositionalGain();
}

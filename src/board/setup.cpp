// Position set-up: FEN reading and writing and the validation of a position.
#include "setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Validation evaluates the position once to fill its attack maps: the one call from
// the board up into the evaluation.
#include "../eval/eval.h"
#include "arrays.h"
#include "bits.h"
#include "words.h"

// Turns FEN text into a checked root position. The placement fills the square array, the other
// fields fill the side to move and the root record, and InitBitboards derives bitboards, rotated
// occupancies, hashes and material from these before testing legality. Each stage reads what the
// one before it stored, so the order is fixed. BOARD_IS_OK stays 0 from the start of that
// derivation until the last test has passed.
uint8 BOARD_IS_OK = 0;

const char ORIGINAL_POSITION[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

constexpr int WORD_MAX = 1023;  // longest FEN field or first word kept

// Returns 0 for any other character, which the parser treats as an error. Both bishops get the
// light-square code here; OnSquare corrects it once the square is known.
int PieceOfLetter(char c) {
  switch (c) {
    case 'P': return wEnumP;
    case 'N': return wEnumN;
    case 'K': return wEnumK;
    case 'B': return wEnumBL;
    case 'R': return wEnumR;
    case 'Q': return wEnumQ;
    case 'p': return bEnumP;
    case 'n': return bEnumN;
    case 'k': return bEnumK;
    case 'b': return bEnumBL;
    case 'r': return bEnumR;
    case 'q': return bEnumQ;
    default: return 0;
  }
}

// A bishop's code follows the colour of its square.
int OnSquare(int piece, int s) {
  // Masking with 7 drops the colour bit, so one test serves White and Black bishops.
  if ((piece & 7) == wEnumBL && (SqSet[s] & DARK)) return piece + 1;
  return piece;
}

// Walks from a8, so the first letter lands on square 56, and a '/' steps down to the a-file of the
// next rank. Squares passed over by digits keep the 0 from the memset.
void ParseFen(typePOS *P, const char *text) {
  memset(P->sq, 0, sizeof(P->sq));
  int rank = 7, file = 0;
  for (const char *c = text;; c++) {
    // File 8 means a full rank and passes here; the test below then accepts only '/'.
    if (rank < 0 || file > 8) FEN_ERROR("FEN %s col: %d tra: %d\n", text, file, rank);
    if (*c == 0) return;
    if (file == 8 && *c != '/') FEN_ERROR("FEN %s col: %d tra: %d pez: %d\n", text, 8, rank, *c);
    if (*c == '/') {
      rank--;
      file = 0;
      continue;
    }
    if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else if (int piece = PieceOfLetter(*c)) {
      P->sq[8 * rank + file] = (uint8)OnSquare(piece, 8 * rank + file);
      file++;
    } else {
      FEN_ERROR("FEN %s col:%d tra:%d pez:%d\n", text, file, rank, *c);
    }
    // The last rank has no closing '/', so the parse ends as soon as it is full.
    if (rank == 0 && file > 7) return;
  }
}

// Zeroes the first 256 records and makes the second one the root record.
void ResetRecords(typePOS *P) {
  memset((void *)P->DYN_ROOT, 0, 256 * sizeof(typeDYNAMIC));
  P->DYN = P->DYN_ROOT + 1;
  P->StackHeight = 0;
  P->height = 0;
}

// An en-passant square is kept only when the position it claims is real: the last
// move was a double step of an enemy pawn over it and an own pawn can take.
uint8 CheckedEnPassant(const typePOS *P, int s) {
  const bool w = P->wtm;
  // Besides matching the side to move, this keeps s - 8 and s + 8 on the board. With Black to move
  // and e3 (20), the pawn must stand on 28 (e4) and its origin 12 (e2) must be empty.
  if (Rank(s) != (w ? R6 : R3)) return 0;
  const int pawn = w ? s - 8 : s + 8, origin = w ? s + 8 : s - 8;
  if (P->sq[s] || P->sq[origin] || P->sq[pawn] != (w ? bEnumP : wEnumP)) return 0;
  const uint64 takers = w ? AttPw[s] : AttPb[s];
  for (int t = 0; t < 64; t++)
    if ((takers & SqSet[t]) && P->sq[t] == (w ? wEnumP : bEnumP)) return (uint8)s;
  return 0;
}

// Reads the FEN fields from the words; stops at the end of the line or at "moves".
void ReadFenWords(typePOS *P, Words &in) {
  char word[WORD_MAX + 1];
  // A missing field becomes an empty word and "moves" is left unread for the caller. Side,
  // castling and en passant refuse an empty word, while the two counters may be absent.
  auto field = [&]() {
    if (in.AtEnd() || in.NextIs("moves"))
      word[0] = 0;
    else
      in.Next(word, WORD_MAX);
    return word;
  };
  ParseFen(P, field());
  // Must come before the root record is used: it sets P->DYN and would wipe rights stored earlier.
  ResetRecords(P);
  typeDYNAMIC *D = P->DYN;

  field();
  if (word[0] == 'w')
    P->wtm = 1;
  else if (word[0] == 'b')
    P->wtm = 0;
  else
    FEN_ERROR("FEN wb %s\n", word);

  // The index is the rights mask: K adds 1, Q 2, k 4 and q 8, so "KQkq" is 15. Letters in another
  // order, such as "QK", match nothing and are refused.
  static const char *const Rights[16] = {"-", "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                                         "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};
  field();
  int oo = -1;
  for (int i = 0; i < 16; i++)
    if (strcmp(word, Rights[i]) == 0) oo = i;
  if (oo < 0) FEN_ERROR("FEN oo %s\n", word);
  D->oo = (uint8)oo;

  field();
  D->ep = 0;
  if (strcmp(word, "-") != 0) {
    if (strlen(word) != 2 || word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8')
      FEN_ERROR("FEN ep %s\n", word);
    // Needs the board and side to move already set. A well-formed square that fails the check is
    // dropped silently, not reported.
    D->ep = CheckedEnPassant(P, (word[0] - 'a') + 8 * (word[1] - '1'));
  }

  field();
  long half = word[0] ? strtol(word, nullptr, 10) : 0;
  // Clamped because the field is one byte: 300 is stored as 255, where a bare cast would give 44.
  D->reversible = (uint8)(half < 0 ? 0 : half > 255 ? 255 : half);
  field();  // the full-move number is not kept

  InitBitboards(P);
}

}  // namespace

void InitBitboards(typePOS *P) {
  BOARD_IS_OK = 0;
  typeDYNAMIC *D = P->DYN;
  // The sums and XORs below accumulate, so everything they touch starts from zero.
  memset(P->bitboard, 0, sizeof(P->bitboard));
  P->OccupiedBW = P->OccupiedL90 = P->OccupiedL45 = P->OccupiedR45 = 0;
  D->HASH = D->PAWN_HASH = 0;
  D->material = D->STATIC = 0;
  for (int s = 0; s < 64; s++) {
    int c = P->sq[s];
    if (!c) continue;
    D->STATIC += (uint32)PieceSquareValue[c][s];
    D->HASH ^= ZOBRIST[c][s];
    if (c == wEnumP || c == bEnumP) D->PAWN_HASH ^= ZOBRIST[c][s];
    D->material += MATERIAL_VALUE[c];
    P->bitboard[c] |= SqSet[s];
  }
  const uint64 *bb = P->bitboard;
  for (int c = 1; c <= 7; c++) P->bitboard[wEnumOcc] |= bb[c];
  for (int c = 9; c <= 15; c++) P->bitboard[bEnumOcc] |= bb[c];
  P->OccupiedBW = bb[wEnumOcc] | bb[bEnumOcc];

  auto n = [&](int c) { return POPCNT(bb[c]); };
  // The offset 8 turns White's codes into Black's. The flag is ORed in only after the material sum
  // is complete, so no later addition can disturb it.
  for (int off : {0, 8})
    if (n(wEnumQ + off) >= 2 || n(wEnumR + off) >= 3 || n(wEnumBL + off) >= 2 || n(wEnumBD + off) >= 2 ||
        n(wEnumN + off) >= 3)
      D->material |= MATERIAL_RECOUNT;

  auto bad = [](const char *why) { ERROR_END("errore posizionale: %s\n", why); };
  if (n(wEnumK) != 1) bad("re bianco != 1");
  if (n(bEnumK) != 1) bad("re nero != 1");
  // The upper limits are the starting count plus eight promotions: 1 + 8 queens, 2 + 8 rooks.
  if (n(wEnumQ) > 9) bad("donna bianca > 9");
  if (n(bEnumQ) > 9) bad("donna nera > 9");
  if (n(wEnumR) > 10) bad("torre bianco > 10");
  if (n(bEnumR) > 10) bad("torre nero > 10");
  if (n(wEnumBL) > 9) bad("chiaro bianco > 9");
  if (n(bEnumBL) > 9) bad("chiaro nero > 9");
  if (n(wEnumBD) > 9) bad("scuro bianco > 9");
  if (n(bEnumBD) > 9) bad("scuro nero > 9");
  if (n(wEnumBL) + n(wEnumBD) > 10) bad("alfiere bianco > 10");
  if (n(bEnumBL) + n(bEnumBD) > 10) bad("alfiere nero > 10");
  if (n(wEnumN) > 10) bad("cavallo bianco > 10");
  if (n(bEnumN) > 10) bad("cavallo nero > 10");
  if (n(wEnumP) > 8) bad("pedone bianco > 8");
  if (n(bEnumP) > 8) bad("pedone nero > 8");
  if (n(wEnumOcc) > 16) bad("pezzo bianco > 16");
  if (n(bEnumOcc) > 16) bad("pezzo nero > 16");
  if ((bb[wEnumP] | bb[bEnumP]) & (RankArray[R1] | RankArray[R8])) bad("pedone traversa prima o ottava");

  for (int s = 0; s < 64; s++)
    if (P->OccupiedBW & SqSet[s]) {
      P->OccupiedL90 |= SetL90[s];
      P->OccupiedL45 |= SetL45[s];
      P->OccupiedR45 |= SetR45[s];
    }
  // BSF needs a non-empty set, which the king counts above guarantee.
  P->wKsq = (uint8)BSF(bb[wEnumK]);
  P->bKsq = (uint8)BSF(bb[bEnumK]);

  const uint8 oo = D->oo;
  if (((oo & ooK) && (P->sq[E1] != wEnumK || P->sq[H1] != wEnumR)) ||
      ((oo & ooQ) && (P->sq[E1] != wEnumK || P->sq[A1] != wEnumR)) ||
      ((oo & ook) && (P->sq[E8] != bEnumK || P->sq[H8] != bEnumR)) ||
      ((oo & ooq) && (P->sq[E8] != bEnumK || P->sq[A8] != bEnumR)))
    bad("arrocco illegale");

  D->HASH ^= ZobristCastling[oo];
  // Only the file enters the hash: e3 is 20, and 20 & 7 is 4. Zero means no en-passant square and
  // adds nothing.
  if (D->ep) D->HASH ^= ZobristEP[D->ep & 7];
  // The pawn hash also covers castling rights and both king squares, but not the side to move or
  // en passant.
  D->PAWN_HASH ^= 0x74D3C012A8BF965EULL ^ ZobristCastling[oo] ^ ZOBRIST[wEnumK][P->wKsq] ^ ZOBRIST[bEnumK][P->bKsq];
  if (P->wtm) D->HASH ^= ZobristWTM;

  // The score is discarded; the call is needed for wAtt and bAtt, which the next two tests read to
  // refuse a position where the side to move could take the king.
  Eval(P, -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  if (P->wtm && (D->wAtt & bb[bEnumK])) bad("bianco cattura re");
  if (!P->wtm && (D->bAtt & bb[wEnumK])) bad("nero catture re");
  BOARD_IS_OK = 1;
}

const char *ReadFEN(typePOS *POSITION, const char *I) {
  Words in{I};
  ReadFenWords(POSITION, in);
  return in.p;
}

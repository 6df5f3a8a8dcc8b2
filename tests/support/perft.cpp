/*
 * Counts legal move sequences by making and undoing moves, and can check the engine's incremental
 * state on the way. Generated moves may leave the own king attacked, so Perft and LegalMoves make
 * each one, refresh the attack maps with Mobility and drop it if MoverLeftInCheck says so. With
 * verification on, Perft compares each legal successor with values recomputed from its squares,
 * and compares the position after undo with a snapshot taken before the moves.
 */
#include "perft.h"

#include <cstring>

#include "board/arrays.h"
#include "board/bits.h"
#include "engine_setup.h"

namespace {

// Needs current attack maps for InCheck. Outside check, the ordinary moves are appended where the
// captures end, so captures come first.
typeMoveList *Generate(typePOS *P, typeMoveList *list) {
  if (InCheck(P)) return EvasionMoves(P, list, ~0ULL);
  typeMoveList *end = CaptureMoves(P, list, ~0ULL);
  return OrdinaryMoves(P, end);
}

struct Snapshot {
  uint8 sq[64];
  uint64 bitboard[16], occ[4];
  uint8 wtm, wKsq, bKsq, height;
  typeDYNAMIC *DYN;
  uint64 StackHeight;
  typeDYNAMIC record;
  // Copies the current record by value as well as its address, so Same notices both a wrong DYN
  // pointer and changed contents.
  void Take(const typePOS *P) {
    memcpy(sq, P->sq, 64);
    memcpy(bitboard, P->bitboard, sizeof bitboard);
    occ[0] = P->OccupiedBW, occ[1] = P->OccupiedL90, occ[2] = P->OccupiedL45, occ[3] = P->OccupiedR45;
    wtm = P->wtm, wKsq = P->wKsq, bKsq = P->bKsq, height = P->height;
    DYN = P->DYN;
    StackHeight = P->StackHeight;
    memcpy((void *)&record, (const void *)P->DYN, sizeof record);
  }
  bool Same(const typePOS *P) const {
    Snapshot now;
    now.Take(P);
    return !memcmp(sq, now.sq, 64) && !memcmp(bitboard, now.bitboard, sizeof bitboard) &&
           !memcmp(occ, now.occ, sizeof occ) && wtm == now.wtm && wKsq == now.wKsq && bKsq == now.bKsq &&
           height == now.height && DYN == now.DYN && StackHeight == now.StackHeight &&
           !memcmp((const void *)&record, (const void *)&now.record, sizeof record);
  }
};

}  // namespace

// Rebuilds everything from sq alone and returns the text of the first difference. The pawn key
// starts from a fixed constant rather than 0, and the stored PAWN_HASH must include it.
const char *CheckFromScratch(typePOS *P) {
  uint64 bb[16] = {}, occ = 0, l90 = 0, l45 = 0, r45 = 0, hash = 0, pawn = 0x74D3C012A8BF965EULL;
  uint32 material = 0, stat = 0;
  for (int s = 0; s < 64; s++) {
    int c = P->sq[s];
    if (!c) continue;
    if (c == wEnumOcc || c == bEnumOcc) return "square holds an all-men code";
    bb[c] |= 1ULL << s;
    bb[c < 8 ? wEnumOcc : bEnumOcc] |= 1ULL << s;
    occ |= 1ULL << s;
    l90 |= 1ULL << Left90[s];
    l45 |= 1ULL << Left45[s];
    r45 |= 1ULL << Right45[s];
    hash ^= ZOBRIST[c][s];
    // Kings count in the pawn key too, so a king move changes PAWN_HASH.
    if (c == wEnumP || c == bEnumP || c == wEnumK || c == bEnumK) pawn ^= ZOBRIST[c][s];
    material += MATERIAL_VALUE[c];
    stat += (uint32)PieceSquareValue[c][s];
    if ((c & 7) == wEnumBL && (DARK & (1ULL << s))) return "light-square bishop on a dark square";
    if ((c & 7) == wEnumBD && !(DARK & (1ULL << s))) return "dark-square bishop on a light square";
  }
  const typeDYNAMIC *D = P->DYN;
  hash ^= ZobristCastling[D->oo];
  pawn ^= ZobristCastling[D->oo];
  // The key takes just the file of the en-passant square: 44 (e6) and 20 (e3) both use entry 4.
  if (D->ep) hash ^= ZobristEP[D->ep & 7];
  if (P->wtm) hash ^= ZobristWTM;
  if (memcmp(bb, P->bitboard, sizeof bb)) return "bitboards differ from the squares";
  if (occ != P->OccupiedBW || l90 != P->OccupiedL90 || l45 != P->OccupiedL45 || r45 != P->OccupiedR45)
    return "occupancies differ from the squares";
  if (!bb[wEnumK] || !bb[bEnumK] || P->wKsq != BSF(bb[wEnumK]) || P->bKsq != BSF(bb[bEnumK])) return "king squares";
  if (hash != D->HASH) return "HASH";
  if (pawn != D->PAWN_HASH) return "PAWN_HASH";
  // MATERIAL_RECOUNT is a flag kept in the same word, not part of the sum, so it is masked out
  // before comparing.
  if (material != (D->material & ~MATERIAL_RECOUNT)) return "material key";
  if (stat != D->STATIC) return "STATIC";
  if (P->STACK[P->StackHeight] != D->HASH && P->StackHeight > 0) return "repetition stack";
  if (D->ep) {
    // Only a double step that an enemy pawn could answer leaves an en-passant square.
    int pawn_sq = P->wtm ? D->ep - 8 : D->ep + 8;
    if (P->sq[pawn_sq] != (P->wtm ? bEnumP : wEnumP)) return "en-passant square without the pawn";
  }
  return nullptr;
}

// moves needs room for every legal move; up to MAX_MOVES are generated.
int LegalMoves(typePOS *P, uint32 *moves) {
  typeMoveList list[MAX_MOVES];
  Mobility(P);
  typeMoveList *end = Generate(P, list);
  int n = 0;
  for (typeMoveList *m = list; m < end; m++) {
    uint32 move = MoveKey(m->move);
    Make(P, move);
    Mobility(P);
    if (!MoverLeftInCheck(P)) moves[n++] = move;
    Undo(P, move);
  }
  return n;
}

uint64 Perft(typePOS *P, int depth, bool verify, const char **failure) {
  typeMoveList list[MAX_MOVES];
  Mobility(P);
  typeMoveList *end = Generate(P, list);
  uint64 count = 0;
  Snapshot before;
  // Taken after Mobility, so the attack maps it wrote are part of what undo must bring back.
  if (verify) before.Take(P);
  for (typeMoveList *m = list; m < end; m++) {
    uint32 move = MoveKey(m->move);
    Make(P, move);
    Mobility(P);
    if (MoverLeftInCheck(P)) {
      Undo(P, move);
      continue;
    }
    // The first failure is kept, so *failure must be null at the start or nothing gets checked.
    if (verify && failure && !*failure) *failure = CheckFromScratch(P);
    // At the last ply a legal move counts as one leaf without recursion. Depth 0 therefore counts
    // the same as depth 1.
    count += depth <= 1 ? 1 : Perft(P, depth - 1, verify, failure);
    Undo(P, move);
    if (verify && failure && !*failure && !before.Same(P)) *failure = "undo did not restore the position";
  }
  return count;
}

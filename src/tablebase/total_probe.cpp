// Position probes of the total tables: the blocked-pair retries, and en-passant
// captures made with the host program's Make and Undo.
#include "../board/arrays.h"
#include "../board/make.h"
#include "ZelphTotalBase.h"

uint64 TB_SENZA_TAVOLA;
uint8 TB_SENZA_TAVOLA_CODICI[4];

bool TotalBaseScore(typePOS *P, int *value) {
  *value = 0;
  uint64 B = coppie_bloccate(P);
  bool registered = false;
  // Chosen pairs are read as pairs first; each retry reads the lowest remaining one
  // as two pawns, while the unit count allows.
  for (;;) {
    type_PiSq PQ = {};
    PQ.Blocked = B;
    if (!BITBORDO_PQ(P, &PQ)) return false;
    uint8 codes[4];
    for (int j = 0; j < 4; j++) codes[j] = (uint8)(PQ.wtm ? PQ.pi[j] : col_scamb[PQ.pi[j] & 15]);
    registered |= TotalBaseTable[chiave_codici(codes[0], codes[1], codes[2], codes[3])] != -1;
    int num, slice;
    uint64 ind;
    if (tot_ind_ott(&PQ, &num, &ind, nullptr, &slice)) {
      ZelphTotalBase *tb = &TABLE_TOTAL_BASES[num];
      const int v = tot_valu(tb, (uint64)slice * tb->PawnMult + ind);
      if (v) {
        *value = v;
        return true;
      }
    }
    if (!B || PQ.n > 3) {
      if (!registered) {
        TB_SENZA_TAVOLA++;
        memcpy(TB_SENZA_TAVOLA_CODICI, codes, sizeof codes);
      }
      return false;
    }
    B &= B - 1;
  }
}

bool ZelphTotalBaseScore(typePOS *P, int *value) {
  const int e = P->DYN->ep;
  if (!e) return TotalBaseScore(P, value);
  int V;
  if (!TotalBaseScore(P, &V)) {
    *value = 0;
    return false;
  }
  const bool w = P->wtm != 0;
  const int own_pawn = w ? wEnumP : bEnumP;
  // The capturer on the file to the right of e, then the one on the file to its left.
  int from[2] = {-1, -1};
  if (File(e) < 7) from[0] = w ? e - 7 : e + 9;
  if (File(e) > 0) from[1] = w ? e - 9 : e + 7;
  int m = 1;
  for (int f : from) {
    if (f < 0 || f > 63 || P->sq[f] != own_pawn) continue;
    const uint32 move = MOVE_EP | MoveWord(f, e);
    Make(P, move);
    Mobility(P);
    const uint64 king = w ? P->bitboard[wEnumK] : P->bitboard[bEnumK];
    const uint64 att = w ? P->DYN->bAtt : P->DYN->wAtt;
    if (!(king & att)) {
      int c;
      if (!TotalBaseScore(P, &c)) {
        // Without the child's value a capture might change the result; only a
        // position already won stays proven.
        Undo(P, move);
        if (V != 1) {
          *value = 0;
          return false;
        }
        continue;
      }
      if (c > m) m = c;
    }
    Undo(P, move);
  }
  if (m >= 3)
    *value = 1;
  else if (m == 2 && V != 1)
    *value = 2;
  else
    *value = V;
  return true;
}

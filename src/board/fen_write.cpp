// FEN text of a position, for the engine's "GetFEN" button and for the messages of
// both programs: it reads only the square array, the side to move and the current
// record, so the builder's positions are written by it too.
#include <cstdio>

#include "setup.h"

char *EmitFen(const typePOS *P, char *ARR) {
  static const char Letters[] = "0PNKBBRQ0pnkbbrq";
  char *out = ARR;
  for (int r = 7; r >= 0; r--) {
    int run = 0;
    for (int f = 0; f < 8; f++) {
      int c = P->sq[8 * r + f];
      if (!c) {
        run++;
        continue;
      }
      if (run) *out++ = (char)('0' + run);
      run = 0;
      *out++ = Letters[c];
    }
    if (run) *out++ = (char)('0' + run);
    if (r) *out++ = '/';
  }
  const typeDYNAMIC *D = P->DYN;
  *out++ = ' ';
  *out++ = P->wtm ? 'w' : 'b';
  *out++ = ' ';
  if (!D->oo) *out++ = '-';
  if (D->oo & ooK) *out++ = 'K';
  if (D->oo & ooQ) *out++ = 'Q';
  if (D->oo & ook) *out++ = 'k';
  if (D->oo & ooq) *out++ = 'q';
  *out++ = ' ';
  if (D->ep) {
    *out++ = (char)('a' + File(D->ep));
    *out++ = (char)('1' + Rank(D->ep));
  } else {
    *out++ = '-';
  }
  out += snprintf(out, 8, " %d 0", D->reversible);
  *out = 0;
  return ARR;
}

// Probes of the smaller tables during a build.  A registered table whose block of the
// probed position cannot be read or decoded answers as if the position had no value,
// which a build would take for one: a capture or promotion neither won nor drawn, an
// en-passant reply that refutes nothing, a free position of a triple table.  Such a
// table ends the build instead, with its file and the position, before anything
// built from it is written.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../board/setup.h"
#include "Zelph_gen_mossa.h"

namespace {

[[noreturn]] void Damaged(const typePOS *P) {
  const ZelphTotalBase *tb = &TABLE_TOTAL_BASES[TB_PAGINA_ROTTA_NUM];
  // The engine's FEN writer gives the full-move number as 0; the message gives 1, so
  // that the position can be pasted into any program that reads FEN.
  char fen[88];
  EmitFen(P, fen);
  fen[strlen(fen) - 1] = '1';
  BuilderFatal("Cannot read %sCOMP.%s for the position %s\n", tb->DIR_NOME, tb->string, fen);
}

}  // namespace

bool BuildProbe(typePOS *P, int *value) {
  const uint64 failed = TB_PAGINE_ROTTE;
  const bool ok = ZelphTotalBaseScore(P, value);
  if (TB_PAGINE_ROTTE != failed) Damaged(P);
  return ok;
}

bool BuildProbe(typePOS *P, int *value, bool *absent, char *name) {
  const uint64 none = TB_SENZA_TAVOLA;
  const bool ok = BuildProbe(P, value);
  *absent = TB_SENZA_TAVOLA != none;
  if (*absent) {
    // The letters of the table's units, in the canonical order of its name.
    static const char letter[] = "0PN0B0RQZpn0b0rq";
    int n = 0;
    for (uint8 c : TB_SENZA_TAVOLA_CODICI)
      if (c) name[n++] = letter[c & 15];
    for (int k = n; k < 5; k++) name[k] = 0;
    uint8 simm = 0;
    nome_canonico(name, &simm);
  }
  return ok;
}

int BuildValue(ZelphTotalBase *tb, uint64 pos, const type_PiSq &PQ) {
  const uint64 failed = TB_PAGINE_ROTTE;
  const int v = tot_valu(tb, pos);
  if (TB_PAGINE_ROTTE != failed) {
    typePOS *P = (typePOS *)calloc(1, sizeof(typePOS));
    typeDYNAMIC *dyn = (typeDYNAMIC *)calloc(1, sizeof(typeDYNAMIC));
    if (!P || !dyn) BuilderFatal("Cannot read %sCOMP.%s\n", tb->DIR_NOME, tb->string);
    P->DYN = P->DYN_ROOT = dyn;
    int codes[4], squares[4];
    for (uint32 j = 0; j < PQ.n && j < 4; j++) codes[j] = PQ.pi[j], squares[j] = PQ.sq[j];
    SetupPosition(P, PQ.wK, PQ.bK, codes, squares, (int)PQ.n);
    P->wtm = PQ.wtm;
    Damaged(P);
  }
  return v;
}

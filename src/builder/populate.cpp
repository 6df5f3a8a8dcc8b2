// Initial population of a table: every placement of its units with White to move is
// classified as broken, won at once by a capture or promotion into a smaller table,
// drawn by stalemate, lost at once, or given the count of its moves that the
// retrograde passes will refute one by one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Zelph_gen_mossa.h"
#include "disk.h"

namespace {

// Squares a slot of the given code is tried on.
void Range(int code, int *lo, int *hi) {
  if (code == 0)
    *lo = *hi = -1;  // an absent slot: one pass with no square
  else if (code == 1 || code == 9)
    *lo = 8, *hi = 55;
  else if (code == 8)
    *lo = 8, *hi = 47;
  else
    *lo = 0, *hi = 63;
}

inline bool IsDark(int s) { return ((File(s) + Rank(s)) & 1) == 0; }

inline bool Adjacent(int a, int b) { return a == b || (AttK[a] & SqSet[b]); }

// The table being populated and the position of the placement at hand.
struct Populator {
  ZelphTotalBase *tb;
  int units;
  uint64 slice, I, D;  // index of the placement and of its mirror image (or all ones)

  // The work data of the slice being populated: windows into the arrays in memory
  // mode, the slice buffers on disk.
  uint8 *Byte(uint64 i) const { return tb->sbuf + i; }
  template <typename F>
  void Both(F f) const {
    f(I);
    if (D != ~0ULL) f(D);
  }
  void SetWork(uint8 v) const {
    Both([&](uint64 i) { *Byte(i) = v; });
  }
  void SetMar() const {
    Both([&](uint64 i) { SetBit(tb->mbuf, i >> 3, i); });
  }
  void SetPer() const {
    Both([&](uint64 i) { SetBit(tb->pbuf, i >> 3, i); });
  }
  void Broken() const {
    Both([&](uint64 i) {
      *Byte(i) = WB_BROKEN;
      ClearBit(tb->mbuf, i >> 3, i);
      SetBit(tb->vbuf, i >> 3, i);
    });
  }
};

[[noreturn]] void ProbeFailed(typePOS *P, int value) {
  printf("MAL %d\n", value);
  DrawBoard(P);
  BuilderFatal("%s", "");
}

// The value of the position a move leads to.  Every such position has a registered
// table once the dependency check has passed; one that has none would be taken for a
// position without a value, and the table would come out wrong, so the build ends.
inline bool Probe(typePOS *P, int *v) {
  *v = 0;
  bool absent = false;
  char name[16];
  const bool ok = BuildProbe(P, v, &absent, name);
  if (absent) {
    NeededDependency(name);
    BuilderFatal("%s", "");
  }
  return ok;
}

// The page cache is warmed with the king slices of the tables a promotion of this
// king pair leads to, so that the promotion probes of a pawn table hit the cache.
void LOAD_re_fetta(const ZelphTotalBase *tb, int wK, int bK) {
  for (int j = 0; j < 4; j++) {
    if (tb->p[j] != wEnumP) continue;
    for (int promoted : {7, 6, 4, 2}) {
      // After the promotion Black is to move: the probe reads the colour twin.
      int c[4];
      for (int k = 0; k < 4; k++) c[k] = col_scamb[k == j ? promoted : tb->p[k]];
      const int e = TotalBaseTable[chiave_codici(c[0], c[1], c[2], c[3])];
      if (e < 0) continue;
      ZelphTotalBase *t = &TABLE_TOTAL_BASES[e & 0xFFFF];
      int s;
      if (t->PEDONE) {
        const int L = File(wK) <= 3 ? 1 : 3;
        s = RE_pedone[lanc_pedone[L][bK] * 64 + lanc_pedone[L][wK]];
      } else {
        const int o = oLANC[bK][wK];
        s = RE_normale[lanc_norm[o][bK] * 64 + lanc_norm[o][wK]];
      }
      if (s >= 0) re_fetta(t, (uint64)s);
    }
  }
}

}  // namespace

void SetupPosition(typePOS *P, int wK, int bK, const int *codes, const int *squares, int units) {
  memset(P->sq, 0, sizeof P->sq);
  memset(P->bitboard, 0, sizeof P->bitboard);
  auto put = [&](int s, int c) {
    P->sq[s] = (uint8)c;
    P->bitboard[c] |= SqSet[s];
    P->bitboard[c < 8 ? wEnumOcc : bEnumOcc] |= SqSet[s];
  };
  put(wK, wEnumK);
  put(bK, bEnumK);
  for (int j = 0; j < units; j++) {
    const int c = codes[j], s = squares[j];
    if (c == 8) {
      put(s, wEnumP);
      put(s + 8, bEnumP);
    } else if ((c & 7) == 4) {
      put(s, IsDark(s) ? c + 1 : c);
    } else {
      put(s, c);
    }
  }
  P->OccupiedBW = P->OccupiedL90 = P->OccupiedL45 = P->OccupiedR45 = 0;
  for (uint64 b = P->bitboard[wEnumOcc] | P->bitboard[bEnumOcc]; b; BitClear(b)) {
    const int s = BSF(b);
    P->OccupiedBW |= SqSet[s];
    P->OccupiedL90 |= SetL90[s];
    P->OccupiedL45 |= SetL45[s];
    P->OccupiedR45 |= SetR45[s];
  }
  P->wtm = 1;
  P->wKsq = (uint8)wK;
  P->bKsq = (uint8)bK;
}

void DrawBoard(typePOS *P) {
  const char *rule = "      +---+---+---+---+---+---+---+---+\n";
  printf("%s", rule);
  for (int r = 7; r >= 0; r--) {
    printf("   %i  |", r + 1);
    for (int f = 0; f < 8; f++) {
      const int c = P->sq[8 * r + f];
      if (c && c < 8)
        printf(" %c |", "0PNKBBRQ"[c]);
      else if (c)
        printf("<%c>|", "0PNKBBRQ"[c - 8]);
      else
        printf("%s|", ((r + f) & 1) == 0 ? " . " : "   ");
    }
    printf("\n%s", rule);
  }
  printf("        a   b   c   d   e   f   g   h\n");
  fflush(stdout);
}

void popolare(typePOS *POSITION, const int *PI, ZelphTotalBase *tb) {
  typePOS *P = POSITION;
  const uint64 start = GetClock();
  memset(P->sq, 0, sizeof P->sq);
  P->DYN->ep = P->DYN->oo = P->DYN->reversible = 0;

  bool pawns = false;
  for (int j = 0; j < 4; j++)
    if (PI[j] == 1 || PI[j] == 9 || PI[j] == 8) pawns = true;
  const int slices = pawns ? 1806 : 462;
  tb->pro = tb->m[0] * tb->m[1] * tb->m[2] * tb->m[3] * (uint64)slices;
  tb->PawnMult8 = (tb->PawnMult + 7) >> 3;
  for (uint32 &w : tb->supp_indice) w = ~0u;
  tb->Fsupp = nullptr;
  tb->supp = 0;
  if (tb->MEMORIA)
    AllocateWorkData(tb);
  else
    DiskCreateWorkFiles(tb);

  Populator pop{tb, 0, 0, 0, 0};
  while (pop.units < 4 && PI[pop.units]) pop.units++;
  int lo[4], hi[4];
  for (int j = 0; j < 4; j++) Range(PI[j], &lo[j], &hi[j]);
  typeMoveList LIST[MAX_MOVES];

  for (int s = 0; s < slices; s++) {
    const int kings = pawns ? inverso_pedone_re[s] : inverso_normale_re[s];
    const int wK = kings >> 6, bK = kings & 63;
    if (pawns) LOAD_re_fetta(tb, wK, bK);
    if (tb->MEMORIA) {
      tb->sbuf = tb->data + (uint64)s * tb->PawnMult;
      tb->mbuf = tb->MAR + (uint64)s * tb->PawnMult8;
      tb->vbuf = tb->VIT + (uint64)s * tb->PawnMult8;
      tb->pbuf = tb->PER + (uint64)s * tb->PawnMult8;
    } else {
      for (uint8 *b : {tb->mbuf, tb->vbuf, tb->pbuf}) memset(b, 0, (size_t)tb->PawnMult8);
    }
    memset(tb->sbuf, WB_UNSET, (size_t)tb->PawnMult);

    int sq[4];
    for (sq[0] = lo[0]; sq[0] <= hi[0]; sq[0]++)
      for (sq[1] = lo[1]; sq[1] <= hi[1]; sq[1]++) {
        if (PI[1] && PI[1] == PI[0] && sq[0] <= sq[1]) continue;
        for (sq[2] = lo[2]; sq[2] <= hi[2]; sq[2]++) {
          if (PI[2] && PI[2] == PI[1] && sq[1] <= sq[2]) continue;
          for (sq[3] = lo[3]; sq[3] <= hi[3]; sq[3]++) {
            if (PI[3] && PI[3] == PI[2] && sq[2] <= sq[3]) continue;
            const int n = pop.units;

            type_PiSq PQ;
            memset(&PQ, 0, sizeof PQ);
            for (int j = 0; j < n; j++) {
              PQ.pi[j] = (uint8)PI[j];
              PQ.sq[j] = (uint8)sq[j];
            }
            PQ.wK = (uint8)wK;
            PQ.bK = (uint8)bK;
            PQ.wtm = 1;
            PQ.pedone = pawns;
            PQ.n = (uint32)n;
            int got_slice;
            ott_indice(&PQ, &pop.I, &pop.D, &got_slice);
            pop.slice = (uint64)got_slice;
            if (got_slice != s) BuilderFatal("MALATO slice %d of %s indexed as %d\n", s, tb->string, got_slice);

            // Broken placements: men on one square, a king on a man, the upper pawn
            // of a pair on another man, or two pairs side by side on a rank.
            bool broken = Adjacent(wK, bK);
            uint64 occ = SqSet[wK] | SqSet[bK];
            for (int j = 0; j < n && !broken; j++) {
              const uint64 men = PI[j] == 8 ? SqSet[sq[j]] | SqSet[sq[j] + 8] : SqSet[sq[j]];
              if (occ & men) broken = true;
              occ |= men;
            }
            for (int j = 0; j + 1 < n && !broken; j++)
              if (PI[j] == 8 && PI[j + 1] == 8) {
                const int a = sq[j] < sq[j + 1] ? sq[j] : sq[j + 1], b = sq[j] ^ sq[j + 1] ^ a;
                if (b == a + 1 && File(a) != FH) broken = true;
              }
            if (broken) {
              pop.Broken();
              continue;
            }

            SetupPosition(P, wK, bK, PI, sq, n);
            Mobility(P);
            if (P->DYN->wAtt & SqSet[bK]) {
              pop.Broken();
              continue;
            }

            pop.SetWork(WB_UNSET);
            WhiteCaptures(P, LIST, P->bitboard[bEnumOcc]);
            int draws = 0;
            bool capture = false, won = false;
            for (typeMoveList *m = LIST; m->move && !won; m++) {
              uint32 move = m->move;
              MakeWhite(P, move);
              Mobility(P);
              if (P->DYN->bAtt & SqSet[P->wKsq]) {
                UndoWhite(P, move);
                continue;
              }
              int v;
              if (!Probe(P, &v)) ProbeFailed(P, v);
              if (v >= 3) {
                pop.SetMar();
                UndoWhite(P, move);
                won = true;
                break;
              }
              if (v == 2) {
                pop.SetWork(WB_DRAWN);
                draws++;
              }
              if ((move & FLAG_MASK) == MOVE_PROMOTE_Q)
                // The under-promotions, from the same squares.
                for (uint32 flag : {MOVE_PROMOTE_R, MOVE_PROMOTE_B, MOVE_PROMOTE_N}) {
                  Undo(P, move);
                  move = (move & ~FLAG_MASK) | flag;
                  MakeWhite(P, move);
                  Probe(P, &v);
                  if (v >= 3) {
                    pop.SetMar();
                    won = true;
                    break;
                  }
                  if (v == 2) {
                    pop.SetWork(WB_DRAWN);
                    draws++;
                  }
                }
              UndoWhite(P, move);
              if (won) break;
              capture = true;
            }
            if (won) continue;

            uint64 ep;
            int count = CountWhite(P, &ep);
            if (ep == ~0ULL) {
              pop.Broken();
              continue;
            }
            count += draws;
            // A double step that an en-passant capture refutes is a move that loses.
            for (uint64 d = ep; d; BitClear(d)) {
              const int to = BSF(d);
              const uint32 step = (uint32)((to - 16) << 6 | to);
              MakeWhite(P, step);
              for (uint64 c = WhiteEP[File(to)] & P->bitboard[bEnumP]; c; BitClear(c)) {
                const uint32 take = MOVE_EP | (uint32)(BSF(c) << 6 | (to - 8));
                Make(P, take);
                int v;
                const bool ok = Probe(P, &v);
                Undo(P, take);
                if (ok && v >= 3) {
                  count--;
                  break;
                }
              }
              UndoWhite(P, step);
            }
            if (!capture && count == 0) {
              if (P->DYN->bAtt & SqSet[wK]) {
                pop.SetWork(WB_LOST0);
                pop.SetPer();
              } else {
                pop.SetWork(WB_DRAWN);
              }
            } else if (count > 125) {
              BuilderFatal("MASSIMO RIMA\n");
            } else if (count == 0) {
              pop.SetWork(WB_LOST0);
              pop.SetPer();
            } else {
              pop.SetWork((uint8)count);
            }
          }
        }
      }
    if (!tb->MEMORIA) {
      const uint64 bytes = tb->PawnMult8;
      tb->rima_pro[s] = DISCO_FWRITE1(tb->sbuf, tb->PawnMult, tb->Frima, (uint64)s * tb->PawnMult);
      tb->vit_pro[s] = DISCO_FWRITE2(tb->vbuf, bytes, tb->Fvit, (uint64)s * bytes);
      tb->per_pro[s] = DISCO_FWRITE2(tb->pbuf, bytes, tb->Fper, (uint64)s * bytes);
      tb->mar_pro[s] = DISCO_FWRITE2(tb->mbuf, bytes, tb->Fmar, (uint64)s * bytes);
    }
  }
  memset(P->sq, 0, sizeof P->sq);
  if (!tb->MEMORIA) {
    free(tb->sbuf);
    tb->sbuf = nullptr;
  }
  printf("INIZ %s [%.2fs]\n", tb->string, (double)(GetClock() - start) / 1000000.0);
  fflush(stdout);
}

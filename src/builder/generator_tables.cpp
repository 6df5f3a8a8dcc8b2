// The fixed tables of the retrograde passes: the ray masks along which slider
// un-moves are walked, the admission table that keeps the un-moves of a position
// symmetric about the a1-h8 diagonal from being counted twice, the order in which the
// king slices are processed and, for each step of that order, the destination slices
// it reaches and those that no later step reaches.
#include <algorithm>
#include <cstring>

#include "../tablebase/ZelphTotalBase.h"
#include "Zelph_gen_mossa.h"

uint64 RAGGIO_N[64], RAGGIO_S[64], RAGGIO_E[64], RAGGIO_O[64];
uint64 RAGGIO_NE[64], RAGGIO_NO[64], RAGGIO_SE[64], RAGGIO_SO[64];
char AMMET[64][64];
uint16 RIMAP_NORMALE[462], RIMAP_PEDONE[1806];
sint16 FINE_DES_NORMALE[462][8], FINE_DES_PEDONE[1806][8];
sint16 PASSO_DES_NORMALE[462][10], PASSO_DES_PEDONE[1806][10];

namespace {

void iniz_raggio() {
  struct Ray {
    uint64 *table;
    int df, dr;
  };
  const Ray rays[8] = {{RAGGIO_N, 0, 1},  {RAGGIO_S, 0, -1},  {RAGGIO_E, 1, 0},   {RAGGIO_O, -1, 0},
                       {RAGGIO_NE, 1, 1}, {RAGGIO_NO, -1, 1}, {RAGGIO_SE, 1, -1}, {RAGGIO_SO, -1, -1}};
  for (const Ray &r : rays)
    for (int s = 0; s < 64; s++) {
      uint64 set = 0;
      for (int f = File(s) + r.df, k = Rank(s) + r.dr; f >= 0 && f < 8 && k >= 0 && k < 8; f += r.df, k += r.dr)
        set |= SqSet[8 * k + f];
      r.table[s] = set;
    }
}

void ammet_iniz() {
  for (int s = 0; s < 64; s++)
    for (int t = 0; t < 64; t++) {
      const int a = File(s), b = Rank(s), f = File(t), r = Rank(t), d = t - s;
      bool ok;
      if (a < b)
        ok = (r > b || f < a) && d != 10 && d != -17 && (r - b) != (f - a);
      else
        ok = !((r <= b && f >= a) || d == 10 || d == -17);
      AMMET[s][t] = ok ? 1 : 0;
    }
}

struct typeKingPawn {
  int w, max, min;
  sint16 data[10];
};

int qsort_RE_PEDONE(const typeKingPawn &x, const typeKingPawn &y) {
  if (x.min != y.min) return x.min < y.min ? -1 : 1;
  if (x.w != y.w) return x.w < y.w ? -1 : 1;
  return 0;
}

// One kind of table: `pawns` selects the slices of RE_pedone, otherwise of RE_normale.
void iniz_fine_des(bool pawns, uint16 *order, sint16 (*finish)[8], sint16 (*reach)[10]) {
  const int slices = pawns ? 1806 : 462;
  const sint16 *RE = pawns ? RE_pedone : RE_normale;
  typeKingPawn *rec = new typeKingPawn[slices];
  for (int k1 = 0; k1 < 64; k1++)
    for (int k2 = 0; k2 < 64; k2++) {
      const int x = RE[k1 * 64 + k2];
      if (x < 0) continue;
      typeKingPawn &R = rec[x];
      R.w = x;
      R.max = -1;
      R.min = 1 << 30;
      int n = 0;
      const uint64 U = SqSet[k2] | (AttK[k2] & ~AttK[k1]);
      for (uint64 u = U; u; BitClear(u)) {
        const int g = BSF(u);
        int dest;
        if (pawns) {
          const uint8 *L = lanc_pedone[File(k1) > 3 ? 3 : 1];
          dest = RE_pedone[L[g] * 64 + L[k1]];
        } else {
          const int D = oLANC[g][k1];
          dest = RE_normale[lanc_norm[D][g] * 64 + lanc_norm[D][k1]];
        }
        R.data[n++] = (sint16)dest;
        R.max = std::max(R.max, dest);
        R.min = std::min(R.min, dest);
      }
      R.data[n] = -1;
    }
  std::sort(rec, rec + slices, [](const typeKingPawn &x, const typeKingPawn &y) { return qsort_RE_PEDONE(x, y) < 0; });
  int *last = new int[slices];
  for (int f = 0; f < slices; f++) last[f] = -1;
  for (int k = 0; k < slices; k++) {
    order[k] = (uint16)rec[k].w;
    for (int j = 0; rec[k].data[j] >= 0; j++) last[rec[k].data[j]] = k;
    for (int j = 0; j < 10; j++) reach[k][j] = -1;
    for (int j = 0; rec[k].data[j] >= 0; j++) reach[k][j] = rec[k].data[j];
  }
  int *fill = new int[slices]();
  for (int k = 0; k < slices; k++)
    for (int j = 0; j < 8; j++) finish[k][j] = -1;
  for (int f = 0; f < slices; f++) finish[last[f]][fill[last[f]]++] = (sint16)f;
  delete[] fill;
  delete[] last;
  delete[] rec;
}

}  // namespace

void iniz_vario() {
  iniz_raggio();
  ammet_iniz();
  iniz_fine_des(true, RIMAP_PEDONE, FINE_DES_PEDONE, PASSO_DES_PEDONE);
  iniz_fine_des(false, RIMAP_NORMALE, FINE_DES_NORMALE, PASSO_DES_NORMALE);
}

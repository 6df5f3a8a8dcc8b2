// Triple tables built by zelphbuild from its own total tables, read back through the
// engine's probe: on every White-to-move position a triple file covers, the probe
// (which resolves captures and checks itself) answers exactly the win, draw or loss
// of the total table.
#include <gtest/gtest.h>

#include <cstring>

#include "board/arrays.h"
#include "built_tables.h"
#include "tablebase/ZelphTripleBase.h"

namespace {

const uint8 *UnitList(int code) {
  switch (code) {
    case 0: return ENUM0;
    case 1: return ENUM_BI_PED;
    case 9: return ENUM_NE_PED;
    case 8: return ENUM_BLOCKED;
    case 4:
    case 12: return ENUM_ALF;
    default: return ENUMn;
  }
}

// Solver men of a unit code (a blocked pair is handled by the caller).
int8_t Man(int code) {
  static const int8_t man[8] = {0, 1, 2, 0, 3, 0, 4, 5};
  return code < 8 ? man[code] : (int8_t)-man[code - 8];
}

struct Tally {
  uint64 positions = 0, refused = 0, wrong = 0;
};

Tally Check(const char *name) {
  Tally t;
  int codes[3] = {};
  for (int j = 0; j < 3 && name[j]; j++) codes[j] = codice_lettera(name[j]);
  const bool pawns = strpbrk(name, "PpZ") != nullptr;
  const int slices = pawns ? 1806 : 462;
  int len[3];
  for (int j = 0; j < 3; j++) {
    len[j] = 0;
    while (UnitList(codes[j])[len[j]] != 255) len[j]++;
  }
  // Under the sanitizers the larger materials are checked on every seventh king slice.
#ifdef HALDRIN_SANITIZED
  const int step = codes[1] ? 7 : 1;
#else
  const int step = 1;
#endif
  ProbeBoard pb;
  for (int s = 0; s < slices; s += step) {
    const int k = pawns ? inverso_pedone_re[s] : inverso_normale_re[s];
    const int wK = k >> 6, bK = k & 63;
    for (int a = 0; a < len[0]; a++)
      for (int b = 0; b < (codes[1] && codes[1] == codes[0] ? a : len[1]); b++) {
        solver::Board B{};
        B[wK] = 6;
        B[bK] = -6;
        const int at[2] = {a, b};
        bool clash = false;
        for (int j = 0; j < 2 && codes[j]; j++) {
          const int sq = UnitList(codes[j])[at[j]];
          if (codes[j] == 8) {
            clash |= B[sq] || B[sq + 8];
            B[sq] = 1;
            B[sq + 8] = -1;
          } else {
            clash |= B[sq] != 0;
            B[sq] = Man(codes[j]);
          }
        }
        if (clash) continue;
        pb.Set(B, true);
        if (pb.P.DYN->wAtt & SqSet[bK]) continue;  // Black in check: no position
        t.positions++;
        int v = 0, r = 0;
        if (!ZelphTotalBaseScore(&pb.P, &v) || !TRIPLE_VALUE(&pb.P, &r)) {
          t.refused++;
          continue;
        }
        const int want = v == 1 ? 1 : v == 2 ? 0 : -1;
        if (r != want && t.wrong++ < 3)
          ADD_FAILURE() << name << ": " << FenOf(B, true) << " total " << v << ", triple " << r;
      }
  }
  return t;
}

TEST(TripleAgreement, EveryPositionOfEveryBuiltTripleTable) {
  UseBuiltTables(true);
  for (const char *const *m = kBuiltMaterials; *m; m++) {
    ASSERT_NE(cog_triple(*m), nullptr) << "no triple table " << *m;
    const Tally t = Check(*m);
    EXPECT_GT(t.positions, 0u) << *m;
    EXPECT_EQ(t.refused, 0u) << *m;
    EXPECT_EQ(t.wrong, 0u) << *m << ": " << t.positions << " positions";
  }
}

}  // namespace

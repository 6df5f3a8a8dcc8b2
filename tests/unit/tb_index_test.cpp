// Position indexing: the king-slice tables, the numbering of every material as a
// bijection between (slice, placement) and position numbers, hand-computed numbers,
// the board symmetries, like units in any order, Black to move as the colour-swapped
// twin, the choice of blocked pairs and the unit extraction from a board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/bits.h"
#include "engine_setup.h"
#include "tablebase/ZelphTotalBase.h"
#include "tb_setup.h"

namespace {

void Register(std::initializer_list<const char *> names) {
  ResetTablebases();
  Printed([&] {
    for (const char *n : names) {
      char buf[16];
      strcpy(buf, n);
      ZelphTotal_add(&TABLE_TOTAL_BASES[NUM_TOTAL_BASES], buf, "d");
    }
  });
}

uint64 Choose(uint64 n, int k) {
  uint64 r = 1;
  for (int i = 1; i <= k; i++) r = r * (n - k + i) / i;
  return n < (uint64)k ? 0 : r;
}

// The k distinct values of rank v in the combinatorial number system, highest first.
std::vector<int> Unrank(uint64 v, int k) {
  std::vector<int> out;
  for (; k > 0; k--) {
    int a = k - 1;
    while (Choose(a + 1, k) <= v) a++;
    v -= Choose(a, k);
    out.push_back(a);
  }
  return out;
}

struct Unit {
  int code, sq;
};

// The record of a position with White to move (or not), units in any order.
type_PiSq Record(const std::vector<Unit> &units, int wk, int bk, bool wtm) {
  type_PiSq PQ = {};
  for (size_t i = 0; i < units.size(); i++) {
    PQ.pi[i] = (uint8)units[i].code;
    PQ.sq[i] = (uint8)units[i].sq;
    if (units[i].code == 1 || units[i].code == 8 || units[i].code == 9) PQ.pedone = 1;
  }
  PQ.n = (uint32)units.size();
  PQ.wK = (uint8)wk;
  PQ.bK = (uint8)bk;
  PQ.wtm = wtm;
  return PQ;
}

struct Index {
  bool ok;
  uint64 number, diag;
  int table;
};

Index Number(type_PiSq PQ) {
  int num = -1, slice = -1;
  uint64 ind = 0, diag = 0;
  Index r{tot_ind_ott(&PQ, &num, &ind, &diag, &slice), 0, 0, num};
  if (r.ok) {
    r.number = (uint64)slice * TABLE_TOTAL_BASES[num].PawnMult + ind;
    r.diag = diag == ~0ULL ? ~0ULL : (uint64)slice * TABLE_TOTAL_BASES[num].PawnMult + diag;
  }
  return r;
}

TEST(TablebaseIndex, KingSlicesAndTheirInverses) {
  InitTablebases();
  int normal = 0, pawn = 0;
  for (int i = 0; i < 4096; i++) {
    if (RE_normale[i] >= 0) {
      normal++;
      EXPECT_EQ(inverso_normale_re[RE_normale[i]], i);
    }
    if (RE_pedone[i] >= 0) {
      pawn++;
      EXPECT_EQ(inverso_pedone_re[RE_pedone[i]], i);
    }
  }
  EXPECT_EQ(normal, 462);
  EXPECT_EQ(pawn, 1806);
  // The normalising transform puts the second king into a1-d1-d4, the first on or
  // below the diagonal when the second is on it, and every legal pair into a slice.
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      const int t = oLANC[a][b];
      const int A = lanc_norm[t][a], B = lanc_norm[t][b];
      EXPECT_TRUE((B & 7) < 4 && (B >> 3) <= (B & 7)) << a << " " << b;
      if ((B >> 3) == (B & 7)) {
        EXPECT_LE(A >> 3, A & 7);
      }
      const bool legal = a != b && std::max(abs((a & 7) - (b & 7)), abs((a >> 3) - (b >> 3))) > 1;
      EXPECT_EQ(RE_normale[A * 64 + B] >= 0, legal) << a << " " << b;
    }
}

TEST(TablebaseIndex, CombinationTablesAgree) {
  InitTablebases();
  for (int v = 0; v < 2016; v++) {
    const int a = Sq2Normal[v] >> 6, b = Sq2Normal[v] & 63;
    EXPECT_EQ(STESSO2[a][b], v);
    EXPECT_EQ(STESSO2[b][a], v);
  }
  for (int v = 0; v < 1128; v++) EXPECT_EQ(STESSO2[(Sq2Pawn[v] >> 6) - 8][(Sq2Pawn[v] & 63) - 8], v);
  for (int v = 0; v < 780; v++) EXPECT_EQ(STESSO2[(Sq2Blocked[v] >> 6) - 8][(Sq2Blocked[v] & 63) - 8], v);
  for (int v = 0; v < 41664; v++) {
    const uint32 e = quad_tre_normale[v];
    EXPECT_EQ(STESSO3[e >> 12][(e >> 6) & 63][e & 63], v);
    EXPECT_EQ(STESSO3[e & 63][e >> 12][(e >> 6) & 63], v);
  }
  for (int v = 0; v < 17296; v++) {
    const uint32 e = quad_tre_pedone[v];
    EXPECT_EQ(STESSO3[(e >> 12) - 8][((e >> 6) & 63) - 8][(e & 63) - 8], v);
  }
  for (int v = 0; v < 9880; v++) EXPECT_EQ(quad_tre_blocked[v] >> 12 >= 8 && (quad_tre_blocked[v] & 63) <= 47, true);
}

// Walks positions of a table in number order, building each from its slice and
// the unranked slot values, and checks that the index gives the number back.
void CheckNumbering(const char *name, int slice_step, uint64 index_step) {
  Register({name});
  const ZelphTotalBase &tb = TABLE_TOTAL_BASES[0];
  const int slices = tb.PEDONE ? 1806 : 462;
  const uint16 *inv = tb.PEDONE ? inverso_pedone_re : inverso_normale_re;
  int checked = 0;
  for (int s = 0; s < slices; s += slice_step) {
    const int k1 = inv[s] >> 6, k2 = inv[s] & 63;
    for (uint64 i = 0; i < tb.PawnMult; i += index_step) {
      uint64 x[4], rest = i;
      for (int j = 3; j >= 0; j--) x[j] = rest % tb.m[j], rest /= tb.m[j];
      std::vector<Unit> units;
      for (int j = 0; j < 4 && tb.p[j];) {
        int k = 1;
        while (j + k < 4 && tb.p[j + k] == tb.p[j]) k++;
        const int base = (tb.p[j] == 1 || tb.p[j] == 8 || tb.p[j] == 9) ? 8 : 0;
        for (int v : Unrank(x[j], k)) units.push_back({tb.p[j], v + base});
        j += k;
      }
      std::sort(units.begin(), units.end(), [](const Unit &a, const Unit &b) { return a.sq < b.sq; });
      const Index r = Number(Record(units, k1, k2, true));
      ASSERT_TRUE(r.ok) << name << " slice " << s << " index " << i;
      ASSERT_EQ(r.number, (uint64)s * tb.PawnMult + i) << name << " slice " << s << " index " << i;
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(TablebaseIndex, EveryPlacementHasItsOwnNumber) {
  CheckNumbering("", 1, 1);
  CheckNumbering("Q", 3, 1);
  CheckNumbering("P", 7, 1);
  CheckNumbering("Z", 7, 1);
  CheckNumbering("Qr", 97, 1);
  CheckNumbering("QQ", 101, 1);
  CheckNumbering("Pp", 601, 1);
  CheckNumbering("ZZ", 201, 1);
  CheckNumbering("QQQ", 461, 61);
  CheckNumbering("RRRR", 461, 997);
  CheckNumbering("QRRR", 461, 911);
  CheckNumbering("QQrr", 461, 911);
  CheckNumbering("PPp", 1201, 17);
  CheckNumbering("ZPPp", 1801, 331);
}

TEST(TablebaseIndex, HandComputedNumbers) {
  Register({"Q", "P", "QQ", "Z", "Pp"});
  // Black king c1 needs no transform; the White king a3 is the eleventh partner of
  // c1 after 33 slices of a1 and 58 of b1: slice 101.
  EXPECT_EQ(Number(Record({{7, H8}}, A3, C1, true)).number, 101u * 64 + 63);
  EXPECT_EQ(Number(Record({{7, H8}, {7, G7}}, A3, C1, true)).number, 101u * 2016 + 1953 + 54);
  // Pawn slices: 1572 before the Black king a8, whose fifth partner is e1.
  EXPECT_EQ(Number(Record({{1, E2}}, E1, A8, true)).number, 1576u * 48 + 4);
  EXPECT_EQ(Number(Record({{8, D4}}, E1, A8, true)).number, 1576u * 40 + 19);
  EXPECT_EQ(Number(Record({{1, B2}, {9, G7}}, E1, A8, true)).number, 1576u * 2304 + 1 * 48 + 46);
  // The same with Black to move and colours exchanged.
  EXPECT_EQ(Number(Record({{9, E7}}, A1, E8, false)).number, 1576u * 48 + 4);
  EXPECT_EQ(Number(Record({{9, B7}, {1, G2}}, A1, E8, false)).number, 1576u * 2304 + 1 * 48 + 46);
  // Kings on the same or neighbouring squares, or a material with no table.
  EXPECT_FALSE(Number(Record({{7, H8}}, C1, C1, true)).ok);
  EXPECT_FALSE(Number(Record({{7, H8}}, B2, C1, true)).ok);
  EXPECT_FALSE(Number(Record({{6, H8}}, A3, C1, true)).ok);
  EXPECT_FALSE(Number(Record({{7, H8}}, A3, C1, false)).ok);  // that is "q"
}

// Random placements of a material: distinct squares, pawns on ranks 2-7, a pair's
// White pawn on ranks 2-6 with its Black pawn free above it.
struct Placement {
  std::vector<Unit> units;
  int wk, bk;
};

Placement Random(const std::vector<int> &codes, std::mt19937 &rng) {
  for (;;) {
    uint64 used = 0;
    auto take = [&](int lo, int hi) {
      for (;;) {
        const int s = lo + (int)(rng() % (unsigned)(hi - lo + 1));
        if (!(used >> s & 1)) {
          used |= 1ULL << s;
          return s;
        }
      }
    };
    Placement p;
    p.wk = take(0, 63);
    p.bk = take(0, 63);
    if (std::max(abs((p.wk & 7) - (p.bk & 7)), abs((p.wk >> 3) - (p.bk >> 3))) <= 1) continue;
    bool ok = true;
    for (int c : codes) {
      int s = c == 8 ? take(8, 47) : (c == 1 || c == 9) ? take(8, 55) : take(0, 63);
      if (c == 8) {
        if (used >> (s + 8) & 1) ok = false;
        used |= 1ULL << (s + 8);
      }
      p.units.push_back({c, s});
    }
    if (ok) return p;
  }
}

int Flip(int s, int t) {
  if (t & 4) s ^= 7;
  if (t & 2) s ^= 56;
  if (t & 1) s = (s & 7) * 8 + (s >> 3);
  return s;
}

TEST(TablebaseIndex, SymmetricPositionsShareTheirNumber) {
  const std::vector<std::vector<int>> materials = {
      {7}, {7, 7}, {7, 14}, {6, 6, 14}, {7, 6, 4, 12}, {2, 2, 2, 2}, {1}, {1, 9}, {8}, {8, 1, 9}, {8, 8}, {1, 1, 9, 9},
  };
  Register({"Q", "QQ", "Qr", "RRr", "QRBb", "NNNN", "P", "Pp", "Z",   "ZPp", "ZZ",  "PPpp",
            "q", "qq", "Rq", "Rrr", "QRBb", "nnnn", "p", "Pp", "ZPp", "ZZ",  "PPpp"});
  std::mt19937 rng(12);
  for (const auto &codes : materials) {
    const bool pawns = std::any_of(codes.begin(), codes.end(), [](int c) { return c == 1 || c == 8 || c == 9; });
    for (int trial = 0; trial < 300; trial++) {
      const Placement p = Random(codes, rng);
      const Index base = Number(Record(p.units, p.wk, p.bk, true));
      ASSERT_TRUE(base.ok);
      auto same = [&](const Index &r) {
        return r.ok && r.table == base.table && (r.number == base.number || (!pawns && r.number == base.diag));
      };
      // Board symmetries: the file mirror for every table, all eight without pawns.
      for (int t = 1; t < 8; t++) {
        if (pawns && t != 4) continue;
        std::vector<Unit> u = p.units;
        for (Unit &x : u) x.sq = Flip(x.sq, t);
        EXPECT_TRUE(same(Number(Record(u, Flip(p.wk, t), Flip(p.bk, t), true)))) << "transform " << t;
      }
      // Units listed in another order: like units exchanged, keys in any order.
      std::vector<Unit> u = p.units;
      std::shuffle(u.begin(), u.end(), rng);
      EXPECT_TRUE(same(Number(Record(u, p.wk, p.bk, true))));
      // The colour-swapped twin with Black to move: ranks mirrored, colours and kings
      // exchanged; a pair keeps its White pawn below.
      std::vector<Unit> twin;
      for (const Unit &x : p.units) twin.push_back({col_scamb[x.code], x.code == 8 ? (x.sq ^ 56) - 8 : x.sq ^ 56});
      EXPECT_TRUE(same(Number(Record(twin, p.bk ^ 56, p.wk ^ 56, false))));
    }
  }
}

TEST(TablebaseIndex, DiagonalIndexOnlyWithBothKingsOnTheDiagonal) {
  Register({"Qr", "QQ", "P"});
  // Kings a1 and c3 (after normalisation both on the diagonal): the reflection of
  // the men gives the diagonal index.
  const Index r = Number(Record({{7, B5}, {14, H2}}, A1, C3, true));
  const Index m = Number(Record({{7, E2}, {14, B8}}, A1, C3, true));
  EXPECT_EQ(r.diag, m.number);
  EXPECT_EQ(m.diag, r.number);
  EXPECT_NE(r.number, m.number);
  // Men symmetric about the diagonal: the two indexes agree.
  const Index s = Number(Record({{7, B2}, {7, G7}}, A1, C3, true));
  EXPECT_EQ(s.diag, s.number);
  // Off the diagonal, or with pawns: none.
  EXPECT_EQ(Number(Record({{7, B5}, {14, H2}}, A2, C3, true)).diag, ~0ULL);
  EXPECT_EQ(Number(Record({{1, B5}}, A1, C3, true)).diag, ~0ULL);
}

TEST(TablebaseIndex, BlockedPairsChosenFirstAndThirdOfEachRun) {
  InitTablebases();
  struct Case {
    uint64 white, black, chosen;
  } cases[] = {
      {Bit(B4) | Bit(C4) | Bit(D4) | Bit(E4), Bit(B5) | Bit(C5) | Bit(D5) | Bit(E5), Bit(B4) | Bit(D4)},
      {Bit(B4) | Bit(C4), Bit(B5) | Bit(C5), Bit(B4)},
      {0xFF00ULL, 0xFF0000ULL, Bit(A2) | Bit(C2)},
      {Bit(H4) | Bit(A5), Bit(H5) | Bit(A6), Bit(H4) | Bit(A5)},  // no run across the board's edge
      {Bit(B4) | Bit(D4), Bit(B5) | Bit(D5), Bit(B4) | Bit(D4)},
      {Bit(B4) | Bit(C4), Bit(B5) | Bit(C6), Bit(B4)},
      {Bit(B4), Bit(B6), 0},
      {Bit(A3) | Bit(B3) | Bit(C3) | Bit(F3) | Bit(G3), Bit(A4) | Bit(B4) | Bit(C4) | Bit(F4) | Bit(G4),
       Bit(A3) | Bit(C3) | Bit(F3)},
  };
  for (const Case &c : cases) {
    typePOS P = {};
    P.bitboard[wEnumP] = c.white;
    P.bitboard[bEnumP] = c.black;
    EXPECT_EQ(coppie_bloccate(&P), c.chosen);
  }
}

TEST(TablebaseIndex, UnitsFromABoard) {
  TestPosition P;
  P.SetFen("4k3/8/8/1p6/1P6/8/1b6/QRBNK3 w - - 0 1");
  type_PiSq PQ = {};
  PQ.Blocked = Bit(B4);
  // Five units, counting the pair once: too many.
  EXPECT_FALSE(BITBORDO_PQ(P.get(), &PQ));
  P.SetFen("4k3/8/8/1p6/1P6/8/1b6/QR2K3 b - - 0 1");
  PQ = {};
  PQ.Blocked = Bit(B4);
  ASSERT_TRUE(BITBORDO_PQ(P.get(), &PQ));
  EXPECT_EQ(PQ.n, 4u);
  EXPECT_EQ(PQ.wtm, 0);
  EXPECT_EQ(PQ.wK, E1);
  EXPECT_EQ(PQ.bK, E8);
  EXPECT_EQ(PQ.pedone, 1);
  // Ascending squares; the dark-square bishop b2 is folded into the bishop code.
  const uint8 pi[4] = {7, 6, 12, 8}, sq[4] = {A1, B1, B2, B4};
  for (int j = 0; j < 4; j++) {
    EXPECT_EQ(PQ.pi[j], pi[j]);
    EXPECT_EQ(PQ.sq[j], sq[j]);
  }
  PQ = {};
  ASSERT_FALSE(BITBORDO_PQ(P.get(), &PQ));  // the pair as two pawns: five units
  P.SetFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  PQ = {};
  ASSERT_TRUE(BITBORDO_PQ(P.get(), &PQ));
  EXPECT_EQ(PQ.n, 0u);
}

}  // namespace

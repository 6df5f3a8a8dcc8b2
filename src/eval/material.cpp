// Material table: for every combination of piece counts that the material key can
// index, the balance interpolated by game phase and damped by a drawishness weight,
// the final-score token and the flags for the null move and the special endgames.
#include "../board/arrays.h"
#include "../board/bits.h"
#include "terms.h"

typeMATERIAL MATERIAL[MATERIAL_TABLE_SIZE];
uint64 UCI_PawnScale = 100, UCI_KnightScale = 300, UCI_BishopScale = 310, UCI_RookScale = 500, UCI_QueenScale = 950,
       UCI_BishopPairScale = 45;

namespace {

// Lanes, lowest first: phase 32 (opening), 24, 8 and 0 (bare endgame).
constexpr uint64 Lanes(int l0, int l1, int l2, int l3) {
  return (uint64)(sint64)l0 + ((uint64)(sint64)l1 << 16) + ((uint64)(sint64)l2 << 32) + ((uint64)(sint64)l3 << 48);
}
// A term taken n times (n may be negative); the lanes borrow from each other and are
// read back exactly by ReadLanes.
inline uint64 Times(sint64 n, uint64 lanes) { return (uint64)n * lanes; }

// Piece values of the current scales, one packed word per kind.
struct PieceValues {
  uint64 pawn, knight, bishop, rook, queen, pair;
};
PieceValues VALUES;

uint64 Divided(uint64 scale, int l0, int l1, int l2, int l3) {
  // A scale of 0 makes the term worth nothing (the bishop-pair option allows 0).
  if (scale == 0) return 0;
  return Lanes((int)(l0 / scale), (int)(l1 / scale), (int)(l2 / scale), (int)(l3 / scale));
}

void SetPieceValues() {
  VALUES.pawn = Divided(UCI_PawnScale, 8000, 9000, 11000, 12500);
  VALUES.knight = Divided(UCI_KnightScale, 79500, 84000, 96000, 106500);
  VALUES.bishop = Divided(UCI_BishopScale, 86800, 91450, 100750, 111600);
  VALUES.rook = Divided(UCI_RookScale, 202500, 225000, 275000, 305000);
  VALUES.queen = Divided(UCI_QueenScale, 760000, 831250, 973750, 1092500);
  VALUES.pair = Divided(UCI_BishopPairScale, 1575, 1800, 2250, 2475);
}

// The pieces of one side, with the derived counts.
struct Army {
  int P, N, BL, BD, B, R, Q;
  int minor;  // knights and bishops
  int U;      // piece units: minors + 2 x rooks + 4 x queens
  int M;      // material points: 3 x minors + 5 x rooks + 9 x queens
  Army(int p, int n, int bl, int bd, int r, int q)
      : P(p),
        N(n),
        BL(bl),
        BD(bd),
        B(bl + bd),
        R(r),
        Q(q),
        minor(n + bl + bd),
        U(minor + 2 * r + 4 * q),
        M(3 * minor + 5 * r + 9 * q) {}
};
Army WhiteArmy(const typeMaterialCounts &c) { return Army(c.wP, c.wN, c.wBL, c.wBD, c.wR, c.wQ); }
Army BlackArmy(const typeMaterialCounts &c) { return Army(c.bP, c.bN, c.bBL, c.bBD, c.bR, c.bQ); }

// One bishop each on squares of different colours.
bool OppositeBishops(const Army &S, const Army &O) { return (S.BL && O.BD) || (S.BD && O.BL); }

// Drawishness weight 0..10 of the side S when it is ahead against O.
int Weight(const Army &S, const Army &O) {
  if (S.P >= 2) return 10;
  if (S.P == 1) {
    if (O.U == 1) {
      if (S.U == 1) return 3;
      if (S.U == 2 && S.N == 2) return O.P == 0 ? 3 : 5;
      if (S.U == 2 && S.R == 1) return 7;
      return 10;
    }
    if (O.U == 2) {
      if (S.U != 2) return 10;
      if (O.R == 1) return S.R == 1 ? 8 : 10;
      return 4;  // two minors
    }
    if (O.U > 2 && S.U == O.U) {
      if (O.U == 4 && O.Q == 1) return 7;
      return O.minor ? 3 : 5;
    }
    return 10;
  }
  // No pawn: by the pieces of S.
  switch (S.U) {
    case 0: return 10;
    case 1: return 0;
    case 2:  // a rook or two minors
      if (O.U == 0) {
        if (S.N == 2) return O.P ? 3 : 0;
        return 10;
      }
      if (O.U == 1) {
        if (S.B == 2 && O.N == 1) return 8;
        if (S.R == 1 && O.N == 1) return 2;
        return 1;
      }
      if (O.U == 2) return 1;
      return 10;
    case 3:
      if (S.R == 1) {  // rook and minor
        if (O.U == 2) {
          if (O.R == 1) return 1;
          if (O.N == 2) return S.B ? 6 : 2;
          if (O.N == 1 && O.B == 1) return OppositeBishops(S, O) ? 7 : 2;
          return 2;  // two bishops
        }
        if (O.U == 3) return 2;
        return 10;
      }
      // three minors
      if (O.U == 2 && O.R == 1) return S.N == 2 ? 2 : 7;
      if (O.U == 2) return (S.B == 2 && O.N == 2) ? 4 : 2;
      if (O.U == 3) return 2;
      return 10;
    case 4:
      if (S.Q == 1) {  // queen
        if (O.U == 2) {
          if (O.N == 2) return 2;
          if (O.N == 1 && O.B == 1) return 8;
          return 7;  // rook or two bishops
        }
        if (O.U == 3 || O.U == 4) return 1;
        return 10;
      }
      if (S.R == 2) {
        if (O.U == 2 && O.R == 0) return 7;
        if (O.U == 3) return 2;
        if (O.U == 4) return 1;
        return 10;
      }
      if (S.R == 1) {  // rook and two minors
        if (O.U == 3) return O.R ? 3 : 2;
        if (O.U == 4) return 2;
        return 10;
      }
      // four minors
      if (O.U == 3) return O.R ? 4 : 2;
      if (O.U == 4) return O.Q ? 8 : 1;
      return 10;
    case 5:
      if (S.Q == 1) {  // queen and minor
        if (O.U == 4) return O.R == 2 ? (S.N ? 3 : 7) : 2;
        if (O.U == 5) return 1;
        return 10;
      }
      if (S.R == 1) {  // rook and three minors
        if (O.U == 4) {
          if (O.Q) return 9;
          if (O.R == 2) return 7;
          if (O.R == 1) return 3;
          return 1;
        }
        if (O.U == 5) return 2;
        return 10;
      }
      // two rooks and minor
      if (O.U == 4) {
        if (O.Q) return S.B ? 8 : 7;
        if (O.R == 2) return 3;
        if (O.R == 1) return 2;
        return 1;
      }
      if (O.U == 5) return 1;
      return 10;
    case 6:
      if (S.Q == 1 && S.R == 1) {
        if (O.U == 4) {
          if (O.Q) return 10;
          if (O.R == 2) return 3;
          if (O.R == 1) return 6;
          return 2;
        }
        if (O.U == 5 || O.U == 6) return 1;
        return 10;
      }
      if (S.Q == 1) {  // queen and two minors
        if (O.U == 4) return O.minor == 4 ? 5 : 10;
        if (O.U == 5) return (O.R == 1 && O.minor == 3) ? 1 : 2;
        if (O.U == 6) return 1;
        return 10;
      }
      if (S.R == 2) {  // two rooks and two minors
        if (O.U == 5) {
          if (O.Q) return 7;
          if (O.R == 2) return 2;
          return 1;
        }
        if (O.U == 6) return 1;
        return 10;
      }
      // rook and four minors
      if (O.U == 5) {
        if (O.Q) return 9;
        if (O.R == 2) return 3;
        return 2;
      }
      if (O.U == 6) return O.Q ? (O.R ? 4 : 2) : 1;
      return 10;
    default: {
      const int d = S.M - O.M;
      if (d > 4) return 9;
      if (d == 4) return 7;
      if (d == 3) return 4;
      if (d == 2) return 2;
      return 1;
    }
  }
}

}  // namespace

void CalculateMaterialValue(int index, typeMaterialCounts *c) {
  int i = index;
  auto digit = [&i](int radix) {
    int d = i % radix;
    i /= radix;
    return d;
  };
  c->wQ = digit(2);
  c->bQ = digit(2);
  c->wR = digit(3);
  c->bR = digit(3);
  c->wBL = digit(2);
  c->wBD = digit(2);
  c->bBL = digit(2);
  c->bBD = digit(2);
  c->wN = digit(3);
  c->bN = digit(3);
  c->wP = digit(9);
  c->bP = digit(9);
}

uint64 ComputeValue(const typeMaterialCounts &c) {
  const Army W = WhiteArmy(c), B = BlackArmy(c);
  const PieceValues &v = VALUES;
  uint64 x = Times(W.P - B.P, v.pawn) + Times(W.N - B.N, v.knight) + Times(W.B - B.B, v.bishop) +
             Times(W.B / 2 - B.B / 2, v.pair) + Times(W.R - B.R, v.rook) + Times(W.Q - B.Q, v.queen);
  const uint64 two_rooks = Lanes(16, 20, 28, 32), majors = Lanes(8, 10, 14, 16), minors = Lanes(20, 15, 10, 5);
  const uint64 knight_pawns = Lanes(0, 2, 4, 5), rook_pawns = Lanes(5, 4, 2, 0);
  if (W.R == 2) x -= two_rooks;
  if (B.R == 2) x += two_rooks;
  if (W.R + W.Q > 1) x -= majors;
  if (B.R + B.Q > 1) x += majors;
  if (W.minor > B.minor) x += minors;
  if (B.minor > W.minor) x -= minors;
  x += Times((sint64)(W.P - 5) * W.N, knight_pawns);
  x -= Times((sint64)(B.P - 5) * B.N, knight_pawns);
  x -= Times((sint64)(W.P - 5) * W.R, rook_pawns);
  x += Times((sint64)(B.P - 5) * B.R, rook_pawns);
  return x;
}

void ReadLanes(uint64 packed, int lanes[4]) {
  // A lane below that holds a negative number has borrowed one from this lane; it
  // did so exactly when its raw 16-bit pattern has the top bit set.
  int borrow = 0;
  for (int k = 0; k < 4; k++) {
    const uint16 raw = (uint16)(packed >> (16 * k));
    lanes[k] = (sint16)raw + borrow;
    borrow = raw >= 0x8000 ? 1 : 0;
  }
}

int WhiteWeight(const typeMaterialCounts &c) { return Weight(WhiteArmy(c), BlackArmy(c)); }

int BlackWeight(const typeMaterialCounts &c) {
  const Army W = WhiteArmy(c), B = BlackArmy(c);
  // Two knights alone never beat a bare king, whatever pawns it has.
  if (B.P == 0 && B.U == 2 && B.N == 2 && W.U == 0) return 0;
  return Weight(B, W);
}

uint8 InitTokens(const typeMaterialCounts &c) {
  const Army W = WhiteArmy(c), B = BlackArmy(c);
  const int maxP = W.P > B.P ? W.P : B.P;
  auto only = [&](int q, int r, int b, int n) {
    return W.Q == q && B.Q == q && W.R == r && B.R == r && W.B == b && B.B == b && W.N == n && B.N == n;
  };
  int token = 128;
  if (only(1, 0, 0, 0)) token = 112 + maxP;
  if (only(0, 1, 0, 0)) token = 96 + 2 * maxP;
  if (only(0, 0, 1, 0)) token = OppositeBishops(W, B) ? 48 + 4 * maxP : 120 + 2 * maxP;
  if (only(0, 0, 0, 1)) token = 128 + maxP;
  if (only(0, 0, 0, 0)) token = 192 - 8 * maxP;
  if (only(0, 1, 1, 0) && OppositeBishops(W, B)) token = 112 + maxP;
  return (uint8)token;
}

uint8 InitFlags(const typeMaterialCounts &c) {
  const Army W = WhiteArmy(c), B = BlackArmy(c);
  uint8 f = 0;
  if (W.U) f |= FLAG_WHITE_NULL;
  if (B.U) f |= FLAG_BLACK_NULL;
  if (W.P < 5 && B.P < 5) {
    if (W.R == 0 && W.Q == 0 && W.minor == 1) f &= (uint8)~FLAG_WHITE_NULL;
    if (B.R == 0 && B.Q == 0 && B.minor == 1) f &= (uint8)~FLAG_BLACK_NULL;
  }
  const bool w_lone_minor = W.minor == 1 && W.R == 0 && W.Q == 0;
  const bool b_lone_minor = B.minor == 1 && B.R == 0 && B.Q == 0;
  if (W.U == 4 && W.Q == 1 && B.U == 4 && B.Q == 1) f |= ENDGAME_QQ;
  if (W.U == 2 && W.R == 1 && B.U == 2 && B.R == 1) f |= ENDGAME_RR;
  if (W.U == 1 && W.B == 1 && B.U == 1 && B.B == 1)
    f |= (OppositeBishops(W, B) ? ENDGAME_BB_OPP : ENDGAME_BB_SAME) | FLAG_WHITE_MINOR | FLAG_BLACK_MINOR;
  if (W.U == 1 && W.N == 1 && B.U == 1 && B.N == 1) f |= ENDGAME_NN;
  if (W.U == 1 && B.U == 1 && W.N + B.N == 1) f |= ENDGAME_NB;
  if (W.U == 0 && B.U == 0 && W.P + B.P == 1) f |= ENDGAME_KPK;
  if (w_lone_minor) f |= FLAG_WHITE_MINOR;
  if (b_lone_minor) f |= FLAG_BLACK_MINOR;
  const bool w_bn = W.U == 2 && W.B == 1 && W.N == 1, b_bn = B.U == 2 && B.B == 1 && B.N == 1;
  if (W.P + B.P == 0 && ((w_bn && B.U == 0) || (b_bn && W.U == 0))) f |= FLAG_KBNK;
  return f;
}

void SetDefaultPieceScales() {
  UCI_BishopPairScale = 45;
  UCI_PawnScale = 100;
  UCI_KnightScale = 300;
  UCI_BishopScale = 310;
  UCI_RookScale = 500;
  UCI_QueenScale = 950;
}

void InitMaterialValue() {
  SetPieceValues();
  typeMaterialCounts c;
  for (int i = 0; i < MATERIAL_TABLE_SIZE; i++) {
    CalculateMaterialValue(i, &c);
    int L[4];
    ReadLanes(ComputeValue(c), L);
    const int phase = 6 * (c.wQ + c.bQ) + 3 * (c.wR + c.bR) + c.wN + c.bN + c.wBL + c.wBD + c.bBL + c.bBD;
    int v;
    if (phase < 8)
      v = (L[3] * (8 - phase) + L[2] * phase) / 8;
    else if (phase < 24)
      v = (L[2] * (24 - phase) + L[1] * (phase - 8)) / 16;
    else
      v = (L[1] * (32 - phase) + L[0] * (phase - 24)) / 8;
    v = v * (v > 0 ? WhiteWeight(c) : BlackWeight(c)) / 10;
    MATERIAL[i].Value = (sint16)v;
    MATERIAL[i].token = InitTokens(c);
    MATERIAL[i].flags = InitFlags(c);
  }
}

sint32 MaterialRecount(typePOS *P, uint8 *token) {
  typeDYNAMIC *D = P->DYN;
  const uint64 *bb = P->bitboard;
  auto n = [bb](int code) { return POPCNT(bb[code]); };
  const int wQ = n(wEnumQ), bQ = n(bEnumQ), wR = n(wEnumR), bR = n(bEnumR), wBL = n(wEnumBL), wBD = n(wEnumBD),
            bBL = n(bEnumBL), bBD = n(bEnumBD), wN = n(wEnumN), bN = n(bEnumN);
  if (wQ <= 1 && bQ <= 1 && wR <= 2 && bR <= 2 && wBL <= 1 && wBD <= 1 && bBL <= 1 && bBD <= 1 && wN <= 2 && bN <= 2) {
    D->material &= ~MATERIAL_RECOUNT;
    return MaterialValue(P, token);
  }
  // Counts the index cannot hold (after promotions): a plain balance.
  sint32 v =
      975 * (wQ - bQ) + 500 * (wR - bR) + 325 * (wN + wBL + wBD - bN - bBL - bBD) + 100 * (n(wEnumP) - n(bEnumP));
  if (wBL && wBD) v += 50;
  if (bBL && bBD) v -= 50;
  *token = 128;
  D->flags =
      (uint8)((wQ + wR + wBL + wBD + wN ? FLAG_WHITE_NULL : 0) | (bQ + bR + bBL + bBD + bN ? FLAG_BLACK_NULL : 0));
  return v;
}

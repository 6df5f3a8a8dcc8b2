// The board tables and the Zobrist keys, filled once at start-up by InitArrays.
#include "arrays.h"

#include <cstdlib>
#include <initializer_list>

#include "bits.h"

// Builds the lookup tables that replace square-by-square walks over the board: slider attacks by
// occupancy, knight, king and pawn attacks, pawn-structure masks, king-against-pawn race sets,
// answers to check, and the Zobrist keys. InitArrays has to run before the computed tables are
// read; it fills the one-square masks first and then calls the builders in dependency order. The
// line tables rest on LineSquares, whose walking order matches the bit order of the rotated
// boards, so DirStep and the Left90, Left45 and Right45 layouts can only change together.
const uint64 FileArray[8] = {0x0101010101010101ULL, 0x0202020202020202ULL, 0x0404040404040404ULL,
                             0x0808080808080808ULL, 0x1010101010101010ULL, 0x2020202020202020ULL,
                             0x4040404040404040ULL, 0x8080808080808080ULL};
const uint64 RankArray[8] = {0xFFULL,         0xFF00ULL,         0xFF0000ULL,         0xFF000000ULL,
                             0xFF00000000ULL, 0xFF0000000000ULL, 0xFF000000000000ULL, 0xFF00000000000000ULL};

// File-major rotation: a8 = 0, a1 = 7, h1 = 63.
// clang-format off
const uint8 Left90[64] = {7,  15, 23, 31, 39, 47, 55, 63, 6,  14, 22, 30, 38, 46, 54, 62,
                          5,  13, 21, 29, 37, 45, 53, 61, 4,  12, 20, 28, 36, 44, 52, 60,
                          3,  11, 19, 27, 35, 43, 51, 59, 2,  10, 18, 26, 34, 42, 50, 58,
                          1,  9,  17, 25, 33, 41, 49, 57, 0,  8,  16, 24, 32, 40, 48, 56};
// clang-format on
// Rotation along the a8-h1-direction diagonals, each by rising file.
// clang-format off
const uint8 Left45[64] = {0,  2,  5,  9,  14, 20, 27, 35, 1,  4,  8,  13, 19, 26, 34, 42,
                          3,  7,  12, 18, 25, 33, 41, 48, 6,  11, 17, 24, 32, 40, 47, 53,
                          10, 16, 23, 31, 39, 46, 52, 57, 15, 22, 30, 38, 45, 51, 56, 60,
                          21, 29, 37, 44, 50, 55, 59, 62, 28, 36, 43, 49, 54, 58, 61, 63};
// clang-format on
// Rotation along the a1-h8-direction diagonals, each by rising rank.
// clang-format off
const uint8 Right45[64] = {28, 21, 15, 10, 6,  3,  1,  0,  36, 29, 22, 16, 11, 7,  4,  2,
                           43, 37, 30, 23, 17, 12, 8,  5,  49, 44, 38, 31, 24, 18, 13, 9,
                           54, 50, 45, 39, 32, 25, 19, 14, 58, 55, 51, 46, 40, 33, 26, 20,
                           61, 59, 56, 52, 47, 41, 34, 27, 63, 62, 60, 57, 53, 48, 42, 35};
// clang-format on
// Start of the diagonal holding each rotated index, plus 1.  The one-square diagonal at
// index 63 would need a shift of 64, which is undefined on a 64-bit word; its line mask
// is empty for every occupancy, so the shift is held at 63.
// clang-format off
const sint32 SHIFT[64] = {1,  2,  2,  4,  4,  4,  7,  7,  7,  7,  11, 11, 11, 11, 11, 16,
                          16, 16, 16, 16, 16, 22, 22, 22, 22, 22, 22, 22, 29, 29, 29, 29,
                          29, 29, 29, 29, 37, 37, 37, 37, 37, 37, 37, 44, 44, 44, 44, 44,
                          44, 50, 50, 50, 50, 50, 55, 55, 55, 55, 59, 59, 59, 62, 62, 63};
// clang-format on

uint64 SqSet[64], SqClear[64];
// Single bits in the rotated numberings: a1 is bit 7 in SetL90, bit 0 in SetL45 and bit 28 in
// SetR45.
uint64 SetL90[64], SetL45[64], SetR45[64];
uint64 ClearL90[64], ClearL45[64], ClearR45[64];
sint32 LineShift[4][64];
// Indexed by direction, slider square and six occupancy bits. The end squares of a line need no
// bit, because the slider stops there whatever stands on them.
uint64 LineMask[4][64][64];
// AttPw[s] and AttPb[s] look backwards: they hold the squares from which a White or Black pawn
// attacks s, not the squares a pawn on s attacks.
uint64 AttN[64], AttK[64], AttPw[64], AttPb[64];
uint64 IsolatedFiles[8], FilesLeft[8], FilesRight[8];
uint64 InFrontW[8], NotInFrontW[8], InFrontB[8], NotInFrontB[8];
uint64 PassedPawnW[64], PassedPawnB[64];
uint64 ProtectedPawnW[64], ProtectedPawnB[64];
uint64 OpenFileW[64], OpenFileB[64];
uint64 DOUBLED[64], ConnectedPawns[64], LEFT2[64], LONG_DIAG[64];
uint64 QuadrantBKwtm[64], QuadrantBKbtm[64], QuadrantWKwtm[64], QuadrantWKbtm[64];
uint64 ShepherdWK[64], ShepherdBK[64];
uint64 DIAG[64], ORTHO[64], NON_DIAG[64], NON_ORTHO[64];
sint8 LINE[64][64];
uint64 INTERPOSE[64][64];
uint64 EVADE[64][64];

uint64 ZobristWTM;
uint64 ZobristCastling[16];
uint64 ZOBRIST[16][64];
uint64 ZobristEP[8];
uint64 randkey = 1;

namespace {

bool OnBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
int Sq(int f, int r) { return 8 * r + f; }

// Step (file, rank) of each direction, walking towards higher line positions.
const int DirStep[4][2] = {{1, -1}, {1, 1}, {1, 0}, {0, -1}};

// Squares of the line of direction d through s, in line order; returns the length and
// stores s's position in *pos.
int LineSquares(int d, int s, int *out, int *pos) {
  // Backs up to the edge of the board first, so the list starts at the same end for every square
  // of a line. For c1 along the rank the walk returns a1 to h1, with n = 8 and *pos = 2.
  int f = File(s), r = Rank(s), df = DirStep[d][0], dr = DirStep[d][1];
  while (OnBoard(f - df, r - dr)) f -= df, r -= dr;
  int n = 0;
  for (; OnBoard(f, r); f += df, r += dr) {
    if (Sq(f, r) == s) *pos = n;
    out[n++] = Sq(f, r);
  }
  return n;
}

void InitLines() {
  for (int s = 0; s < 64; s++) {
    // The entry in SHIFT is already the diagonal's start plus 1, which skips its first square just
    // as the + 1 does for ranks and files below.
    LineShift[0][s] = SHIFT[Left45[s]];
    LineShift[1][s] = SHIFT[Right45[s]];
    LineShift[2][s] = 8 * Rank(s) + 1;
    LineShift[3][s] = 8 * File(s) + 1;
  }
  for (int d = 0; d < 4; d++)
    for (int s = 0; s < 64; s++) {
      int line[8], p = 0, n = LineSquares(d, s, line, &p);
      for (int o = 0; o < 64; o++) {
        uint64 m = 0;
        // Walks outward and adds each square up to and including the first man met, of either
        // colour. For a slider on a1 along the rank with o = 2, b1 is added, then c1 is added and
        // stops the walk, since bit 1 stands for position 2.
        for (int q = p + 1; q < n; q++) {
          m |= SqSet[line[q]];
          // Bits from n - 2 upwards are ignored: on a short diagonal they belong to its end square
          // and then to the neighbouring diagonal, and must not affect the mask.
          if (q <= n - 2 && ((o >> (q - 1)) & 1)) break;
        }
        for (int q = p - 1; q >= 0; q--) {
          m |= SqSet[line[q]];
          if (q >= 1 && ((o >> (q - 1)) & 1)) break;
        }
        LineMask[d][s][o] = m;
      }
    }
}

// File and rank are tested separately, so a step off the h-file is dropped instead of wrapping
// round to the a-file.
uint64 StepSet(int s, const int (*steps)[2], int count) {
  uint64 b = 0;
  for (int i = 0; i < count; i++) {
    int f = File(s) + steps[i][0], r = Rank(s) + steps[i][1];
    if (OnBoard(f, r)) b |= SqSet[Sq(f, r)];
  }
  return b;
}

void InitPieceAttacks() {
  static const int Knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  static const int King[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  static const int FromW[2][2] = {{-1, -1}, {1, -1}};  // a White pawn attacks s from these
  static const int FromB[2][2] = {{-1, 1}, {1, 1}};
  for (int s = 0; s < 64; s++) {
    AttN[s] = StepSet(s, Knight, 8);
    AttK[s] = StepSet(s, King, 8);
    AttPw[s] = StepSet(s, FromW, 2);
    AttPb[s] = StepSet(s, FromB, 2);
  }
}

void InitPawnMasks() {
  for (int f = 0; f < 8; f++) {
    // The a-file and h-file have one neighbour only; the guards also keep the index inside
    // FileArray.
    IsolatedFiles[f] = (f > 0 ? FileArray[f - 1] : 0) | (f < 7 ? FileArray[f + 1] : 0);
    FilesLeft[f] = FilesRight[f] = 0;
    for (int g = 0; g < f; g++) FilesLeft[f] |= FileArray[g];
    for (int g = f + 1; g < 8; g++) FilesRight[f] |= FileArray[g];
  }
  for (int r = 0; r < 8; r++) {
    InFrontW[r] = InFrontB[r] = 0;
    for (int q = r + 1; q < 8; q++) InFrontW[r] |= RankArray[q];
    for (int q = 0; q < r; q++) InFrontB[r] |= RankArray[q];
    NotInFrontW[r] = ~InFrontW[r];
    NotInFrontB[r] = ~InFrontB[r];
  }
  for (int s = 0; s < 64; s++) {
    int f = File(s), r = Rank(s);
    uint64 adj = IsolatedFiles[f], three = adj | FileArray[f];
    PassedPawnW[s] = three & InFrontW[r];
    PassedPawnB[s] = three & InFrontB[r];
    // Neighbouring files from the pawn's own rank back to its first rank, the complement of the
    // ranks ahead. For e4 that is the d- and f-files, ranks 1 to 4.
    ProtectedPawnW[s] = adj & NotInFrontW[r];
    ProtectedPawnB[s] = adj & NotInFrontB[r];
    OpenFileW[s] = FileArray[f] & InFrontW[r];
    OpenFileB[s] = FileArray[f] & InFrontB[r];
    DOUBLED[s] = FileArray[f] & SqClear[s];
    uint64 near = 0;
    // Two ranks either side of the pawn, clipped at the board edge, so a pawn on a2 gets b1 to b4.
    for (int q = r - 2; q <= r + 2; q++)
      if (q >= 0 && q < 8) near |= RankArray[q];
    ConnectedPawns[s] = adj & near;
    // Without the file test, s - 2 would land on the previous rank, or below 0 for a1 and b1.
    LEFT2[s] = f >= 2 ? SqSet[s - 2] : 0;
    // Two diagonal rays towards the far wing.
    int df = f <= 3 ? 1 : -1;
    // Files a to d look towards the h-file and files e to h towards the a-file. From b2 the rays
    // are c3 to h8 and c1.
    uint64 rays = 0;
    for (int dr = -1; dr <= 1; dr += 2)
      for (int g = f + df, q = r + dr; OnBoard(g, q); g += df, q += dr) rays |= SqSet[Sq(g, q)];
    LONG_DIAG[s] = rays;
  }
}

// The sets hold the king squares from which the pawn can no longer be caught, by king steps to the
// promotion square alone; other men are not considered.
void InitRuleOfSquare() {
  for (int p = 0; p < 64; p++) {
    int f = File(p), r = Rank(p);
    int RW = r == 1 ? 5 : 7 - r;  // White pawn: a pawn on rank 2 counts as on rank 3
    int RB = r == 6 ? 5 : r;      // Black pawn: a pawn on rank 7 counts as on rank 6
    int promoW = Sq(f, 7), promoB = Sq(f, 0);
    QuadrantBKwtm[p] = QuadrantBKbtm[p] = QuadrantWKwtm[p] = QuadrantWKbtm[p] = 0;
    for (int k = 0; k < 64; k++) {
      // With the pawn's side to move, the king is too late if it needs more steps than the pawn;
      // when the king moves first it gains one step. For a White pawn on e5, RW is 3: a king on
      // a8, 4 steps from e8, is in the wtm set but not in the btm set.
      if (Distance(k, promoW) > RW) QuadrantBKwtm[p] |= SqSet[k];
      if (Distance(k, promoW) > RW + 1) QuadrantBKbtm[p] |= SqSet[k];
      if (Distance(k, promoB) > RB) QuadrantWKbtm[p] |= SqSet[k];
      if (Distance(k, promoB) > RB + 1) QuadrantWKwtm[p] |= SqSet[k];
    }
    // A rook pawn's own file is left out, so only the one neighbouring file counts for it.
    uint64 V = IsolatedFiles[f] | ((f != FA && f != FH) ? FileArray[f] : 0);
    // For a White pawn on e6 this gives d7, e7, f7, d8, e8 and f8; on e5 only the three squares of
    // the seventh rank; further back nothing.
    ShepherdWK[p] = (r >= R6 ? V & RankArray[R8] : 0) | (r >= R5 ? V & RankArray[R7] : 0);
    ShepherdBK[p] = (r <= R3 ? V & RankArray[R1] : 0) | (r <= R4 ? V & RankArray[R2] : 0);
  }
}

void InitLineRelations() {
  for (int a = 0; a < 64; a++) {
    DIAG[a] = ORTHO[a] = 0;
    for (int d = 0; d < 4; d++) {
      int line[8], p = 0, n = LineSquares(d, a, line, &p);
      // The square itself is in neither DIAG nor ORTHO, so it is in both complements.
      for (int i = 0; i < n; i++)
        if (line[i] != a) (d < 2 ? DIAG[a] : ORTHO[a]) |= SqSet[line[i]];
    }
    NON_DIAG[a] = ~DIAG[a];
    NON_ORTHO[a] = ~ORTHO[a];
  }
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      LINE[a][b] = NO_LINE;
      uint64 between = 0, line_set = 0;
      for (int d = 0; d < 4 && a != b; d++) {
        int line[8], pa = 0, n = LineSquares(d, a, line, &pa);
        int pb = -1;
        for (int i = 0; i < n; i++)
          if (line[i] == b) pb = i;
        // Two different squares share one line at most, so the rest of the loop body runs for a
        // single direction and line_set holds that whole line.
        if (pb < 0) continue;
        LINE[a][b] = (sint8)d;
        for (int i = 0; i < n; i++) {
          line_set |= SqSet[line[i]];
          // Strictly between the two, whichever comes first in line order. Adjacent squares give
          // an empty set, and INTERPOSE then holds just the checker's square, as it does for
          // unaligned pairs such as a knight check.
          if ((i > pa && i < pb) || (i < pa && i > pb)) between |= SqSet[line[i]];
        }
      }
      // a is the king square K, b the checker square C.
      INTERPOSE[a][b] = between | SqSet[b];
      // A king may not step along the checker's line, even away from it, because the slider's
      // attack runs on through the square it leaves. With the king on e4 and the checker on e8,
      // both e5 and e3 drop out. An adjacent checker's square stays in as a capture.
      if (a == b)
        EVADE[a][b] = 0;
      else if (LINE[a][b] == NO_LINE)
        EVADE[a][b] = AttK[a];
      else
        EVADE[a][b] = AttK[a] & (~line_set | SqSet[b]);
    }
}

}  // namespace

uint16 RAND16() {
  // A linear congruential step that wraps modulo 2^64. The result is taken from bits 32 to 47, as
  // the low bits of such a generator have short periods.
  randkey = randkey * 0x79A51220A173D66DULL + 1234567891ULL;
  return (uint16)((randkey >> 32) & 0xFFFF);
}

// The four draws happen in declaration order, the first becoming the top 16 bits; reordering them
// would change the keys.
uint64 GET_RAND() {
  uint64 a = RAND16(), b = RAND16(), c = RAND16(), d = RAND16();
  return a << 48 | b << 32 | c << 16 | d;
}

// Each key depends on how many draws came before it, so adding, removing or moving a draw changes
// the keys that follow.
void InitZobrist() {
  randkey = 1;  // the keys are the same in every run and in both programs
  ZobristWTM = GET_RAND();
  ZobristCastling[0] = 0;
  for (int i : {1, 2, 4, 8}) ZobristCastling[i] = GET_RAND();
  // A combined right is the XOR of its single keys, so key[a] ^ key[b] equals key[a ^ b]. MakeT
  // relies on this to update the hash with one lookup, and on key[0] = 0 when no right changes.
  for (int i = 1; i < 16; i++) {
    uint64 k = 0;
    for (int bit = 1; bit < 16; bit <<= 1)
      if (i & bit) k ^= ZobristCastling[bit];
    ZobristCastling[i] = k;
  }
  for (int c = 0; c < 16; c++)
    for (int s = 0; s < 64; s++) ZOBRIST[c][s] = GET_RAND();
  for (int f = 0; f < 8; f++) ZobristEP[f] = GET_RAND();
  InitRandom32(GET_RAND());
}

// SqSet and SqClear come first because the builders read them. InitRuleOfSquare needs
// IsolatedFiles from InitPawnMasks, and InitLineRelations needs AttK from InitPieceAttacks.
void InitArrays() {
  for (int s = 0; s < 64; s++) {
    SqSet[s] = 1ULL << s;
    SqClear[s] = ~SqSet[s];
    SetL90[s] = 1ULL << Left90[s];
    SetL45[s] = 1ULL << Left45[s];
    SetR45[s] = 1ULL << Right45[s];
    ClearL90[s] = ~SetL90[s];
    ClearL45[s] = ~SetL45[s];
    ClearR45[s] = ~SetR45[s];
  }
  InitLines();
  InitPieceAttacks();
  InitPawnMasks();
  InitRuleOfSquare();
  InitLineRelations();
  InitZobrist();
}

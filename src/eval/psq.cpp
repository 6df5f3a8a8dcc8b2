// Piece-square tables: opening and endgame values of each man on each square, packed
// as opening x 65536 + endgame so that the incremental sum needs one addition.
#include <cstdlib>

#include "terms.h"

// Builds each man's packed square value from short rank, file and diagonal profiles instead of
// full 64-entry tables. The Value functions split a square into its geometry and add up profile
// entries. InitStatic then packs each opening and endgame pair for White and derives Black's half
// from it, so the table holds only zeros until that has run.
sint32 PieceSquareValue[16][64];

namespace {

// All four numbers stay within 0 to 7, so each can index an eight-entry profile directly. For a8,
// r = 7, f = 0, d = 7 and e = 0.
struct Geometry {
  int r, f, d, e;  // rank, file, distance from the a1-h8 and from the a8-h1 diagonal
  explicit Geometry(int sq) : r(sq >> 3), f(sq & 7), d(std::abs(f - r)), e(std::abs(f + r - 7)) {}
};

// The file profiles here read the same from both ends. Black's turned board also swaps left and
// right, so an uneven profile would value the two sides' mirrored squares differently.
const int PF[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
const int PR[8] = {0, -3, -2, -1, 1, 2, 3, 0};
const int PEF[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
const int PER[8] = {0, -3, -3, -2, -1, 0, 2, 0};

const int NR[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
const int NF[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
const int NER[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
const int NEF[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
const int ND[8] = {2, 1, 0, -1, -2, -4, -7, -10};

const int BD[8] = {10, 5, 1, -3, -5, -7, -8, -12};
const int BR[8] = {-5, 0, 0, 0, 0, 0, 0, 0};
const int BED[8] = {3, 2, 0, 0, -2, -2, -3, -3};

const int RF[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
const int RER[8] = {0, 0, 0, 0, 1, 1, 1, -2};

const int QC[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
const int QD[8] = {3, 2, 1, 0, -2, -4, -7, -10};
const int QED[8] = {1, 0, -1, -3, -4, -6, -8, -12};

const int KR[8] = {4, 1, -2, -5, -10, -15, -25, -35};
const int KF[8] = {40, 45, 15, -5, -5, 15, 45, 40};
const int KER[8] = {-30, -5, 0, 5, 10, 5, 0, -10};
const int KEF[8] = {-15, 0, 10, 15, 15, 10, 0, -15};
const int KD[8] = {2, 0, -2, -5, -8, -12, -20, -30};

}  // namespace

int ValueOpenP(int sq) {
  Geometry g(sq);
  // The end ranks return early because the file term alone would give a1 a value of -20.
  return (g.r == 0 || g.r == 7) ? 0 : PF[g.f] + PR[g.r];
}
int ValueEndP(int sq) {
  Geometry g(sq);
  return (g.r == 0 || g.r == 7) ? 0 : PEF[g.f] + PER[g.r];
}
int ValueOpenN(int sq) {
  Geometry g(sq);
  // The far corners replace the sum, which would be only -11 - 26 = -37.
  return (sq == A8 || sq == H8) ? -120 : NR[g.r] + NF[g.f];
}
int ValueEndN(int sq) {
  Geometry g(sq);
  return NER[g.r] + NEF[g.f] + ND[g.d] + ND[g.e];
}
int ValueOpenB(int sq) {
  Geometry g(sq);
  return BD[g.d] + BD[g.e] + BR[g.r];
}
int ValueEndB(int sq) {
  Geometry g(sq);
  return BED[g.d] + BED[g.e];
}
int ValueOpenR(int sq) { return RF[Geometry(sq).f]; }
int ValueEndR(int sq) { return RER[Geometry(sq).r]; }
int ValueOpenQ(int sq) {
  Geometry g(sq);
  // QC serves both file and rank; d1 gives 2 - 2 + 0 - 2 - 5 = -7.
  return QC[g.f] + QC[g.r] + QD[g.d] + QD[g.e] - (g.r == 0 ? 5 : 0);
}
int ValueEndQ(int sq) {
  Geometry g(sq);
  return QC[g.f] + QC[g.r] + QED[g.d] + QED[g.e];
}
int ValueOpenK(int sq) {
  Geometry g(sq);
  return KR[g.r] + KF[g.f];
}
int ValueEndK(int sq) {
  Geometry g(sq);
  return KER[g.r] + KEF[g.f] + KD[g.d] + KD[g.e];
}

void InitStatic() {
  struct Row {
    int code;
    int (*open)(int);
    int (*end)(int);
  };
  const Row rows[] = {{wEnumP, ValueOpenP, ValueEndP},  {wEnumN, ValueOpenN, ValueEndN},
                      {wEnumBL, ValueOpenB, ValueEndB}, {wEnumBD, ValueOpenB, ValueEndB},
                      {wEnumR, ValueOpenR, ValueEndR},  {wEnumQ, ValueOpenQ, ValueEndQ},
                      {wEnumK, ValueOpenK, ValueEndK}};
  for (int s = 0; s < 64; s++) PieceSquareValue[wEnumOcc][s] = PieceSquareValue[bEnumOcc][s] = 0;
  for (const Row &row : rows)
    for (int s = 0; s < 64; s++) {
      // A negative endgame value borrows one from the upper half: a White knight on a1 packs -58
      // and -22 into -3801110, whose plain upper half reads -59.
      PieceSquareValue[row.code][s] = row.open(s) * 65536 + row.end(s);
      // A Black man's value is the White value turned half a revolution, negated.
      PieceSquareValue[row.code + 8][63 - s] = -PieceSquareValue[row.code][s];
    }
}

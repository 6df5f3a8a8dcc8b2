// Pawn structure, king shelter and pawn storm, kept in the pawn hash: everything the
// evaluation derives from the pawns, the two king squares and the castling rights.
#include <cstring>

#include "../board/colour.h"
#include "terms.h"

typePAWNptr PAWNptr[8];

namespace {

// Packed (opening, endgame) values by rank index from the pawn owner's side.
const uint32 PassedPawnValue[8] = {0, 0, 0, Score(10, 10), Score(20, 25), Score(40, 50), Score(60, 75), 0};
const uint32 ProtectedPassedPawnValue[8] = {0, 0, 0, 0, Score(5, 10), Score(10, 15), Score(15, 25), 0};
const uint32 OutsidePassedPawnValue[8] = {0, 0, 0, 0, Score(2, 5), Score(5, 10), Score(10, 20), 0};
const uint32 ConnectedPassedPawnValue[8] = {0, 0, 0, 0, Score(5, 10), Score(10, 15), Score(20, 30), 0};
const uint32 CandidatePawnValue[8] = {0, 0, 0, Score(5, 5), Score(10, 12), Score(20, 25), 0, 0};
const uint32 OppKingPawnDistance[8] = {0, 0, 0, Score(0, 2), Score(0, 4), Score(0, 6), Score(0, 10), 0};
const uint32 MyKingPawnDistance[8] = {0, 0, 0, Score(0, 1), Score(0, 2), Score(0, 3), Score(0, 5), 0};

// Weight of a pawn for the bishops of its square colour, the same for both colours.
// clang-format off
const uint8 BlockedPawnValue[64] = {
  0, 0, 0, 0, 0, 0, 0, 0,
  1, 1, 2, 2, 2, 2, 1, 1,
  1, 2, 3, 3, 3, 3, 2, 1,
  1, 2, 3, 5, 5, 3, 2, 1,
  1, 2, 3, 5, 5, 3, 2, 1,
  1, 2, 3, 3, 3, 3, 2, 1,
  1, 1, 2, 2, 2, 2, 1, 1,
  0, 0, 0, 0, 0, 0, 0, 0
};
// clang-format on
const uint8 PawnCountMult[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};
const uint8 OpposingPawnsMult[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// Bit f set for each file f that holds a man of the set.
inline int FileMask(uint64 b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return (int)(b & 0xFF);
}

inline int Abs(int x) { return x < 0 ? -x : x; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Distance of a king on K to a square t on the path of a pawn of colour W: ranks
// count double while the king is behind the pawn.
template <bool W>
inline int KingDistance(int K, int t) {
  const int k = (W ? K <= t : K >= t) ? 6 : 3;
  return Max(k * Abs(Rank(K) - Rank(t)), 6 * Abs(File(K) - File(t)));
}

// The man of the set nearest to the side W's back rank (0 when empty).
template <bool W>
inline int NearestRankIndex(uint64 b) {
  if (!b) return 0;
  return Side<W>::RankOf(Side<W>::Rearmost(b));
}

template <bool W>
int KingDanger(const typePOS *P, int K) {
  using C = Side<W>;
  const typePAWNptr &e = PAWNptr[File(K)];
  const uint64 own = P->bitboard[C::P] & (W ? NotInFrontB[Rank(K)] : NotInFrontW[Rank(K)]);
  const uint64 enemy = P->bitboard[C::EP];
  const uint64 files[3] = {e.EDGE, e.MIDDLE, e.CENTER};
  const uint8 *shelter[3] = {e.ShelterEdge, e.ShelterMiddle, e.ShelterCenter};
  const uint8 *storm[3] = {e.StormEdge, e.StormMiddle, e.StormCenter};
  int Wx[3], Bx[3], d = 0;
  for (int x = 0; x < 3; x++) {
    Wx[x] = NearestRankIndex<W>(own & files[x]);
    Bx[x] = NearestRankIndex<W>(enemy & files[x]);
    d += shelter[x][Wx[x]];
  }
  if (d == e.ZERO) d = e.VALU_ZERO;
  d += e.ShelterDiag[NearestRankIndex<W>(own & LONG_DIAG[K])];
  for (int x = 0; x < 3; x++) {
    int s = storm[x][Bx[x]];
    // An enemy pawn standing right in front of the shelter pawn is stopped.
    if ((Wx[x] && Bx[x] == Wx[x] + 1) || (!Wx[x] && Bx[x] == 1)) s /= 2;
    d += s;
  }
  return d;
}

// One side's part of the pawn entry.
struct PawnSide {
  uint32 score;  // this side's view
  int light, dark;
  int passed_files;
  int file_count;
  int draw_weight;
};

template <bool W>
void ScorePawns(const typePOS *P, PawnSide *out) {
  using C = Side<W>;
  const uint64 own = P->bitboard[C::P], enemy = P->bitboard[C::EP], pawns = own | enemy;
  const int ownK = C::OwnKingSq(P), enemyK = C::EnemyKingSq(P);
  uint32 V = 0;
  int light = 0, dark = 0, passed_files = 0;
  uint64 passed = 0;  // passed pawns processed so far

  const int own_files = FileMask(own);
  V -= Score(0, 3) * (uint32)POPCNT((uint64)(own_files & ~(own_files << 1)));

  for (uint64 b = own; b;) {
    const int s = C::Pop(b), f = File(s), r = Side<W>::RankOf(s);
    const uint64 ahead = C::FileAhead(s);

    const int weight = BlockedPawnValue[s] * ((enemy & SqSet[s + C::Up]) ? 2 : 1);
    if (SqSet[s] & DARK)
      dark += weight;
    else
      light += weight;

    // A hole: the file between this pawn and the one two files to its left holds no
    // own pawn on this rank or ahead of it.
    if ((LEFT2[s] & own) && !(own & FileArray[f - 1] & (W ? NotInFrontB[Rank(s)] : NotInFrontW[Rank(s)])))
      V -= Score(1, 2);

    const bool doubled = (DOUBLED[s] & own) != 0;
    const bool isolated = (IsolatedFiles[f] & own) == 0;
    // Backward: no own pawn beside or behind; the square the pawn needs to reach to
    // be level with a neighbour is held by an enemy pawn.
    auto backward = [&]() {
      if (W ? (ProtectedPawnW[s] & own) : (ProtectedPawnB[s] & own)) return false;
      int t;
      if (C::EnemyPawnFrom(s) & own)
        t = s + C::Up;
      else if (C::EnemyPawnFrom(s + C::Up) & own)
        t = s + 2 * C::Up;
      else
        t = s + 3 * C::Up;
      // A neighbour ahead exists, so t stays on the board.
      return t >= 0 && t < 64 && (C::EnemyPawnFrom(t) & enemy) != 0;
    };

    if (ahead & pawns) {
      if (doubled) V -= Score(2, 4);
      if (isolated) {
        V -= Score(5, 8);
        if (doubled) V -= Score(2, 4);
      } else if (backward()) {
        V -= Score(5, 5);
      }
      continue;
    }

    if (isolated) {
      V -= Score(15, 20);
      if (doubled) V -= Score(10, 18);
    } else {
      if (doubled) V -= Score(4, 8);
      if (backward()) V -= Score(10, 15);
    }

    const uint64 span = (W ? PassedPawnW[s] : PassedPawnB[s]) & enemy;
    const uint64 attackers = C::EnemyPawnFrom(s) & enemy, defenders = C::PawnFrom(s) & own;
    const bool is_passed = !span || ((span & ~attackers) == 0 && POPCNT(attackers) <= POPCNT(defenders));
    if (!is_passed) {
      V += CandidatePawnValue[r];
      continue;
    }
    V += PassedPawnValue[r];
    if (defenders) V += ProtectedPassedPawnValue[r];
    if (!(enemy & FilesLeft[f]) || !(enemy & FilesRight[f])) V += OutsidePassedPawnValue[r];
    int partners = 0;
    for (uint64 c = passed & ConnectedPawns[s]; c && partners < 2; partners++)
      V += ConnectedPassedPawnValue[r] + ConnectedPassedPawnValue[Side<W>::RankOf(C::Pop(c))];
    passed |= SqSet[s];
    passed_files |= 1 << f;
    if (r >= 3) {
      const int t = s + C::Up;
      V += OppKingPawnDistance[r] * (uint32)KingDistance<W>(enemyK, t);
      V -= MyKingPawnDistance[r] * (uint32)KingDistance<W>(ownK, t);
    }
  }

  const int enemy_files = FileMask(enemy);
  out->score = V;
  out->light = light;
  out->dark = dark;
  out->passed_files = passed_files;
  out->file_count = POPCNT((uint64)own_files);
  out->draw_weight = OpposingPawnsMult[POPCNT((uint64)(own_files & ~enemy_files))] * PawnCountMult[out->file_count];
}

// Closest distance of the king on K to any pawn.
inline int BestKingDistance(const typePOS *P, int K) {
  int best = 30000;
  for (uint64 b = P->bitboard[wEnumP]; b; BitClear(b)) {
    const int d = KingDistance<true>(K, BSF(b));
    if (d < best) best = d;
  }
  for (uint64 b = P->bitboard[bEnumP]; b; BitClear(b)) {
    const int d = KingDistance<false>(K, BSF(b));
    if (d < best) best = d;
  }
  return best;
}

// The king's danger, or that of the castled squares when it may still castle there
// and they are safer by more than the cost of getting there.
template <bool W>
uint32 CastledDanger(const typePOS *P) {
  using C = Side<W>;
  const uint8 oo = P->DYN->oo;
  int d = KingDanger<W>(P, Side<W>::OwnKingSq(P));
  if (oo & C::RightK) {
    const int g = KingDanger<W>(P, C::G1sq) + 5;
    if (g < d) d = g;
  }
  if (oo & C::RightQ) {
    const int c = KingDanger<W>(P, C::C1sq) + 5;
    if (c < d) d = c;
  }
  return (uint32)d << 16;
}

}  // namespace

void InitPawns() {
  static const uint8 ShelterEdge[8] = {30, 0, 5, 15, 20, 25, 25, 25};
  static const uint8 ShelterMiddle[8] = {55, 0, 15, 40, 50, 55, 55, 55};
  static const uint8 ShelterCenter[8] = {30, 0, 10, 20, 25, 30, 30, 30};
  static const uint8 StormEdge[8] = {5, 0, 35, 15, 5, 0, 0, 0};
  static const uint8 StormMiddle[8] = {10, 0, 50, 20, 10, 0, 0, 0};
  static const uint8 StormCenter[8] = {10, 0, 50, 20, 10, 0, 0, 0};
  static const uint8 ShelterDiag[4][8] = {
      {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8}, {6, 0, 2, 3, 4, 5, 6, 6}, {4, 0, 1, 2, 3, 4, 4, 4}};
  // Edge, middle and centre file of the shelter by king file.
  static const int Files[8][3] = {{FA, FB, FC}, {FA, FB, FC}, {FB, FC, FD}, {FC, FD, FE},
                                  {FF, FE, FD}, {FG, FF, FE}, {FH, FG, FF}, {FH, FG, FF}};
  for (int f = 0; f < 8; f++) {
    typePAWNptr &e = PAWNptr[f];
    e.EDGE = FileArray[Files[f][0]];
    e.MIDDLE = FileArray[Files[f][1]];
    e.CENTER = FileArray[Files[f][2]];
    memcpy(e.ShelterEdge, ShelterEdge, 8);
    memcpy(e.ShelterMiddle, ShelterMiddle, 8);
    memcpy(e.ShelterCenter, ShelterCenter, 8);
    memcpy(e.StormEdge, StormEdge, 8);
    memcpy(e.StormMiddle, StormMiddle, 8);
    memcpy(e.StormCenter, StormCenter, 8);
    memcpy(e.ShelterDiag, ShelterDiag[f < 4 ? f : 7 - f], 8);
    e.ZERO = 0;
    e.VALU_ZERO = 10;
  }
  InitKPK();
}

int WhiteKingDanger(typePOS *POSITION, int sq) { return KingDanger<true>(POSITION, sq); }
int BlackKingDanger(typePOS *POSITION, int sq) { return KingDanger<false>(POSITION, sq); }

bool PawnHashRead(uint64 key, typePawnEval *copy) {
  const uint64 *entry = (const uint64 *)&PawnHash[key & (PawnHashSize - 1) & 0xFFFFFFFFu];
  uint64 w[4];
  for (int i = 0; i < 4; i++) w[i] = __atomic_load_n(&entry[i], __ATOMIC_RELAXED);
  memcpy((void *)copy, w, sizeof w);
  if ((w[0] ^ w[1] ^ w[2] ^ w[3]) != key) return false;
  copy->PAWN_HASH = key;  // a valid copy holds the plain key, as PawnEval leaves it
  return true;
}

void PawnEval(typePOS *POSITION, typePawnEval *RESULT) {
  typePOS *P = POSITION;
  const typeDYNAMIC *D = P->DYN;
  const uint64 wP = P->bitboard[wEnumP], bP = P->bitboard[bEnumP];
  PawnSide w, b;
  ScorePawns<true>(P, &w);
  ScorePawns<false>(P, &b);
  uint32 V = w.score - b.score;
  if (wP | bP) V += Score(0, BestKingDistance(P, P->bKsq) - BestKingDistance(P, P->wKsq));
  // A king next to an enemy pawn that no pawn defends.
  const uint64 wPatt = Side<true>::PawnAttacks(wP);
  const uint64 bPatt = Side<false>::PawnAttacks(bP);
  if (AttK[P->wKsq] & bP & ~bPatt) V += Score(0, 5);
  if (AttK[P->bKsq] & wP & ~wPatt) V -= Score(0, 5);
  const uint8 oo = D->oo;
  V += Score(5, 0) * (uint32)(((oo & ooK) ? 1 : 0) + ((oo & ooQ) ? 1 : 0));
  V -= Score(5, 0) * (uint32)(((oo & ook) ? 1 : 0) + ((oo & ooq) ? 1 : 0));

  typePawnEval e;
  memset((void *)&e, 0, sizeof e);
  e.PAWN_HASH = D->PAWN_HASH;
  e.wPfile_count = (uint8)w.file_count;
  e.bPfile_count = (uint8)b.file_count;
  e.OpenFileCount = (uint8)(8 - POPCNT((uint64)FileMask(wP | bP)));
  e.locked = RESULT->locked;
  e.wKdanger = CastledDanger<true>(P);
  e.bKdanger = CastledDanger<false>(P);
  e.wPlight = (uint8)w.light;
  e.wPdark = (uint8)w.dark;
  e.bPlight = (uint8)b.light;
  e.bPdark = (uint8)b.dark;
  e.wPassedFiles = (uint8)w.passed_files;
  e.bPassedFiles = (uint8)b.passed_files;
  e.wDrawWeight = (uint8)w.draw_weight;
  e.bDrawWeight = (uint8)b.draw_weight;
  e.SCORE = V;
  *RESULT = e;

  // Word 0 is written folded with the others, so that a reader who sees a mix of two
  // entries finds the key wrong.
  uint64 w4[4];
  memcpy(w4, (const void *)&e, sizeof w4);
  w4[0] ^= w4[1] ^ w4[2] ^ w4[3];
  uint64 *entry = (uint64 *)&PawnHash[D->PAWN_HASH & (PawnHashSize - 1) & 0xFFFFFFFFu];
  for (int i = 0; i < 4; i++) __atomic_store_n(&entry[i], w4[i], __ATOMIC_RELAXED);
}

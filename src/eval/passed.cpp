// Endgame knowledge of the evaluation: passed pawns of the full evaluation, positions
// with kings and pawns only (pawn races, rook-pawn draws, the KPK bitbase), the drive
// towards the right corner with bishop and knight, and the draws of a lone minor.
#include "../board/colour.h"
#include "terms.h"

namespace {

// Packed values by rank index from the pawn owner's side.
const uint32 PassedPawnCanMove[8] = {0, 0, 0, Score(1, 2), Score(2, 3), Score(3, 5), Score(5, 10), 0};
const uint32 PassedPawnMeClear[8] = {0, 0, 0, 0, 0, Score(3, 5), Score(5, 10), 0};
const uint32 PassedPawnOppClear[8] = {0, 0, 0, 0, Score(5, 10), Score(15, 30), Score(25, 50), 0};
const uint32 PassedPawnIsFree[8] = {0, 0, 0, 0, Score(5, 10), Score(10, 20), Score(20, 40), 0};
const uint32 RankQueenEnd[8] = {0, 0, 0, Score(5, 5), Score(10, 10), Score(20, 20), Score(40, 40), 0};

// The most advanced pawn of side W on file f, or -1.
template <bool W>
inline int LeadingPawn(const typePOS *P, int f) {
  const uint64 pawns = P->bitboard[Side<W>::P] & FileArray[f];
  if (!pawns) return -1;  // a pawn-hash key collision may name an empty file
  return Side<W>::Foremost(pawns);
}

template <bool W>
uint32 Passed(const typePOS *P, const typePawnEval *PE) {
  using C = Side<W>;
  const typeDYNAMIC *D = P->DYN;
  const uint64 *bb = P->bitboard;
  const int code = D->flags & FLAG_ENDGAME;
  const uint64 ownAtt = C::OwnAtt(D), enemyAtt = C::EnemyAtt(D);
  uint32 T = 0;
  for (int files = W ? PE->wPassedFiles : PE->bPassedFiles; files; files &= files - 1) {
    const int s = LeadingPawn<W>(P, BSF((uint64)files));
    if (s < 0) continue;
    const int r = C::RankOf(s);
    if (r < 3) continue;
    const uint64 F = C::FileAhead(s);
    if (code == ENDGAME_RR) {
      // The rook belongs behind the pawn, not in front of it.
      if (F & bb[C::R]) {
        if (r == 6) T -= Score(100, 100);
        if (r == 5) T -= Score(25, 25);
      }
      const int k = C::OwnKingSq(P);
      if ((F & bb[C::K]) && (CrampFile[File(k)] & bb[C::ER])) T -= Score(0, 1 << (r - 1));
    }
    if (!(SqSet[s + C::Up] & P->OccupiedBW)) T += PassedPawnCanMove[r];
    if (!(F & bb[C::Occ])) T += PassedPawnMeClear[r];
    if (!(F & bb[C::EOcc])) T += PassedPawnOppClear[r];
    if (!(F & enemyAtt & ~ownAtt)) T += PassedPawnIsFree[r];
    if (code == ENDGAME_QQ) {
      if ((F & bb[C::Q]) && r == 6) T -= Score(10, 10);
      T += RankQueenEnd[r];
    }
  }
  return T;
}

// The furthest rank index among side W's passed pawns that the enemy king cannot stop:
// escorted by the own king, or out of reach of the enemy king with a free path.
template <bool W>
int RaceLeader(const typePOS *P, const typePawnEval *PE, bool wtm) {
  using C = Side<W>;
  const uint64 ownK = P->bitboard[C::K], enemyK = P->bitboard[C::EK];
  int lead = 0;
  for (int files = W ? PE->wPassedFiles : PE->bPassedFiles; files; files &= files - 1) {
    const int s = LeadingPawn<W>(P, BSF((uint64)files));
    if (s < 0) continue;
    const uint64 shepherd = W ? ShepherdWK[s] : ShepherdBK[s];
    const uint64 path = C::FileAhead(s);
    const uint64 out_of_reach =
        W ? (wtm ? QuadrantBKwtm[s] : QuadrantBKbtm[s]) : (wtm ? QuadrantWKwtm[s] : QuadrantWKbtm[s]);
    if ((ownK & shepherd) || (!(path & P->bitboard[C::Occ]) && (enemyK & out_of_reach))) {
      const int r = C::RankOf(s);
      if (r > lead) lead = r;
    }
  }
  return lead;
}

// Side W's pawns on rank indexes (from W's side) of at least r.
template <bool W>
inline uint64 PawnsFromRank(const typePOS *P, int r) {
  if (r <= 0) return P->bitboard[Side<W>::P];
  return P->bitboard[Side<W>::P] & (W ? NotInFrontB[r] : NotInFrontW[7 - r]);
}

inline bool OnOrNext(int k, int corner) { return k == corner || (AttK[corner] & SqSet[k]); }

// Value (White's view) of side W's win attempt with kings and pawns, v > 0 for W.
template <bool W>
sint32 KingPawnResult(const typePOS *P, sint32 v) {
  using C = Side<W>;
  const uint64 pawns = P->bitboard[C::P];
  if (!pawns) return 0;
  const int eK = C::EnemyKingSq(P);
  const int h8 = W ? H8 : H1, a8 = W ? A8 : A1;
  // A rook pawn with the enemy king in its corner is a draw.
  if (!(pawns & ~FileArray[FH]) && OnOrNext(eK, h8)) v = 0;
  if (!(pawns & ~FileArray[FA]) && OnOrNext(eK, a8)) v = 0;
  if ((P->DYN->flags & FLAG_ENDGAME) == ENDGAME_KPK) {
    const int s = BSF(pawns);
    // Black's positions are read from the bitbase with the board turned round.
    const bool win = W ? KPKWin(P->wKsq, P->bKsq, s, P->wtm) : KPKWin(63 - P->bKsq, 63 - P->wKsq, 63 - s, !P->wtm);
    const int eg = EndgameHalf((sint32)P->DYN->STATIC);
    const int r = C::RankOf(s);
    v = win ? (W ? eg + 250 + 75 * r : eg - 250 - 75 * r) : 0;
  }
  return v;
}

template <bool WTM>
sint32 KingPawn(typePOS *P, const typePawnEval *PE, sint32 matval, uint8 token) {
  typeDYNAMIC *D = P->DYN;
  const uint64 *bb = P->bitboard;
  const uint64 wP = bb[wEnumP], bP = bb[bEnumP];
  D->wXray = D->bXray = 0;
  const int WL = RaceLeader<true>(P, PE, WTM), BL = RaceLeader<false>(P, PE, WTM);
  sint32 v = (EndgameHalf((sint32)(PE->SCORE + D->STATIC)) + matval) * token / 128;
  // A pawn race: the leader queens first and the other side's pawns come too late.
  const int tempo = WTM ? 0 : 1;
  if (WL > BL + tempo && !PawnsFromRank<false>(P, WL - tempo))
    v += 150 + 50 * WL;
  else if (BL > WL + 1 - tempo && !PawnsFromRank<true>(P, BL - 1 + tempo))
    v -= 150 + 50 * BL;

  const uint64 wPatt = Side<true>::PawnAttacks(wP);
  const uint64 bPatt = Side<false>::PawnAttacks(bP);
  D->wAtt = wPatt | AttK[P->wKsq];
  D->bAtt = bPatt | AttK[P->bKsq];
  D->bKcheck = AttPw[P->bKsq] & wP;
  D->wKcheck = AttPb[P->wKsq] & bP;
  if (AttK[P->wKsq] & bb[bEnumK]) {
    D->bKcheck |= bb[wEnumK];
    D->wKcheck |= bb[bEnumK];
  }

  if (v > 0) return KingPawnResult<true>(P, v);
  if (v < 0) return KingPawnResult<false>(P, v);
  return v;
}

// How far the king on k is from the nearer of two corners and from the edge.
inline int CornerCost(int k, int c1, int c2) {
  const int d1 = Distance(k, c1), d2 = Distance(k, c2);
  const int f = File(k), r = Rank(k);
  int edge = f < 7 - f ? f : 7 - f;
  if (r < edge) edge = r;
  if (7 - r < edge) edge = 7 - r;
  return 20 * (d1 < d2 ? d1 : d2) + 10 * edge;
}

template <bool W>
bool MinorDraw(const typePOS *P) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const uint64 pawns = bb[C::P], enemy_pawns = bb[C::EP];
  if (!pawns) return true;
  const int eK = C::EnemyKingSq(P);
  const int a8 = W ? A8 : A1, h8 = W ? H8 : H1, a7 = W ? A7 : A2, h7 = W ? H7 : H2;
  if (bb[C::N]) return (pawns == SqSet[a7] && OnOrNext(eK, a8)) || (pawns == SqSet[h7] && OnOrNext(eK, h8));
  // The bishop that cannot cover the rook pawn's queening square.
  const bool wrong_for_h = W ? bb[C::BL] != 0 : bb[C::BD] != 0;
  const bool wrong_for_a = W ? bb[C::BD] != 0 : bb[C::BL] != 0;
  if (wrong_for_h && !(pawns & ~FileArray[FH]) && OnOrNext(eK, h8)) {
    // ... unless the enemy pawns are fixed where the defending king gets stalemated.
    const int h5 = W ? H5 : H4, h6 = W ? H6 : H3, g7 = W ? G7 : G2;
    return !((pawns & SqSet[h5]) && enemy_pawns == (SqSet[h6] | SqSet[g7]));
  }
  if (wrong_for_a && !(pawns & ~FileArray[FA]) && OnOrNext(eK, a8)) {
    const int a5 = W ? A5 : A4, a6 = W ? A6 : A3, b7 = W ? B7 : B2;
    return !((pawns & SqSet[a5]) && enemy_pawns == (SqSet[a6] | SqSet[b7]));
  }
  return false;
}

}  // namespace

uint32 PassedPawnTerms(typePOS *POSITION, const typePawnEval *PE) {
  return Passed<true>(POSITION, PE) - Passed<false>(POSITION, PE);
}

sint32 KingPawnWhite(typePOS *POSITION, const typePawnEval *PE, sint32 matval, uint8 token) {
  return KingPawn<true>(POSITION, PE, matval, token);
}
sint32 KingPawnBlack(typePOS *POSITION, const typePawnEval *PE, sint32 matval, uint8 token) {
  return KingPawn<false>(POSITION, PE, matval, token);
}

sint32 CornerDrive(typePOS *POSITION, sint32 v) {
  const uint64 *bb = POSITION->bitboard;
  // A dark-square bishop mates in a1 or h8, a light-square one in a8 or h1.
  if (v > 0) {
    const bool dark = bb[wEnumBD] != 0;
    return v - CornerCost(POSITION->bKsq, dark ? A1 : A8, dark ? H8 : H1);
  }
  const bool light = bb[bEnumBL] != 0;
  return v + CornerCost(POSITION->wKsq, light ? A8 : A1, light ? H1 : H8);
}

bool WhiteMinorDraw(typePOS *POSITION) { return MinorDraw<true>(POSITION); }
bool BlackMinorDraw(typePOS *POSITION) { return MinorDraw<false>(POSITION); }

// Quiet checks and positional moves: the few non-capturing moves worth trying near
// the horizon.  Quiet checks are bare move words; positional moves carry their
// learned gain in the upper half.
#include "quiet_checks.h"

#include "bits.h"
#include "colour.h"
#include "see.h"
#include "twins.h"

namespace {

template <bool W>
typeMoveList *QuietChecksT(typePOS *P, typeMoveList *L, uint64 mask) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const uint64 E = ~bb[C::Occ] & ~mask;
  const uint64 empty = ~P->OccupiedBW;
  const uint64 enemy = bb[C::EOcc];
  const int B = C::EnemyKingSq(P);
  const uint64 xray = C::Xray(P->DYN);
  // Unpinned enemy pawns and knights: a checking piece landing where one of them
  // guards is simply lost.
  const uint64 epawns = bb[C::EP] & ~xray, eknights = bb[C::EN] & ~xray;
  auto pawn_guarded = [&](int t) { return (C::EnemyPawnFrom(t) & epawns) != 0; };
  auto knight_guarded = [&](int t) { return (AttN[t] & eknights) != 0; };

  // Discovered checks: a man of ours alone between one of our sliders and the enemy
  // king steps off the line.
  for (uint64 S = xray & bb[C::Occ]; S;) {
    const int s = C::Pop(S);
    const int piece = P->sq[s];
    uint64 T = 0;
    if (piece == C::P) {
      if (SqSet[s] & C::Rank7) continue;
      const int ahead = s + C::Up;
      if (File(s) != File(B) && (empty & SqSet[ahead])) {
        (L++)->move = MoveWord(s, ahead);
        if ((SqSet[s] & C::Rank2) && (empty & SqSet[ahead + C::Up])) (L++)->move = MoveWord(s, ahead + C::Up);
      }
      if (File(s) != FH && (enemy & E & SqSet[s + C::EastDelta])) (L++)->move = MoveWord(s, s + C::EastDelta);
      if (File(s) != FA && (enemy & E & SqSet[s + C::WestDelta])) (L++)->move = MoveWord(s, s + C::WestDelta);
      continue;
    }
    if (piece == C::N)
      T = AttN[s] & E;
    else if (piece == C::BL || piece == C::BD)
      T = AttB(P, s) & E;
    else if (piece == C::R)
      T = AttR(P, s) & E;
    else if (piece == C::K)
      T = AttK[s] & E & ~C::EnemyAtt(P->DYN) & ((ORTHO[B] & SqSet[s]) ? NON_ORTHO[B] : NON_DIAG[B]);
    while (T) {
      const int t = C::Pop(T);
      (L++)->move = MoveWord(s, t);
    }
  }

  // Pawn captures that check: towards the a-file side first, then towards the h-file
  // side.  The origins come from the pawn-attack table of the destination.
  const uint64 pawns = bb[C::P];
  const uint64 pawn_targets = enemy & E & C::PawnFrom(B) & ~C::Rank8;
  for (uint64 T = pawn_targets; T;) {
    const int t = C::Pop(T);
    const uint64 F = C::PawnFrom(t) & pawns & FilesRight[File(t)];
    if (F) (L++)->move = MoveWord(BSF(F), t);
  }
  for (uint64 T = pawn_targets; T;) {
    const int t = C::Pop(T);
    const uint64 F = C::PawnFrom(t) & pawns & FilesLeft[File(t)];
    if (F) (L++)->move = MoveWord(BSF(F), t);
  }

  // Direct checks by pieces, each kept only when it does not simply lose the piece:
  // a cheap guard test first, then the exchange test.
  const uint64 diag_checks = AttB(P, B), ortho_checks = AttR(P, B);
  auto pieces = [&](uint64 men, auto reach, uint64 checks, bool knight_guard) {
    EachMove<W>(
        men, [&](int s) { return reach(s) & E & checks; },
        [&](int s, int t) {
          if (pawn_guarded(t) || (knight_guard && knight_guarded(t))) return;
          const uint32 m = MoveWord(s, t);
          if (SEE<W>(P, m)) (L++)->move = m;
        });
  };
  pieces(
      bb[C::Q], [P](int s) { return AttQ(P, s); }, diag_checks | ortho_checks, true);
  pieces(
      bb[C::R], [P](int s) { return AttR(P, s); }, ortho_checks, true);
  pieces(
      bb[C::BL] | bb[C::BD], [P](int s) { return AttB(P, s); }, diag_checks, false);
  pieces(
      bb[C::N], [](int s) { return AttN[s]; }, AttN[B], false);

  // Pawn pushes onto a square from which the pawn attacks the king, when the pawn is
  // supported there or backed by a rook or queen on its file.
  const int rel_rank = C::RankOf(B);
  if (rel_rank >= R4) {
    const int targets[2] = {File(B) != FH ? B - C::WestDelta : -1, File(B) != FA ? B - C::EastDelta : -1};
    for (int t : targets) {
      if (t < 0 || !(empty & E & SqSet[t])) continue;
      const int one = t - C::Up;
      int from = -1;
      if (P->sq[one] == C::P)
        from = one;
      else if (rel_rank == R5 && P->sq[one] == 0 && P->sq[one - C::Up] == C::P)
        from = one - C::Up;
      if (from < 0) continue;
      const bool backed = (C::OwnAtt(P->DYN) & SqSet[t]) || (AttFile(P, from) & (bb[C::R] | bb[C::Q]));
      const uint32 m = MoveWord(from, t);
      if (backed && SEE<W>(P, m)) (L++)->move = m;
    }
  }
  L->move = 0;
  return L;
}

template <bool W>
typeMoveList *PositionalMovesT(typePOS *P, typeMoveList *L, sint32 av) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const uint64 empty = ~P->OccupiedBW;
  const sint16(&gain)[16][4096] = MAX_POSITIONAL_GAIN[P->cpu];
  typeMoveList *const start = L;
  // The gain goes into the upper half as its 16-bit pattern.
  auto add = [&](int piece, int from, int to) {
    const int g = gain[piece][from << 6 | to];
    if (g >= av) (L++)->move = (uint32)(uint16)g << MOVE_SCORE_SHIFT | MoveWord(from, to);
  };

  const uint64 single = C::Forward(bb[C::P]) & empty & ~C::Rank8;
  for (uint64 T = single; T;) {
    const int t = C::Pop(T);
    const int from = t - C::Up;
    if ((SqSet[t] & C::Rank3) && (empty & SqSet[t + C::Up])) add(C::P, from, t + C::Up);
    add(C::P, from, t);
  }
  auto pieces = [&](uint64 men, auto reach) {
    EachMove<W>(
        men, [&](int s) { return reach(s) & empty; }, [&](int s, int t) { add(P->sq[s], s, t); });
  };
  pieces(bb[C::N], [](int s) { return AttN[s]; });
  pieces(bb[C::BL], [P](int s) { return AttB(P, s); });
  pieces(bb[C::BD], [P](int s) { return AttB(P, s); });
  pieces(bb[C::R], [P](int s) { return AttR(P, s); });
  pieces(bb[C::Q], [P](int s) { return AttQ(P, s); });
  pieces(bb[C::K], [P](int s) { return AttK[s] & ~C::EnemyAtt(P->DYN); });
  L->move = 0;

  // Highest gain first: from the end, each word goes in front of the equal or
  // smaller words of the sorted tail.
  const int n = (int)(L - start);
  for (int i = n - 2; i >= 0; i--) {
    const uint32 w = start[i].move;
    int j = i;
    for (; j + 1 < n && start[j + 1].move > w; j++) start[j].move = start[j + 1].move;
    start[j].move = w;
  }
  return L;
}

}  // namespace

typeMoveList *QuietChecksWhite(typePOS *P, typeMoveList *L, uint64 mask) { return QuietChecksT<true>(P, L, mask); }
typeMoveList *QuietChecksBlack(typePOS *P, typeMoveList *L, uint64 mask) { return QuietChecksT<false>(P, L, mask); }
typeMoveList *PositionalMovesWhite(typePOS *P, typeMoveList *L, sint32 av) { return PositionalMovesT<true>(P, L, av); }
typeMoveList *PositionalMovesBlack(typePOS *P, typeMoveList *L, sint32 av) { return PositionalMovesT<false>(P, L, av); }

// Move generators: captures, ordinary moves and check evasions, each word carrying
// its ordering score so that lists sort by plain unsigned comparison.
#include "movegen.h"

#include "bits.h"
#include "colour.h"

// Rows are attacker codes and columns victim codes, 0 being an empty target. The table holds zeros
// until InitCaptureValues has run, so that call must come before captures or evasions are
// generated.
uint32 CAPTURE_VALUE[16][16];

// The codes of one colour are those of the other plus 8, and both get the same words. Pairs of one
// colour stay zero.
void InitCaptureValues() {
  // Piece classes: pawn 0, knight 1, bishop 2, rook 3, queen 4, king 5.
  static const int ClassOf[8] = {-1, 0, 1, 5, 2, 2, 3, 4};
  static const int Worth[6] = {1, 3, 3, 5, 9, 1000};
  // Words for a move to an empty square, used by the evasions: the king's step sorts first, then
  // the men from pawn to queen. They stay below the lowest capture word, king takes pawn at
  // 0xAB000000.
  static const uint32 Quiet[6] = {0x06008000, 0x05008000, 0x04008000, 0x03008000, 0x02008000, 0x07000000};
  for (auto &row : CAPTURE_VALUE)
    for (auto &v : row) v = 0;
  for (int a = 1; a < 8; a++) {
    int ac = ClassOf[a];
    for (int v = 0; v < 8; v++) {
      uint32 word;
      if (v == 0) {
        word = Quiet[ac];
      } else {
        int vc = ClassOf[v];
        if (vc == 5) continue;  // a king is never captured
        // The victim's class counts in steps of 8 and the attacker's takes off at most 5, so the
        // victim decides and the cheaper attacker breaks ties: pawn takes queen gives 0xB0 + 32 -
        // 0 = 0xD0, queen takes pawn 0xB0 + 0 - 4 = 0xAC.
        word = (uint32)(0xB0 + 8 * vc - ac) << 24;
        if (ac != 5 && Worth[ac] < Worth[vc]) word |= CAPTURE_CHEAPER;
        // Knight and bishop are both worth 3, so either taking the other is even. A king's capture
        // gets neither mark and therefore meets the exchange test in the picker's full sequence.
        if (ac != 5 && Worth[ac] == Worth[vc]) word |= CAPTURE_EVEN;
      }
      CAPTURE_VALUE[a][v == 0 ? 0 : v + 8] = word;
      CAPTURE_VALUE[a + 8][v] = word;
    }
  }
}

namespace {

inline uint32 HistoryWord(const typePOS *P, int piece, int to) {
  return (uint32)HISTORY[P->cpu][piece][to] << MOVE_SCORE_SHIFT;
}

// Captures, or evasions, by one kind of man onto the squares of `targets` that it
// reaches: each man in walking order, its targets likewise, with the capture word of
// the man and what stands on the target.
template <bool W, class Reach>
inline typeMoveList *CaptureWords(typePOS *P, typeMoveList *L, uint64 men, uint64 targets, Reach reach) {
  EachMove<W>(
      men, [&](int s) { return reach(s) & targets; },
      [&](int s, int t) { (L++)->move = CAPTURE_VALUE[P->sq[s]][P->sq[t]] | MoveWord(s, t); });
  return L;
}

// The mask must hold enemy men only, since an empty square in it would yield a quiet word from
// column 0. En passant and promotion pushes are added whatever the mask says. King captures are
// not held against the enemy's attack map, so the list is only pseudo-legal. The result points at
// the zero terminator.
template <bool W>
typeMoveList *CapturesT(typePOS *P, typeMoveList *L, uint64 mask) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const uint64 pawns = bb[C::P];
  const uint64 eking = bb[C::EK];
  const int ep = P->DYN->ep;
  if (ep) {
    // From the file to the right of the target first, then from the file to its left.
    const int east = ep - C::WestDelta, west = ep - C::EastDelta;
    // The file test stops the neighbouring square from wrapping round the board: for White and a
    // target on h6 (47), 47 - 7 = 40 is a6. The victim's code is given outright because the target
    // square is empty.
    if (File(ep) != FH && P->sq[east] == C::P) (L++)->move = CAPTURE_VALUE[C::P][C::EP] | MOVE_EP | MoveWord(east, ep);
    if (File(ep) != FA && P->sq[west] == C::P) (L++)->move = CAPTURE_VALUE[C::P][C::EP] | MOVE_EP | MoveWord(west, ep);
  }
  // When the attack map, which must be current, meets no target, the ordinary captures are skipped
  // at once. Promotions stay outside this test because a push needs no target.
  if (mask & C::OwnAtt(P->DYN)) {
    for (uint64 T = C::CaptureWest(pawns) & mask & ~C::Rank8; T;) {
      int t = C::Pop(T);
      (L++)->move = CAPTURE_VALUE[C::P][P->sq[t]] | MoveWord(t - C::WestDelta, t);
    }
    for (uint64 T = C::CaptureEast(pawns) & mask & ~C::Rank8; T;) {
      int t = C::Pop(T);
      (L++)->move = CAPTURE_VALUE[C::P][P->sq[t]] | MoveWord(t - C::EastDelta, t);
    }
    L = CaptureWords<W>(P, L, bb[C::N], mask, [](int s) { return AttN[s]; });
    L = CaptureWords<W>(P, L, bb[C::BL] | bb[C::BD], mask, [P](int s) { return AttB(P, s); });
    L = CaptureWords<W>(P, L, bb[C::R], mask, [P](int s) { return AttR(P, s); });
    L = CaptureWords<W>(P, L, bb[C::Q], mask, [P](int s) { return AttQ(P, s); });
    L = CaptureWords<W>(P, L, bb[C::K], mask, [](int s) { return AttK[s]; });
  }
  for (uint64 S = pawns & C::Rank7; S;) {
    const int s = C::Pop(S), ahead = s + C::Up;
    if (P->sq[ahead] == 0) {
      (L++)->move = ORDER_PUSH_QUEEN | MOVE_PROMOTE_Q | MoveWord(s, ahead);
      // Only a knight that attacks the king from its new square is listed here; OrdinaryT adds the
      // others and leaves this one out, so that no promotion appears in both lists.
      if (AttN[ahead] & eking) (L++)->move = ORDER_PUSH_KNIGHT_CHECK | MOVE_PROMOTE_N | MoveWord(s, ahead);
    }
    const int sides[2] = {File(s) != FA ? s + C::WestDelta : -1, File(s) != FH ? s + C::EastDelta : -1};
    for (int t : sides) {
      if (t < 0 || !(mask & SqSet[t])) continue;
      const uint32 cv = CAPTURE_VALUE[C::P][P->sq[t]];
      (L++)->move = (cv + ORDER_CAPTURE_QUEEN) | MOVE_PROMOTE_Q | MoveWord(s, t);
      if (AttN[t] & eking) (L++)->move = (cv + ORDER_CAPTURE_KNIGHT_CHECK) | MOVE_PROMOTE_N | MoveWord(s, t);
    }
  }
  L->move = 0;
  return L;
}

// Quiet moves of one kind of man onto the squares of `targets` that it reaches, with
// its history word, marked when the destination is one of `checks`.
template <bool W, class Reach>
inline typeMoveList *QuietWords(typePOS *P, typeMoveList *L, uint64 men, uint64 targets, uint64 checks, Reach reach) {
  EachMove<W>(
      men, [&](int s) { return reach(s) & targets; },
      [&](int s, int t) {
        (L++)->move = HistoryWord(P, P->sq[s], t) | ((checks & SqSet[t]) ? MOVE_MARK : 0) | MoveWord(s, t);
      });
  return L;
}

template <bool W>
typeMoveList *OrdinaryT(typePOS *P, typeMoveList *L) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const uint64 empty = ~P->OccupiedBW;
  const uint64 eatt = C::EnemyAtt(P->DYN);
  const int ek = C::EnemyKingSq(P);
  // Seen from the enemy king: a square that a bishop on the king's square would reach is one from
  // which a bishop checks it. Only such direct checks are marked; discovered checks, castling and
  // promotions are not.
  const uint64 diag_checks = (bb[C::Q] | bb[C::BL] | bb[C::BD]) ? AttB(P, ek) : 0;
  const uint64 ortho_checks = (bb[C::Q] | bb[C::R]) ? AttR(P, ek) : 0;
  const uint64 knight_checks = AttN[ek];
  const uint64 pawn_checks = C::PawnFrom(ek);  // a pawn pushed there attacks the king
  const uint8 oo = P->DYN->oo;

  // The king's own square is not tested for attack here, so a side in check must take its moves
  // from the evasions.
  if ((oo & C::RightK) && !((SqSet[C::F1sq] | SqSet[C::G1sq]) & (P->OccupiedBW | eatt)))
    (L++)->move = HistoryWord(P, C::K, C::G1sq) | MOVE_CASTLE | MoveWord(C::E1sq, C::G1sq);
  // The b-file square must be empty for the rook to pass but may be attacked, because the king
  // does not cross it.
  if ((oo & C::RightQ) && !((SqSet[C::B1sq] | SqSet[C::C1sq] | SqSet[C::D1sq]) & P->OccupiedBW) &&
      !((SqSet[C::C1sq] | SqSet[C::D1sq]) & eatt))
    (L++)->move = HistoryWord(P, C::K, C::C1sq) | MOVE_CASTLE | MoveWord(C::E1sq, C::C1sq);

  const uint64 single = C::Forward(bb[C::P]) & empty & ~C::Rank8;
  // Starting from single steps that reached the third rank ensures the square passed over is
  // empty: e2 yields e4 only if e3 was free.
  const uint64 dbl = C::Forward(single & C::Rank3) & empty;
  // Destinations in walking order; a double step comes just before the single step
  // of the same pawn.
  for (uint64 T = single; T;) {
    int t = C::Pop(T);
    int from = t - C::Up;
    if (SqSet[t] & C::Rank3) {
      int t2 = t + C::Up;
      if (dbl & SqSet[t2])
        (L++)->move = HistoryWord(P, C::P, t2) | ((pawn_checks & SqSet[t2]) ? MOVE_MARK : 0) | MoveWord(from, t2);
    }
    (L++)->move = HistoryWord(P, C::P, t) | ((pawn_checks & SqSet[t]) ? MOVE_MARK : 0) | MoveWord(from, t);
  }
  L = QuietWords<W>(P, L, bb[C::Q], empty, diag_checks | ortho_checks, [P](int s) { return AttQ(P, s); });
  L = QuietWords<W>(P, L, bb[C::R], empty, ortho_checks, [P](int s) { return AttR(P, s); });
  L = QuietWords<W>(P, L, bb[C::BL] | bb[C::BD], empty, diag_checks, [P](int s) { return AttB(P, s); });
  // Without a check the attack map is enough, as no enemy slider's line reaches the king and could
  // extend through the square it leaves.
  L = QuietWords<W>(P, L, bb[C::K], empty & ~eatt, 0, [](int s) { return AttK[s]; });
  L = QuietWords<W>(P, L, bb[C::N], empty, knight_checks, [](int s) { return AttN[s]; });
  const uint64 eking = bb[C::EK];
  const uint64 enemy = bb[C::EOcc];
  for (uint64 S = bb[C::P] & C::Rank7; S;) {
    const int s = C::Pop(S);
    int targets[3], n = 0;
    if (P->sq[s + C::Up] == 0) targets[n++] = s + C::Up;
    if (File(s) != FA && (enemy & SqSet[s + C::WestDelta])) targets[n++] = s + C::WestDelta;
    if (File(s) != FH && (enemy & SqSet[s + C::EastDelta])) targets[n++] = s + C::EastDelta;
    for (int i = 0; i < n; i++) {
      const int t = targets[i];
      const uint32 h = HistoryWord(P, C::P, t) | MoveWord(s, t);
      if (!(AttN[t] & eking)) (L++)->move = h | MOVE_PROMOTE_N;
      (L++)->move = h | MOVE_PROMOTE_R;
      (L++)->move = h | MOVE_PROMOTE_B;
    }
  }
  L->move = 0;
  return L;
}

// There must be a checker, since ch1 is popped without testing for an empty set. c2 narrows the
// destinations, but en passant also passes when only the pawn it takes lies in it.
template <bool W>
typeMoveList *EvasionsT(typePOS *P, typeMoveList *L, uint64 c2) {
  using C = Side<W>;
  const uint64 *bb = P->bitboard;
  const int k = C::KingSq(P);
  uint64 checkers = C::Checkers(P->DYN);
  const int ch1 = C::Pop(checkers);
  // A slider's attack stops at the king, so the square behind him on the checking line is missing
  // from the attack map and is left to EVADE to exclude. A pawn has no such line, hence the full
  // AttK: a black pawn on f5 checking a king on e4 does not cover d3.
  uint64 E = c2 & ~bb[C::Occ] & ~C::EnemyAtt(P->DYN) & (EVADE[k][ch1] | (P->sq[ch1] == C::EP ? AttK[k] : 0));
  if (checkers) {
    const int ch2 = C::Pop(checkers);
    if (P->sq[ch2] != C::EP) E &= EVADE[k][ch2];
  }
  while (E) {
    int t = C::Pop(E);
    (L++)->move = CAPTURE_VALUE[C::K][P->sq[t]] | MoveWord(k, t);
  }
  if (checkers) {
    L->move = 0;
    return L;
  }
  // T can include the checker's own square, so the moves below either capture it or block its
  // line.
  const uint64 T = c2 & INTERPOSE[k][ch1];
  if (!T) {
    L->move = 0;
    return L;
  }
  const uint64 pawns = bb[C::P];
  if (T & SqSet[ch1]) {
    const uint32 cv = CAPTURE_VALUE[C::P][P->sq[ch1]];
    // From the a-file side first, then from the h-file side.
    for (uint64 F = C::PawnFrom(ch1) & pawns; F;) {
      const int f = C::Pop(F);
      if (SqSet[ch1] & C::Rank8) {
        (L++)->move = (cv + ORDER_EVADE_CAPTURE_QUEEN) | MOVE_PROMOTE_Q | MoveWord(f, ch1);
        (L++)->move = MOVE_PROMOTE_N | MoveWord(f, ch1);
        (L++)->move = MOVE_PROMOTE_R | MoveWord(f, ch1);
        (L++)->move = MOVE_PROMOTE_B | MoveWord(f, ch1);
      } else {
        (L++)->move = cv | MoveWord(f, ch1);
      }
    }
  }
  // En passant takes the checking pawn, or lands on the checking line.
  const int ep = P->DYN->ep;
  // For White, a target on d6 (43) means the captured pawn stands on d5 (35). Both squares are
  // tested because this capture removes a man from a square other than the one it lands on.
  if (ep && (T & (SqSet[ep - C::Up] | SqSet[ep]))) {
    for (uint64 F = C::PawnFrom(ep) & pawns; F;) {
      const int f = C::Pop(F);
      (L++)->move = CAPTURE_VALUE[C::P][C::EP] | MOVE_EP | MoveWord(f, ep);
    }
  }
  const uint64 empty = ~P->OccupiedBW;
  const uint64 single_to = C::Forward(pawns) & empty & T;
  // Single pushes by ascending origin.
  for (uint64 D = single_to; D;) {
    const int t = C::Pop(D), f = t - C::Up;
    if (SqSet[t] & C::Rank8) {
      (L++)->move = (ORDER_EVADE_PUSH_QUEEN + MOVE_PROMOTE_Q) | MoveWord(f, t);
      (L++)->move = MOVE_PROMOTE_N | MoveWord(f, t);
      (L++)->move = MOVE_PROMOTE_R | MoveWord(f, t);
      (L++)->move = MOVE_PROMOTE_B | MoveWord(f, t);
    } else {
      (L++)->move = CAPTURE_VALUE[C::P][0] | MoveWord(f, t);
    }
  }
  // Worked out afresh instead of from single_to, because the square passed over must be empty but
  // need not lie on the checking line.
  for (uint64 D = C::Forward(C::Forward(pawns & C::Rank2) & empty) & empty & T; D;) {
    const int t = C::Pop(D);
    (L++)->move = CAPTURE_VALUE[C::P][0] | MoveWord(t - 2 * C::Up, t);
  }
  L = CaptureWords<W>(P, L, bb[C::N], T, [](int s) { return AttN[s]; });
  L = CaptureWords<W>(P, L, bb[C::BL] | bb[C::BD], T, [P](int s) { return AttB(P, s); });
  L = CaptureWords<W>(P, L, bb[C::R], T, [P](int s) { return AttR(P, s); });
  L = CaptureWords<W>(P, L, bb[C::Q], T, [P](int s) { return AttQ(P, s); });
  L->move = 0;
  return L;
}

}  // namespace

typeMoveList *WhiteCaptures(typePOS *P, typeMoveList *L, uint64 mask) { return CapturesT<true>(P, L, mask); }
typeMoveList *BlackCaptures(typePOS *P, typeMoveList *L, uint64 mask) { return CapturesT<false>(P, L, mask); }
typeMoveList *WhiteOrdinary(typePOS *P, typeMoveList *L) { return OrdinaryT<true>(P, L); }
typeMoveList *BlackOrdinary(typePOS *P, typeMoveList *L) { return OrdinaryT<false>(P, L); }
typeMoveList *WhiteEvasions(typePOS *P, typeMoveList *L, uint64 c2) { return EvasionsT<true>(P, L, c2); }
typeMoveList *BlackEvasions(typePOS *P, typeMoveList *L, uint64 c2) { return EvasionsT<false>(P, L, c2); }

// The mask is cut down to enemy men here, so a caller may pass a wider set of squares;
// WhiteCaptures and BlackCaptures use it as given.
typeMoveList *CaptureMoves(typePOS *P, typeMoveList *list, uint64 mask) {
  return P->wtm ? WhiteCaptures(P, list, mask & P->bitboard[bEnumOcc])
                : BlackCaptures(P, list, mask & P->bitboard[wEnumOcc]);
}
typeMoveList *OrdinaryMoves(typePOS *P, typeMoveList *list) {
  return P->wtm ? WhiteOrdinary(P, list) : BlackOrdinary(P, list);
}
typeMoveList *EvasionMoves(typePOS *P, typeMoveList *list, uint64 mask) {
  return P->wtm ? WhiteEvasions(P, list, mask) : BlackEvasions(P, list, mask);
}

// m2 is the terminator the generator returned. Moves are matched by MoveKey because list words
// carry scores, and a zero among s1 to s3 matches nothing.
void SortOrdinary(typeMoveList *m1, typeMoveList *m2, uint32 s1, uint32 s2, uint32 s3) {
  if (m2 <= m1) return;
  auto tried = [=](uint32 w) {
    const uint32 m = MoveKey(w);
    return m && (m == MoveKey(s1) || m == MoveKey(s2) || m == MoveKey(s3));
  };
  // Drop the moves already tried, then insertion-sort the rest, largest first.
  typeMoveList *end = m1;
  for (typeMoveList *p = m1; p < m2; p++)
    if (!tried(p->move)) (end++)->move = p->move;
  // Clearing the tail ends the shortened list early, so a walk does not run into stale copies of
  // moves already shifted down.
  for (typeMoveList *p = end; p < m2; p++) p->move = 0;
  for (typeMoveList *p = m1 + 1; p < end; p++) {
    uint32 w = p->move;
    typeMoveList *q = p;
    for (; q > m1 && (q - 1)->move < w; q--) q->move = (q - 1)->move;
    q->move = w;
  }
}

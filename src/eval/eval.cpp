// The static evaluation: evaluation hash, tablebase answer, kings-and-pawns ending,
// lazy estimate or full evaluation, then final scaling, draw rules, score noise and
// the positional gain of the last move.
#include "../board/arrays.h"
#include "../board/bits.h"
#include "../board/colour.h"
#include "../tablebase/ZelphTripleBase.h"
#include "terms.h"

alignas(64) uint64 EvalHash[EVAL_HASH_SIZE];
uint8 ZELPH_LOAD = 0;
uint8 SEARCH_ZELPH_BASES = 1;

void EvalHashClear() {
  for (uint64 &e : EvalHash) __atomic_store_n(&e, 0, __ATOMIC_RELAXED);
}

uint32 Random32(int cpu) {
  uint64 &k = Rand[cpu].RandKey;
  k = k * 0x07913CC52088A6CFULL + 0x99F2E6BB0313CA0DULL;
  return (uint32)(k >> 18);
}

sint32 ScoreNoise(uint32 draw) {
  const int bits = RANDOM_BITS;
  const uint32 mask = (1u << bits) - 1;
  sint32 noise = 0;
  for (sint32 i = 0; i < RANDOM_COUNT; i++) {
    sint32 t = (sint32)(draw & mask);
    if (!(draw & (1u << bits))) t = -t;
    noise += t;
    draw >>= bits + 1;
  }
  return noise;
}

namespace {

constexpr sint32 EXACT_BOUND = 15000;  // hashed values beyond this are tablebase answers

// The best positional gain seen for the last move's piece and from-to pair: raised to
// the new gain, otherwise lowered by one.  Captures and moves after an estimate are
// left out.
template <bool W>
inline void AdjustPositionalGain(typePOS *P, uint32 move) {
  const typeDYNAMIC *D = P->DYN, *prev = D - 1;
  if (prev->lazy || D->cp) return;
  // W is the side to move; the gain belongs to the side that moved.
  const sint32 delta = W ? prev->PositionalValue - D->PositionalValue : D->PositionalValue - prev->PositionalValue;
  sint16 &e = MAX_POSITIONAL_GAIN[P->cpu][P->sq[MoveTo(move)]][move & 0xFFF];
  if (delta >= e)
    e = (sint16)delta;
  else if (e > -32768)
    e--;
}
void AdjustPositionalGainW(typePOS *P, uint32 move) { AdjustPositionalGain<true>(P, move); }
void AdjustPositionalGainB(typePOS *P, uint32 move) { AdjustPositionalGain<false>(P, move); }
inline void AdjustGain(typePOS *P, uint32 move) {
  if (P->wtm)
    AdjustPositionalGainW(P, move);
  else
    AdjustPositionalGainB(P, move);
}

// Side W to move cannot move at all: only king and blocked pawns, every square
// around the king attacked, and not in check.
template <bool W>
inline bool Immobile(const typePOS *P) {
  using C = Side<W>;
  const typeDYNAMIC *D = P->DYN;
  const uint64 *bb = P->bitboard;
  if (bb[C::Occ] != (bb[C::P] | bb[C::K])) return false;
  if (C::Forward(bb[C::P]) & ~P->OccupiedBW) return false;
  if (AttK[C::OwnKingSq(P)] & ~C::EnemyAtt(D)) return false;
  return C::Checkers(D) == 0;
}

}  // namespace

void Eval(typePOS *POSITION, sint32 min, sint32 max, uint32 move) {
  typePOS *P = POSITION;
  typeDYNAMIC *D = P->DYN;
  const typeDYNAMIC *prev = D - 1;
  const bool wtm = P->wtm != 0;

  uint8 token;
  const sint32 matval = MaterialValue(P, &token);
  D->exact = 0;

  const uint64 hashed = EvalHashLoad(D->HASH);
  if (((hashed ^ D->HASH) & ~0xFFFFULL) == 0) {
    const sint32 v = (sint16)(hashed & 0xFFFF);
    D->lazy = 0;
    Mobility(P);
    D->Value = v;
    D->PositionalValue = (wtm ? v : -v) - matval;
    if (move) AdjustGain(P, move);
    if (v < -EXACT_BOUND || v > EXACT_BOUND) D->exact = 1;
    return;
  }

  const uint64 *bb = P->bitboard;
  if (ZELPH_LOAD && SEARCH_ZELPH_BASES) {
    // A White pawn blocked by a Black pawn counts as one unit with it.
    const int men = POPCNT(P->OccupiedBW);
    if (men - POPCNT(bb[wEnumP] & (bb[bEnumP] >> 8)) <= 5) {
      Mobility(P);
      int r;
      if (TRIPLE_VALUE(P, &r)) {
        sint32 v = 0;
        if (r) {
          const sint32 s = 21000 - 128 * men - 64 * P->height;
          v = (r < 0 ? -s : s) + (wtm ? matval : -matval);
        }
        D->Value = v;
        D->lazy = 1;
        D->PositionalValue = 0;
        EvalHashStore(D->HASH, v);
        D->exact = 1;
        return;
      }
    }
  }

  typePawnEval PE;
  bool valid = PawnHashRead(D->PAWN_HASH, &PE);

  if ((D->material & 0xFF) == 0) {
    if (!valid) PawnEval(P, &PE);
    const sint32 v = wtm ? KingPawnWhite(P, &PE, matval, token) : KingPawnBlack(P, &PE, matval, token);
    D->Value = wtm ? v : -v;
    D->lazy = 1;
    D->PositionalValue = 0;
    EvalHashStore(D->HASH, D->Value);
    return;
  }

  const uint8 flags = D->flags;
  int phase = (int)(D->material & 0xFF);
  if (phase > 32) phase = 32;

  if ((flags & (FLAG_WHITE_MINOR | FLAG_BLACK_MINOR)) && !valid) {
    PawnEval(P, &PE);
    valid = true;
  }
  // Endings whose value the estimate cannot see are always evaluated in full.
  const bool may_estimate = !(flags & FLAG_KBNK) && !((flags & FLAG_WHITE_MINOR) && PE.wPfile_count <= 1) &&
                            !((flags & FLAG_BLACK_MINOR) && PE.bPfile_count <= 1);
  if (may_estimate) {
    const int to = MoveTo(move), from = MoveFrom(move), p = P->sq[to];
    uint32 d = (uint32)PieceSquareValue[p][to] - (uint32)PieceSquareValue[p][from];
    if (D->cp) d -= (uint32)PieceSquareValue[D->cp][to];
    const sint32 estimate = Blend(d, phase) + prev->PositionalValue;
    const sint32 v = estimate + matval;
    const int L = prev->lazy;
    const sint64 m = wtm ? -v : v;  // the mover's view
    if (m < (sint64)min - 16 * L || m > (sint64)max + 16 * L) {
      D->lazy = (uint8)(L < 255 ? L + 1 : 255);
      D->Value = wtm ? v : -v;
      D->PositionalValue = estimate;
      Mobility(P);
      return;
    }
  }

  if (!valid) PawnEval(P, &PE);
  uint32 T = PE.SCORE + D->STATIC;
  T += PieceActivity(P, &PE);
  T += PassedPawnTerms(P, &PE);

  sint32 v = (Blend(T, phase) + matval) * token / 128;
  if (v > 0)
    v -= (v < 100 ? v : 100) * PE.wDrawWeight / 64;
  else
    v += (-v < 100 ? -v : 100) * PE.bDrawWeight / 64;
  if (flags & FLAG_KBNK) v = CornerDrive(P, v);
  v = FiftyMoveScale(v, D->reversible);

  if (v <= 0) {
    if (wtm && !(flags & FLAG_WHITE_NULL) && Immobile<true>(P)) v = 0;
    if ((flags & FLAG_BLACK_MINOR) && BlackMinorDraw(P)) v = 0;
  } else {
    if (!wtm && !(flags & FLAG_BLACK_NULL) && Immobile<false>(P)) v = 0;
    if ((flags & FLAG_WHITE_MINOR) && WhiteMinorDraw(P)) v = 0;
  }

  if (RANDOM_COUNT) v += ScoreNoise(Random32((int)P->cpu));

  D->lazy = 0;
  D->Value = wtm ? v : -v;
  D->PositionalValue = v - matval;
  EvalHashStore(D->HASH, D->Value);
  if (move) AdjustGain(P, move);
}

// The pawn entry: structure fields, king shelter and storm, the castled squares, and
// the pawn hash's protection against torn or corrupted entries.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine_setup.h"
#include "eval/terms.h"

namespace {

typePawnEval EntryOf(TestPosition &P) {
  typePawnEval e;
  memset((void *)&e, 0, sizeof e);
  PawnEval(P.get(), &e);
  return e;
}

TEST(PawnEntry, StartPosition) {
  TestPosition P;
  const typePawnEval e = EntryOf(P);
  EXPECT_EQ(e.PAWN_HASH, P->DYN->PAWN_HASH) << "the caller's copy keeps the plain key";
  EXPECT_EQ(e.SCORE, 0u);
  EXPECT_EQ(e.wPfile_count, 8);
  EXPECT_EQ(e.bPfile_count, 8);
  EXPECT_EQ(e.OpenFileCount, 0);
  EXPECT_EQ(e.wDrawWeight, 0);
  EXPECT_EQ(e.bDrawWeight, 0);
  EXPECT_EQ(e.wPassedFiles, 0);
  EXPECT_EQ(e.bPassedFiles, 0);
  EXPECT_EQ(e.wKdanger, e.bKdanger);
  EXPECT_EQ(e.wPlight + e.wPdark, 12);  // 1 1 2 2 2 2 1 1
}

TEST(PawnEntry, PassedPawnsAndDrawWeights) {
  TestPosition P;
  P.SetFen("4k3/7p/8/8/8/8/P7/4K3 w - - 0 1");
  typePawnEval e = EntryOf(P);
  EXPECT_EQ(e.wPassedFiles, 0x01);
  EXPECT_EQ(e.bPassedFiles, 0x80);
  EXPECT_EQ(e.wDrawWeight, 25);
  EXPECT_EQ(e.bDrawWeight, 25);
  EXPECT_EQ(e.OpenFileCount, 6);

  // Passed after an exchange only when the defenders are as many as the attackers.
  struct Case {
    const char *fen;
    bool passed;
  };
  for (const Case &c :
       {Case{"4k3/8/8/3p1p2/4P3/3P4/8/4K3 w - - 0 1", false}, Case{"4k3/8/8/3p1p2/4P3/3P1P2/8/4K3 w - - 0 1", true},
        Case{"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", false}, Case{"4k3/8/8/3p4/4P3/3P4/8/4K3 w - - 0 1", true}}) {
    P.SetFen(c.fen);
    e = EntryOf(P);
    EXPECT_EQ((e.wPassedFiles >> 4) & 1, c.passed ? 1 : 0) << c.fen;
  }
  // Refused: the candidate value (5, 5) on rank index 3 instead of the passed value.
  P.SetFen("4k3/8/8/3p1p2/4P3/3P4/8/4K3 w - - 0 1");
  const uint32 refused = EntryOf(P).SCORE;
  P.SetFen("4k3/8/8/3p1p2/4P3/3P1P2/8/4K3 w - - 0 1");
  EXPECT_NE(EntryOf(P).SCORE, refused);
}

struct DangerCase {
  const char *fen;
  int square;
  int white_danger;  // of a White king on the square; -1 for Black's
  int black_danger;
};

TEST(PawnEntry, KingShelterAndStorm) {
  const DangerCase cases[] = {
      // f2 g2 h2: shelter sum 0 becomes 10; the enemy pawns are far (storm 0).
      {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", G1, 10, -1},
      {"6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", G8, -1, 10},
      // h3 instead of h2: 5.
      {"6k1/5ppp/8/8/8/7P/5PP1/6K1 w - - 0 1", G1, 5, -1},
      // No pawns at all: 30 + 55 + 30, the diagonal 8, the storm 5 + 10 + 10.
      {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", G1, 148, -1},
      {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", G8, -1, 148},
      // A storm pawn stopped right in front of the shelter pawn counts half: g3
      // against g2 adds 50 / 2.
      {"6k1/5p1p/8/8/8/6p1/5PPP/6K1 w - - 0 1", G1, 10 + 25, -1},
      // The same storm pawn with no shelter pawn in front of it counts in full; the
      // g-file shelter is 55.
      {"6k1/5p1p/8/8/8/6p1/5P1P/6K1 w - - 0 1", G1, 55 + 50, -1},
      // A castled square on the back rank sees every own pawn.
      {"4k3/5ppp/8/8/8/8/5PPP/4K3 w - - 0 1", G1, 10, -1},
  };
  for (const DangerCase &c : cases) {
    TestPosition P;
    P.SetFen(c.fen);
    if (c.white_danger >= 0) {
      EXPECT_EQ(WhiteKingDanger(P.get(), c.square), c.white_danger) << c.fen;
    }
    if (c.black_danger >= 0) {
      EXPECT_EQ(BlackKingDanger(P.get(), c.square), c.black_danger) << c.fen;
    }
    // The mirrored position gives the mirrored danger.
    TestPosition M;
    M.SetFen(MirrorFen(c.fen));
    if (c.white_danger >= 0) {
      EXPECT_EQ(BlackKingDanger(M.get(), c.square ^ 56), c.white_danger) << c.fen;
    }
  }
}

TEST(PawnEntry, CastledSquaresWhenSafer) {
  TestPosition P;
  // King on e1 in front of an empty centre, against g1's 10.
  P.SetFen("4k3/5ppp/8/8/8/8/5PPP/4K2R w K - 0 1");
  const int here = WhiteKingDanger(P.get(), E1), g1 = WhiteKingDanger(P.get(), G1);
  ASSERT_GT(here, g1 + 5);
  EXPECT_EQ(EntryOf(P).wKdanger, (uint32)(g1 + 5) << 16);
  // Without the right the king's own square counts.
  P.SetFen("4k3/5ppp/8/8/8/8/5PPP/4K2R w - - 0 1");
  EXPECT_EQ(EntryOf(P).wKdanger, (uint32)here << 16);
  // The queen-side right, and Black's.
  P.SetFen("r3k3/ppp5/8/8/8/8/PPP5/R3K3 w Qq - 0 1");
  ASSERT_EQ(WhiteKingDanger(P.get(), C1), 46);
  ASSERT_EQ(WhiteKingDanger(P.get(), E1), 144);
  const typePawnEval e = EntryOf(P);
  EXPECT_EQ(e.wKdanger, (uint32)(WhiteKingDanger(P.get(), C1) + 5) << 16);
  EXPECT_EQ(e.bKdanger, (uint32)(BlackKingDanger(P.get(), C8) + 5) << 16);
}

// The table entry of a key: four words, word 0 folded with the others.
uint64 *TableWords(uint64 key) { return (uint64 *)&PawnHash[key & (PawnHashSize - 1) & 0xFFFFFFFFu]; }

TEST(PawnHash, AnEntryWithOneCorruptedWordIsAMiss) {
  TestPosition P;
  P.SetFen("r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq - 0 6");
  const uint64 key = P->DYN->PAWN_HASH;
  const typePawnEval computed = EntryOf(P);
  typePawnEval copy;
  ASSERT_TRUE(PawnHashRead(key, &copy));
  EXPECT_EQ(memcmp((const void *)&copy, (const void *)&computed, sizeof copy), 0)
      << "a valid copy reads back as computed, with the plain key";
  uint64 *words = TableWords(key);
  for (int w = 0; w < 4; w++) {
    for (uint64 flip : {1ULL, 1ULL << 31, 1ULL << 63}) {
      words[w] ^= flip;
      EXPECT_FALSE(PawnHashRead(key, &copy)) << "word " << w;
      words[w] ^= flip;
    }
  }
  ASSERT_TRUE(PawnHashRead(key, &copy));
  // A reader that catches a writer halfway sees words of two entries.
  TestPosition Q;
  Q.SetFen("4k3/7p/8/8/8/8/P7/4K3 w - - 0 1");
  typePawnEval other = EntryOf(Q);
  uint64 other_words[4];
  memcpy(other_words, (const void *)&other, sizeof other_words);
  other_words[0] ^= other_words[1] ^ other_words[2] ^ other_words[3];
  uint64 saved[4];
  memcpy(saved, words, sizeof saved);
  words[2] = other_words[2];
  words[3] = other_words[3];
  EXPECT_FALSE(PawnHashRead(key, &copy));
  memcpy(words, saved, sizeof saved);
  // A zeroed table matches no real key.
  PawnHashReset();
  EXPECT_FALSE(PawnHashRead(key, &copy));
}

TEST(PawnHash, EvalRecomputesACorruptedEntry) {
  TestPosition P;
  const char *fen = "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq - 0 6";
  P.SetFen(fen);
  EvalHashClear();
  Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  const sint32 value = P->DYN->Value;
  uint64 *words = TableWords(P->DYN->PAWN_HASH);
  words[3] ^= 0x0000123400000000ULL;  // the score: this entry no longer checks out
  EvalHashClear();
  Eval(P.get(), -EVAL_FULL_WINDOW, EVAL_FULL_WINDOW, 0);
  EXPECT_EQ(P->DYN->Value, value);
  typePawnEval copy;
  EXPECT_TRUE(PawnHashRead(P->DYN->PAWN_HASH, &copy)) << "the entry was stored again";
}

// The pawn hash takes the largest power of two of megabytes within 1 to 1024 that the
// request allows, and says how many it uses; a request that cannot be allocated is
// halved until it fits.
TEST(PawnHash, SizedInPowersOfTwoWithAFallback) {
  InitEngineTables();
  const struct {
    int mb;
    uint64 used;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {100, 64}, {0, 1}, {-7, 1}};
  for (const auto &c : cases) {
    EXPECT_EQ(InitPawnHash(c.mb), c.used) << c.mb;
    EXPECT_EQ(PawnHashSize, c.used * 32768) << c.mb;
    EXPECT_EQ(PawnHash[PawnHashSize - 1].PAWN_HASH, 0u) << "the new table is cleared";
  }
#if defined(__SANITIZE_ADDRESS__)
  InitPawnHash(2);
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  // In a child whose address space has room for less than 48 more megabytes.
  InitPawnHash(2);
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0, page = sysconf(_SC_PAGESIZE);
    FILE *f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1) _exit(2);
    fclose(f);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = (rlim_t)pages * (rlim_t)page + (48u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    if (InitPawnHash(64) != 32 || PawnHashSize != 32 * 32768u) _exit(4);  // 64 does not fit, 32 does
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failed step";
#endif
}

}  // namespace

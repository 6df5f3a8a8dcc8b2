// Move generation, make and undo checked by perft against the published counts, in
// each position and in its colour-mirrored twin, with every position reached checked
// against values computed from scratch.
#include <gtest/gtest.h>

#include "engine_setup.h"
#include "perft.h"

namespace {

struct PerftCase {
  const char *name;
  const char *command;  // "position" command text
  int depth;
  uint64 nodes;
};

void PrintTo(const PerftCase &c, std::ostream *os) { *os << c.name; }

const PerftCase kCases[] = {
    {"Start1", "startpos", 1, 20},
    {"Start3", "startpos", 3, 8902},
    {"Start5", "startpos", 5, 4865609},
    {"Kiwipete2", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
    {"Kiwipete4", "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"Endgame5", "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"Promotions4", "fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"Talkchess4", "fen rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    // Pawns on the edge files must not capture around the board.
    {"EpAroundEdge", "fen 4k3/7p/P7/6P1/8/8/8/4K3 b - - 0 1 moves h7h5", 1, 8},
    {"EpEvasionAroundEdge", "fen 4k3/7p/P7/6P1/6K1/8/8/8 b - - 0 1 moves h7h5", 1, 8},
    {"BlackEpAroundEdge", "fen 4k3/8/8/8/1p6/7p/P7/4K3 w - - 0 1 moves a2a4", 1, 8},
    {"CheckerAcrossEdgeH", "fen 4k3/8/8/r7/8/7P/8/K7 w - - 0 1", 1, 2},
    {"CheckerAcrossEdgeA", "fen 4k3/8/8/P6r/8/8/8/7K w - - 0 1", 1, 2},
    // En-passant fields that do not describe a real double step are dropped.
    {"EpFieldWrongRank", "fen 4k3/8/8/8/4p3/8/3P4/4K3 w - e3 0 1", 1, 6},
    {"EpFieldNoPawn", "fen 4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 1, 6},
};

class PerftTest : public ::testing::TestWithParam<PerftCase> {};

TEST_P(PerftTest, CountsMatchAndEveryNodeIsConsistent) {
  const PerftCase &c = GetParam();
  TestPosition P;
  P.Set(c.command);
  const char *failure = nullptr;
  EXPECT_EQ(Perft(P.get(), c.depth, true, &failure), c.nodes);
  EXPECT_EQ(failure, nullptr) << failure;
}

TEST_P(PerftTest, MirroredTwinGivesTheSameCount) {
  const PerftCase &c = GetParam();
  TestPosition P;
  P.Set(c.command);
  std::string fen = P.Fen();  // after the moves of the command
  TestPosition M;
  M.SetFen(MirrorFen(fen));
  const char *failure = nullptr;
  EXPECT_EQ(Perft(M.get(), c.depth, true, &failure), c.nodes) << MirrorFen(fen);
  EXPECT_EQ(failure, nullptr) << failure;
}

INSTANTIATE_TEST_SUITE_P(Positions, PerftTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

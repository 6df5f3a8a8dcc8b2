// The perft positions with their published counts, and a walk over every position
// of a perft tree, for the tests that check move code position by position.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/Quorvin.h"
#include "engine_setup.h"
#include "perft.h"

struct PerftCase {
  const char *name;
  const char *command;  // "position" command text
  int depth;
  uint64 nodes;
};

// clang-format off
inline const PerftCase kPerftCases[] = {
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
// clang-format on

inline void PrintTo(const PerftCase &c, std::ostream *os) { *os << c.name; }

// A perft tree to walk: a position command and the number of plies, each start
// position once with the deepest depth asked for (cut to max_depth).
struct PositionTree {
  std::string name;
  std::string command;
  int depth;
};
inline std::vector<PositionTree> PerftTrees(int max_depth) {
  std::vector<PositionTree> trees;
  for (const PerftCase &c : kPerftCases) {
    const int d = c.depth < max_depth ? c.depth : max_depth;
    bool merged = false;
    for (PositionTree &t : trees)
      if (t.command == c.command) {
        if (d > t.depth) t.depth = d, t.name = c.name;
        merged = true;
      }
    if (!merged) trees.push_back({c.name, c.command, d});
  }
  return trees;
}

// A perft tree walked as it stands or colour-mirrored, to run a test on each tree in
// both colours.
struct Tree {
  PositionTree tree;
  bool mirrored;
};
inline void PrintTo(const Tree &t, std::ostream *os) { *os << t.tree.name << (t.mirrored ? " mirrored" : ""); }
inline std::vector<Tree> TreesAndMirrors(int max_depth) {
  std::vector<Tree> out;
  for (const PositionTree &t : PerftTrees(max_depth))
    for (bool m : {false, true}) out.push_back({t, m});
  return out;
}
// Sets P up at the root of the tree, mirrored when the case asks for it.
inline void SetRoot(TestPosition &P, const Tree &t) {
  P.Set(t.tree.command);
  if (t.mirrored) P.SetFen(MirrorFen(P.Fen()));
}
inline std::string TreeName(const Tree &t) { return t.tree.name + (t.mirrored ? "Mirrored" : ""); }

// Calls visit on the position and on every position reached by legal moves within
// depth plies, each with its attack maps filled.  visit may make and undo moves but
// must leave the position as it found it.
inline void WalkPositions(typePOS *P, int depth, const std::function<void(typePOS *)> &visit) {
  Mobility(P);
  visit(P);
  if (depth <= 0) return;
  uint32 moves[MAX_MOVES];
  const int n = LegalMoves(P, moves);
  for (int i = 0; i < n; i++) {
    Make(P, moves[i]);
    WalkPositions(P, depth - 1, visit);
    Undo(P, moves[i]);
  }
  Mobility(P);
}

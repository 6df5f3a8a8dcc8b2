// Runs the node searches the way the engine's top level and root search do, without
// the clock, the output or the command loop: iterative deepening over the legal root
// moves with a principal-variation search per iteration, scouts for the later moves
// and aspiration windows from 7 plies on.
#pragma once

#include <string>

#include "engine_setup.h"

struct RootResult {
  uint32 move;   // best move (15-bit), 0 when there is no legal move
  int score;     // its score for the side to move
  uint64 nodes;  // moves made by the search
  int depth;     // half plies of the last iteration
};

// Prepares the position as the search driver does before a search (repetition keys,
// records re-based on the root, table generation advanced) and searches it to
// `depth` half plies.  With `iteration_nodes`, entry d / 2 receives the moves made
// by the end of the iteration of depth d.
RootResult SearchToDepth(TestPosition &tp, int depth, uint64 *iteration_nodes = nullptr);

// The same after a new game that clears every table, with the position set up from
// the "position" command text; the same text and depth always give the same result.
RootResult FreshSearch(const std::string &position, int depth);

// Prepares the position for a search without searching: the repetition stack rebuilt,
// the records re-based, the stop flag clear, and the root evaluated as the top level
// evaluates it.
void PrepareSearch(TestPosition &tp);

std::string MoveText(uint32 move);

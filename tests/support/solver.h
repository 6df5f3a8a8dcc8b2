// An exhaustive endgame solver for checking built tables, written apart from the
// project's own board, move generators, index arithmetic and symmetries: a mailbox
// board, plain move generation and one full array per material holding every
// placement of its units with either side to move.
//
// It uses the builder's metric.  A capture or promotion (a conversion) takes the
// win/draw/loss outcome of the smaller material.  A position is lost at depth 0 when
// the side to move is mated or every move is a conversion into a win for the
// opponent; it is won by a move into a position lost at depth k (at depth k + 1), or
// by a conversion into a loss (at depth 1); it is lost at depth k when every move
// leads to a won position or converts into the opponent's win and the deepest of
// those wins has depth k.  A double step that the opponent can take en passant is
// judged by the captures: when one wins for the opponent the step counts as a
// conversion into the opponent's win; when one draws the step can never win;
// otherwise it is an ordinary move.  Stalemate and everything else is a draw.
//
// Materials are strings of unit letters in the order "QRBNPZqrbnp": upper case for
// White, lower case for Black, "Z" a White pawn with a Black pawn directly in front.
// A material holds at most two units.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace solver {

// Men on the mailbox board: 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen, 6 king,
// negative for Black, 0 empty.  Squares a1 = 0 .. h8 = 63.
using Board = std::array<int8_t, 64>;

// A legal move of the mailbox board: `promo` the man promoted to (signed), 0 for none.
struct Move {
  int from, to, promo;
  bool capture, dbl;
};
// Legal moves of one side; no castling and no en passant.
std::vector<Move> LegalMoves(const Board &board, bool white);

class Solver {
 public:
  explicit Solver(int threads = 8);
  ~Solver();

  // Value byte of a position for the side to move: 1 win, 2 draw, 3 + k loss, 0 for
  // a position that is illegal (the side not to move in check, touching kings).
  int Value(const Board &board, bool white_to_move);

  // Calls f(board, white_to_move, value) for every legal placement of the material's
  // units with both sides to move.  A colour-reversed material is visited through
  // its twin.
  template <typename F>
  void ForEach(const std::string &units, F f);

  int Solved() const { return (int)tables_.size(); }

  // From now on every material other than those asked for through ForEach or Values
  // is not solved but looked up through `oracle` (value byte for the side to move,
  // called under a lock), for example in the tables under test.
  void UseOracle(std::function<int(const Board &, bool white_to_move)> oracle) { oracle_ = std::move(oracle); }

  struct Table;

 private:
  Table &Get(const std::string &units);
  void Solve(Table &t);
  void Classify(Table &t, uint64_t i, void *scratch, bool discover);
  void Retrograde(Table &t);

  int Lookup(const std::string &material, uint64_t index, const Board &board, bool wtm);

  int threads_;
  std::function<int(const Board &, bool)> oracle_;
  std::mutex oracle_lock_;
  std::map<std::string, std::vector<uint8_t>> oracle_memo_;  // 255: not asked yet
  std::map<std::string, std::unique_ptr<Table>> tables_;
  std::vector<std::string> solving_;

 public:
  static bool Decode(const std::string &units, uint64_t index, Board *board, bool *wtm);
  static uint64_t States(const std::string &units);
  static std::string Canonical(const std::string &units);
  static std::string Twin(const std::string &units);
  const std::vector<uint8_t> &Values(const std::string &units);
};

template <typename F>
void Solver::ForEach(const std::string &units, F f) {
  const std::string m = Canonical(units);
  const std::vector<uint8_t> &v = Values(m);
  Board b;
  bool wtm;
  for (uint64_t i = 0; i < v.size(); i++)
    if (v[i] && Decode(m, i, &b, &wtm)) f(b, wtm, (int)v[i]);
}

}  // namespace solver

// The "position" command as a GUI sees it: accepted input gives no output, and bad
// input ends the engine with its banner line, the reason and exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

struct FatalCase {
  const char *command;
  const char *banner;
  const char *message;
};

// A fatal command must print the startup lines, these two and nothing more, so a "readyok" to the
// "isready" sent after it would make the comparison fail.
std::vector<std::string> Expected(const FatalCase &c) {
  std::vector<std::string> lines = kHaldrinStartup;
  lines.push_back(c.banner);
  lines.push_back(c.message);
  return lines;
}

// The first banner is for FEN text that cannot be read, the second for a position that can be read
// but is not a legal one, and for a refused move.
const char *const kFen = "*** FEN ERR ***";
const char *const kErr = "*** ERRORE ***";

TEST(PositionCommand, BadInputIsFatalWithItsReason) {
  // The first four messages tell where reading stopped. col counts squares from 0 along the rank,
  // tra runs from 7 for the eighth rank down to 0, and pez is the character's code. In "4KX2" the
  // 4 and the K fill five squares, so X is met at col 5 of the last rank, tra 0, with code 88.
  // Eight slashes take tra from 7 to -1, where a ninth rank is refused.
  const FatalCase cases[] = {
      {"position fen 9/8/8/8/8/8/8/8 w - - 0 1", kFen, "FEN 9/8/8/8/8/8/8/8 col:0 tra:7 pez:57"},
      {"position fen PPPPPPPPP/8/8/8/8/8/8/8 w - - 0 1", kFen, "FEN PPPPPPPPP/8/8/8/8/8/8/8 col: 8 tra: 7 pez: 80"},
      {"position fen 8/8/8/8/8/8/8/7/8 w - - 0 1", kFen, "FEN 8/8/8/8/8/8/8/7/8 col: 0 tra: -1"},
      {"position fen 4k3/8/8/8/8/8/8/4KX2 w - - 0 1", kFen, "FEN 4k3/8/8/8/8/8/8/4KX2 col:5 tra:0 pez:88"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 x - - 0 1", kFen, "FEN wb x"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w qk - 0 1", kFen, "FEN oo qk"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - a9 0 1", kFen, "FEN ep a9"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - e33 0 1", kFen, "FEN ep e33"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - i3 0 1", kFen, "FEN ep i3"},
      // Missing fields: the side, the castling rights and the en-passant square are
      // required; the counters are not.
      {"position fen 4k3/8/8/8/8/8/8/4K3", kFen, "FEN wb "},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w", kFen, "FEN oo "},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - moves e1e2", kFen, "FEN ep "},
      {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", kErr, "errore posizionale: re bianco != 1"},
      {"position fen kk6/8/8/8/8/8/8/4K3 w - - 0 1", kErr, "errore posizionale: re nero != 1"},
      {"position fen QQQQQQQQ/QQ6/8/8/8/8/k7/4K3 w - - 0 1", kErr, "errore posizionale: donna bianca > 9"},
      {"position fen NNNNNNNN/NNN5/8/8/8/8/k7/4K3 w - - 0 1", kErr, "errore posizionale: cavallo bianco > 10"},
      {"position fen P3k3/8/8/8/8/8/8/4K3 w - - 0 1", kErr, "errore posizionale: pedone traversa prima o ottava"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w K - 0 1", kErr, "errore posizionale: arrocco illegale"},
      {"position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", kErr, "errore posizionale: bianco cattura re"},
      {"position fen 4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", kErr, "errore posizionale: nero catture re"},
      {"position startpos moves e2e5", kErr, "moves? e2e5"},
      {"position startpos moves e7e5", kErr, "moves? e7e5"},
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8", kErr, "moves? a7a8"},
      {"position startpos moves e2e4 e7e5 g1f3 x", kErr, "moves? x"},
      {"position startpos moves z9e4", kErr, "moves? z9e4"},
      {"position startpos moves e2e4x", kErr, "moves? e2e4x"},
      {"position startpos moves e2e4Q", kErr, "moves? e2e4Q"},
      {"position startpos moves e2", kErr, "moves? e2"},
      // A move that leaves the mover's own king attacked is refused.
      {"position fen 4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1 moves e2d3", kErr, "moves? e2d3"},
      {"position startpos moves e2e4 f7f5 d1h5 e8f7", kErr, "moves? e8f7"},
  };
  for (const FatalCase &c : cases) {
    // Bad input ends the process, so each case starts an engine of its own.
    RunResult r = RunWithInput(HALDRIN_PATH, std::string(c.command) + "\nisready\n");
    EXPECT_EQ(r.lines, Expected(c)) << c.command;
    EXPECT_EQ(r.code, 1) << c.command;
  }
}

// Silence alone would also fit an engine that had ended, so "readyok" must follow the startup
// lines and the exit status after "quit" must be 0.
TEST(PositionCommand, GoodInputIsSilent) {
  // The rows with an unusual first word differ: after "xyz" the moves are not played, since e2e5
  // would be fatal, while "position moves" plays e2e4 on the position already there.
  const char *commands[] = {
      "position startpos",
      "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1c1 e8g8",
      "position fen 4k3/8/8/8/8/8/8/4K3 w - - moves e1e2",  // counters may be missing
      "position fen 4k3/8/8/8/8/8/8/4K3 w - - 300 1",       // a huge half-move count
      "position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8q e8d7",
      "position fen 6b1/8/8/4pP2/8/8/K7/7k w - e6 0 1 moves f5e6",  // en passant blocks a check
      "position fen 7K/k7/8/8/4Pp2/8/8/6B1 b - e3 0 1 moves f4e3",
      "position   startpos   moves  e2e4\td7d5\r",  // runs of blanks, tabs and a CR
      "position xyz moves e2e5",                    // an unknown first word leaves the position alone
      "position moves e2e4",                        // moves on the current position
      "position",
  };
  for (const char *command : commands) {
    RunResult r = RunWithInput(HALDRIN_PATH, std::string(command) + "\nisready\nquit\n");
    std::vector<std::string> expected = kHaldrinStartup;
    expected.push_back("readyok");
    EXPECT_EQ(r.lines, expected) << command;
    EXPECT_EQ(r.code, 0) << command;
  }
}

TEST(PositionCommand, MoveListsLongerThanTheRecordStackAreRefused) {
  // Four knight moves that bring the pieces back to the start position, so a list of any length
  // can be made in which each move is legal on the board.
  const char *cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  auto moves = [&](int n) {
    std::string s = "position startpos moves";
    for (int i = 0; i < n; i++) s += std::string(" ") + cycle[i % 4];
    return s + "\nisready\nquit\n";
  };
  // 1022 moves are the most that fit. In the next run the move at index 1022 is refused, and 1022
  // % 4 is 2, hence f3g1 in the message: legal on the board, yet reported like an illegal move.
  RunResult r = RunWithInput(HALDRIN_PATH, moves(1022));
  EXPECT_EQ(r.lines.back(), "readyok");
  EXPECT_EQ(r.code, 0);
  r = RunWithInput(HALDRIN_PATH, moves(1023));
  std::vector<std::string> expected = kHaldrinStartup;
  expected.push_back(kErr);
  expected.push_back("moves? f3g1");
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.code, 1);
}

}  // namespace

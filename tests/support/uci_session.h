// A UCI session with haldrin as a GUI holds it, and the checks of what it prints:
// the form of every "info" and "bestmove" line and the legality of every move in
// them, against the project's own legal-move list.
#pragma once

#include <string>
#include <vector>

#include "engine_process.h"

double NowMs();

// How late an answer may come beyond its limit: nothing in an optimised build; the
// sanitizers slow the engine down too much for its clock to be tested.
#ifdef HALDRIN_SANITIZED
constexpr double kSlackMs = 1000;
#else
constexpr double kSlackMs = 0;
#endif

std::vector<std::string> Words(const std::string &s);

// Matches the words of a line against a pattern: "#" a number, "-#" a signed number,
// "#ms" a number of milliseconds, "M" a move, "M+" one or more moves to the end,
// "?word #" an optional word and its number; anything else stands for itself.
bool Matches(const std::string &line, const std::vector<std::string> &pattern);

bool DepthLine(const std::string &l);
// A principal variation line; multipv is its number, or "#" for any.
bool PvLine(const std::string &l, const char *multipv = "1");
bool PeriodicLine(const std::string &l);
bool CurrMoveLine(const std::string &l);
bool BestLine(const std::string &l);

// The word after `key` in an info line.
std::string Field(const std::string &line, const std::string &key);

// The legal moves of the position of a "position" command, in text.
std::vector<std::string> Legal(const std::string &position);
bool IsLegal(const std::string &position, const std::string &move);
// The move list of a "position" command with one more move.
std::string After(const std::string &position, const std::string &move);

class Engine {
 public:
  explicit Engine(const std::string &path, RunAs as = RunAs::kTester);
  bool Send(const std::string &l) { return p.Send(l); }
  // Sends "isready" and reads up to "readyok".
  bool Ready();
  // The lines that came before the last "readyok".
  const std::vector<std::string> &ReadyLines() const { return lines_; }
  // Lines up to and including "bestmove"; empty when none came within the time.
  std::vector<std::string> Result(int timeout_ms = 60000);
  // True when no "bestmove" comes within the time (other lines are read and dropped).
  bool NoAnswer(int ms);
  EngineProcess p;

 private:
  std::vector<std::string> lines_;
};

// Every move of the principal variation of an info line is legal in turn.
void ExpectLegalPv(const std::string &line, const std::string &position);
// Checks every line of a search against its format and returns the best move.
std::string CheckLines(const std::vector<std::string> &lines, const std::string &position);
// Sets up the position, sends the go line and returns the lines of the answer.
std::vector<std::string> Search(Engine &e, const std::string &position, const std::string &go);

// The checks of a UCI session's output, shared by the tests that drive haldrin.
#include "uci_session.h"

#include <gtest/gtest.h>
#include <time.h>

#include "engine_setup.h"
#include "perft.h"

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Runs of blanks yield no empty words, so the spacing of a line is lost here and Matches has to
// check it separately.
std::vector<std::string> Words(const std::string &s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return w;
}

namespace {

// Needs at least one digit. With `sign` one leading minus is allowed: "-35" passes, while "-"
// alone and "+5" fail.
bool Number(const std::string &w, bool sign = false) {
  size_t i = sign && w.size() > 1 && w[0] == '-' ? 1 : 0;
  if (i >= w.size()) return false;
  for (; i < w.size(); i++)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

// Tests the shape only, such as "e2e4" or "e7e8q"; whether the move can be played is for IsLegal
// to say.
bool Move(const std::string &w) {
  if (w.size() != 4 && w.size() != 5) return false;
  for (int i : {0, 2})
    if (w[i] < 'a' || w[i] > 'h' || w[i + 1] < '1' || w[i + 1] > '8') return false;
  return w.size() == 4 || std::string("nbrq").find(w[4]) != std::string::npos;
}

}  // namespace

// Walks the pattern and the words of the line together. "#" stands for digits, "-#" for digits
// with an optional minus, "#ms" for digits ending in "ms", "M" for a move, "M+" for one or more
// moves, a leading "?" for an optional part, and other entries for themselves. {"info", "depth",
// "#"} accepts "info depth 12" but not "info depth 12 x".
bool Matches(const std::string &line, const std::vector<std::string> &pattern) {
  const std::vector<std::string> w = Words(line);
  if (line.empty() || line.back() == ' ' || line.find("  ") != std::string::npos) return false;
  size_t i = 0;
  for (const std::string &p : pattern) {
    if (p == "M+") {
      // "M+" takes the whole rest of the line, so it has to be the last entry of a pattern.
      if (i >= w.size()) return false;
      for (; i < w.size(); i++)
        if (!Move(w[i])) return false;
      return true;
    }
    if (p[0] == '?') {
      // "?tbhits #" splits into two words: when the line has "tbhits" here, a number must follow
      // and both are consumed. Otherwise nothing is consumed and the next entry is tried on the
      // same word.
      const std::vector<std::string> opt = Words(p.substr(1));
      if (i < w.size() && w[i] == opt[0]) {
        if (opt.size() > 1 && (i + 1 >= w.size() || !Number(w[i + 1]))) return false;
        i += opt.size();
      }
      continue;
    }
    if (i >= w.size()) return false;
    const std::string &x = w[i++];
    if (p == "#ms") {
      if (x.size() < 3 || x.compare(x.size() - 2, 2, "ms") != 0 || !Number(x.substr(0, x.size() - 2))) return false;
      continue;
    }
    if (p == "#" ? !Number(x) : p == "-#" ? !Number(x, true) : p == "M" ? !Move(x) : x != p) return false;
  }
  return i == w.size();
}

bool DepthLine(const std::string &l) { return Matches(l, {"info", "depth", "#"}); }
// Tries six patterns, cp or mate with no bound, an upper or a lower one. `multipv` goes into the
// pattern as it stands, so "1" demands that number while "#" takes any.
bool PvLine(const std::string &l, const char *multipv) {
  for (const char *kind : {"cp", "mate"})
    for (const char *bound : {"", "upperbound", "lowerbound"}) {
      std::vector<std::string> p = {"info", "multipv", multipv,     "time",  "#",  "nodes", "#",
                                    "nps",  "#",       "?tbhits #", "score", kind, "-#"};
      if (*bound) p.push_back(bound);
      for (const char *rest : {"depth", "#", "pv", "M+"}) p.push_back(rest);
      if (Matches(l, p)) return true;
    }
  return false;
}
bool PeriodicLine(const std::string &l) {
  return Matches(l, {"info", "time", "#", "nodes", "#", "nps", "#", "?tbhits #", "cpuload", "#"});
}
bool CurrMoveLine(const std::string &l) { return Matches(l, {"info", "currmove", "M", "currmovenumber", "#"}); }
bool BestLine(const std::string &l) {
  return l == "bestmove NULL" || Matches(l, {"bestmove", "M", "ponder", "NULL"}) ||
         Matches(l, {"bestmove", "M", "ponder", "M"});
}

// The word after `key` in an info line.
std::string Field(const std::string &line, const std::string &key) {
  // The first occurrence of the key counts; a key that is absent or is the last word gives "".
  std::vector<std::string> w = Words(line);
  for (size_t i = 0; i + 1 < w.size(); i++)
    if (w[i] == key) return w[i + 1];
  return "";
}

// The legal moves of the position of a "position" command, in text.
std::vector<std::string> Legal(const std::string &position) {
  TestPosition p;
  p.Set(position);
  uint32 moves[MAX_MOVES];
  const int n = LegalMoves(p.get(), moves);
  std::vector<std::string> out;
  char text[8];
  for (int i = 0; i < n; i++) out.push_back(Notate(moves[i], text));
  return out;
}

bool IsLegal(const std::string &position, const std::string &move) {
  for (const std::string &m : Legal(position))
    if (m == move) return true;
  return false;
}

// The move list of a "position" command with one more move.
std::string After(const std::string &position, const std::string &move) {
  // "startpos" with e2e4 becomes "startpos moves e2e4", and e7e5 after that is appended with just
  // a blank.
  return position + (position.find(" moves") == std::string::npos ? " moves " : " ") + move;
}

Engine::Engine(const std::string &path, RunAs as) : p(path, {}, "", as) {
  EXPECT_TRUE(Ready());  // past the banner
}

bool Engine::Ready() {
  p.Send("isready");
  bool found = false;
  // Reading up to "readyok" also takes all earlier output off the pipe, so the next read starts
  // behind it; those lines stay in lines_.
  lines_ = p.ReadUntil("readyok", 20000, &found);
  return found;
}

std::vector<std::string> Engine::Result(int timeout_ms) {
  bool found = false;
  std::vector<std::string> lines = p.ReadUntil("bestmove", timeout_ms, &found);
  // A time-out or an early end gives an empty list, dropping the lines that did come, and
  // CheckLines reports that as a failure.
  if (!found) return {};
  return lines;
}

bool Engine::NoAnswer(int ms) {
  // Without an answer this lasts the whole `ms`, unless the output ends sooner, and the other
  // lines read meanwhile are discarded.
  for (const std::string &l : p.ReadUntil("bestmove", ms))
    if (l.rfind("bestmove", 0) == 0) {
      ADD_FAILURE() << "unexpected answer: " << l;
      return false;
    }
  return true;
}

// Checks every line of a search against its format and returns the best move.
void ExpectLegalPv(const std::string &line, const std::string &position) {
  std::string pos = position;
  const std::vector<std::string> w = Words(line);
  size_t k = 0;
  while (k < w.size() && w[k] != "pv") k++;
  // Steps over the word "pv" and replays the line: each move must be legal after the ones before
  // it, so in "pv e2e4 e7e5" the second is tested with e2e4 already played.
  for (k++; k < w.size(); k++) {
    EXPECT_TRUE(IsLegal(pos, w[k])) << line;
    pos = After(pos, w[k]);
  }
}

std::string CheckLines(const std::vector<std::string> &lines, const std::string &position) {
  EXPECT_FALSE(lines.empty());
  // EXPECT_FALSE does not leave the function, and back() below needs at least one line.
  if (lines.empty()) return "";
  // The last line is left out because it must be the bestmove line, checked separately below.
  for (size_t i = 0; i + 1 < lines.size(); i++) {
    const std::string &l = lines[i];
    EXPECT_TRUE(DepthLine(l) || PvLine(l) || PeriodicLine(l) || CurrMoveLine(l) || l == "readyok") << l;
    if (PvLine(l)) ExpectLegalPv(l, position);
  }
  const std::string &best = lines.back();
  EXPECT_TRUE(BestLine(best)) << best;
  const std::vector<std::string> w = Words(best);
  if (w.size() >= 2 && w[1] != "NULL") {
    EXPECT_TRUE(IsLegal(position, w[1])) << best << " in " << position;
    // The ponder move is the expected reply, so it is tested in the position after the best move.
    if (w.size() == 4 && w[3] != "NULL") {
      EXPECT_TRUE(IsLegal(After(position, w[1]), w[3])) << best;
    }
  }
  return w.size() >= 2 ? w[1] : "";
}

std::vector<std::string> Search(Engine &e, const std::string &position, const std::string &go) {
  e.Send("position " + position);
  e.Send(go);
  // Takes the first bestmove not yet read, so an earlier search on the same engine must have been
  // read to its end.
  return e.Result();
}

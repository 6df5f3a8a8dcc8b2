// Plays two UCI engines against each other through pipes, from a list of start
// positions with both colours per position, and reports the score with its error
// margin and every fault: illegal moves, crashes, hangs and losses on time.
//
// Games end only by the rules: mate, stalemate, threefold repetition, the
// fifty-move rule and insufficient material.  The board of the referee is the
// engine's own (perft-checked) move generator.
//
//   match --a PATH [--a-option NAME=VALUE ...] --b PATH [--b-option ...]
//         --openings FILE [--games N] [--tc SECONDS+INCREMENT] [--concurrency K]
//         [--log FILE] [--hang-margin MS]
//   match --make-openings N --oracle PATH [--plies P] [--seed S] [--max-cp C]
//         [--oracle-depth D]
//
// The opening file holds one position per line as the "position" command takes it
// ("startpos moves e2e4 ..." or "fen <FEN> [moves ...]"); lines starting with '#'
// are skipped.
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/bits.h"
#include "engine_process.h"
#include "engine_setup.h"
#include "perft.h"

namespace {

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

std::vector<std::string> Split(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// ---------------------------------------------------------------------------------
// The referee's board.  The engine's board code keeps some global state, so every
// use of it is serialised.

std::mutex board_lock;

struct Board {
  TestPosition pos;
  std::vector<uint64> keys;  // every position of the game, the current one last

  void Set(const std::string &text) {
    std::lock_guard<std::mutex> g(board_lock);
    pos.Set(text);
    keys.assign(1, pos->DYN->HASH);
  }
  std::string Fen() {
    std::lock_guard<std::mutex> g(board_lock);
    return pos.Fen();
  }
  std::vector<std::string> Legal() {
    std::lock_guard<std::mutex> g(board_lock);
    uint32 moves[MAX_MOVES];
    int n = LegalMoves(pos.get(), moves);
    std::vector<std::string> out;
    char text[8];
    for (int i = 0; i < n; i++) out.push_back(Notate(moves[i], text));
    return out;
  }
  // Plays a move given as text; false when it is not legal.
  bool Play(const std::string &text) {
    std::lock_guard<std::mutex> g(board_lock);
    uint32 moves[MAX_MOVES];
    int n = LegalMoves(pos.get(), moves);
    char t[8];
    for (int i = 0; i < n; i++)
      if (text == Notate(moves[i], t)) {
        Make(pos.get(), moves[i]);
        Mobility(pos.get());
        keys.push_back(pos->DYN->HASH);
        // The record stack is finite: start it again from the FEN of the position.
        if (pos->DYN - pos->DYN_ROOT > MAX_PLY_RECORDS - 8) {
          const std::string fen = pos.Fen();
          const uint64 key = pos->DYN->HASH;
          pos.Set("fen " + fen);
          if (pos->DYN->HASH != key) abort();
        }
        return true;
      }
    return false;
  }
  bool InCheck() {
    std::lock_guard<std::mutex> g(board_lock);
    Mobility(pos.get());
    return pos->wtm ? (pos->DYN->bAtt & pos->bitboard[wEnumK]) != 0 : (pos->DYN->wAtt & pos->bitboard[bEnumK]) != 0;
  }
  int Reversible() { return pos->DYN->reversible; }
  bool WhiteToMove() { return pos->wtm; }
  int Repetitions() {
    const int n = (int)keys.size() - 1;
    int count = 0;
    for (int i = n; i >= 0 && n - i <= Reversible(); i -= 2)
      if (keys[i] == keys[n]) count++;
    return count;
  }
  // Neither side can mate: kings alone, one minor piece, or bishops all on squares
  // of one colour.
  bool DeadDraw() {
    const uint64 *bb = pos->bitboard;
    if (bb[wEnumP] | bb[bEnumP] | bb[wEnumR] | bb[bEnumR] | bb[wEnumQ] | bb[bEnumQ]) return false;
    const uint64 knights = bb[wEnumN] | bb[bEnumN];
    const uint64 light = bb[wEnumBL] | bb[bEnumBL], dark = bb[wEnumBD] | bb[bEnumBD];
    if (POPCNT(knights | light | dark) <= 1) return true;
    return !knights && (!light || !dark);
  }
};

// ---------------------------------------------------------------------------------
// Engines.

struct EngineSpec {
  std::string path;
  std::vector<std::pair<std::string, std::string>> options;
  std::string Name() const {
    size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
  }
};

// Starts an engine and brings it to "readyok"; null when it does not get there.
EngineProcess *Start(const EngineSpec &spec) {
  auto *e = new EngineProcess(spec.path);
  bool ok = e->Send("uci");
  if (ok) e->ReadUntil("uciok", 20000, &ok);
  for (const auto &o : spec.options)
    if (ok) ok = e->Send("setoption name " + o.first + " value " + o.second);
  if (ok) ok = e->Send("ucinewgame") && e->Send("isready");
  if (ok) e->ReadUntil("readyok", 20000, &ok);
  if (!ok) {
    delete e;
    return nullptr;
  }
  return e;
}

// ---------------------------------------------------------------------------------
// One game.

enum class Fault { None, Illegal, Crash, Hang, Time };
const char *FaultName(Fault f) {
  switch (f) {
    case Fault::Illegal: return "illegal move";
    case Fault::Crash: return "crash";
    case Fault::Hang: return "hang";
    case Fault::Time: return "loss on time";
    default: return "";
  }
}

struct Game {
  int index = 0;
  std::string opening;
  int white = 0;       // 0: engine A has White, 1: engine B has White
  double score = 0.5;  // for White
  std::string reason;
  Fault fault = Fault::None;
  int faulty = -1;  // engine (0 = A, 1 = B) that caused the fault
  std::vector<std::string> moves;
  std::string detail;
  // Per engine, the largest time used beyond the remaining clock (negative: the
  // smallest margin left).
  double max_overrun_ms[2] = {-1e18, -1e18};
};

struct Settings {
  EngineSpec engine[2];
  double base_ms = 10000, inc_ms = 100;
  double hang_margin_ms = 5000;
};

void PlayGame(const Settings &s, Game &g) {
  Board board;
  board.Set(g.opening);
  EngineProcess *e[2] = {Start(s.engine[0]), Start(s.engine[1])};
  // side 0 plays White.
  const int engine_of[2] = {g.white, 1 - g.white};
  double clock[2] = {s.base_ms, s.base_ms};
  auto finish = [&](double score, const std::string &why) {
    g.score = score;
    g.reason = why;
  };
  auto fault = [&](int side, Fault f, const std::string &detail) {
    g.fault = f;
    g.faulty = engine_of[side];
    g.detail = detail;
    finish(side == 0 ? 0.0 : 1.0, FaultName(f));
  };
  bool started = true;
  for (int side = 0; side < 2; side++)
    if (started && !e[engine_of[side]]) {
      fault(side, Fault::Crash, "did not start");
      started = false;
    }
  // The position before each move of the game, for a "position" command that stays
  // short in a very long game.
  std::vector<std::string> fens;
  for (int ply = 0; started; ply++) {
    const std::vector<std::string> legal = board.Legal();
    if (legal.empty()) {
      if (board.InCheck())
        finish(board.WhiteToMove() ? 0.0 : 1.0, "mate");
      else
        finish(0.5, "stalemate");
      break;
    }
    if (board.Reversible() >= 100) {
      finish(0.5, "fifty-move rule");
      break;
    }
    if (board.Repetitions() >= 3) {
      finish(0.5, "repetition");
      break;
    }
    if (board.DeadDraw()) {
      finish(0.5, "insufficient material");
      break;
    }
    const int side = board.WhiteToMove() ? 0 : 1;
    EngineProcess *p = e[engine_of[side]];
    fens.push_back(board.Fen());
    std::string position = "position " + g.opening;
    size_t from = 0;
    if (ply > 400) {
      from = (size_t)ply - 200;
      position = "position fen " + fens[from];
    }
    if (position.find(" moves") == std::string::npos) position += " moves";
    for (size_t i = from; i < g.moves.size(); i++) position += " " + g.moves[i];
    char go[160];
    snprintf(go, sizeof go, "go wtime %lld btime %lld winc %lld binc %lld", (long long)clock[0], (long long)clock[1],
             (long long)s.inc_ms, (long long)s.inc_ms);
    const double start = NowMs();
    if (!p->Send(position) || !p->Send(go)) {
      fault(side, Fault::Crash, "input closed");
      break;
    }
    std::string best;
    bool answered = false;
    for (;;) {
      const double left = clock[side] + s.hang_margin_ms - (NowMs() - start);
      std::string line;
      if (left <= 0 || !p->ReadLine(&line, (int)std::max(1.0, left))) break;
      if (line.rfind("bestmove", 0) == 0) {
        std::vector<std::string> w = Split(line);
        best = w.size() > 1 ? w[1] : "";
        answered = true;
        break;
      }
    }
    const double used = NowMs() - start;
    if (!answered) {
      if (p->Wait(200) >= 0)
        fault(side, Fault::Crash, "exited with status " + std::to_string(p->Wait(0)));
      else
        fault(side, Fault::Hang, "no bestmove after " + std::to_string((long long)used) + " ms");
      break;
    }
    double &overrun = g.max_overrun_ms[engine_of[side]];
    overrun = std::max(overrun, used - clock[side]);
    clock[side] -= used;
    if (clock[side] < 0) {
      fault(side, Fault::Time, "used " + std::to_string((long long)used) + " ms");
      break;
    }
    clock[side] += s.inc_ms;
    if (!board.Play(best)) {
      fault(side, Fault::Illegal, "\"" + best + "\" in " + fens.back());
      break;
    }
    g.moves.push_back(best);
  }
  for (EngineProcess *p : e)
    if (p) {
      p->Send("quit");
      delete p;
    }
}

// ---------------------------------------------------------------------------------
// Score and its margin.

double Elo(double score) {
  if (score <= 0) return -INFINITY;
  if (score >= 1) return INFINITY;
  return -400.0 * std::log10(1.0 / score - 1.0);
}

void Report(const Settings &s, const std::vector<Game> &games) {
  int w = 0, d = 0, l = 0;
  int faults[2][5] = {};
  double overrun[2] = {-1e18, -1e18};
  for (const Game &g : games) {
    const double a = g.white == 0 ? g.score : 1 - g.score;  // engine A's score
    if (a == 1)
      w++;
    else if (a == 0)
      l++;
    else
      d++;
    if (g.fault != Fault::None) faults[g.faulty][(int)g.fault]++;
    for (int k = 0; k < 2; k++) overrun[k] = std::max(overrun[k], g.max_overrun_ms[k]);
  }
  const int n = w + d + l;
  const double score = n ? (w + 0.5 * d) / n : 0.5;
  // The spread of one game's result about the mean gives the 95% interval.
  const double var = n ? (w * std::pow(1 - score, 2) + d * std::pow(0.5 - score, 2) + l * std::pow(score, 2)) / n : 0;
  const double margin = n ? 1.96 * std::sqrt(var / n) : 0;
  printf("\n%s vs %s: %d games, +%d =%d -%d, score %.1f%% +- %.1f%%\n", s.engine[0].Name().c_str(),
         s.engine[1].Name().c_str(), n, w, d, l, 100 * score, 100 * margin);
  printf("Elo difference %.0f, 95%% interval [%.0f, %.0f]\n", Elo(score), Elo(score - margin), Elo(score + margin));
  for (int k = 0; k < 2; k++)
    printf("%s: illegal moves %d, crashes %d, hangs %d, losses on time %d; closest to the flag %.0f ms\n",
           s.engine[k].Name().c_str(), faults[k][(int)Fault::Illegal], faults[k][(int)Fault::Crash],
           faults[k][(int)Fault::Hang], faults[k][(int)Fault::Time], -overrun[k]);
}

// ---------------------------------------------------------------------------------
// Opening generation: random legal moves from the start position, kept when an
// oracle engine finds the position balanced.

int MakeOpenings(int count, int plies, unsigned seed, const std::string &oracle, int depth, int max_cp) {
  std::mt19937 rng(seed);
  EngineProcess o(oracle);
  bool ok = o.Send("uci");
  o.ReadUntil("uciok", 20000, &ok);
  if (!ok) {
    fprintf(stderr, "oracle %s does not start\n", oracle.c_str());
    return 1;
  }
  int made = 0;
  while (made < count) {
    Board b;
    b.Set("startpos");
    std::string line = "startpos moves";
    bool dead = false;
    for (int i = 0; i < plies && !dead; i++) {
      std::vector<std::string> legal = b.Legal();
      if (legal.empty()) {
        dead = true;
        break;
      }
      const std::string m = legal[rng() % legal.size()];
      b.Play(m);
      line += " " + m;
    }
    if (dead || b.Legal().empty()) continue;
    o.Send("position " + line);
    o.Send("go depth " + std::to_string(depth));
    int cp = 100000;
    for (const std::string &l : o.ReadUntil("bestmove", 60000)) {
      std::vector<std::string> w = Split(l);
      for (size_t i = 0; i + 2 < w.size(); i++)
        if (w[i] == "score") cp = w[i + 1] == "cp" ? std::abs(atoi(w[i + 2].c_str())) : 100000;
    }
    if (cp > max_cp) continue;
    // The engine's FEN writer leaves the move number at 0.
    std::string fen = b.Fen();
    fen = fen.substr(0, fen.rfind(' ') + 1) + std::to_string(plies / 2 + 1);
    printf("fen %s\n", fen.c_str());
    fflush(stdout);
    made++;
  }
  o.Send("quit");
  return 0;
}

[[noreturn]] void Usage() {
  fprintf(stderr,
          "usage: match --a PATH [--a-option NAME=VALUE] --b PATH [--b-option NAME=VALUE] --openings FILE\n"
          "             [--games N] [--tc SECONDS+INCREMENT] [--concurrency K] [--log FILE] [--hang-margin MS]\n"
          "       match --make-openings N --oracle PATH [--plies P] [--seed S] [--max-cp C] [--oracle-depth D]\n");
  exit(2);
}

}  // namespace

int main(int argc, char **argv) {
  InitEngineTables();
  Settings s;
  std::string openings_file, log_file, oracle;
  int games = -1, concurrency = 1, make = 0, plies = 8, depth = 12, max_cp = 60;
  unsigned seed = 1;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    auto option = [&](EngineSpec &e) {
      const std::string v = value();
      const size_t eq = v.find('=');
      if (eq == std::string::npos) Usage();
      e.options.push_back({v.substr(0, eq), v.substr(eq + 1)});
    };
    if (a == "--a")
      s.engine[0].path = value();
    else if (a == "--b")
      s.engine[1].path = value();
    else if (a == "--a-option")
      option(s.engine[0]);
    else if (a == "--b-option")
      option(s.engine[1]);
    else if (a == "--openings")
      openings_file = value();
    else if (a == "--games")
      games = atoi(value().c_str());
    else if (a == "--tc") {
      const std::string v = value();
      const size_t plus = v.find('+');
      s.base_ms = atof(v.substr(0, plus).c_str()) * 1000;
      s.inc_ms = plus == std::string::npos ? 0 : atof(v.substr(plus + 1).c_str()) * 1000;
    } else if (a == "--concurrency")
      concurrency = std::max(1, atoi(value().c_str()));
    else if (a == "--log")
      log_file = value();
    else if (a == "--hang-margin")
      s.hang_margin_ms = atof(value().c_str());
    else if (a == "--make-openings")
      make = atoi(value().c_str());
    else if (a == "--oracle")
      oracle = value();
    else if (a == "--plies")
      plies = atoi(value().c_str());
    else if (a == "--seed")
      seed = (unsigned)atoi(value().c_str());
    else if (a == "--max-cp")
      max_cp = atoi(value().c_str());
    else if (a == "--oracle-depth")
      depth = atoi(value().c_str());
    else
      Usage();
  }
  if (make) {
    if (oracle.empty()) Usage();
    return MakeOpenings(make, plies, seed, oracle, depth, max_cp);
  }
  if (s.engine[0].path.empty() || s.engine[1].path.empty() || openings_file.empty()) Usage();

  std::vector<std::string> openings;
  std::ifstream in(openings_file);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') openings.push_back(l);
  if (openings.empty()) {
    fprintf(stderr, "no openings in %s\n", openings_file.c_str());
    return 2;
  }
  if (games < 0) games = 2 * (int)openings.size();

  std::vector<Game> results(games);
  for (int i = 0; i < games; i++) {
    results[i].index = i;
    results[i].opening = openings[(i / 2) % openings.size()];
    results[i].white = i % 2;
  }
  std::atomic<int> next{0};
  std::mutex out_lock;
  FILE *log = log_file.empty() ? nullptr : fopen(log_file.c_str(), "w");
  auto worker = [&]() {
    for (int i; (i = next++) < games;) {
      Game &g = results[i];
      PlayGame(s, g);
      std::lock_guard<std::mutex> lock(out_lock);
      const char *result = g.score == 1 ? "1-0" : g.score == 0 ? "0-1" : "1/2-1/2";
      printf("game %d: %s - %s %s (%s%s%s), %zu plies\n", i + 1, s.engine[g.white].Name().c_str(),
             s.engine[1 - g.white].Name().c_str(), result, g.reason.c_str(), g.detail.empty() ? "" : ": ",
             g.detail.c_str(), g.moves.size());
      fflush(stdout);
      if (log) {
        fprintf(log, "[%d] %s | %s - %s | %s %s%s%s | moves", i + 1, g.opening.c_str(),
                s.engine[g.white].Name().c_str(), s.engine[1 - g.white].Name().c_str(), result, g.reason.c_str(),
                g.detail.empty() ? "" : ": ", g.detail.c_str());
        for (const std::string &m : g.moves) fprintf(log, " %s", m.c_str());
        fprintf(log, "\n");
        fflush(log);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int k = 0; k < concurrency; k++) pool.emplace_back(worker);
  for (std::thread &t : pool) t.join();
  if (log) fclose(log);
  Report(s, results);
  return 0;
}

// Measures from outside the process how much of its clock an engine uses for one
// move: positions from a file, clocks drawn between two bounds (evenly on a log
// scale), with and without increments and moves to go, each search with both time
// managers of haldrin.  Reports every search that used its whole clock.
//
//   clock_check --engine PATH --positions FILE [--count N] [--min-ms A] [--max-ms B]
//               [--seed S] [--concurrency K]
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_process.h"

namespace {

double NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

struct Trial {
  std::string position;
  long long clock_ms = 0, inc_ms = 0;
  int movestogo = 0;
  bool alternative = false;
  double used_ms = -1;  // -1: no answer
  std::string best;
};

bool Start(EngineProcess &e, bool alternative) {
  bool ok = e.Send("uci");
  if (ok) e.ReadUntil("uciok", 20000, &ok);
  if (ok) ok = e.Send(std::string("setoption name AlternativeTimeUsage value ") + (alternative ? "true" : "false"));
  if (ok) ok = e.Send("isready");
  if (ok) e.ReadUntil("readyok", 20000, &ok);
  return ok;
}

void Run(const std::string &engine, Trial &t) {
  EngineProcess e(engine);
  if (!Start(e, t.alternative)) return;
  e.Send("position " + t.position);
  // Both clocks alike, so that the side to move does not matter.
  std::string go = "go wtime " + std::to_string(t.clock_ms) + " btime " + std::to_string(t.clock_ms);
  if (t.inc_ms) go += " winc " + std::to_string(t.inc_ms) + " binc " + std::to_string(t.inc_ms);
  if (t.movestogo) go += " movestogo " + std::to_string(t.movestogo);
  const double start = NowMs();
  e.Send(go);
  bool found = false;
  std::vector<std::string> lines = e.ReadUntil("bestmove", (int)(t.clock_ms + 30000), &found);
  if (!found) return;
  t.used_ms = NowMs() - start;
  t.best = lines.back();
  e.Send("quit");
}

}  // namespace

int main(int argc, char **argv) {
  std::string engine, positions_file;
  int count = 200, concurrency = 4;
  double min_ms = 100, max_ms = 600000;
  unsigned seed = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--engine")
      engine = v;
    else if (a == "--positions")
      positions_file = v;
    else if (a == "--count")
      count = atoi(v.c_str());
    else if (a == "--min-ms")
      min_ms = atof(v.c_str());
    else if (a == "--max-ms")
      max_ms = atof(v.c_str());
    else if (a == "--seed")
      seed = (unsigned)atoi(v.c_str());
    else if (a == "--concurrency")
      concurrency = std::max(1, atoi(v.c_str()));
  }
  std::vector<std::string> positions;
  std::ifstream in(positions_file);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') positions.push_back(l);
  if (engine.empty() || positions.empty()) {
    fprintf(stderr,
            "usage: clock_check --engine PATH --positions FILE [--count N] [--min-ms A] [--max-ms B] [--seed S] "
            "[--concurrency K]\n");
    return 2;
  }

  // Each drawn clock is searched once with each manager.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Trial> trials;
  for (int i = 0; i < count; i++) {
    Trial t;
    t.position = positions[i % positions.size()];
    t.clock_ms = (long long)std::exp(std::log(min_ms) + unit(rng) * (std::log(max_ms) - std::log(min_ms)));
    const int kind = i % 4;  // plain, increment, moves to go, both
    if (kind == 1 || kind == 3) t.inc_ms = std::max(1LL, (long long)(t.clock_ms * (0.005 + 0.05 * unit(rng))));
    if (kind == 2 || kind == 3) t.movestogo = 1 + (int)(unit(rng) * 40);
    t.alternative = false;
    trials.push_back(t);
    t.alternative = true;
    trials.push_back(t);
  }

  std::atomic<size_t> next{0};
  std::mutex out;
  auto worker = [&]() {
    for (size_t i; (i = next++) < trials.size();) {
      Run(engine, trials[i]);
      const Trial &t = trials[i];
      std::lock_guard<std::mutex> g(out);
      printf("%zu: %s clock %lld inc %lld mtg %d: used %.0f ms (%.1f%%)%s\n", i + 1,
             t.alternative ? "alternative" : "default", t.clock_ms, t.inc_ms, t.movestogo, t.used_ms,
             100 * t.used_ms / (double)t.clock_ms,
             t.used_ms < 0                     ? " NO ANSWER"
             : t.used_ms >= (double)t.clock_ms ? " OVER THE CLOCK"
                                               : "");
      fflush(stdout);
    }
  };
  std::vector<std::thread> pool;
  for (int k = 0; k < concurrency; k++) pool.emplace_back(worker);
  for (std::thread &t : pool) t.join();

  int over[2] = {0, 0}, none[2] = {0, 0}, n[2] = {0, 0};
  double worst[2] = {0, 0}, least_margin[2] = {1e18, 1e18};
  for (const Trial &t : trials) {
    const int k = t.alternative;
    n[k]++;
    if (t.used_ms < 0) {
      none[k]++;
      continue;
    }
    if (t.used_ms >= (double)t.clock_ms) over[k]++;
    worst[k] = std::max(worst[k], t.used_ms / (double)t.clock_ms);
    least_margin[k] = std::min(least_margin[k], (double)t.clock_ms - t.used_ms);
  }
  for (int k = 0; k < 2; k++)
    printf(
        "%s manager: %d searches, %d over the clock, %d without an answer; largest share of the clock %.1f%%, "
        "smallest margin left %.0f ms\n",
        k ? "alternative" : "default", n[k], over[k], none[k], 100 * worst[k], least_margin[k]);
  return over[0] + over[1] + none[0] + none[1] ? 1 : 0;
}

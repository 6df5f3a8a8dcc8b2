// Reports the speed of the tablebase readers: blocks decoded per second for three
// kinds of page (revealing values, a typical table with long runs, random values
// of high entropy), and triple-table probes per second through the engine's entry
// point, on positions answered by the table alone and on positions whose captures
// are searched.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

namespace {

double BlocksPerSecond(const tbw::Bytes &block, int repeat) {
  std::vector<uint8> out(TB_PAGE);
  uint64 sum = 0;
  const uint64 start = GetClock();
  for (int i = 0; i < repeat; i++) {
    sum += (uint64)blocco_decompressa(out.data(), TB_PAGE, block.data(), block.size(), 5);
    sum += out[i & 0xFFFF];
  }
  const uint64 us = GetClock() - start;
  if (sum == 1) printf(" ");
  return us ? repeat * 1e6 / (double)us : 0.0;
}

bool Attacks(int from, int to, char piece, uint64 occupied) {
  const int df = (to & 7) - (from & 7), dr = (to >> 3) - (from >> 3);
  if (piece == 'k') return from != to && abs(df) <= 1 && abs(dr) <= 1;
  const bool line = df == 0 || dr == 0, diag = abs(df) == abs(dr);
  if (from == to || !((piece != 'b' && line) || (piece != 'r' && diag))) return false;
  const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
  for (int s = from + step; s != to; s += step)
    if (occupied >> s & 1) return false;
  return true;
}

// Random legal positions of White king and queen against Black king and, with
// `rook`, a Black rook, as FEN; the side not to move is never in check.
std::vector<std::string> Positions(int count, bool rook, bool black_too, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  while ((int)out.size() < count) {
    const int wk = (int)(rng() % 64), bk = (int)(rng() % 64), q = (int)(rng() % 64), r = rook ? (int)(rng() % 64) : -1;
    if (wk == bk || q == wk || q == bk || (rook && (r == wk || r == bk || r == q))) continue;
    if (Attacks(wk, bk, 'k', 0)) continue;
    const bool wtm = !black_too || rng() % 2;
    uint64 occ = 1ULL << wk | 1ULL << bk | 1ULL << q | (rook ? 1ULL << r : 0);
    // The side not to move must not be in check.
    if (wtm && Attacks(q, bk, 'q', occ)) continue;
    if (!wtm && rook && Attacks(r, wk, 'r', occ)) continue;
    char board[64];
    for (char &c : board) c = 0;
    board[wk] = 'K', board[bk] = 'k', board[q] = 'Q';
    if (rook) board[r] = 'r';
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
      int empty = 0;
      for (int file = 0; file < 8; file++) {
        const char c = board[rank * 8 + file];
        if (!c) {
          empty++;
          continue;
        }
        if (empty) fen += (char)('0' + empty), empty = 0;
        fen += c;
      }
      if (empty) fen += (char)('0' + empty);
      if (rank) fen += '/';
    }
    fen += wtm ? " w - - 0 1" : " b - - 0 1";
    out.push_back(fen);
  }
  return out;
}

double ProbesPerSecond(const std::vector<std::string> &fens, int passes, int *answered) {
  std::vector<TestPosition> P(fens.size());
  for (size_t i = 0; i < fens.size(); i++) {
    P[i].SetFen(fens[i]);
    Mobility(P[i].get());
  }
  int ok = 0;
  const uint64 start = GetClock();
  for (int pass = 0; pass < passes; pass++)
    for (TestPosition &p : P) {
      int v;
      ok += TRIPLE_VALUE(p.get(), &v);
    }
  const uint64 us = GetClock() - start;
  *answered = ok / passes;
  return us ? (double)passes * (double)fens.size() * 1e6 / (double)us : 0.0;
}

std::vector<uint8_t> Outcomes(uint64 n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  uint8_t o = 1;
  while (out.size() < n) {
    o = (uint8_t)(1 + (o + rng() % 2) % 3);
    for (uint64 k = 1 + rng() % 400; k-- && out.size() < n;) out.push_back(o);
  }
  return out;
}

}  // namespace

int main() {
  InitTablebases();
  std::mt19937 rng(1);
  tbw::Bytes revealing(65536), typical(65536), noisy(65536);
  for (size_t i = 0; i < 65536; i++) revealing[i] = tbw::Revealing(i + 131072);
  for (size_t i = 0; i < 65536;) {
    const uint8 v = rng() % 4 == 0 ? (uint8)(3 + rng() % 60) : (uint8)(1 + rng() % 2);
    for (unsigned k = 1 + rng() % 40; k-- && i < 65536;) typical[i++] = v;
  }
  for (uint8 &b : noisy) b = (uint8)(rng() % 251);
  const struct {
    const char *name;
    const tbw::Bytes *page;
    int repeat;
  } pages[] = {{"revealing", &revealing, 3000}, {"typical", &typical, 3000}, {"random", &noisy, 1500}};
  for (const auto &p : pages) {
    const tbw::Bytes block = tbw::Block(p.page->data(), p.page->size());
    printf("decode %-9s %6zu bytes: %.0f blocks/s\n", p.name, block.size(), BlocksPerSecond(block, p.repeat));
  }

  // Triple tables: KQK and KQKr in full form, the smaller endings of their
  // captures single-valued.
  const std::string dir = tbw::TempDir("bench");
  tbw::WriteFile(dir + "/TRIPLE.Q", tbw::TripleFile("Q", Outcomes(tbw::TripleGeometry("Q").pro, 2)));
  tbw::WriteFile(dir + "/TRIPLE.Qr", tbw::TripleFile("Qr", Outcomes(tbw::TripleGeometry("Qr").pro, 3)));
  tbw::WriteFile(dir + "/TRIPLE.Rq", tbw::TripleFile("Rq", Outcomes(tbw::TripleGeometry("Rq").pro, 4)));
  tbw::WriteFile(dir + "/TRIPLE.q", {3, 0});
  tbw::WriteFile(dir + "/TRIPLE.r", {3, 0});
  tbw::WriteFile(dir + "/TRIPLE.R", {1, 0});
  GetTripleBase(dir.c_str());
  int answered;
  const std::vector<std::string> kqk = Positions(2000, false, false, 5);
  double rate = ProbesPerSecond(kqk, 200, &answered);
  printf("triple KQK (table only): %.0f probes/s, %d of %zu answered\n", rate, answered, kqk.size());
  const std::vector<std::string> kqkr = Positions(2000, true, true, 6);
  rate = ProbesPerSecond(kqkr, 100, &answered);
  printf("triple KQKr (captures searched): %.0f probes/s, %d of %zu answered\n", rate, answered, kqkr.size());
  return 0;
}

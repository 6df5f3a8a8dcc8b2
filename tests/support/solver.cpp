/*
 * Works out win, draw or loss for every placement of a small chess ending by going backward from
 * mates and settled conversions. Value and Values lead to Get, which has Solve fill a material's
 * table the first time it is asked for; the materials its captures and promotions reach are
 * solved, or set up for the oracle, before that. Classify then settles each state as far as its
 * own moves allow, and Retrograde spreads the results through Predecessors until nothing changes.
 * Decode and Locate translate between state index and board and must keep the same bit layout.
 */
#include "solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

namespace solver {

namespace {

const char ORDER[] = "QRBNPZqrbnp";
// Marks a state with no verdict yet, and in the oracle memo one not asked yet. Retrograde stores
// no loss byte above 250, so 255 cannot be mistaken for a depth.
constexpr uint8_t UNDECIDED = 255;

int Ord(char c) { return (int)(strchr(ORDER, c) - ORDER); }
int FileOf(int s) { return s & 7; }
int RankOf(int s) { return s >> 3; }

std::string Sorted(std::string u) {
  std::sort(u.begin(), u.end(), [](char a, char b) { return Ord(a) < Ord(b); });
  return u;
}

// Man of a unit letter (not Z).
int ManOf(char c) {
  const char *w = strchr("PNBRQ", c);
  if (w) return (int)(w - "PNBRQ") + 1;
  return -((int)(strchr("pnbrq", c) - "pnbrq") + 1);
}
char LetterOf(int man) { return man > 0 ? "PNBRQ"[man - 1] : "pnbrq"[-man - 1]; }

[[noreturn]] void Die(const char *what, const std::string &m) {
  fprintf(stderr, "solver: %s %s\n", what, m.c_str());
  abort();
}

const int KnightD[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
const int KingD[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
const int Rook[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
const int Bishop[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

int Step(int s, int df, int dr) {
  const int f = FileOf(s) + df, r = RankOf(s) + dr;
  return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : 8 * r + f;
}

// Squares a knight or king reaches from each square, and the eight rays, each
// nearest square first; every list ends with -1.
struct Geometry {
  int knight[64][9], king[64][9], ray[64][8][8];
  bool line[64][64];  // the squares share a rank, file or diagonal
  Geometry() {
    for (int a = 0; a < 64; a++)
      for (int b = 0; b < 64; b++) {
        const int df = FileOf(b) - FileOf(a), dr = RankOf(b) - RankOf(a);
        line[a][b] = a != b && (df == 0 || dr == 0 || df == dr || df == -dr);
      }
    for (int s = 0; s < 64; s++) {
      int n = 0, k = 0;
      for (auto &d : KnightD)
        if (Step(s, d[0], d[1]) >= 0) knight[s][n++] = Step(s, d[0], d[1]);
      for (auto &d : KingD)
        if (Step(s, d[0], d[1]) >= 0) king[s][k++] = Step(s, d[0], d[1]);
      knight[s][n] = king[s][k] = -1;
      for (int r = 0; r < 8; r++) {
        // Rays 0 to 3 are the diagonals and 4 to 7 the ranks and files; Attackers and Predecessors
        // tell bishop lines from rook lines by r < 4.
        const int *d = r < 4 ? Bishop[r] : Rook[r - 4];
        int m = 0;
        for (int t = Step(s, d[0], d[1]); t >= 0; t = Step(t, d[0], d[1])) ray[s][r][m++] = t;
        ray[s][r][m] = -1;
      }
    }
  }
};
const Geometry G;

// Number of men of the given colour attacking square s, counting stops at `enough`.
int Attackers(const Board &b, int s, bool by_white, int enough) {
  int n = 0;
  const int sg = by_white ? 1 : -1;
  for (int df : {-1, 1}) {
    const int p = Step(s, df, by_white ? -1 : 1);
    if (p >= 0 && b[p] == sg * 1 && ++n >= enough) return n;
  }
  for (const int *t = G.knight[s]; *t >= 0; t++)
    if (b[*t] == sg * 2 && ++n >= enough) return n;
  for (const int *t = G.king[s]; *t >= 0; t++)
    if (b[*t] == sg * 6 && ++n >= enough) return n;
  for (int r = 0; r < 8; r++) {
    const int slider = r < 4 ? 3 : 4;
    for (const int *t = G.ray[s][r]; *t >= 0; t++) {
      const int m = b[*t];
      if (!m) continue;
      if ((m == sg * 5 || m == sg * slider) && ++n >= enough) return n;
      break;
    }
  }
  return n;
}

bool Attacked(const Board &b, int s, bool by_white) { return Attackers(b, s, by_white, 1) > 0; }
// Kings never give check, so counting them does no harm.
int Checkers(const Board &b, int s, bool by_white) { return Attackers(b, s, by_white, 3); }

int KingSquare(const Board &b, bool white) {
  for (int s = 0; s < 64; s++)
    if (b[s] == (white ? 6 : -6)) return s;
  return -1;
}

// Pseudo-legal moves of one side (no castling, no en passant).
void Moves(const Board &b, bool white, std::vector<Move> *out) {
  out->clear();
  const int sg = white ? 1 : -1;
  for (int s = 0; s < 64; s++) {
    const int m = b[s] * sg;
    if (m <= 0) continue;
    // Returns true only when the target was empty, which lets a slider go on; the board edge, an
    // own man and a capture all end the ray.
    auto add = [&](int t) {
      if (t < 0 || b[t] * sg > 0) return false;
      out->push_back({s, t, 0, b[t] != 0, false});
      return b[t] == 0;
    };
    switch (m) {
      case 1: {
        const int up = white ? 8 : -8, last = white ? 7 : 0;
        auto push = [&](int t, bool cap) {
          if (RankOf(t) == last)
            for (int p : {5, 4, 3, 2}) out->push_back({s, t, p * sg, cap, false});
          else
            out->push_back({s, t, 0, cap, false});
        };
        if (!b[s + up]) {
          push(s + up, false);
          if (RankOf(s) == (white ? 1 : 6) && !b[s + 2 * up]) out->push_back({s, s + 2 * up, 0, false, true});
        }
        for (int df : {-1, 1}) {
          const int t = Step(s, df, white ? 1 : -1);
          if (t >= 0 && b[t] * sg < 0) push(t, true);
        }
        break;
      }
      case 2:
        for (auto &d : KnightD) add(Step(s, d[0], d[1]));
        break;
      case 6:
        for (auto &d : KingD) add(Step(s, d[0], d[1]));
        break;
      default:
        for (int kind = 0; kind < 2; kind++) {
          if ((kind == 0 && m == 4) || (kind == 1 && m == 3)) continue;
          for (auto &d : kind ? Rook : Bishop)
            for (int t = Step(s, d[0], d[1]); t >= 0 && add(t); t = Step(t, d[0], d[1])) {
            }
        }
    }
  }
}

void Apply(Board &b, const Move &m) {
  b[m.to] = m.promo ? (int8_t)m.promo : b[m.from];
  b[m.from] = 0;
}

}  // namespace

std::vector<Move> LegalMoves(const Board &board, bool white) {
  std::vector<Move> all, legal;
  Moves(board, white, &all);
  const int own = KingSquare(board, white);
  for (const Move &m : all) {
    Board c = board;
    Apply(c, m);
    // When the king itself moved, its new square must be tested, since own is then empty.
    if (!Attacked(c, m.from == own ? m.to : own, !white)) legal.push_back(m);
  }
  return legal;
}

struct Solver::Table {
  std::string units;
  std::vector<uint8_t> val;
  // Moves of an undecided state that are not yet known to lose. A drawing conversion is counted
  // too and never taken off, so it keeps the count from reaching zero.
  std::vector<uint8_t> count;
  bool done = false;
};

Solver::Solver(int threads) : threads_(threads < 1 ? 1 : threads) {}
Solver::~Solver() = default;

// Swapping the colours and turning the board over maps a blocked pair onto a blocked pair, so 'Z'
// stays as it is: "Rp" becomes "rP" and sorts to "Pr".
std::string Solver::Twin(const std::string &units) {
  std::string t;
  for (char c : units) t += c == 'Z' ? c : (char)(isupper((unsigned char)c) ? tolower(c) : toupper(c));
  return Sorted(t);
}

// Picks the string that comes first in ORDER, so a material and its twin share one table: "Pr" and
// "Rp" both give "Rp", as R precedes P.
std::string Solver::Canonical(const std::string &units) {
  const std::string a = Sorted(units), b = Twin(units);
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Ord(x) < Ord(y); })
             ? a
             : b;
}

// One bit for the side to move, six for each king and six for each unit. Two units give 2 << 24,
// or 33554432 states, so an index fits the 32-bit lists in Retrograde.
uint64_t Solver::States(const std::string &units) { return 2ULL << (12 + 6 * units.size()); }

// Bit 0 is the side to move, bits 1 to 6 the white king, 7 to 12 the black king, then six bits a
// unit from bit 13. On false the board may be only partly filled. Two equal units can swap places,
// so such a placement has two indices, and both are solved.
bool Solver::Decode(const std::string &units, uint64_t index, Board *board, bool *wtm) {
  Board &b = *board;
  b.fill(0);
  *wtm = index & 1;
  const int wK = (index >> 1) & 63, bK = (index >> 7) & 63;
  if (wK == bK || (std::abs(FileOf(wK) - FileOf(bK)) <= 1 && std::abs(RankOf(wK) - RankOf(bK)) <= 1)) return false;
  b[wK] = 6;
  b[bK] = -6;
  for (size_t j = 0; j < units.size(); j++) {
    const int s = (int)((index >> (13 + 6 * j)) & 63);
    const char c = units[j];
    if (c == 'Z') {
      if (s < 8 || s > 47 || b[s] || b[s + 8]) return false;
      b[s] = 1;
      b[s + 8] = -1;
      // Two pairs side by side on a rank belong to another material.
      for (size_t k = 0; k < j; k++)
        if (units[k] == 'Z') {
          const int o = (int)((index >> (13 + 6 * k)) & 63);
          if (RankOf(o) == RankOf(s) && std::abs(o - s) == 1) return false;
        }
      continue;
    }
    const int m = ManOf(c);
    if ((m == 1 || m == -1) && (s < 8 || s > 55)) return false;
    if (b[s]) return false;
    b[s] = (int8_t)m;
  }
  return true;
}

namespace {

// Splits a board into units (blocked pairs read as the table index reads them) and
// gives the state index of the material they form, the board colour-reversed when
// the material is kept under its twin.
struct Located {
  std::string material;
  uint64_t index;
};

// The first pass takes the board as it stands, so a material that equals its own twin is never
// turned over. The result is false for a missing king or more than two units.
bool Locate(const Board &board, bool wtm, Located *out) {
  for (int pass = 0; pass < 2; pass++) {
    Board b = board;
    bool w = wtm;
    if (pass == 1) {
      for (int s = 0; s < 64; s++) b[s] = (int8_t)-board[s ^ 56];
      w = !wtm;
    }
    uint64_t A = 0;
    for (int s = 8; s < 56; s++)
      if (b[s] == 1 && b[s + 8] == -1) A |= 1ULL << s;
    uint64_t chosen = 0;
    for (int s = 0; s < 64; s++) {
      if (!(A >> s & 1)) continue;
      auto in = [&](int t) { return t >= 0 && RankOf(t) == RankOf(s) && (A >> t & 1); };
      // Of pairs side by side on a rank only the first and the third become 'Z'; the rest stay
      // loose pawns. With pairs on files a, b and c, a and c are chosen: b has a neighbour at its
      // left but none two to the left, c has both and none three to the left.
      if (!in(s - 1) || (in(s - 1) && in(s - 2) && !in(s - 3))) chosen |= 1ULL << s;
    }
    std::vector<std::pair<char, int>> units;
    int wK = -1, bK = -1;
    for (int s = 0; s < 64; s++) {
      const int m = b[s];
      if (!m) continue;
      if (m == 6)
        wK = s;
      else if (m == -6)
        bK = s;
      else if (chosen >> s & 1)
        units.push_back({'Z', s});
      else if (m == -1 && s >= 8 && (chosen >> (s - 8) & 1))
        continue;
      else
        units.push_back({LetterOf(m), s});
    }
    std::sort(units.begin(), units.end(), [](auto &x, auto &y) { return Ord(x.first) < Ord(y.first); });
    std::string mat;
    for (auto &u : units) mat += u.first;
    if (Solver::Canonical(mat) != mat) continue;
    if (units.size() > 2 || wK < 0 || bK < 0) return false;
    uint64_t idx = (uint64_t)(w ? 1 : 0) | (uint64_t)wK << 1 | (uint64_t)bK << 7;
    for (size_t j = 0; j < units.size(); j++) idx |= (uint64_t)units[j].second << (13 + 6 * j);
    out->material = mat;
    out->index = idx;
    return true;
  }
  return false;
}

// Class of a double step into `after` (the pawn now on `to`): 0 an ordinary move, 1 a
// capture en passant draws for the opponent, 2 one wins for the opponent.
template <typename Lookup>
int EnPassantClass(const Board &after, int to, bool mover_white, Lookup value) {
  int cls = 0;
  const int enemy = mover_white ? -1 : 1, behind = mover_white ? to - 8 : to + 8;
  for (int df : {-1, 1}) {
    const int c = Step(to, df, 0);
    if (c < 0 || after[c] != enemy) continue;
    Board b = after;
    b[behind] = (int8_t)enemy;
    b[c] = 0;
    b[to] = 0;
    if (Attacked(b, KingSquare(b, !mover_white), mover_white)) continue;
    const int v = value(b, mover_white);  // for the mover, to move after the capture
    // The value is for the side that made the double step: 3 or more means it is lost, so one such
    // capture settles the class, while a draw still lets the other capture be tried.
    if (v >= 3) return 2;
    if (v == 2) cls = 1;
  }
  return cls;
}

}  // namespace

int Solver::Value(const Board &board, bool wtm) {
  Located l;
  if (!Locate(board, wtm, &l)) Die("cannot place", "position");
  Table &t = Get(l.material);
  return t.val[l.index];
}

int Solver::Lookup(const std::string &material, uint64_t index, const Board &board, bool wtm) {
  // The maps gain no entries while threads call this, because Solve enters every reachable
  // material before it starts them.
  auto it = tables_.find(material);
  if (it != tables_.end()) return it->second->val[index];
  auto memo = oracle_memo_.find(material);
  if (!oracle_ || memo == oracle_memo_.end()) Die("a conversion reaches a material not solved first:", material);
  std::atomic_ref<uint8_t> v(memo->second[index]);
  uint8_t known = v.load(std::memory_order_relaxed);
  if (known != UNDECIDED) return known;
  std::lock_guard<std::mutex> g(oracle_lock_);
  known = (uint8_t)oracle_(board, wtm);
  v.store(known, std::memory_order_relaxed);
  return known;
}

const std::vector<uint8_t> &Solver::Values(const std::string &units) { return Get(Canonical(units)).val; }

Solver::Table &Solver::Get(const std::string &units) {
  auto it = tables_.find(units);
  if (it != tables_.end()) {
    if (!it->second->done) Die("material reaches itself:", units);
    return *it->second;
  }
  auto t = std::make_unique<Table>();
  t->units = units;
  Table &ref = *t;
  // The table goes into the map before it is solved, so that a recursive request finds it with
  // done still false and stops instead of recursing for ever. The reference stays good because the
  // map holds a pointer to the table.
  tables_[units] = std::move(t);
  Solve(ref);
  return ref;
}

namespace {

// Scratch of one thread classifying positions.
struct Scratch {
  Board b, c;
  std::vector<Move> moves;
  std::set<std::string> seen;
  std::vector<std::string> children;
};

}  // namespace

// Runs in two modes. Discovery only gathers the materials that conversions reach and must leave
// t.val alone, which is not allocated yet; the other mode gives state i its first byte, and its
// count if it stays undecided.
void Solver::Classify(Table &t, uint64_t i, void *scratch, bool discover) {
  Scratch &x = *(Scratch *)scratch;
  Board &b = x.b, &c = x.c;
  bool wtm;
  auto value = [&](const Board &bd, bool w) -> int {
    Located l;
    const bool placed = Locate(bd, w, &l);
    if (discover) {
      // A king taken in an illegal placement is no material.
      if (placed && l.material != t.units && x.seen.insert(l.material).second) x.children.push_back(l.material);
      return 2;
    }
    if (!placed) Die("cannot place a conversion of", t.units);
    return Lookup(l.material, l.index, bd, w);
  };
  if (!Decode(t.units, i, &b, &wtm)) {
    if (!discover) t.val[i] = 0;
    return;
  }
  const int own = KingSquare(b, wtm), other = KingSquare(b, !wtm);
  // Discovery only collects the materials that conversions reach, from pseudo-legal
  // moves of every placement: a superset is harmless.
  if (!discover && (Attacked(b, other, wtm) || Checkers(b, own, !wtm) >= 3)) {
    t.val[i] = 0;
    return;
  }
  const bool check = !discover && Attacked(b, own, !wtm);
  Moves(b, wtm, &x.moves);
  bool legal = false, wins = false;
  int count = 0;
  for (const Move &m : x.moves) {
    c = b;
    Apply(c, m);
    // Out of check, a man that stands on no line through its king cannot expose it.
    if (!discover && (check || m.from == own || G.line[own][m.from]) && Attacked(c, m.from == own ? m.to : own, !wtm))
      continue;
    legal = true;
    if (m.capture || m.promo) {
      // The value is the opponent's: 3 or more is a loss for them and wins here, 2 is a draw and
      // counts as a move that never fails, 1 only shows that the move is legal.
      const int v = value(c, !wtm);
      if (v >= 3) wins = true;
      if (v == 2) count++;
    } else if (m.dbl) {
      if (EnPassantClass(c, m.to, wtm, value) != 2) count++;
    } else {
      count++;
    }
  }
  if (discover) return;
  // Mate gives 3, stalemate 2. A count of zero with legal moves left means every one hands the
  // opponent a won conversion, which is also a loss at depth 0.
  if (wins)
    t.val[i] = 1;
  else if (!legal)
    t.val[i] = check ? 3 : 2;
  else if (count == 0)
    t.val[i] = 3;
  else
    t.val[i] = UNDECIDED, t.count[i] = (uint8_t)count;
}

void Solver::Solve(Table &t) {
  const uint64_t n = States(t.units), placements = 1ULL << (6 * t.units.size());
  // Conversions first: every material a capture or promotion reaches.  Which ones a
  // material reaches does not depend on where the kings stand, so a few king pairs
  // with every placement of the units find them all.
  {
    Scratch x;
    for (int kings : {0 | 63 << 6, 7 | 56 << 6, 27 | 45 << 6})
      for (uint64_t u = 0; u < placements; u++)
        for (uint64_t wtm = 0; wtm < 2; wtm++) Classify(t, wtm | (uint64_t)kings << 1 | u << 13, &x, true);
    // Without an oracle the children are solved here by recursion; with one, each unsolved child
    // gets a memo of unasked states. This has to happen before the threads start, as they look
    // both maps up without a lock.
    for (const std::string &m : x.children)
      if (!oracle_)
        Get(m);
      else if (!tables_.count(m) && !oracle_memo_.count(m))
        oracle_memo_[m].assign(States(m), UNDECIDED);
  }
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  t.val.assign(n, 0);
  t.count.assign(n, 0);
  {
    std::vector<std::thread> pool;
    for (int k = 0; k < threads_; k++)
      pool.emplace_back([&, k] {
        Scratch x;
        for (uint64_t i = n * k / threads_; i < n * (k + 1) / threads_; i++) Classify(t, i, &x, false);
      });
    for (auto &th : pool) th.join();
  }
  const auto t1 = Clock::now();
  Retrograde(t);
  if (getenv("SOLVER_TRACE"))
    fprintf(stderr, "solver: %s init %.1fs retrograde %.1fs\n", t.units.c_str(),
            std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(Clock::now() - t1).count());
  t.count.clear();
  t.count.shrink_to_fit();
  t.done = true;
}

namespace {

// Calls f(predecessor index, en-passant class) for every move into state i: the men of
// the side that moved last, taken back to every square they came from.
template <typename Lookup, typename F>
void Predecessors(const std::string &units, uint64_t i, Board &b, Lookup value, F f) {
  bool wtm;
  Solver::Decode(units, i, &b, &wtm);
  const bool mover = !wtm;
  const int sg = mover ? 1 : -1;
  const uint64_t base = i ^ 1;  // the predecessor has the mover to move
  auto shift = [](int field) { return field == 0 ? 1 : field == 1 ? 7 : 13 + 6 * (field - 2); };
  for (int field = 0; field < 2 + (int)units.size(); field++) {
    if ((field == 0 && !mover) || (field == 1 && mover)) continue;
    const int s = (int)((base >> shift(field)) & 63);
    const int man = b[s] * sg;
    // A blocked pair has no move to take back within the material, since a push that formed it
    // started from loose pawns, which is another material.
    if (field >= 2 && (units[field - 2] == 'Z' || man <= 0)) continue;
    auto with = [&](int q) { return (base & ~(63ULL << shift(field))) | (uint64_t)q << shift(field); };
    // Only quiet moves are taken back; captures and promotions were settled by Classify. An
    // illegal predecessor does no harm, as its byte is 0 and not UNDECIDED.
    auto to = [&](int q) {
      if (b[q]) return false;
      f(with(q), 0);
      return true;
    };
    if (man == 1) {
      const int down = mover ? -8 : 8, q = s + down;
      if (q >= 8 && q < 56 && !b[q]) {
        f(with(q), 0);
        if (RankOf(s) == (mover ? 3 : 4) && !b[q + down]) f(with(q + down), EnPassantClass(b, s, mover, value));
      }
    } else if (man == 2) {
      for (const int *t = G.knight[s]; *t >= 0; t++) to(*t);
    } else if (man == 6) {
      for (const int *t = G.king[s]; *t >= 0; t++) to(*t);
    } else {
      for (int r = 0; r < 8; r++) {
        if ((r < 4 && man == 4) || (r >= 4 && man == 3)) continue;
        for (const int *t = G.ray[s][r]; *t >= 0 && to(*t); t++) {
        }
      }
    }
  }
}

}  // namespace

// Works in rounds: the losses of one depth give the wins that reach them, and those wins take
// moves away from their predecessors until some have none left and become the next losses. Each
// half round joins its threads before the next begins, which keeps the depths exact.
void Solver::Retrograde(Table &t) {
  const uint64_t n = States(t.units);
  auto value = [&](const Board &bd, bool w) -> int {
    Located l;
    if (!Locate(bd, w, &l)) Die("cannot place a capture of", t.units);
    return Lookup(l.material, l.index, bd, w);
  };
  // Runs f(thread, state) over a list split between the threads.
  auto parallel = [&](const std::vector<uint32_t> &list, auto f) {
    std::vector<std::thread> pool;
    for (int k = 0; k < threads_; k++)
      pool.emplace_back([&, k] {
        for (size_t j = list.size() * k / threads_; j < list.size() * (k + 1) / threads_; j++) f(k, list[j]);
      });
    for (auto &th : pool) th.join();
  };
  auto merge = [&](std::vector<std::vector<uint32_t>> &parts) {
    std::vector<uint32_t> all;
    for (auto &p : parts) {
      all.insert(all.end(), p.begin(), p.end());
      p.clear();
    }
    return all;
  };
  // first_wins holds the wins by conversion. They join the wins of the first round, since both are
  // won at depth 1.
  std::vector<uint32_t> lost, first_wins;
  for (uint64_t i = 0; i < n; i++) {
    if (t.val[i] == 3) lost.push_back((uint32_t)i);
    if (t.val[i] == 1) first_wins.push_back((uint32_t)i);
  }
  std::vector<std::vector<uint32_t>> parts(threads_);
  std::vector<Board> boards(threads_);
  for (int depth = 0; !lost.empty() || !first_wins.empty(); depth++) {
    // Every position with a move into a loss of this depth is won.
    parallel(lost, [&](int k, uint32_t x) {
      Predecessors(t.units, x, boards[k], value, [&](uint64_t y, int cls) {
        uint8_t expected = UNDECIDED;
        // Only a class 0 move can win, because the opponent answers the other double steps en
        // passant. The exchange succeeds for one thread, so a state enters the list once however
        // many losses it reaches.
        if (cls == 0 && std::atomic_ref<uint8_t>(t.val[y]).compare_exchange_strong(expected, 1))
          parts[k].push_back((uint32_t)y);
      });
    });
    std::vector<uint32_t> won = merge(parts);
    won.insert(won.end(), first_wins.begin(), first_wins.end());
    first_wins.clear();
    // Each won position refutes one move of each predecessor; the last one refuted
    // loses at this depth.
    parallel(won, [&](int k, uint32_t x) {
      Predecessors(t.units, x, boards[k], value, [&](uint64_t y, int cls) {
        // Classify left class 2 steps out of the count, so taking them off here would make a state
        // lose too early.
        if (cls == 2 || std::atomic_ref<uint8_t>(t.val[y]).load() != UNDECIDED) return;
        // fetch_sub returns the old count, so just one thread sees the 1 and records the loss. In
        // round 0 the byte is 4, a loss at depth 1.
        if (std::atomic_ref<uint8_t>(t.count[y]).fetch_sub(1) == 1) {
          if (depth + 4 > 250) Die("loss too deep in", t.units);
          std::atomic_ref<uint8_t>(t.val[y]).store((uint8_t)(4 + depth));
          parts[k].push_back((uint32_t)y);
        }
      });
    });
    lost = merge(parts);
  }
  for (uint64_t i = 0; i < n; i++)
    if (t.val[i] == UNDECIDED) t.val[i] = 2;
}

}  // namespace solver

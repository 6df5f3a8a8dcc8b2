/*
 * Builds the bytes of tablebase files for tests and puts them in directories. A total table is cut
 * into blocks of 65536 values, and Block sends each through RleEncode, BwtLastColumn, MtfEncode
 * and HuffmanStream in that order; TotalTableBuild then joins the blocks and writes an index of
 * their offsets. A triple table takes another way, in TripleFile, as coded runs of outcomes with
 * an entry for each fixed-size block. Equal blocks are compressed once per process, and tables
 * built without a value function can also be reused from a cache directory.
 */
#include "tb_writer.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <stdexcept>
#include <unordered_map>

namespace tbw {

TotalFiles TotalTableBuild(const std::string &name, const ValueFn &value, bool superblock);

namespace {

void Put32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// Digits of a bijective base-2 number, least significant first, as the bytes `one`
// and `two`.
void Digits(Bytes &out, uint64_t r, uint8_t one, uint8_t two) {
  // Each digit is 1 or 2, so a count has just one spelling and 0 writes nothing. For 5 the loop
  // writes one, leaves 2, then writes two: 1 + 2 * 2.
  while (r > 0) {
    if (r & 1) {
      out.push_back(one);
      r = (r - 1) / 2;
    } else {
      out.push_back(two);
      r = (r - 2) / 2;
    }
  }
}

struct BitWriter {
  Bytes &out;
  // 8 means that no byte is open: the next bit starts one, and Pad gets to a byte boundary just by
  // setting it. Bits fill a byte from the lowest up.
  int used = 8;
  void Bit(int b) {
    if (used == 8) out.push_back(0), used = 0;
    if (b) out.back() |= (uint8_t)(1 << used);
    used++;
  }
  void Pad() { used = 8; }
};

// Optimal code lengths of the symbol counts (a plain Huffman tree).
std::vector<int> HuffmanLengths(const uint64_t *count) {
  std::vector<int> len(256, 0);
  struct Node {
    uint64_t w;
    int a, b, sym;
  };
  std::vector<Node> nodes;
  // Orders the queue by least weight, then by lowest node number, which makes the lengths the same
  // on every run. It looks the nodes up through the vector because that grows while the queue is
  // in use.
  auto cmp = [&](int x, int y) { return nodes[x].w > nodes[y].w || (nodes[x].w == nodes[y].w && x > y); };
  std::priority_queue<int, std::vector<int>, decltype(cmp)> q(cmp);
  for (int s = 0; s < 256; s++)
    if (count[s]) {
      nodes.push_back({count[s], -1, -1, s});
      q.push((int)nodes.size() - 1);
    }
  if (nodes.size() == 1) {
    // A lone symbol would sit at the root with length 0, which elsewhere means absent, so it gets
    // one bit.
    len[nodes[0].sym] = 1;
    return len;
  }
  while (q.size() > 1) {
    int x = q.top();
    q.pop();
    int y = q.top();
    q.pop();
    nodes.push_back({nodes[x].w + nodes[y].w, x, y, -1});
    q.push((int)nodes.size() - 1);
  }
  std::vector<std::pair<int, int>> stack = {{q.top(), 0}};
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    if (nodes[n].sym >= 0)
      len[nodes[n].sym] = d;
    else
      stack.push_back({nodes[n].a, d + 1}), stack.push_back({nodes[n].b, d + 1});
  }
  return len;
}

}  // namespace

Bytes RleEncode(const uint8_t *v, size_t n) {
  Bytes out;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && v[j] == v[i]) j++;
    // A run is written as its length less one, then the value: five 7s become 252 251 7. The
    // values must stay out of 251 and 252, or they would read as digits.
    Digits(out, j - i - 1, 251, 252);
    out.push_back(v[i]);
    i = j;
  }
  return out;
}

// Sorts all rotations of s and returns the byte before each one's start; primary is the row of s
// itself. For "aba" the sorted starts are 2, 0, 1, which gives "baa" and primary 1.
Bytes BwtLastColumn(const Bytes &s, uint32_t *primary) {
  const size_t n = s.size();
  Bytes last(n);
  *primary = 0;
  if (n == 0) return last;
  // Cyclic prefix doubling with counting sorts.
  std::vector<uint32_t> sa(n), tmp(n), rank(n), nr(n);
  std::vector<uint32_t> cnt(std::max<size_t>(n, 256) + 1);
  for (size_t i = 0; i < n; i++) cnt[s[i] + 1]++;
  for (size_t i = 1; i < cnt.size(); i++) cnt[i] += cnt[i - 1];
  for (size_t i = 0; i < n; i++) sa[cnt[s[i]]++] = (uint32_t)i;
  uint32_t classes = 1;
  rank[sa[0]] = 0;
  for (size_t i = 1; i < n; i++) {
    if (s[sa[i]] != s[sa[i - 1]]) classes++;
    rank[sa[i]] = classes - 1;
  }
  for (size_t k = 1; k < n && classes < n; k <<= 1) {
    // sa is already sorted by the first k bytes, so stepping each start back by k lists the
    // rotations by their second half; the stable counting sort on the first half then orders them
    // by 2k bytes.
    for (size_t i = 0; i < n; i++) tmp[i] = (uint32_t)((sa[i] + n - k % n) % n);
    std::fill(cnt.begin(), cnt.begin() + classes + 1, 0);
    for (size_t i = 0; i < n; i++) cnt[rank[tmp[i]] + 1]++;
    for (uint32_t i = 1; i <= classes; i++) cnt[i] += cnt[i - 1];
    for (size_t i = 0; i < n; i++) sa[cnt[rank[tmp[i]]]++] = tmp[i];
    nr[sa[0]] = 0;
    uint32_t c = 1;
    for (size_t i = 1; i < n; i++) {
      const uint32_t a = sa[i], b = sa[i - 1];
      if (rank[a] != rank[b] || rank[(a + k) % n] != rank[(b + k) % n]) c++;
      nr[a] = c - 1;
    }
    rank.swap(nr);
    classes = c;
  }
  for (size_t i = 0; i < n; i++) {
    last[i] = s[(sa[i] + n - 1) % n];
    if (sa[i] == 0) *primary = (uint32_t)i;
  }
  return last;
}

// The list of the bytes in use comes first, most frequent at the front, then each byte as its
// place in the list, with runs of place 0 counted in 253 and 254. "baa" gives 2, a, b, 1, 1, 253.
Bytes MtfEncode(const Bytes &last) {
  uint64_t count[256] = {};
  for (uint8_t c : last) count[c]++;
  std::vector<int> list;
  for (int v = 0; v < 256; v++)
    if (count[v]) list.push_back(v);
  std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return count[a] > count[b]; });
  Bytes out;
  out.push_back((uint8_t)list.size());
  for (int v : list) out.push_back((uint8_t)v);
  uint64_t zeros = 0;
  for (uint8_t c : last) {
    if (c == list[0]) {
      zeros++;
      continue;
    }
    Digits(out, zeros, 253, 254);
    zeros = 0;
    const size_t at = (size_t)(std::find(list.begin(), list.end(), c) - list.begin());
    if (at > 252) throw std::runtime_error("list position above 252");
    out.push_back((uint8_t)at);
    list.erase(list.begin() + (long)at);
    list.insert(list.begin(), c);
  }
  Digits(out, zeros, 253, 254);
  return out;
}

// Given lengths must allow a prefix code and cover every byte of sym, since a symbol of length 0
// writes no bits at all.
Bytes HuffmanStream(const Bytes &sym, const std::vector<int> *given) {
  uint64_t count[256] = {};
  for (uint8_t c : sym) count[c]++;
  std::vector<int> len = given ? *given : HuffmanLengths(count);
  // Any prefix code serves: the canonical one of these lengths.
  std::vector<int> order;
  for (int s = 0; s < 256; s++)
    if (len[s]) order.push_back(s);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return len[a] < len[b]; });
  std::vector<uint32_t> code(256, 0);
  uint32_t c = 0;
  int prev = 0;
  for (int s : order) {
    c <<= (len[s] - prev);
    prev = len[s];
    code[s] = c++;
  }
  Bytes out;
  Put32(out, (uint32_t)sym.size());
  std::vector<int> table;
  for (int s = 0; s < 256; s++)
    if (len[s]) table.push_back(s);
  out.push_back((uint8_t)table.size());
  out.push_back(0xFB);
  out.push_back(0xFC);
  for (int s : table) out.push_back((uint8_t)s), out.push_back((uint8_t)len[s]);
  BitWriter bw{out};
  auto put = [&](int s) {
    // The bit nearest the root first.
    for (int i = len[s] - 1; i >= 0; i--) bw.Bit((code[s] >> i) & 1);
  };
  // The codes themselves are written in table order, padded to a whole byte, so a reader need not
  // know how they were assigned.
  for (int s : table) put(s);
  bw.Pad();
  for (uint8_t s : sym) put(s);
  return out;
}

Bytes Block(const uint8_t *values, size_t n, const std::vector<int> *lengths) {
  const Bytes rle = RleEncode(values, n);
  uint32_t p;
  const Bytes last = BwtLastColumn(rle, &p);
  const Bytes mtf = MtfEncode(last);
  Bytes out;
  Put32(out, p);
  const Bytes h = HuffmanStream(mtf, lengths);
  out.insert(out.end(), h.begin(), h.end());
  return out;
}

namespace {

int Code(char c) {
  switch (c) {
    case 'P': return 1;
    case 'N': return 2;
    case 'B': return 4;
    case 'R': return 6;
    case 'Q': return 7;
    case 'Z': return 8;
    case 'p': return 9;
    case 'n': return 10;
    case 'b': return 12;
    case 'r': return 14;
    case 'q': return 15;
  }
  return 0;
}

uint64_t Choose(uint64_t n, int k) {
  uint64_t r = 1;
  for (int i = 1; i <= k; i++) r = r * (n - k + i) / i;
  return r;
}

Geometry Shape(const std::string &name, int most) {
  int c[4] = {};
  for (size_t i = 0; i < name.size() && i < 4; i++) c[i] = Code(name[i]);
  uint64_t r[4];
  bool pawns = false;
  for (int j = 0; j < 4; j++) {
    r[j] = c[j] == 0 ? 1 : c[j] == 8 ? 40 : (c[j] == 1 || c[j] == 9) ? 48 : 64;
    pawns |= c[j] == 1 || c[j] == 8 || c[j] == 9;
  }
  // A run of k equal units in slots j.. counts the sets of k squares once.
  uint64_t mult = 1;
  for (int j = 0; j < most;) {
    int k = 1;
    while (j + k < most && c[j] && c[j + k] == c[j]) k++;
    mult *= Choose(r[j], k);
    j += k;
  }
  // "RR" has 64 * 63 / 2 = 2016 unit placements and so 2016 * 462 = 931392 positions; one pawn or
  // blocked pair raises the slices to 1806.
  const uint64_t slices = pawns ? 1806 : 462;
  return {mult, slices, mult * slices};
}

}  // namespace

Geometry TotalGeometry(const std::string &name) { return Shape(name, 4); }
Geometry TripleGeometry(const std::string &name) { return Shape(name, 3); }

namespace {

// Revealing tables are the same in every test process: with a cache directory they
// are compressed once per build tree.  Files appear under their final names only
// when complete, so parallel test processes never read half a file.
std::string CachePath(const std::string &name, bool superblock) {
#ifdef TB_FIXTURE_CACHE
  std::string p = TB_FIXTURE_CACHE;
  mkdir(p.c_str(), 0755);
  // Cached files are taken as they are, so a change to what TotalTableBuild writes needs a new
  // prefix here.
  p += "/v1_";
  p += name.empty() ? std::string("kings") : name;
  if (superblock) p += "_s";
  return p;
#else
  (void)name, (void)superblock;
  return "";
#endif
}

void Publish(const std::string &path, const Bytes &bytes) {
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  WriteFile(tmp, bytes);
  rename(tmp.c_str(), path.c_str());
}

}  // namespace

TotalFiles TotalTable(const std::string &name, const ValueFn &value, bool superblock) {
  const std::string cache = value ? "" : CachePath(name, superblock);
  if (!cache.empty()) {
    TotalFiles f{ReadFile(cache + ".i"), ReadFile(cache + ".d")};
    // The index is published last and read first, so once it is there the data file is complete as
    // well.
    if (!f.index.empty()) return f;
  }
  TotalFiles f = TotalTableBuild(name, value, superblock);
  if (!cache.empty()) {
    Publish(cache + ".d", f.data);
    Publish(cache + ".i", f.index);
  }
  return f;
}

TotalFiles TotalTableBuild(const std::string &name, const ValueFn &value, bool superblock) {
  const Geometry g = TotalGeometry(name);
  const uint64_t blocks = (g.pro + 65535) / 65536;
  // Equal blocks compress once.
  static std::unordered_map<std::string, Bytes> memo;
  std::vector<Bytes> stored(blocks);
  std::vector<uint8_t> page;
  for (uint64_t b = 0; b < blocks; b++) {
    const uint64_t first = b * 65536, n = std::min<uint64_t>(65536, g.pro - first);
    std::string key;
    if (!value) {
      // Revealing values: a block is known from its length and its first value.
      key = std::to_string(n);
      key += "/";
      key += std::to_string(first % 200);
    } else {
      page.resize(n);
      for (uint64_t i = 0; i < n; i++) page[i] = value(first + i);
      key.assign(page.begin(), page.end());
    }
    auto it = memo.find(key);
    if (it == memo.end()) {
      if (!value) {
        page.resize(n);
        for (uint64_t i = 0; i < n; i++) page[i] = Revealing(first + i);
      }
      it = memo.emplace(key, Block(page.data(), n)).first;
    }
    stored[b] = it->second;
  }
  TotalFiles f;
  const uint8_t magic[4] = {0xCA, 0x7F, 0x0B, 0xAA};
  f.index.assign(magic, magic + 4);
  // The low part of the word is the number of values behind one index entry: 65536, or 1 << 20 for
  // a superblock of 16 blocks.
  Put32(f.index, (5u << 28) | (superblock ? (1u << 20) : 65536u));
  Put32(f.index, 0);
  std::vector<uint32_t> off = {0};
  if (!superblock) {
    for (const Bytes &s : stored) {
      f.data.insert(f.data.end(), s.begin(), s.end());
      off.push_back((uint32_t)f.data.size());
    }
  } else {
    for (uint64_t j = 0; j * 16 < blocks; j++) {
      Bytes dir;
      // The directory is 16 pairs of offset and size, 128 bytes in all, and its offsets count from
      // the start of the superblock. Places past the last block hold two zeros.
      uint32_t at = 128;
      for (uint64_t e = 0; e < 16; e++) {
        const uint64_t b = 16 * j + e;
        Put32(dir, b < blocks ? at : 0);
        Put32(dir, b < blocks ? (uint32_t)stored[b].size() : 0);
        if (b < blocks) at += (uint32_t)stored[b].size();
      }
      f.data.insert(f.data.end(), dir.begin(), dir.end());
      for (uint64_t e = 0; e < 16 && 16 * j + e < blocks; e++)
        f.data.insert(f.data.end(), stored[16 * j + e].begin(), stored[16 * j + e].end());
      off.push_back((uint32_t)f.data.size());
    }
  }
  Put32(f.index, (uint32_t)off.size());
  for (uint32_t o : off) Put32(f.index, o);
  return f;
}

void WriteFile(const std::string &path, const Bytes &bytes) {
  FILE *F = fopen(path.c_str(), "wb");
  if (!F) throw std::runtime_error("cannot write " + path);
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), F);
  fclose(F);
}

Bytes ReadFile(const std::string &path) {
  Bytes b;
  FILE *F = fopen(path.c_str(), "rb");
  if (!F) return b;
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, F)) > 0;) b.insert(b.end(), buf, buf + n);
  fclose(F);
  return b;
}

void WriteTotal(const std::string &dir, const std::string &name, const ValueFn &value, bool superblock) {
  const TotalFiles f = TotalTable(name, value, superblock);
  WriteFile(dir + "/iCOMP." + name, f.index);
  WriteFile(dir + "/COMP." + name, f.data);
}

Bytes TripleFile(const std::string &name, const std::vector<uint8_t> &outcome) {
  uint64_t count[4] = {};
  for (uint8_t o : outcome) count[o]++;
  // Ranks by count, most first; on equal counts draw, then win, then loss.
  std::vector<int> rank = {2, 1, 3};
  std::stable_sort(rank.begin(), rank.end(), [&](int a, int b) { return count[a] > count[b]; });
  if (count[rank[1]] == 0) return {(uint8_t)rank[0], 0};
  int state_of[4];
  for (int k = 0; k < 3; k++) state_of[rank[k]] = k + 1;
  const uint32_t B = name.size() == 3 ? 64 : 16;

  struct Run {
    int code;
    uint64_t len;
  };
  std::vector<Run> runs;
  for (uint8_t o : outcome) {
    if (runs.empty() || runs.back().code != o)
      runs.push_back({o, 1});
    else
      runs.back().len++;
  }
  // Choice bit from state p to state q: 0 for the first of the two others by rank.
  auto choice = [&](int p, int q) {
    const int sp = state_of[p], sq = state_of[q];
    const int first = sp == 1 ? 2 : 1;
    return sq == first ? 0 : 1;
  };
  Bytes stream;
  std::vector<uint32_t> entries;
  // Every run is coded as a change from the state before it, so the starting state must differ
  // from the first run's outcome.
  int state = runs[0].code == rank[0] ? rank[1] : rank[0];
  entries.push_back((uint32_t)state);
  uint64_t coded = 0;
  // Writes one run byte with its length; a byte that ends a block cuts the length
  // short and opens the next block's entry.
  auto emit = [&](uint8_t head, uint64_t len, int after) {
    const uint64_t total = coded + len + ((head & 0x20) ? 1 : 0);
    // The low five bits hold the length modulo 32, and the rest follows in groups of seven bits,
    // least first: 100 gives 4 with bit 0x80 set, then 3.
    std::vector<uint8_t> bytes = {(uint8_t)(head | (len % 32) | (len >= 32 ? 0x80 : 0))};
    for (uint64_t rest = len / 32; rest;) {
      const uint8_t b = rest & 127;
      rest >>= 7;
      bytes.push_back((uint8_t)(b | (rest ? 0x80 : 0)));
    }
    coded = total;
    for (uint8_t b : bytes) {
      stream.push_back(b);
      if (stream.size() % B == 0) {
        // The entry holds the position reached and the state there, so the dropped length bytes
        // are not needed. With two bits for the state, positions must stay below 2^30.
        entries.push_back((uint32_t)(coded << 2 | after));
        break;
      }
    }
  };
  for (size_t i = 0; i < runs.size(); i++) {
    const Run &r = runs[i];
    // A single outcome between two runs of the same other one shares a byte with the run after it,
    // and the state does not change. Outcomes 2 2 1 2 2 2 take two bytes, 0x02 and 0x23. A block
    // never opens with this form.
    if (r.len == 1 && i > 0 && i + 1 < runs.size() && runs[i - 1].code == runs[i + 1].code && stream.size() % B != 0) {
      emit((uint8_t)(0x20 | choice(state, r.code) << 6), runs[i + 1].len, state);
      i++;
      continue;
    }
    emit((uint8_t)(choice(state, r.code) << 6), r.len, r.code);
    state = r.code;
  }
  // A stream that ends on a block boundary has already opened an entry for the next block, so a
  // block of zeros is added to go with it.
  if (stream.size() % B)
    stream.resize((stream.size() / B + 1) * B, 0);
  else
    stream.resize(stream.size() + B, 0);
  if (entries.size() > stream.size() / B) entries.pop_back();
  Bytes out = {(uint8_t)rank[0], (uint8_t)rank[1], (uint8_t)rank[2], 0};
  Put32(out, (uint32_t)stream.size());
  Put32(out, (uint32_t)outcome.size());
  out.push_back((uint8_t)B);
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  for (uint32_t e : entries) Put32(out, e);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

namespace {

std::vector<std::string> &Made() {
  static std::vector<std::string> dirs;
  return dirs;
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

// The directories made by this process go when it ends normally.
void RemoveMade() {
  // FTW_DEPTH visits a directory after its contents, as remove needs it empty; FTW_PHYS keeps the
  // walk from following symbolic links.
  for (const std::string &d : Made()) nftw(d.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

std::string TempDir(const std::string &tag) {
  const char *base = getenv("TMPDIR");
  std::string t = base && *base ? base : "/tmp";
  t += "/tbtest_";
  t += tag;
  t += "_XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
  // Asking Made() first builds the list before atexit registers the handler, so at exit the
  // handler runs before the list is destroyed.
  if (Made().empty()) atexit(RemoveMade);
  Made().push_back(buf.data());
  return buf.data();
}

}  // namespace tbw

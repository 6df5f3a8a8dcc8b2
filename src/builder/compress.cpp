// The block encoder: run-length coding, the Burrows-Wheeler transform, move-to-front
// coding and Huffman coding, in the layouts the tablebase decoder reads, and the two
// coders of the work slices.  Nothing here keeps state between calls (the scratch
// buffers are the calling thread's), so the slice coders may run in several threads at
// once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Zelph_gen_mossa.h"

namespace {

constexpr int RUN_DIGIT1 = 251, RUN_DIGIT2 = 252;  // run digits of the run-length stream
constexpr int MTF_DIGIT1 = 253, MTF_DIGIT2 = 254;  // zero-run digits of the move-to-front stream
constexpr int MAX_CODE = 24;                       // longest code the decoder reads

inline void Put32(uint8 *p, uint32 v) {
  p[0] = (uint8)v;
  p[1] = (uint8)(v >> 8);
  p[2] = (uint8)(v >> 16);
  p[3] = (uint8)(v >> 24);
}

// Writes r as digits of bijective base 2, least significant first.
template <typename Out>
inline void Digits(uint32 r, int one, int two, Out out) {
  while (r > 0) {
    if (r & 1) {
      out(one);
      r = (r - 1) / 2;
    } else {
      out(two);
      r = (r - 2) / 2;
    }
  }
}

// Sorts the cyclic rotations of s[0..n) by prefix doubling: rank[i] is the order of
// the 2^k characters starting at i; sorting by the pair (rank[i], rank[i + 2^k])
// doubles k.  Equal rotations (a periodic block) keep equal ranks and are ordered by
// their start.  Returns the starts in order.
std::vector<uint32> SortRotations(const uint8 *s, uint32 n) {
  std::vector<uint32> sa(n), rank(n), tmp(n), sb(n), cnt(std::max<uint32>(n, 256) + 1);
  // First by the leading byte, equal bytes by their start.
  for (uint32 i = 0; i < n; i++) cnt[s[i] + 1]++;
  for (uint32 c = 1; c <= 256; c++) cnt[c] += cnt[c - 1];
  for (uint32 i = 0; i < n; i++) sa[cnt[s[i]]++] = i;
  uint32 classes = 1;
  rank[sa[0]] = 0;
  for (uint32 i = 1; i < n; i++) {
    if (s[sa[i]] != s[sa[i - 1]]) classes++;
    rank[sa[i]] = classes - 1;
  }
  auto plus = [n](uint32 a, uint32 len) { return a + len < n ? a + len : a + len - n; };
  for (uint32 len = 1; classes < n && len < n; len <<= 1) {
    // Taken in the order of sa, the starts i - len are sorted by their second half; a
    // stable counting sort by the first half finishes the pass.
    for (uint32 i = 0; i < n; i++) sb[i] = sa[i] >= len ? sa[i] - len : sa[i] + n - len;
    std::fill(cnt.begin(), cnt.begin() + classes + 1, 0);
    for (uint32 i = 0; i < n; i++) cnt[rank[sb[i]] + 1]++;
    for (uint32 c = 1; c <= classes; c++) cnt[c] += cnt[c - 1];
    for (uint32 i = 0; i < n; i++) sa[cnt[rank[sb[i]]]++] = sb[i];
    tmp[sa[0]] = 0;
    uint32 c = 1;
    for (uint32 i = 1; i < n; i++) {
      const uint32 a = sa[i], b = sa[i - 1];
      if (rank[a] != rank[b] || rank[plus(a, len)] != rank[plus(b, len)]) c++;
      tmp[a] = c - 1;
    }
    rank.swap(tmp);
    classes = c;
  }
  // Equal rotations by their start, so that the result does not depend on the passes.
  if (classes < n)
    for (uint32 i = 0; i < n;) {
      uint32 j = i + 1;
      while (j < n && rank[sa[j]] == rank[sa[i]]) j++;
      if (j - i > 1) std::sort(sa.begin() + i, sa.begin() + j);
      i = j;
    }
  return sa;
}

struct Leaf {
  uint32 weight;
  int symbol;
};
struct Node {
  uint64 weight;
  int first, second;  // above 0 a node, 0 or below the leaf -value
};

// Code lengths and codes of the symbols by the two-queue method; false when a code is
// longer than the decoder reads.
bool BuildCodes(std::vector<Leaf> leaves, uint8 *length, uint32 *code) {
  std::stable_sort(leaves.begin(), leaves.end(), [](const Leaf &a, const Leaf &b) { return a.weight < b.weight; });
  const int S = (int)leaves.size();
  if (S == 1) {
    length[leaves[0].symbol] = 1;
    code[leaves[0].symbol] = 0;
    return true;
  }
  std::vector<Node> nodes(1);  // nodes[0] unused: a child of 0 is leaf 0
  size_t li = 0, ni = 1;
  auto take = [&]() -> int {
    bool leaf;
    if (li >= leaves.size())
      leaf = false;
    else if (ni >= nodes.size())
      leaf = true;
    else
      leaf = leaves[li].weight <= nodes[ni].weight;
    if (leaf) {
      li++;
      return -(int)(li - 1);
    }
    return (int)ni++;
  };
  auto weight = [&](int c) { return c > 0 ? nodes[c].weight : (uint64)leaves[-c].weight; };
  int root = 0;
  for (int left = S; left > 1; left--) {
    const int a = take(), b = take();
    nodes.push_back({weight(a) + weight(b), a, b});
    root = (int)nodes.size() - 1;
  }
  bool ok = true;
  struct Item {
    int c, len;
    uint32 code;
  };
  std::vector<Item> stack{{root, 0, 0}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.c > 0) {
      stack.push_back({nodes[it.c].first, it.len + 1, it.code});
      stack.push_back({nodes[it.c].second, it.len + 1, it.code | (it.len < 32 ? 1u << it.len : 0)});
    } else {
      const int sym = leaves[-it.c].symbol;
      if (it.len > MAX_CODE) ok = false;
      length[sym] = (uint8)std::min(it.len, 255);
      code[sym] = it.code;
    }
  }
  return ok;
}

// Writes codes from bit 0 of each byte upwards, 32 bits at a time; every code is at
// most MAX_CODE bits long, so the 64-bit store never overflows.
struct BitWriter {
  uint8 *out;
  uint64 at = 0;  // bytes written
  uint64 acc = 0;
  int bits = 0;  // in acc
  void Put(uint32 code, int len) {
    acc |= (uint64)code << bits;
    bits += len;
    if (bits >= 32) {
      Put32(out + at, (uint32)acc);
      at += 4;
      acc >>= 32;
      bits -= 32;
    }
  }
  // Pads to a whole byte; returns the bytes written.
  uint64 Align() {
    for (; bits > 0; bits -= 8, acc >>= 8) out[at++] = (uint8)acc;
    bits = 0;
    acc = 0;
    return at;
  }
};

}  // namespace

int rle_fare(uint8 *buffer, int n) {
  // The output never passes the input: a run of r + 1 bytes takes at most r + 1.
  int out = 0;
  auto emit = [&](int b) { buffer[out++] = (uint8)b; };
  for (int i = 0; i < n;) {
    const uint8 b = buffer[i];
    if (b >= RUN_DIGIT1 && b <= 254) BuilderFatal("MALATO rle_fare %d\n", i);
    int j = i + 1;
    if (j < n && buffer[j] == b) {
      // A run: its end, eight bytes at a time.
      const uint64 eight = 0x0101010101010101ULL * b;
      for (j++;;) {
        if (j + 8 > n) {
          while (j < n && buffer[j] == b) j++;
          break;
        }
        uint64 w;
        memcpy(&w, buffer + j, 8);
        if (w != eight) {
          j += __builtin_ctzll(w ^ eight) >> 3;
          break;
        }
        j += 8;
      }
      Digits((uint32)(j - i - 1), RUN_DIGIT1, RUN_DIGIT2, emit);
    }
    emit(b);
    i = j;
  }
  return out;
}

int huffman_fare(const uint8 *input, int N, uint8 *output) {
  // Four counts a symbol, so that a symbol repeated is not a chain of increments of one
  // memory word.
  uint32 part[4][256] = {};
  int i = 0;
  for (; i + 4 <= N; i += 4) {
    part[0][input[i]]++;
    part[1][input[i + 1]]++;
    part[2][input[i + 2]]++;
    part[3][input[i + 3]]++;
  }
  for (; i < N; i++) part[0][input[i]]++;
  uint32 count[256];
  for (int v = 0; v < 256; v++) count[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  std::vector<Leaf> leaves;
  for (int v = 0; v < 256; v++)
    if (count[v]) leaves.push_back({count[v], v});
  uint8 length[256] = {};
  uint32 code[256] = {};
  if (!leaves.empty())
    while (!BuildCodes(leaves, length, code))
      for (Leaf &l : leaves) l.weight = (l.weight / 512 + 1) * 256;
  const int S = (int)leaves.size();
  Put32(output, (uint32)N);
  output[4] = (uint8)S;
  output[5] = 0xFB;
  output[6] = 0xFC;
  int p = 7;
  for (int v = 0; v < 256; v++)
    if (count[v]) {
      output[p++] = (uint8)v;
      output[p++] = length[v];
    }
  BitWriter w{output + p};
  for (int v = 0; v < 256; v++)
    if (count[v]) w.Put(code[v], length[v]);
  w.Align();
  // Code and length of each symbol in one word: the data loop reads one table.
  uint32 word[256];
  for (int v = 0; v < 256; v++) word[v] = code[v] | (uint32)length[v] << 24;
  for (int i = 0; i < N; i++) {
    const uint32 c = word[input[i]];
    w.Put(c & 0xFFFFFF, (int)(c >> 24));
  }
  return p + (int)w.Align();
}

int compressa(uint8 *buffer, int n, int kind) {
  if (n < 256) BuilderFatal("compressa < 256: %d\n", n);
  const int M = rle_fare(buffer, n);
  if (kind != 5) {
    std::vector<uint8> rle(buffer, buffer + M);
    return huffman_fare(rle.data(), M, buffer);
  }
  if (M <= 0) BuilderFatal("MALATO bwt\n");
  const std::vector<uint32> sa = SortRotations(buffer, (uint32)M);
  std::vector<uint8> last(M);
  int primary = -1;
  for (int i = 0; i < M; i++) {
    if (sa[i] == 0) primary = i;
    last[i] = buffer[(sa[i] + M - 1) % M];
  }
  if (primary < 0) BuilderFatal("MALATO bwt\n");

  // Move-to-front: the start list holds the values by falling count (equal counts by
  // value), and each run of the front value is written as zero-run digits.
  uint32 count[256] = {};
  for (int i = 0; i < M; i++) count[last[i]]++;
  uint8 list[256];
  int L = 0;
  for (int v = 0; v < 256; v++)
    if (count[v]) list[L++] = (uint8)v;
  std::stable_sort(list, list + L, [&](uint8 a, uint8 b) { return count[a] > count[b]; });
  std::vector<uint8> mtf;
  mtf.reserve((size_t)M + L + 1);
  mtf.push_back((uint8)L);
  mtf.insert(mtf.end(), list, list + L);
  uint32 zeros = 0;
  auto emit = [&](int t) { mtf.push_back((uint8)t); };
  for (int i = 0; i < M; i++) {
    const uint8 b = last[i];
    if (b == list[0]) {
      zeros++;
      continue;
    }
    Digits(zeros, MTF_DIGIT1, MTF_DIGIT2, emit);
    zeros = 0;
    int t = 1;
    while (t < L && list[t] != b) t++;
    if (t >= L) {
      printf("Simbolo malato %d %d %d\n", b, i, list[0]);
      fflush(stdout);
      BuilderFatal("MALATO bwt\n");
    }
    memmove(list + 1, list, (size_t)t);
    list[0] = b;
    emit(t);
  }
  Digits(zeros, MTF_DIGIT1, MTF_DIGIT2, emit);

  // The stream is built aside and copied: the buffer's promised room is 3n + 2048
  // bytes, which the stream never approaches, but is checked all the same.
  std::vector<uint8> coded(HuffmanBound(mtf.size()));
  const int len = huffman_fare(mtf.data(), (int)mtf.size(), coded.data());
  if (4 + (uint64)len > 3 * (uint64)n + 2048) BuilderFatal("compressa: block of %d bytes codes to %d\n", n, len);
  Put32(buffer, (uint32)primary);
  memcpy(buffer + 4, coded.data(), (size_t)len);
  return 4 + len;
}

int huffman1(uint8 *slice, uint8 *output, int R) {
  if (R < 1024) {
    memcpy(output, slice, (size_t)R);
    return R;
  }
  const int M = rle_fare(slice, R);
  return huffman_fare(slice, M, output);
}

void data_scisma(const uint8 *input, uint8 *nibbles, int n) {
  for (int i = 0; i < n; i++) {
    nibbles[2 * i] = input[i] & 15;
    nibbles[2 * i + 1] = input[i] >> 4;
  }
}

int huffman2(uint8 *slice, uint8 *output, int R) {
  if (R > 256) {
    // Buffers of the calling thread, kept from slice to slice.
    thread_local std::vector<uint8> nibbles, coded;
    if (nibbles.size() < 2 * (size_t)R) nibbles.resize(2 * (size_t)R);
    data_scisma(slice, nibbles.data(), R);
    const int M = rle_fare(nibbles.data(), 2 * R);
    if (coded.size() < HuffmanBound(M)) coded.resize(HuffmanBound(M));
    const int len = huffman_fare(nibbles.data(), M, coded.data());
    if (len < R) {
      memcpy(output, coded.data(), (size_t)len);
      return len;
    }
  }
  memcpy(output, slice, (size_t)R);
  return R;
}

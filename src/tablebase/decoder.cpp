// The block decoder: Huffman stream, move-to-front list, inverse Burrows-Wheeler
// transform and run-length decoding, and the builder's work-slice decoders.
//
// Every stage is bounded by the stored length it reads and by the room it writes:
// data that no encoder writes makes the decoder answer -1, never read or write
// outside its buffers.  The one exception the format demands is a code longer than
// 24 bits, which ends the process.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZelphTotalBase.h"

void (*TB_FINE_FATALE)() = nullptr;

namespace {

uint32 load32(const uint8 *p) {
  uint32 v;
  memcpy(&v, p, 4);
  return v;  // x86 is little-endian, as the files are
}

// Lookup entries: a leaf holds (total code length << 8 | symbol) with LEAF set; a
// pointer holds the number of a sub-table with LINK set; 0 is a bit pattern that no
// code reaches.
constexpr uint32 LEAF = 1u << 30;
constexpr uint32 LINK = 1u << 31;

struct HuffTables {
  uint32 first[256];
  uint32 (*sub)[256];  // second- and third-level tables
  int nsub, maxsub;
};

// Enters one code into the tables; false when it collides with another code.
bool enter_code(HuffTables *H, uint32 code, int len, int sym) {
  uint32 *t = H->first;
  int level = 0;
  for (;;) {
    const int rest = len - 8 * level;
    const uint32 part = (code >> (8 * level)) & 255;
    if (rest <= 8) {
      const uint32 leaf = LEAF | (uint32)len << 8 | (uint32)sym;
      for (uint32 i = part; i < 256; i += 1u << rest) {
        if (t[i]) return false;
        t[i] = leaf;
      }
      return true;
    }
    uint32 e = t[part];
    if (e & LEAF) return false;
    if (!e) {
      if (H->nsub == H->maxsub) return false;
      memset(H->sub[H->nsub], 0, sizeof H->sub[0]);
      e = t[part] = LINK | (uint32)H->nsub++;
    }
    t = H->sub[e & 0xFFFF];
    level++;
  }
}

// A reader of bits from bit 0 of each byte upwards, over exactly `len` bytes; bits
// past the end read as 0 and are counted, so that overruns can be refused.
struct BitReader {
  const uint8 *p;
  uint64 len, pos;  // bytes; pos is the next byte to load
  uint64 buf;
  int cnt;
  uint64 consumed;  // bits taken, counted from the reader's start

  void refill() {
    if (pos + 8 <= len) {
      uint64 w;
      memcpy(&w, p + pos, 8);
      buf |= w << cnt;
      pos += (63 - cnt) >> 3;
      cnt |= 56;
      return;
    }
    while (cnt <= 56) {
      const uint64 b = pos < len ? p[pos] : 0;
      pos++;
      buf |= b << cnt;
      cnt += 8;
    }
  }
  uint32 peek24() {
    if (cnt < 24) refill();
    return (uint32)buf & 0xFFFFFF;
  }
  void drop(int n) {
    buf >>= n;
    cnt -= n;
    consumed += (uint64)n;
  }
};

// Decodes a Huffman stream of `in_len` bytes into at most `out_cap` symbols, with
// `H` providing room for the sub-tables.  Answers N or -1.
int huffman_decode(const uint8 *in, uint64 in_len, uint8 *out, uint64 out_cap, HuffTables *H) {
  if (in_len < 7) return -1;
  const uint32 N = load32(in);
  const int S = in[4];
  if (in_len < 7 + 2 * (uint64)S) return -1;
  for (int i = 0; i < S; i++)
    if (in[8 + 2 * i] > 24) {
      printf("huffman_annul lun %d %d\n", i, in[8 + 2 * i]);
      if (TB_FINE_FATALE) TB_FINE_FATALE();
      EndProcess(1);
    }
  if (N > out_cap) return -1;
  if (S == 0) return N == 0 ? 0 : -1;

  memset(H->first, 0, sizeof H->first);
  H->nsub = 0;
  BitReader R{in + 7 + 2 * S, in_len - 7 - 2 * (uint64)S, 0, 0, 0, 0};
  for (int i = 0; i < S; i++) {
    const int len = in[8 + 2 * i];
    if (len == 0) return -1;
    R.peek24();
    const uint32 code = (uint32)R.buf & ((1u << len) - 1);
    R.drop(len);
    if (!enter_code(H, code, len, in[7 + 2 * i])) return -1;
  }
  if (R.consumed > 8 * R.len) return -1;
  // The data starts at the next byte boundary.
  const uint64 start = (R.consumed + 7) / 8;
  BitReader D{R.p + start, R.len - start, 0, 0, 0, 0};
  for (uint32 k = 0; k < N; k++) {
    const uint32 bits = D.peek24();
    uint32 e = H->first[bits & 255];
    if (e & LINK) {
      e = H->sub[e & 0xFFFF][(bits >> 8) & 255];
      if (e & LINK) e = H->sub[e & 0xFFFF][bits >> 16];
    }
    if (!(e & LEAF)) return -1;
    out[k] = (uint8)e;
    D.drop((int)((e >> 8) & 31));
  }
  if (D.consumed > 8 * D.len) return -1;
  return (int)N;
}

// Room for the sub-tables of the codes of one stream: at most two per code longer
// than 8 bits, so 510 for a full table of 255 symbols.
constexpr int MAX_SUB = 512;

// Run-length decoding of `n` bytes into at most `cap` bytes; -1 on a malformed run.
int rle_decode(const uint8 *in, uint64 n, uint8 *out, uint64 cap) {
  uint64 w = 0, r = 1;
  int d = 0;
  for (uint64 i = 0; i < n; i++) {
    const uint8 c = in[i];
    if (c == 251 || c == 252) {
      if (d > 20) return -1;
      r += (uint64)(c - 250) << d;
      d++;
      if (r > cap) return -1;
      continue;
    }
    if (c > 252 || w + r > cap) return -1;
    if (r == 1) {
      out[w++] = c;
      continue;
    }
    memset(out + w, c, (size_t)r);
    w += r;
    r = 1, d = 0;
  }
  if (d) return -1;  // digits with no value after them
  return (int)w;
}

// Scratch of the block decoder, which runs on one thread only.
struct BlockScratch {
  uint8 mtf[TB_MTF_SIZE];
  uint8 last[TB_PAGE];
  uint8 rle[TB_PAGE];
  uint32 T[TB_PAGE];
  uint32 sub[MAX_SUB][256];
};

BlockScratch *block_scratch() {
  static BlockScratch *S = (BlockScratch *)malloc(sizeof(BlockScratch));
  return S;
}

// Move-to-front decoding of the N-symbol stream into the last column; M or -1.
int mtf_decode(const uint8 *s, int N, uint8 *out, int cap) {
  if (N < 1) return -1;
  const int L = s[0];
  if (1 + L > N) return -1;
  uint8 list[256];
  memcpy(list, s + 1, (size_t)L);
  int M = 0;
  uint32 c = 0;
  int d = 0;
  for (int i = 1 + L; i < N; i++) {
    const int t = s[i];
    if (t == 253 || t == 254) {
      if (d > 17) return -1;
      c += (uint32)(t - 252) << d;
      d++;
      if (c > (uint32)cap) return -1;
      continue;
    }
    if (t == 255 || t >= L) return -1;
    if (M + (int)c > cap) return -1;
    if (c == 1)
      out[M++] = list[0];
    else if (c) {
      memset(out + M, list[0], c);
      M += (int)c;
    }
    // Most tokens name one of the first few places: a plain loop moves them faster
    // than a library call.
    const uint8 sym = list[t];
    if (t < 16)
      for (int k = t; k > 0; k--) list[k] = list[k - 1];
    else
      memmove(list + 1, list, (size_t)t);
    list[0] = sym;
    c = 1, d = 0;
  }
  if (c) {
    if (L == 0 || M + (int)c > cap) return -1;
    memset(out + M, list[0], c);
    M += (int)c;
  }
  return M;
}

// Inverse Burrows-Wheeler transform of the M-byte last column from primary index p.
bool bwt_invert(const uint8 *last, int M, uint32 p, uint8 *out, uint32 *T) {
  if (M == 0) return true;
  if (p >= (uint32)M) return false;
  uint32 count[256] = {};
  for (int i = 0; i < M; i++) count[last[i]]++;
  uint32 start[256];
  uint32 sum = 0;
  for (int v = 0; v < 256; v++) start[v] = sum, sum += count[v];
  // T[j] holds the row of the rotation one place later and, above bit 24, the first
  // byte of row j; the walk then costs one random read per byte.
  for (int i = 0; i < M; i++) {
    const uint8 v = last[i];
    T[start[v]++] = (uint32)i | (uint32)v << 24;
  }
  for (int k = 0; k < M; k++) {
    const uint32 e = T[p];
    out[k] = (uint8)(e >> 24);
    p = e & 0xFFFFFF;
  }
  return true;
}

}  // namespace

int huffman_annul(const uint8 *in, uint64 in_len, uint8 *out, uint64 out_cap) {
  BlockScratch *S = block_scratch();
  if (!S) return -1;
  HuffTables H;
  H.sub = S->sub;
  H.maxsub = MAX_SUB;
  return huffman_decode(in, in_len, out, out_cap, &H);
}

int blocco_decompressa(uint8 *out, uint64 out_cap, const uint8 *in, uint64 in_len, int kind) {
  BlockScratch *S = block_scratch();
  if (!S) return -1;
  HuffTables H;
  H.sub = S->sub;
  H.maxsub = MAX_SUB;
  if (kind != 5) {
    const int N = huffman_decode(in, in_len, S->mtf, TB_MTF_SIZE, &H);
    if (N < 0) return -1;
    return rle_decode(S->mtf, (uint64)N, out, out_cap);
  }
  if (in_len < 4) return -1;
  const uint32 p = load32(in);
  const int N = huffman_decode(in + 4, in_len - 4, S->mtf, TB_MTF_SIZE, &H);
  if (N < 0) return -1;
  const int M = mtf_decode(S->mtf, N, S->last, (int)TB_PAGE);
  if (M < 0) return -1;
  if (!bwt_invert(S->last, M, p, S->rle, S->T)) return -1;
  return rle_decode(S->rle, (uint64)M, out, out_cap);
}

namespace {

// Huffman, then run decoding, of a work slice of `stored` bytes into `raw` bytes,
// with buffers of the calling thread: the builder's worker threads decode slices at
// once, and a disk-mode build decodes many thousands of them.
bool work_slice_decode(const uint8 *in, uint64 stored, uint8 *out, uint64 raw) {
  thread_local std::vector<uint8> scratch;
  thread_local std::vector<uint32> sub;
  if (scratch.size() < raw + 1) scratch.resize((size_t)raw + 1);
  if (sub.empty()) sub.resize((size_t)MAX_SUB * 256);
  HuffTables H;
  H.sub = (uint32(*)[256])sub.data();
  H.maxsub = MAX_SUB;
  const int N = huffman_decode(in, stored, scratch.data(), raw, &H);
  return N >= 0 && rle_decode(scratch.data(), (uint64)N, out, raw) == (int)raw;
}

}  // namespace

bool dehuffman1(uint8 *buf, uint64 stored, uint64 R) {
  if (R < 1024) return true;
  uint8 *out = (uint8 *)malloc((size_t)R);
  if (!out) return false;
  const bool ok = work_slice_decode(buf, stored, out, R);
  if (ok) memcpy(buf, out, (size_t)R);
  free(out);
  return ok;
}

bool dehuffman2(uint8 *buf, uint64 stored, uint64 R) {
  if (R <= 256) return true;
  uint8 *nib = (uint8 *)malloc((size_t)(2 * R));
  if (!nib) return false;
  bool ok = work_slice_decode(buf, stored, nib, 2 * R);
  for (uint64 i = 0; ok && i < 2 * R; i++) ok = nib[i] < 16;
  if (ok) data_ripar(buf, nib, R);
  free(nib);
  return ok;
}

void data_ripar(uint8 *out, const uint8 *nibbles, uint64 n) {
  for (uint64 i = 0; i < n; i++) out[i] = (uint8)(nibbles[2 * i] + 16 * nibbles[2 * i + 1]);
}

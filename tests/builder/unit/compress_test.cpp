// The block compressor and the slice coders, read back through the tablebase
// decoder: every stored form must decode to exactly what went in.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "builder_setup.h"

namespace {

// compressa codes in place and can return more bytes than it was given, so the buffer is sized by
// CompressBound, not by the block, and cut to the returned length afterwards.
std::vector<uint8> Compressed(const std::vector<uint8> &block) {
  std::vector<uint8> buf(CompressBound(block.size()));
  std::copy(block.begin(), block.end(), buf.begin());
  const int len = compressa(buf.data(), (int)block.size(), 5);
  EXPECT_GT(len, 0);
  EXPECT_LE((size_t)len, CompressBound(block.size()));
  buf.resize((size_t)len);
  return buf;
}

// Takes its argument by value because it pads it; the decoder is still told the length without the
// 16 padding bytes.
std::vector<uint8> Decoded(std::vector<uint8> stored) {
  stored.resize(stored.size() + 16, 0);  // the decoder may read a few bytes ahead
  std::vector<uint8> out(65536);
  const int n = blocco_decompressa(out.data(), out.size(), stored.data(), stored.size() - 16, 5);
  EXPECT_GE(n, 0);
  // A negative result becomes an empty vector, so the caller's comparison fails cleanly instead of
  // resizing to a huge size.
  out.resize(n < 0 ? 0 : (size_t)n);
  return out;
}

struct Named {
  const char *name;
  std::vector<uint8> data;
};

// The fixed seed gives the same blocks on every run. push_back copies v, so it can be refilled for
// the next pattern.
std::vector<Named> Blocks() {
  std::mt19937 rng(7);
  std::vector<Named> out;
  out.push_back({"all draws", std::vector<uint8>(65536, 2)});
  out.push_back({"256 bytes", std::vector<uint8>(256, 3)});
  std::vector<uint8> v(65536);
  // Values stop at 250 because the run-length step uses bytes from 251 up as digits.
  for (auto &b : v) b = (uint8)(rng() % 251);
  out.push_back({"every value at random", v});
  for (size_t i = 0; i < v.size(); i++) v[i] = (uint8)(i % 2 ? 1 : 4);
  out.push_back({"period two", v});
  // Runs of seven equal bytes, cut by a mark at each multiple of 64: at i = 64 the value is 9 % 3
  // + 100 = 100, inside a run of zeros.
  for (size_t i = 0; i < v.size(); i++) v[i] = (uint8)((i / 7) % 3 + (i % 64 == 0 ? 100 : 0));
  out.push_back({"runs and marks", v});
  std::vector<uint8> tail(300);
  for (auto &b : tail) b = (uint8)(rng() % 4);
  out.push_back({"short last block", tail});
  // Values like a table's: mostly wins and draws, some deep losses.
  for (auto &b : v) {
    const unsigned r = rng() % 100;
    b = (uint8)(r < 40 ? 1 : r < 80 ? 2 : r < 95 ? 0 : 3 + rng() % 60);
  }
  out.push_back({"table-like", v});
  return out;
}

TEST(Compressor, BlocksDecodeToWhatWentIn) {
  for (const Named &b : Blocks()) {
    const std::vector<uint8> stored = Compressed(b.data);
    EXPECT_EQ(Decoded(stored), b.data) << b.name;
  }
  // A round trip would also pass if nothing were shortened, so the size of a constant block is
  // bounded too.
  EXPECT_LT(Compressed(std::vector<uint8>(65536, 2)).size(), 64u);
}

TEST(Compressor, KingsOnlyBlockIsTheKnownBytes) {
  // Exact bytes pin the stored format: if coder and decoder changed together, the round trips
  // would still pass while existing tables became unreadable.
  const std::vector<uint8> want = {0x03, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x07, 0xfb, 0xfc,
                                   0x01, 0x02, 0x02, 0x02, 0x03, 0x04, 0xfb, 0x04, 0xfc, 0x03, 0xfd,
                                   0x03, 0xfe, 0x03, 0x5e, 0x0d, 0x06, 0x85, 0x3e, 0x3e, 0x57};
  EXPECT_EQ(Compressed(std::vector<uint8>(462, 2)), want);
}

// Tables built before and after any change of the coders must be the same files, and
// the work slices the same bytes: the coded forms of blocks and slices of every kind,
// summed up by a hash of their bytes, are the ones the coders have always written.
uint64 Fnv(uint64 h, const uint8 *p, size_t n) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}

TEST(Compressor, CodedFormsAreTheKnownBytes) {
  uint64 blocks = 0xcbf29ce484222325ULL;
  for (const Named &b : Blocks()) {
    const std::vector<uint8> stored = Compressed(b.data);
    blocks = Fnv(blocks, stored.data(), stored.size());
  }
  std::mt19937 rng(11);
  uint64 counters = 0xcbf29ce484222325ULL, bits = counters;
  for (int R : {1024, 4096, 40000, 196608}) {
    // Counters of a slice: long runs of one code, stretches of mixed counters.
    std::vector<uint8> slice(R);
    for (int i = 0; i < R;) {
      const int run = 1 + (int)(rng() % 300);
      const uint8 v = (uint8)(rng() % 3 == 0 ? 126 + rng() % 4 : 1 + rng() % 40);
      for (int k = 0; k < run && i < R; k++, i++) slice[i] = rng() % 5 ? v : (uint8)(1 + rng() % 125);
    }
    std::vector<uint8> out(HuffmanBound(R));
    const int len = huffman1(slice.data(), out.data(), R);
    counters = Fnv(counters, out.data(), (size_t)len);
    // Bits: sparse, clustered and dense.
    for (int density : {2, 30, 500}) {
      std::vector<uint8> b(R / 8);
      for (size_t i = 0; i < b.size(); i++)
        for (int k = 0; k < 8; k++)
          if ((int)(rng() % 1000) < density * (i % 64 < 16 ? 2 : 1)) b[i] |= (uint8)(1 << k);
      std::vector<uint8> o(b.size() + 16);
      const int n = huffman2(b.data(), o.data(), (int)b.size());
      bits = Fnv(bits, o.data(), (size_t)n);
    }
  }
  EXPECT_EQ(blocks, 17863281984461051733ULL);
  EXPECT_EQ(counters, 9882179315460186001ULL);
  EXPECT_EQ(bits, 5902344562267806827ULL);
}

TEST(Compressor, RunLengthDigits) {
  struct Case {
    std::vector<uint8> in, out;
  };
  // The repeats after the first byte are counted in digits placed before it, 251 worth 1 and 252
  // worth 2, with the second place counting double. Four fives have three repeats, 1 + 2 * 1,
  // hence 251 251 5.
  const Case cases[] = {
      {{5}, {5}},
      {{5, 5}, {251, 5}},
      {{5, 5, 5}, {252, 5}},
      {{5, 5, 5, 5}, {251, 251, 5}},
      {{1, 2, 2, 3}, {1, 251, 2, 3}},
  };
  for (const Case &c : cases) {
    std::vector<uint8> b = c.in;
    const int n = rle_fare(b.data(), (int)b.size());
    b.resize((size_t)n);
    EXPECT_EQ(b, c.out);
  }
}

TEST(Compressor, HuffmanCodesStayWithin24Bits) {
  // Symbol counts growing like the Fibonacci numbers give an unbounded tree depth.
  std::vector<uint8> in;
  // The size test runs before each symbol, so the loop ends after 27 symbols and 514228 bytes.
  // Without a limit the two rarest would get 26-bit codes, over the 24 allowed.
  uint64 a = 1, b = 1;
  for (int sym = 0; sym < 30 && in.size() < 400000; sym++) {
    for (uint64 k = 0; k < a; k++) in.push_back((uint8)sym);
    const uint64 c = a + b;
    a = b;
    b = c;
  }
  std::vector<uint8> out(HuffmanBound(in.size()));
  const int len = huffman_fare(in.data(), (int)in.size(), out.data());
  const int S = out[4];
  // Byte 4 of the output holds the number of symbols, and pairs of symbol and code length start at
  // byte 7.
  for (int k = 0; k < S; k++) EXPECT_LE(out[7 + 2 * k + 1], 24) << "symbol " << (int)out[7 + 2 * k];
  out.resize((size_t)len + 16);
  std::vector<uint8> back(in.size() + 16);
  EXPECT_EQ(huffman_annul(out.data(), (uint64)len, back.data(), back.size()), (int)in.size());
  back.resize(in.size());
  EXPECT_EQ(back, in);
}

TEST(Compressor, SliceCodersRoundTrip) {
  std::mt19937 rng(3);
  // Byte slices: raw below 1024 bytes, coded from 1024 up.
  for (int R : {1000, 1024, 5000}) {
    std::vector<uint8> slice(R);
    for (auto &b : slice) b = (uint8)(rng() % 8 == 0 ? rng() % 126 : 7);
    // The coder works on a copy, so the final comparison is against untouched bytes.
    std::vector<uint8> work = slice, out(HuffmanBound(R) + 16);
    const int len = huffman1(work.data(), out.data(), R);
    if (R < 1024) {
      EXPECT_EQ(len, R);
    }
    // dehuffman1 expands in place, so the buffer must hold the longer of the stored and the plain
    // form.
    std::vector<uint8> buf(std::max<size_t>(R, (size_t)len) + 16);
    std::copy(out.begin(), out.begin() + len, buf.begin());
    ASSERT_TRUE(dehuffman1(buf.data(), (uint64)len, (uint64)R));
    buf.resize(R);
    EXPECT_EQ(buf, slice) << R;
  }
  // Bit slices: raw up to 256 bytes, and raw when coding does not make them shorter.
  for (int R : {256, 257, 300, 4096}) {
    for (bool noisy : {false, true}) {
      std::vector<uint8> slice(R);
      // Random bytes leave nothing to gain and must come back raw; about one set byte in fifty
      // codes well.
      for (auto &b : slice) b = noisy ? (uint8)rng() : (uint8)(rng() % 50 == 0 ? 1 : 0);
      std::vector<uint8> out(R + 16);
      const int len = huffman2(slice.data(), out.data(), R);
      EXPECT_LE(len, R);
      if (R <= 256 || noisy) {
        EXPECT_EQ(len, R) << R;
      }
      std::vector<uint8> buf(R + 16);
      std::copy(out.begin(), out.begin() + len, buf.begin());
      // A stored length equal to R marks a raw slice, which is used as it stands; only a shorter
      // one is decoded.
      if (len != R) {
        ASSERT_TRUE(dehuffman2(buf.data(), (uint64)len, (uint64)R));
      }
      buf.resize(R);
      EXPECT_EQ(buf, slice) << R << (noisy ? " noisy" : " sparse");
    }
  }
}

}  // namespace

// The block decoder: worked vectors written by hand from the format, round trips of
// the test writer's blocks (low and high entropy, a move-to-front stream longer than
// a page, codes through all three lookup levels), the fatal over-long code, a table
// of malformed streams, a mutation loop, and the work-slice decoders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "tablebase/ZelphTotalBase.h"
#include "tb_setup.h"
#include "tb_writer.h"

namespace {

using tbw::Bytes;

Bytes Decode(const Bytes &block, int kind = 5, uint64 cap = TB_PAGE) {
  std::vector<uint8> out(TB_PAGE);
  const int n = blocco_decompressa(out.data(), cap, block.data(), block.size(), kind);
  if (n < 0) return {0xEE, 0xEE, 0xEE};  // no byte 238 is ever a decoded value here
  return Bytes(out.begin(), out.begin() + n);
}

const Bytes KINGS_BLOCK = {0x03, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x07, 0xfb, 0xfc,
                           0x01, 0x02, 0x02, 0x02, 0x03, 0x04, 0xfb, 0x04, 0xfc, 0x03, 0xfd,
                           0x03, 0xfe, 0x03, 0x5e, 0x0d, 0x06, 0x85, 0x3e, 0x3e, 0x57};
const Bytes PATTERN_BLOCK = {0xa0, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00, 0x0b, 0xfb, 0xfc, 0x00, 0x05, 0x01,
                             0x04, 0x02, 0x04, 0x03, 0x04, 0x04, 0x05, 0x05, 0x05, 0x06, 0x05, 0xfb, 0x05, 0xfc,
                             0x05, 0xfd, 0x01, 0xfe, 0x03, 0x04, 0x14, 0x29, 0xe3, 0x42, 0x36, 0x5c, 0x48, 0x40,
                             0x25, 0xde, 0xe1, 0xae, 0x77, 0xbd, 0xe3, 0x9d, 0xde, 0xd9, 0x1d};

Bytes Pattern320() {
  Bytes v;
  for (int i = 0; i < 40; i++)
    for (uint8 b : {0, 0, 1, 1, 1, 2, 3, 3}) v.push_back(b);
  return v;
}

TEST(TablebaseDecoder, WorkedVectors) {
  InitTablebases();
  EXPECT_EQ(Decode(KINGS_BLOCK), Bytes(462, 2));
  EXPECT_EQ(Decode(PATTERN_BLOCK), Pattern320());
  // The writer's stages give the same intermediate streams.
  const Bytes values(462, 2);
  const Bytes rle = tbw::RleEncode(values.data(), values.size());
  EXPECT_EQ(rle, (Bytes{0xfb, 0xfc, 0xfc, 0xfc, 0xfb, 0xfb, 0xfc, 0xfc, 0x02}));
  uint32_t p;
  const Bytes last = tbw::BwtLastColumn(rle, &p);
  EXPECT_EQ(last, (Bytes{0xfc, 0xfc, 0xfb, 0x02, 0xfc, 0xfc, 0xfb, 0xfc, 0xfb}));
  EXPECT_EQ(p, 3u);
  const Bytes mtf = tbw::MtfEncode(last);
  EXPECT_EQ(mtf.size(), 12u);
  EXPECT_EQ(mtf[0], 3);
  // The Huffman stream alone: 12 symbols.
  std::vector<uint8> sym(64);
  EXPECT_EQ(huffman_annul(KINGS_BLOCK.data() + 4, KINGS_BLOCK.size() - 4, sym.data(), sym.size()), 12);
  EXPECT_EQ(Bytes(sym.begin(), sym.begin() + 12),
            (Bytes{0x03, 0xfc, 0xfb, 0x02, 0xfe, 0x01, 0x02, 0x02, 0xfd, 0x02, 0x01, 0x01}));
  // The room given is respected: 11 symbols do not fit in 11 bytes... 12 do not.
  EXPECT_EQ(huffman_annul(KINGS_BLOCK.data() + 4, KINGS_BLOCK.size() - 4, sym.data(), 11), -1);
  // No symbol at all decodes to nothing.
  const Bytes empty = {0, 0, 0, 0, 0, 0xfb, 0xfc};
  EXPECT_EQ(huffman_annul(empty.data(), empty.size(), sym.data(), sym.size()), 0);
}

TEST(TablebaseDecoder, RoundTripsOfTheWritersBlocks) {
  InitTablebases();
  std::mt19937 rng(5);
  std::vector<Bytes> pages;
  pages.push_back(Bytes(65536, 2));  // one value: digits and a value
  pages.push_back(Bytes(300, 7));    // a table of 300 positions
  Bytes runs;
  while (runs.size() < 65536) {
    const uint8 v = (uint8)(1 + rng() % 5);
    for (unsigned k = rng() % 700; k-- && runs.size() < 65536;) runs.push_back(v);
  }
  pages.push_back(runs);
  Bytes noisy(65536);
  for (uint8 &b : noisy) b = (uint8)(rng() % 251);  // every value 0..250, few runs
  pages.push_back(noisy);
  Bytes revealing(65536);
  for (size_t i = 0; i < revealing.size(); i++) revealing[i] = tbw::Revealing(i + 70000);
  pages.push_back(revealing);
  Bytes last(4000);
  for (uint8 &b : last) b = (uint8)(rng() % 3 + 1);
  pages.push_back(last);
  for (const Bytes &page : pages) {
    const Bytes block = tbw::Block(page.data(), page.size());
    EXPECT_EQ(Decode(block), page) << "page of " << page.size();
  }
  // A high-entropy page needs more move-to-front symbols than a page holds.
  const Bytes block = tbw::Block(noisy.data(), noisy.size());
  std::vector<uint8> mtf(TB_MTF_SIZE);
  const int N = huffman_annul(block.data() + 4, block.size() - 4, mtf.data(), mtf.size());
  EXPECT_GT(N, 65536);
  EXPECT_EQ(Decode(block, 5, 65535), (Bytes{0xEE, 0xEE, 0xEE}));  // no room for the page
}

// Lengths 1, 2, ... for the symbols of the page's move-to-front stream, most frequent
// first, and 24 bits for the rarest: a prefix code that reaches the third level.
std::vector<int> DeepCode(const Bytes &page) {
  const Bytes rle = tbw::RleEncode(page.data(), page.size());
  uint32_t p;
  const Bytes mtf = tbw::MtfEncode(tbw::BwtLastColumn(rle, &p));
  uint64 count[256] = {};
  for (uint8 s : mtf) count[s]++;
  std::vector<int> order;
  for (int s = 0; s < 256; s++)
    if (count[s]) order.push_back(s);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  // 1 to 22 bits, then up to four codes of 24 bits.
  std::vector<int> len(256, 0);
  for (size_t i = 0; i < order.size(); i++) len[order[i]] = i + 1 == order.size() || i >= 22 ? 24 : (int)i + 1;
  return len;
}

TEST(TablebaseDecoder, CodesOfEveryLengthUpToTwentyFour) {
  InitTablebases();
  Bytes page;
  for (int i = 0; i < 3000; i++) page.push_back((uint8)(i % 7 == 0 ? 9 : (i * i) % 23));
  const std::vector<int> len = DeepCode(page);
  int longest = 0, n = 0;
  for (int l : len) longest = std::max(longest, l), n += l > 0;
  ASSERT_EQ(longest, 24);
  ASSERT_GT(n, 17);  // codes of 9 to 16 bits too
  ASSERT_LE(n, 26);
  EXPECT_EQ(Decode(tbw::Block(page.data(), page.size(), &len)), page);
}

TEST(TablebaseDecoder, ACodeLongerThanTwentyFourBitsEndsTheProcess) {
  InitTablebases();
  Bytes page(400, 1);
  for (int i = 0; i < 400; i += 3) page[i] = 2;
  Bytes block = tbw::Block(page.data(), page.size());
  // The table's fourth entry (if any, else the last) gets 25 bits.
  const int S = block[8];
  const int entry = S > 3 ? 3 : S - 1;
  block[12 + 2 * entry] = 25;
  const std::string message = "huffman_annul lun " + std::to_string(entry) + " 25";
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Decode(block);
      },
      testing::ExitedWithCode(1), message);
}

// A Huffman stream of the given symbols with a fixed 8-bit code for each.
Bytes Flat(const Bytes &symbols) {
  std::vector<int> len(256, 0);
  for (uint8 s : symbols) len[s] = 8;
  return tbw::HuffmanStream(symbols, &len);
}

TEST(TablebaseDecoder, MalformedStreamsAreRefused) {
  InitTablebases();
  const Bytes good = KINGS_BLOCK;
  auto with = [&](size_t at, uint8 v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  auto prefix = [](const Bytes &h) {
    Bytes b(4 + h.size(), 0);
    std::copy(h.begin(), h.end(), b.begin() + 4);
    return b;
  };
  struct Case {
    const char *what;
    Bytes block;
    int kind;
  };
  std::vector<Case> cases = {
      {"N above the room", with(7, 0x01), 5},
      {"more symbols than bits", with(4, 0x40), 5},
      {"table past the end", with(8, 0x40), 5},
      {"a code of no bits", with(12, 0), 5},
      {"primary index past the column", with(0, 9), 5},
      {"no primary index", Bytes(good.begin(), good.begin() + 3), 5},
      {"start list longer than the stream", prefix(Flat({200, 1, 2})), 5},
      {"token beyond the list", prefix(Flat({2, 5, 6, 1, 2})), 5},
      {"token 255", prefix(Flat({2, 5, 6, 255})), 5},
      {"digits beyond a page", prefix(Flat(Bytes{1,   5,   254, 254, 254, 254, 254, 254, 254, 254,
                                                 254, 254, 254, 254, 254, 254, 254, 254, 254, 254})),
       5},
      {"run beyond the page",
       Flat(Bytes{252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252, 7}), 4},
      {"run value 253", Flat({251, 253}), 4},
      {"digits without a value", Flat({5, 251}), 4},
      {"empty list with a run", prefix(Flat({0, 253})), 5},
  };
  // Two codes that are not a prefix code: both entries get the same 1-bit code.
  Bytes clash = Flat({1, 2, 1, 2});
  clash[8] = 1, clash[10] = 1;  // lengths
  clash[11] = 0;                // both codes 0
  cases.push_back({"codes that collide", clash, 4});
  for (size_t cut = 1; cut < good.size(); cut += 3)
    cases.push_back({"cut short", Bytes(good.begin(), good.begin() + (long)cut), 5});
  for (const Case &c : cases) {
    Bytes b = c.block;
    std::vector<uint8> out(TB_PAGE);
    EXPECT_EQ(blocco_decompressa(out.data(), TB_PAGE, b.data(), b.size(), c.kind), -1) << c.what;
  }
}

TEST(TablebaseDecoder, MutatedBlocksNeverOverrun) {
  InitTablebases();
  std::mt19937 rng(99);
  Bytes page(5000);
  for (size_t i = 0; i < page.size(); i++) page[i] = tbw::Revealing(i * 7 / 3);
  const Bytes block = tbw::Block(page.data(), page.size());
  std::vector<uint8> out(TB_PAGE);
  int refused = 0;
  for (int trial = 0; trial < 3000; trial++) {
    Bytes b = block;
    for (int k = 1 + (int)(rng() % 4); k--;) b[rng() % b.size()] ^= (uint8)(1 + rng() % 255);
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    // An over-long code would end the process: those mutations are left out here.
    bool fatal = false;
    if (b.size() > 8 && b.size() >= 11u + 2 * b[8])
      for (int i = 0; i < b[8]; i++) fatal |= b[12 + 2 * i] > 24;
    if (fatal) continue;
    const int n = blocco_decompressa(out.data(), TB_PAGE, b.data(), b.size(), 5);
    EXPECT_LE(n, (int)TB_PAGE);
    refused += n != (int)page.size();
  }
  EXPECT_GT(refused, 0);
}

// A work slice coded as the builder's temporary files store it: the run-length
// coding of the bytes (or of their nibbles), Huffman coded.
Bytes Slice(const Bytes &raw) {
  const Bytes rle = tbw::RleEncode(raw.data(), raw.size());
  return tbw::HuffmanStream(rle);
}

TEST(TablebaseDecoder, WorkSlices) {
  InitTablebases();
  std::mt19937 rng(3);
  Bytes raw(5000);
  for (uint8 &b : raw) b = (uint8)(rng() % 3 == 0 ? 127 : 1 + rng() % 40);
  Bytes buf = Slice(raw);
  const uint64 stored = buf.size();
  buf.resize(std::max<size_t>(buf.size(), raw.size()));
  EXPECT_TRUE(dehuffman1(buf.data(), stored, raw.size()));
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + (long)raw.size()), raw);
  // Below 1024 bytes a slice is stored raw and left alone.
  Bytes small(1000, 9);
  EXPECT_TRUE(dehuffman1(small.data(), small.size(), small.size()));
  EXPECT_EQ(small, Bytes(1000, 9));

  Bytes bits(3000);
  for (size_t i = 0; i < bits.size(); i++) bits[i] = (uint8)(i % 97 < 80 ? 0 : rng());
  Bytes nibbles;
  for (uint8 b : bits) nibbles.push_back(b & 15), nibbles.push_back(b >> 4);
  Bytes nb = Slice(nibbles);
  const uint64 nstored = nb.size();
  nb.resize(std::max<size_t>(nb.size(), bits.size()));
  EXPECT_TRUE(dehuffman2(nb.data(), nstored, bits.size()));
  EXPECT_EQ(Bytes(nb.begin(), nb.begin() + (long)bits.size()), bits);
  Bytes raw256(256, 3);
  EXPECT_TRUE(dehuffman2(raw256.data(), 256, 256));
  EXPECT_EQ(raw256, Bytes(256, 3));
  // A decoded stream of the wrong length, or a nibble above 15, is refused.
  Bytes wrong = Slice(Bytes(2000, 4));
  wrong.resize(3000);
  EXPECT_FALSE(dehuffman1(wrong.data(), 12, 3000));
  Bytes big = Slice(Bytes(600, 16));
  big.resize(600);
  EXPECT_FALSE(dehuffman2(big.data(), 20, 300));
}

}  // namespace

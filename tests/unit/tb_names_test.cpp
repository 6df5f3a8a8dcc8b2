// Table names, unit codes, slot multipliers and the two registries: the name forms
// and their conversions, registration and lookup by material in any letter order,
// removal, the registry limit, and the refusal of names whose geometry and index
// would disagree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"

namespace {

struct CanonCase {
  const char *in, *out;
  int count;
  bool symmetric;
};

TEST(TablebaseNames, CanonicalNamesSortLettersAndFindSymmetry) {
  const CanonCase cases[] = {
      {"PpQ", "QPp", 3, false}, {"ZqQ", "QZq", 3, true},   {"Q0q", "Q", 1, false},      {"QRrq", "QRqr", 4, true},
      {"", "", 0, true},        {"ZZ", "ZZ", 2, true},     {"QQqq", "QQqq", 4, true},   {"rQ", "Qr", 2, false},
      {"Q_q", "Q", 1, false},   {"QZZq", "QZZq", 4, true}, {"QRBNP", "QRBN", 4, false},
  };
  for (const CanonCase &c : cases) {
    char buf[16] = {};
    strcpy(buf, c.in);
    uint8 simm = 0;
    EXPECT_EQ(nome_canonico(buf, &simm), c.count) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
    EXPECT_EQ(simm != 0, c.symmetric) << c.in;
  }
  // King forms are left as they are; the answer is the place of the second king.
  char k[16] = "KQRKqr";
  uint8 simm = 0;
  EXPECT_EQ(nome_canonico(k, &simm), 3);
  EXPECT_STREQ(k, "KQRKqr");
  EXPECT_EQ(simm, 1);
  char z[16] = "kzpkp";
  simm = 0;
  EXPECT_EQ(nome_canonico(z, &simm), 3);
  EXPECT_EQ(simm, 1);
  char a[16] = "KQKr";
  simm = 0;
  nome_canonico(a, &simm);
  EXPECT_EQ(simm, 0);
}

TEST(TablebaseNames, KingFormsConvertInPlace) {
  const std::pair<const char *, const char *> cases[] = {
      {"KQRKq", "QRq"}, {"kkr", "r"}, {"KQK", "Q"}, {"K", ""}, {"KRQkN", "RQn"}, {"KQR", "QR"}, {"KZPKp", "ZPp"},
  };
  for (auto [in, out] : cases) {
    // Exactly the text's own bytes: the conversion must stay within them.
    std::vector<char> buf(in, in + strlen(in) + 1);
    un_windows(buf.data());
    EXPECT_STREQ(buf.data(), out) << in;
  }
  // Five men are kept, and ended.
  char five[16] = "KQRBNKq";
  un_windows(five);
  EXPECT_STREQ(five, "QRBNq");

  const std::pair<const char *, const char *> triple[] = {
      {"Kwqbr", "Qr"}, {"Kwqwrbn", "QRn"}, {"kbpwp", "pP"}, {"K", ""}, {"Kw", ""}, {"Kxq", "K"},
  };
  for (auto [in, out] : triple) {
    std::vector<char> buf(in, in + strlen(in) + 1);
    un_windows_triple(buf.data());
    EXPECT_STREQ(buf.data(), out) << in;
  }
}

TEST(TablebaseNames, CodesAndColourSwap) {
  InitTablebases();
  const char *letters = "PNBRQZpnbrq";
  const int codes[] = {1, 2, 4, 6, 7, 8, 9, 10, 12, 14, 15};
  for (int i = 0; letters[i]; i++) EXPECT_EQ(codice_lettera(letters[i]), codes[i]) << letters[i];
  for (char c : std::string("Kkz0._ x")) EXPECT_EQ(codice_lettera(c), 0) << c;
  for (int c = 0; c < 16; c++) EXPECT_EQ(col_scamb[c], c == 0 || c == 8 ? c : (c ^ 8));
}

TEST(TablebaseNames, SlotMultipliers) {
  struct Case {
    const char *name;
    uint64 m[4];
  } cases[] = {
      {"", {1, 1, 1, 1}},           {"Q", {64, 1, 1, 1}},      {"P", {48, 1, 1, 1}},        {"Z", {40, 1, 1, 1}},
      {"QQ", {2016, 1, 1, 1}},      {"QQQ", {41664, 1, 1, 1}}, {"QQQQ", {635376, 1, 1, 1}}, {"QRRR", {64, 41664, 1, 1}},
      {"QQqq", {2016, 1, 2016, 1}}, {"ZZ", {780, 1, 1, 1}},    {"PPp", {1128, 1, 48, 1}},   {"QRRr", {64, 2016, 1, 64}},
      {"Qr", {64, 64, 1, 1}},       {"pp", {1128, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    uint8 p[4] = {};
    for (int j = 0; c.name[j]; j++) p[j] = (uint8)codice_lettera(c.name[j]);
    uint64 m[4];
    moltiplicatori(p, m, false);
    for (int j = 0; j < 4; j++) EXPECT_EQ(m[j], c.m[j]) << c.name << " slot " << j;
  }
  // Triple tables: at most three units.
  uint8 p[4] = {7, 7, 7, 0};
  uint64 m[4];
  moltiplicatori(p, m, true);
  EXPECT_EQ(m[0], 41664u);
  EXPECT_EQ(m[1] * m[2] * m[3], 1u);
}

class TablebaseRegistry : public testing::Test {
 protected:
  void SetUp() override { ResetTablebases(); }
  void TearDown() override { ResetTablebases(); }
  std::string Add(const char *name) {
    char buf[32];
    strcpy(buf, name);
    return Printed([&] { ZelphTotal_add(&TABLE_TOTAL_BASES[NUM_TOTAL_BASES], buf, "some/dir"); });
  }
};

TEST_F(TablebaseRegistry, LookupByMaterialInAnyOrder) {
  EXPECT_EQ(Add("Qr"), "info string Register ZelphTotalBase #0 Qr\n");
  EXPECT_EQ(ZelphTotal_scop("Qr"), 0);
  EXPECT_EQ(ZelphTotal_scop("rQ"), 0);
  EXPECT_EQ(ZelphTotal_scop("Qr00"), 0);
  EXPECT_EQ(ZelphTotal_scop("Q"), -1);
  EXPECT_EQ(ZelphTotal_scop("QR"), -1);
  const ZelphTotalBase &t = TABLE_TOTAL_BASES[0];
  EXPECT_STREQ(t.DIR_NOME, "some/dir/");
  EXPECT_STREQ(t.string, "Qr");
  EXPECT_EQ(t.PawnMult, 64u * 64u);
  EXPECT_EQ(t.pro, 462u * 64u * 64u);
  EXPECT_EQ(t.PEDONE, 0);
  EXPECT_EQ(t.TYPE, 5);
  EXPECT_EQ(t.Fdata, nullptr);

  // Every ordering of four codes is a key; the entry says where each slot sits.
  EXPECT_EQ(Add("QRPp"), "info string Register ZelphTotalBase #1 QRPp\n");
  const int codes[4] = {7, 6, 1, 9};
  int perm[4] = {0, 1, 2, 3};
  int keys = 0;
  do {
    const int e = TotalBaseTable[chiave_codici(codes[perm[0]], codes[perm[1]], codes[perm[2]], codes[perm[3]])];
    ASSERT_NE(e, -1);
    EXPECT_EQ(e & 0xFFFF, 1);
    for (int j = 0; j < 4; j++) EXPECT_EQ(codes[perm[(e >> (16 + 2 * j)) & 3]], codes[j]);
    keys++;
  } while (std::next_permutation(perm, perm + 4));
  EXPECT_EQ(keys, 24);
  EXPECT_EQ(TABLE_TOTAL_BASES[1].PEDONE, 1);
  EXPECT_EQ(TABLE_TOTAL_BASES[1].pro, 1806ull * 64 * 64 * 48 * 48);
}

TEST_F(TablebaseRegistry, SameMaterialOnceAndRemovalGivesANewNumber) {
  EXPECT_EQ(Add("QRqr"), "info string Register ZelphTotalBase #0 QRqr\n");
  EXPECT_EQ(Add("QRqr"), "");
  EXPECT_EQ(Add("qrQR"), "");
  EXPECT_EQ(NUM_TOTAL_BASES, 1);
  ZelphTotal_sott("QRqr");
  EXPECT_EQ(ZelphTotal_scop("QRqr"), -1);
  EXPECT_EQ(Add("QRqr"), "info string Register ZelphTotalBase #1 QRqr\n");
  EXPECT_EQ(ZelphTotal_scop("rqRQ"), 1);
  // The empty name is the kings-only table.
  EXPECT_EQ(Add(""), "info string Register ZelphTotalBase #2 \n");
  EXPECT_EQ(ZelphTotal_scop(""), 2);
  EXPECT_EQ(TABLE_TOTAL_BASES[2].pro, 462u);
  // King forms are converted; "0" fills absent units.
  EXPECT_EQ(Add("KQKn"), "info string Register ZelphTotalBase #3 Qn\n");
  EXPECT_EQ(Add("Rb00"), "info string Register ZelphTotalBase #4 Rb\n");
  EXPECT_STREQ(TABLE_TOTAL_BASES[4].string, "Rb");
}

TEST_F(TablebaseRegistry, NamesWhoseIndexWouldNotFitAreRefused) {
  // Equal units apart, letters that are no unit, too many units or characters after
  // the padding: the slot multipliers would not match the index.
  for (const char *bad : {"QrQ", "Q_q", "Qr.bak", "QRBNP", "Q0r", "PpP", "QRBN0"}) {
    const std::string out = Add(bad);
    EXPECT_EQ(out.rfind("NAME failed ", 0), 0u) << bad << ": " << out;
    EXPECT_EQ(out.find("Register"), std::string::npos) << bad;
  }
  EXPECT_EQ(NUM_TOTAL_BASES, 0);
  // A directory whose paths would not fit.
  char q[4] = "Q";
  const std::string deep(1100, 'd');
  EXPECT_EQ(Printed([&] { ZelphTotal_add(&TABLE_TOTAL_BASES[0], q, deep.c_str()); }), "DIR failed " + deep + "\n");
  // Names starting with a point are not tables at all.
  EXPECT_EQ(Add(".swp"), "");
  EXPECT_EQ(NUM_TOTAL_BASES, 0);
}

TEST_F(TablebaseRegistry, TheRegistryHoldsAThousandAndTwentyFourTables) {
  // Remove each table after registering it, so that the same material can be used
  // again: removed tables keep their records.
  Printed([] {
    for (int i = 0; i < MAX_TOTAL_BASES; i++) {
      char n[4] = "Q";
      ASSERT_TRUE(ZelphTotal_add(&TABLE_TOTAL_BASES[NUM_TOTAL_BASES], n, "d"));
      ZelphTotal_sott("Q");
    }
  });
  EXPECT_EQ(NUM_TOTAL_BASES, MAX_TOTAL_BASES);
  // The table refused is named.
  const std::string full = "info string ZelphTotalBase Q not registered: registry full\n";
  char n[4] = "Q";
  EXPECT_EQ(Printed([&] { EXPECT_FALSE(ZelphTotal_add(&TABLE_TOTAL_BASES[NUM_TOTAL_BASES], n, "d")); }), full);
  EXPECT_EQ(NUM_TOTAL_BASES, MAX_TOTAL_BASES);
  EXPECT_EQ(ZelphTotal_scop("Q"), -1);
  EXPECT_EQ(Printed([] { EXPECT_EQ(ZelphTotal_registro("Q0", "d"), 0); }), full);
}

TEST_F(TablebaseRegistry, TripleRecordsByNumberOrMaterial) {
  ZelphTripleBase *r = &TABLE_TRIPLE_BASES[0];
  ASSERT_TRUE(zelph_triple_utilita(r, "Kwqbr"));
  NUM_TRIPLE_BASES++;
  EXPECT_STREQ(r->nome, "Qr");
  EXPECT_EQ(r->p[0], 7);
  EXPECT_EQ(r->p[1], 14);
  EXPECT_EQ(r->m[0], 64);
  EXPECT_EQ(r->m[1], 64);
  EXPECT_EQ(cog_triple("Qr"), r);
  EXPECT_EQ(cog_triple("rQ"), r);
  EXPECT_EQ(cog_triple("0"), r);
  EXPECT_EQ(cog_triple("1"), nullptr);
  EXPECT_EQ(cog_triple("Q"), nullptr);
  ASSERT_TRUE(zelph_triple_utilita(&TABLE_TRIPLE_BASES[1], "PPp"));
  NUM_TRIPLE_BASES++;
  EXPECT_EQ(TABLE_TRIPLE_BASES[1].m[0], 1128);
  EXPECT_EQ(cog_triple("pPP"), &TABLE_TRIPLE_BASES[1]);
  EXPECT_EQ(cog_triple("1"), &TABLE_TRIPLE_BASES[1]);
  // Four units, or equal units apart, cannot be a triple table.
  EXPECT_FALSE(zelph_triple_utilita(&TABLE_TRIPLE_BASES[2], "QRqr"));
  EXPECT_FALSE(zelph_triple_utilita(&TABLE_TRIPLE_BASES[2], "QrQ"));
  EXPECT_EQ(cog_triple("QRqr"), nullptr);
}

}  // namespace

// The strict check of table names on the command line.
#include <gtest/gtest.h>

#include "builder_setup.h"

namespace {

TEST(TableNames, AcceptedFormsGiveTheCanonicalInternalName) {
  struct Case {
    const char *typed, *canonical;
  };
  // With two kings, the second one decides colour and letter case does not: units before it are
  // White's, units after it Black's, so kqkr gives Qr.
  const Case cases[] = {
      {"", ""},       {"Q", "Q"},       {"rQ", "Qr"}, {"Qr00", "Qr"}, {"0000", ""},   {"ZqQ", "QZq"}, {"KQKr", "Qr"},
      {"kqkr", "Qr"}, {"KQRKq", "QRq"}, {"KK", ""},   {"kkr", "r"},   {"KZKp", "Zp"}, {"PpQ", "QPp"}, {"QRBN", "QRBN"},
  };
  for (const Case &c : cases) {
    // The preset text makes the cases with an empty result fail if nothing is written to the
    // buffer.
    char out[16] = "junk";
    EXPECT_TRUE(CheckTableName(c.typed, 4, out)) << c.typed;
    EXPECT_STREQ(out, c.canonical) << c.typed;
  }
}

TEST(TableNames, JunkIsRefused) {
  // QRBNP has five units against the limit of 4, and Q0q has its zero before a unit instead of at
  // the end.
  const char *junk[] = {"x",    "--MEM", "Q-R",  "QRBNP",           "Q0q",   "z",   "KKZ",  "KKK", "KQ",
                        "KQKZ", "Q/../", "../Q", "QRBNPPPPPPPPPPP", "Kwqbr", "q r", "QQQQ0"};
  for (const char *j : junk) {
    char out[16];
    EXPECT_FALSE(CheckTableName(j, 4, out)) << j;
  }
  char out[16];
  EXPECT_FALSE(CheckTableName("QRB", 2, out));
}

TEST(TableNames, TripleForms) {
  char out[16];
  // After the king each unit is a colour letter and a piece letter: wq gives Q, br gives r.
  EXPECT_TRUE(CheckTripleName("Kwqbr", out));
  EXPECT_STREQ(out, "Qr");
  EXPECT_TRUE(CheckTripleName("kwpbp", out));
  EXPECT_STREQ(out, "Pp");
  EXPECT_TRUE(CheckTripleName("QRq", out));
  // Three units pass above; a fourth is refused.
  EXPECT_FALSE(CheckTripleName("QRqr", out));
  EXPECT_FALSE(CheckTripleName("Kwxbr", out));
  // A blocked pair has no colour: it is written as White's, as in the king form.
  EXPECT_TRUE(CheckTripleName("Kwz", out));
  EXPECT_STREQ(out, "Z");
  EXPECT_TRUE(CheckTripleName("kbqwzwp", out));
  EXPECT_STREQ(out, "PZq");
  EXPECT_FALSE(CheckTripleName("Kbz", out));
}

}  // namespace

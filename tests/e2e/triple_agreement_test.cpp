// Triple tables built by zelphbuild from its own total tables, read back through the
// engine's probe: on every White-to-move position a triple file covers, the probe
// (which resolves captures and checks itself) answers exactly the win, draw or loss
// of the total table.
#include <gtest/gtest.h>

#include <cstring>

#include "built_tables.h"
#include "tablebase/ZelphTripleBase.h"

namespace {

TEST(TripleAgreement, EveryPositionOfEveryBuiltTripleTable) {
  UseBuiltTables(true);
  for (const char *const *m = kBuiltMaterials; *m; m++) {
    ASSERT_NE(cog_triple(*m), nullptr) << "no triple table " << *m;
    // Under the sanitizers the larger materials are checked on every seventh king slice.
#ifdef HALDRIN_SANITIZED
    const int step = strlen(*m) > 1 ? 7 : 1;
#else
    const int step = 1;
#endif
    const TripleTally t = CheckTripleTable(*m, step);
    EXPECT_GT(t.positions, 0u) << *m;
    EXPECT_EQ(t.refused, 0u) << *m;
    EXPECT_EQ(t.wrong, 0u) << *m << ": " << t.positions << " positions";
    for (const std::string &s : t.samples) ADD_FAILURE() << *m << ": " << s;
  }
}

}  // namespace

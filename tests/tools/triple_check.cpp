// Checks built triple tables against their total tables through the engine's probes:
// every White-to-move position a triple file covers.
//
//   triple_check <directory with ZelphTotalBase and ZelphTripleBase> [names]
//
// Without names every loaded triple table is checked.
#include <cstdio>
#include <string>
#include <vector>

#include "built_tables.h"
#include "tablebase/ZelphTripleBase.h"
#include "tb_setup.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: triple_check <directory> [names]\n");
    return 2;
  }
  const std::string root = argv[1];
  ResetTablebases();
  Printed([&] {
    SetTotalBaseCache(256);
    for (int men = 3; men <= 6; men++) GetTotalBase((root + "/ZelphTotalBase/" + std::to_string(men)).c_str());
    for (int men = 2; men <= 5; men++) GetTripleBase((root + "/ZelphTripleBase/" + std::to_string(men)).c_str());
  });
  std::vector<std::string> names;
  for (int i = 2; i < argc; i++) names.emplace_back(argv[i]);
  if (names.empty())
    for (int t = 0; t < NUM_TRIPLE_BASES; t++) names.emplace_back(TABLE_TRIPLE_BASES[t].nome);
  int bad = 0;
  for (const std::string &n : names) {
    if (!cog_triple(n.c_str())) {
      printf("%-4s no triple table\n", n.c_str());
      bad++;
      continue;
    }
    const TripleTally t = CheckTripleTable(n.c_str(), 1);
    printf("%-4s %llu positions, %llu refused, %llu wrong\n", n.c_str(), (unsigned long long)t.positions,
           (unsigned long long)t.refused, (unsigned long long)t.wrong);
    for (const std::string &s : t.samples) printf("     %s\n", s.c_str());
    bad += t.refused || t.wrong;
  }
  printf("%d of %d tables disagree\n", bad, (int)names.size());
  return bad ? 1 : 0;
}

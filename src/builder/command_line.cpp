// The builder's command line: options, the strict check of every table name, the
// loading of the tables already built and the action applied to every name.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tablebase/ZelphTotalBase.h"
#include "../tablebase/ZelphTripleBase.h"
#include "Zelph_gen_mossa.h"

int MEMORIA = 0;

void TotalBaseInit() { ZelphTotal_azzera(); }

// The builder has no evaluation noise to seed.
void InitRandom32(uint64) {}

namespace {

constexpr int MAX_NAMES = 1024;
constexpr int MAX_NAME_LENGTH = 15;

const char UNIT_ORDER[] = "QRBNPZqrbnp";

int Order(char c) { return (int)(strchr(UNIT_ORDER, c) - UNIT_ORDER); }

// Sorts unit letters into the canonical order of an internal name.
std::string Canonical(std::string units) {
  for (size_t i = 1; i < units.size(); i++)
    for (size_t j = i; j > 0 && Order(units[j - 1]) > Order(units[j]); j--) std::swap(units[j - 1], units[j]);
  return units;
}

bool IsPiece(char c) { return c && strchr("QRBNP", c); }

}  // namespace

bool CheckTableName(const char *arg, int max_units, char *canonical) {
  const size_t len = strlen(arg);
  if (len > MAX_NAME_LENGTH) return false;
  std::string units;
  if (arg[0] == 'K' || arg[0] == 'k') {
    // King form: K, White's men, K, Black's men, in any letter case; a blocked pair
    // is one of White's men.
    size_t second = 0;
    for (size_t i = 1; i < len; i++)
      if (arg[i] == 'K' || arg[i] == 'k') {
        if (second) return false;
        second = i;
      }
    if (!second) return false;
    for (size_t i = 1; i < len; i++) {
      if (i == second) continue;
      const char c = (char)toupper((unsigned char)arg[i]);
      if (i < second) {
        if (!IsPiece(c) && c != 'Z') return false;
        units += c;
      } else {
        if (!IsPiece(c)) return false;
        units += (char)tolower((unsigned char)c);
      }
    }
  } else {
    // Internal form: unit letters, then at most "0" padding up to four characters.
    size_t i = 0;
    while (i < len && arg[i] != '0') {
      if (!strchr(UNIT_ORDER, arg[i])) return false;
      units += arg[i++];
    }
    for (; i < len; i++)
      if (arg[i] != '0' || i >= 4) return false;
  }
  if ((int)units.size() > max_units) return false;
  snprintf(canonical, 16, "%s", Canonical(units).c_str());
  return true;
}

bool CheckTripleName(const char *arg, char *canonical) {
  // Triple king form: K and up to three pairs of a colour ("w" or "b") and a man; a
  // blocked pair, which has no colour, is written "wz".
  const size_t len = strlen(arg);
  if (len >= 1 && (arg[0] == 'K' || arg[0] == 'k') && len % 2 == 1 && len <= 7) {
    bool pairs = true;
    std::string units;
    for (size_t i = 1; i < len; i += 2) {
      const char colour = arg[i], man = (char)toupper((unsigned char)arg[i + 1]);
      if ((colour != 'w' && colour != 'b') || !(IsPiece(man) || (man == 'Z' && colour == 'w'))) {
        pairs = false;
        break;
      }
      units += colour == 'w' ? man : (char)tolower((unsigned char)man);
    }
    if (pairs && len > 1) {
      snprintf(canonical, 16, "%s", Canonical(units).c_str());
      return true;
    }
  }
  return CheckTableName(arg, 3, canonical);
}

int argomenti_lavora(int argc, char **argv) {
  bool triple = false, stats = false, reindex = false, recurse = false;
  bool load = true, load_triple = true, load_men[7] = {true, true, true, true, true, true, true};
  std::vector<const char *> names;
  std::vector<std::string> errors;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (!strcmp(a, "--mem"))
      MEMORIA = 1;
    else if (!strcmp(a, "--reindici"))
      reindex = true;
    else if (!strcmp(a, "--stats"))
      stats = true;
    else if (!strcmp(a, "--ZelphTripleBase"))
      triple = true;
    else if (!strcmp(a, "--recurse"))
      recurse = true;
    else if (!strcmp(a, "--noload"))
      load = false;
    else if (!strcmp(a, "--noload-triple"))
      load_triple = false;
    else if (!strcmp(a, "--noload3") || !strcmp(a, "--noload4") || !strcmp(a, "--noload5") || !strcmp(a, "--noload6"))
      load_men[a[8] - '0'] = false;
    else if (!strncmp(a, "--", 2))
      errors.push_back(std::string("Unknown option ") + a);
    else
      names.push_back(a);
  }
  std::vector<std::string> canonical;
  for (const char *n : names) {
    char c[16];
    if (triple ? CheckTripleName(n, c) : CheckTableName(n, 4, c))
      canonical.emplace_back(c);
    else
      errors.push_back(std::string("Bad table name \"") + n + "\"");
  }
  if (names.size() > MAX_NAMES) errors.push_back("Too many table names: at most 1024");
  if (!errors.empty()) {
    for (const std::string &e : errors) printf("%s\n", e.c_str());
    fflush(stdout);
    return 1;
  }

  char path[BUILD_PATH];
  if (load)
    for (int n = 3; n <= 6; n++)
      if (load_men[n]) {
        snprintf(path, sizeof path, "%s/%d", TOTAL_BASE_DIRECTORY, n);
        GetTotalBase(path);
      }
  if (load_triple)
    for (int n = 2; n <= 6; n++) {
      snprintf(path, sizeof path, "%s/%d", TRIPLE_DIR, n);
      GetTripleBase(path);
    }

  // A name given up on does not stop the run, but the run then ends with status 1.
  bool all_done = true;
  for (size_t i = 0; i < names.size(); i++) {
    const char *typed = names[i];
    char name[16];
    snprintf(name, sizeof name, "%s", canonical[i].c_str());
    bool done;
    if (triple)
      done = triple_disposto(name, recurse);
    else if (stats)
      done = TotalBaseStats(name, typed);
    else if (reindex)
      done = TotalBaseReindex(name, typed);
    else
      done = TotalBasePrepare(name, recurse);
    all_done = all_done && done;
  }
  return all_done ? 0 : 1;
}

// The triple-table builder: the win, draw or loss of every White-to-move position of a
// material of at most three units, read from the finished total tables and written
// as a run-coded triple file.  Positions whose value the engine's probe never reads
// from the file (illegal ones, three units with White in check, and those a capture
// decides) are free: they continue the run in progress.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tablebase/ZelphTripleBase.h"
#include "Zelph_gen_mossa.h"
#include "out_file.h"

namespace {

const char PEZb[] = "QRBN";
const char PEZn[] = "qrbn";

inline void Put32(std::vector<uint8> &out, uint32 v) {
  for (int k = 0; k < 4; k++) out.push_back((uint8)(v >> (8 * k)));
}

inline int Outcome(const uint8 *packed, uint64 i) { return (packed[i >> 2] >> (2 * (i & 3))) & 3; }
inline void SetOutcome(uint8 *packed, uint64 i, int o) { packed[i >> 2] |= (uint8)(o << (2 * (i & 3))); }

// The internal, canonical form of a triple name: king forms converted, units sorted.
// Returns the number of units, or -1 for a name that is no material of at most three.
int TripleCanonical(const char *typed, char *name) {
  char nm[16] = {};
  snprintf(nm, sizeof nm, "%s", typed);
  if (nm[0] == 'K' || nm[0] == 'k') un_windows_triple(nm);
  if (strlen(nm) > 3) return -1;
  uint8 simm = 0;
  const int n = nome_canonico(nm, &simm);
  nm[n] = 0;
  if (!nome_valido(nm, 3)) return -1;
  snprintf(name, 8, "%s", nm);
  return n;
}

// One dependency: a triple table the engine's probe of this material may need.  False
// when it is missing and cannot be made, which leaves this material unbuilt too.
bool TripleDependency(const char *D, int recurse) {
  char c[8];
  if (TripleCanonical(D, c) < 0 || cog_triple(c)) return true;
  if (!recurse) {
    NeededDependency(D);
    return false;
  }
  printf("Recursing %s\n", D);
  fflush(stdout);
  return triple_disposto(D, recurse);
}

// A total table the build probes; a missing one is reported.
bool TotalThere(const char *name) {
  if (ZelphTotal_scop(name) != -1) return true;
  NeededDependency(name);
  return false;
}

// The same for the table of the position after a move of White's: Black is then to
// move, and the probe reads the colour-swapped table.
bool TotalAfterWhiteMove(const char *material) {
  char swapped[8];
  simmetria(material, swapped);
  return TotalThere(swapped);
}

// The material without the unit of slot j.
void Without(const char *material, int j, char *out) {
  int k = 0;
  for (int i = 0; material[i]; i++)
    if (i != j) out[k++] = material[i];
  out[k] = 0;
}

// The total tables a material's triple table comes from: its own (White to move),
// with the colour twin it was built with, and every table that the build probes after
// a capture or a promotion of White's.  The capture generator gives each promotion as
// a queen's, and the build probes no other.
bool TotalTablesThere(const char *name, int n) {
  char twin[16] = {};
  NOME_INVERSO(name, twin);
  if (!TotalThere(name) || !TotalThere(twin)) return false;
  char D[8], C[8];
  for (int i = 0; i < n; i++) {
    snprintf(D, sizeof D, "%s", name);
    if (name[i] == 'P') {
      // A promotion, straight on or capturing a piece on the last rank.
      D[i] = 'Q';
      if (!TotalAfterWhiteMove(D)) return false;
      for (int j = 0; j < n; j++)
        if (j != i && strchr(PEZn, name[j])) {
          Without(D, j, C);
          if (!TotalAfterWhiteMove(C)) return false;
        }
    } else if (name[i] == 'Z') {
      // The pair's Black pawn taken; or its White pawn takes a Black unit, and both
      // pawns of the pair go on as free pawns.
      D[i] = 'P';
      if (!TotalAfterWhiteMove(D)) return false;
      for (int j = 0; j < n; j++)
        if (j != i && islower((unsigned char)name[j])) {
          D[j] = 'p';
          if (!TotalAfterWhiteMove(D)) return false;
          D[j] = name[j];
        }
    }
  }
  // Captures of a Black unit.
  for (int j = 0; j < n; j++)
    if (islower((unsigned char)name[j])) {
      Without(name, j, C);
      if (!TotalAfterWhiteMove(C)) return false;
    }
  return true;
}

int ListLength(const uint8 *list) {
  int n = 0;
  while (list[n] != 255) n++;
  return n;
}

// Writes a whole file under a temporary name and renames it into place.
void WriteInPlace(const char *dir, const char *name, const std::vector<uint8> &bytes) {
  char tmp[BUILD_PATH], path[BUILD_PATH];
  snprintf(tmp, sizeof tmp, "%s/.part.TRIPLE.%s", dir, name);
  snprintf(path, sizeof path, "%s/TRIPLE.%s", dir, name);
  OutFile F;
  F.Open(tmp);
  F.Write(bytes.data(), bytes.size());
  F.Close();
  if (rename(tmp, path) != 0) BuilderFatal("Cannot rename %s: %s\n", tmp, strerror(errno));
  ForgetOnFatal(tmp);
  SyncDirectory(dir);
}

// The stream of runs of the full form, block by block.
struct RunCoder {
  uint32 B;
  const int *rank_of;  // rank 1..3 of each outcome code
  std::vector<uint8> stream;
  std::vector<uint32> entries;
  uint64 coded = 0;  // positions covered by the bytes written

  // Appends one byte; a byte that ends a block opens the next block's entry.
  bool Put(uint8 b, int state) {
    stream.push_back(b);
    if (stream.size() % B) return false;
    entries.push_back((uint32)(coded << 2 | (uint32)state));
    return true;
  }
  // One run byte and its length, cut short where a block ends; `state` is the state
  // in force after the whole run.
  void Emit(uint8 head, uint64 len, uint64 positions, int state) {
    coded += positions;
    if (Put((uint8)(head | (len & 31) | (len >= 32 ? 0x80 : 0)), state)) return;
    for (uint64 rest = len >> 5; rest;) {
      const uint8 b = rest & 127;
      rest >>= 7;
      if (Put((uint8)(b | (rest ? 0x80 : 0)), state)) return;
    }
  }
  // Choice bit from one state to another: 0 for the first of the two others by rank.
  int Choice(int from, int to) const {
    const int first = rank_of[from] == 1 ? 2 : 1;
    return rank_of[to] == first ? 0 : 1;
  }
};

}  // namespace

std::vector<uint8> TripleFullForm(const uint8 *packed, uint64 count, const int *ranked, int letters) {
  int rank_of[4] = {};
  for (int k = 0; k < 3; k++) rank_of[ranked[k]] = k + 1;
  RunCoder rc{letters == 3 ? 64u : 16u, rank_of, {}, {}};

  // Runs of equal outcome, read one ahead.
  uint64 at = 0;
  auto next = [&](int *o, uint64 *len) {
    if (at >= count) return false;
    *o = Outcome(packed, at);
    const uint64 start = at;
    while (at < count && Outcome(packed, at) == *o) at++;
    *len = at - start;
    return true;
  };
  int o = 0, o1 = 0;
  uint64 len = 0, len1 = 0;
  next(&o, &len);
  int state = o == ranked[0] ? ranked[1] : ranked[0];
  rc.entries.push_back((uint32)state);
  bool more = true, first = true;
  while (more) {
    const bool has_next = next(&o1, &len1);
    // A single position between two runs of one outcome, unless its byte would start
    // a block: one exception byte codes it and the run after it.
    if (!first && len == 1 && has_next && o1 == state && rc.stream.size() % rc.B != 0) {
      rc.Emit((uint8)(0x20 | rc.Choice(state, o) << 6), len1, len1 + 1, state);
      more = next(&o, &len);
    } else {
      rc.Emit((uint8)(rc.Choice(state, o) << 6), len, len, o);
      state = o;
      o = o1;
      len = len1;
      more = has_next;
    }
    first = false;
  }
  // Zero bytes fill the last block; a stream that ends on a block boundary gets a
  // whole block of them, whose entry the boundary has already made.
  const size_t pad = rc.B - rc.stream.size() % rc.B;
  rc.stream.insert(rc.stream.end(), pad, 0);
  rc.entries.resize(rc.stream.size() / rc.B);

  std::vector<uint8> file = {(uint8)ranked[0], (uint8)ranked[1], (uint8)ranked[2], 0};
  Put32(file, (uint32)rc.stream.size());
  Put32(file, (uint32)count);
  file.push_back((uint8)rc.B);
  file.push_back((uint8)(rc.B >> 8));
  file.push_back(0);
  file.push_back(0);
  for (uint32 e : rc.entries) Put32(file, e);
  file.insert(file.end(), rc.stream.begin(), rc.stream.end());
  return file;
}

void TripleRank(const uint64 *C, int *ranked) {
  // Most frequent first; on equal counts a draw before a win before a loss.
  int r[3] = {2, 1, 3};
  for (int i = 1; i < 3; i++)
    for (int j = i; j > 0 && C[r[j]] > C[r[j - 1]]; j--) {
      const int t = r[j];
      r[j] = r[j - 1];
      r[j - 1] = t;
    }
  for (int k = 0; k < 3; k++) ranked[k] = r[k];
}

bool TripleBaseMake(typePOS *P, int c0, int c1, int c2, const char *name) {
  printf("ZelphTriple_fare %s\n", name);
  fflush(stdout);
  char dir[BUILD_PATH], claim[16];
  const int letters = (int)strlen(name);
  snprintf(dir, sizeof dir, "%s/%d", TRIPLE_DIR, letters + 2);
  if (!MakeDirectories(dir)) BuilderFatal("Cannot create directory %s: %s\n", dir, strerror(errno));
  snprintf(claim, sizeof claim, "TRIPLE.%s", name);
  TableLock lock(dir, claim);
  const int codes[4] = {c0, c1, c2, 0};
  int units = 0;
  while (units < 3 && codes[units]) units++;
  bool pawns = false;
  for (int c : codes) pawns |= c == 1 || c == 8 || c == 9;
  const int slices = pawns ? 1806 : 462;
  const uint8 *list[3];
  int len[3];
  for (int j = 0; j < 3; j++) {
    list[j] = triple_lista(codes[j]);
    len[j] = ListLength(list[j]);
  }
  uint8 pc[4] = {(uint8)c0, (uint8)c1, (uint8)c2, 0};
  uint64 m[4];
  moltiplicatori(pc, m, true);
  const uint64 count = (uint64)slices * m[0] * m[1] * m[2] * m[3];
  uint8 *packed = (uint8 *)calloc((size_t)(count / 4 + 1), 1);
  if (!packed) BuilderFatal("Out of memory for the triple table %s\n", name);

  uint64 C[4] = {}, mal = 0, sc = 0, cat = 0, cat_draw = 0, rip = 0, rtb = 0, probed = 0, examined = 0;
  uint64 pos = 0;
  int L = 0;
  typeMoveList LIST[MAX_MOVES];
  for (int s = 0; s < slices; s++) {
    const int kings = pawns ? inverso_pedone_re[s] : inverso_normale_re[s];
    const int wK = kings >> 6, bK = kings & 63;
    if (units == 3 && s % 16 == 0) {
      printf("%c%c %c%c %d %d\n", 'a' + File(wK), '1' + Rank(wK), 'a' + File(bK), '1' + Rank(bK), (int)pos, s);
      fflush(stdout);
    }
    int x[3];
    for (x[0] = 0; x[0] < len[0]; x[0]++)
      for (x[1] = 0; x[1] < (codes[1] && codes[1] == codes[0] ? x[0] : len[1]); x[1]++)
        for (x[2] = 0; x[2] < (codes[2] && codes[2] == codes[1] ? x[1] : len[2]); x[2]++, pos++) {
          int sq[3];
          bool broken = false;
          uint64 occ = SqSet[wK] | SqSet[bK];
          for (int j = 0; j < units; j++) {
            sq[j] = list[j][x[j]];
            const uint64 men = codes[j] == 8 ? SqSet[sq[j]] | SqSet[sq[j] + 8] : SqSet[sq[j]];
            broken |= (occ & men) != 0;
            occ |= men;
          }
          auto store = [&](int o) { SetOutcome(packed, pos, o); };
          if (broken) {
            mal++;
            store(L);
            continue;
          }
          SetupPosition(P, wK, bK, codes, sq, units);
          Mobility(P);
          if (units == 3 && (P->DYN->bAtt & SqSet[wK])) {
            sc++;
            store(L);
            continue;
          }
          int v = 0;
          if ((P->DYN->wAtt & SqSet[bK]) || !BuildProbe(P, &v) || v == 0) {
            mal++;
            store(L);
            continue;
          }
          const int o = v >= 3 ? 3 : v;
          if (o == L) {
            rip++;
            C[o]++;
            store(o);
            continue;
          }
          // A capture that wins, or one that draws a lost-looking run, is found by the
          // engine's probe itself.
          // A capture whose position no table answers would leave the position
          // stored as undecided: the table is not built at all instead.
          bool decided = false, absent = false;
          char missing[16];
          GenCapturesTotal(P, LIST);
          for (typeMoveList *l = LIST; l->move && !decided; l++) {
            examined++;
            MakeWhite(P, l->move);
            Mobility(P);
            int cv = 0;
            bool got = false;
            if (!(P->DYN->bAtt & SqSet[P->wKsq])) got = BuildProbe(P, &cv, &absent, missing);
            UndoWhite(P, l->move);
            if (absent) {
              NeededDependency(missing);
              free(packed);
              return false;
            }
            if (!got) continue;
            probed++;
            if (cv >= 3) {
              cat++;
              decided = true;
            } else if (cv == 2 && o == 2 && L == 3) {
              cat_draw++;
              decided = true;
            }
          }
          if (decided) {
            store(L);
            continue;
          }
          rtb++;
          C[o]++;
          store(o);
          L = o;
        }
  }
  if (pos != count)
    BuilderFatal("MALATO triple %s: %llu positions, %llu expected\n", name, (unsigned long long)pos,
                 (unsigned long long)count);
  printf("s%d 210:%d/%d/%d\nmal:%d sc:%d cat:%d/%d rip:%d RTB:%d\ntot:%d/%d pb:%d/%d\n", (int)C[0], (int)C[1],
         (int)C[2], (int)C[3], (int)mal, (int)sc, (int)cat, (int)cat_draw, (int)rip, (int)rtb,
         (int)(rip + mal + rtb + cat + sc + cat_draw), (int)pos, (int)probed, (int)examined);
  fflush(stdout);

  // A material whose total table answered for no position would come out as one
  // drawn run: no file is better than a wrong one.
  if (rtb == 0) {
    printf("No position of %s found in its ZelphTotalBase: no ZelphTripleBase written\n", name);
    fflush(stdout);
    free(packed);
    return false;
  }
  // The positions before the first stored outcome take it.
  uint64 first = 0;
  while (Outcome(packed, first) == 0) first++;
  const int o0 = Outcome(packed, first);
  for (uint64 i = 0; i < first; i++) SetOutcome(packed, i, o0);

  int ranked[3];
  TripleRank(C, ranked);
  if (C[ranked[1]] == 0)
    WriteInPlace(dir, name, {(uint8)ranked[0], 0});
  else
    WriteInPlace(dir, name, TripleFullForm(packed, count, ranked, letters));
  free(packed);
  // Registered at once, so that later names of this run find it as a dependency.
  load_triple(name, dir);
  return true;
}

bool triple_disposto(const char *typed, int recurse) {
  char name[8];
  const int n = TripleCanonical(typed, name);
  if (n < 0) {
    printf("Bad triple table name \"%s\"\n", typed);
    fflush(stdout);
    return false;
  }
  // The total tables first: without them nothing is built, not even a dependency.
  if (!TotalTablesThere(name, n)) return false;
  char D[8], S[8];
  auto check = [&](bool swapped) {
    if (!swapped) return TripleDependency(D, recurse);
    simmetria(D, S);
    return !strcmp(S, D) || TripleDependency(S, recurse);
  };
  // Promotions, and the pawns a blocked pair splits into.
  for (int i = 0; i < n; i++) {
    snprintf(D, sizeof D, "%s", name);
    const char c = name[i];
    if (c == 'P' || c == 'p') {
      for (const char *q = c == 'P' ? PEZb : PEZn; *q; q++) {
        D[i] = *q;
        if (!check(false) || !check(true)) return false;
      }
    } else if (c == 'Z') {
      for (const char q : {'P', 'p'}) {
        D[i] = q;
        if (!check(false) || !check(true)) return false;
      }
    }
  }
  // Captures, and the colour-swapped table through which the probe reads the
  // opponent to move after one.
  for (int i = 0; i < n; i++) {
    int k = 0;
    for (int j = 0; j < n; j++)
      if (j != i) D[k++] = name[j];
    D[k] = 0;
    if (!check(false) || !check(true)) return false;
  }

  typePOS *P = (typePOS *)calloc(1, sizeof(typePOS));
  typeDYNAMIC *stack = (typeDYNAMIC *)calloc(MAX_PLY_RECORDS, sizeof(typeDYNAMIC));
  if (!P || !stack) BuilderFatal("Out of memory for the triple table %s\n", name);
  P->DYN = P->DYN_ROOT = stack;
  int codes[3] = {};
  for (int j = 0; j < n; j++) codes[j] = codice_lettera(name[j]);
  const bool made = TripleBaseMake(P, codes[0], codes[1], codes[2], name);
  free(stack);
  free(P);
  return made;
}

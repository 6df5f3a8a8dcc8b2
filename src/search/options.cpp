// The UCI options: the reply to "uci" and the "setoption" command.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../board/setup.h"
#include "../eval/eval.h"
#include "control.h"

// Keeps the adjustable settings as globals, advertises them to the GUI and changes them on
// request. UciReply prints names, ranges and defaults as literal text, while SetOption takes the
// text starting at an option's name, clamps numbers to the same ranges, stores the result and in
// most cases echoes it. Two tables drive the piece scales and some of the check options; the other
// options have rows of their own. Names and ranges thus stand in two places that must change
// together.
uint8 TITANIC_MODE = 0;
uint64 CPUS_SIZE = 1;
uint8 UCI_PONDER = 0;
uint8 VERIFY_NULL = 1;
uint8 USE_ALTERNATIVE_TIME = 0;
uint8 ALLOW_INSTANT_MOVE = 1;
uint64 BUFFER_TIME = 0;
uint64 OUTPUT_DELAY = 0;
char ZELPH_TRIPLE_DIR[DIRECTORY_SIZE], ZELPH_TOTAL_DIR[DIRECTORY_SIZE];
sint32 MULTI_PV = 1, MULTI_CENTI_PAWN_PV = 65535;
uint8 ALWAYS_ANALYZE = 0;
uint8 SEND_CURR_MOVE = 0;
char STRING1[128], STRING2[128];

namespace {

// Used both for the advertised maximum and for the clamp of TitanicCPUsSizings, so the two cannot
// drift apart.
constexpr int MAX_THREADS = 4;

// A decimal number as a spin option reads it: text that is no number reads 0, and a
// number beyond the 64-bit range stops at the range's end.
sint64 SpinNumber(const char *text) { return (sint64)strtoll(text, nullptr, 10); }

// Needs lo <= hi. The callers clamp in 64 bits before any narrowing cast, so a huge or negative
// number lands on a bound instead of wrapping.
sint64 Clamp(sint64 v, sint64 lo, sint64 hi) { return v < lo ? lo : v > hi ? hi : v; }

bool Begins(const char *s, const char *word) { return strncmp(s, word, strlen(word)) == 0; }

// The text after the first "value" and one blank, or null when there is no "value".
const char *ValueText(const char *s) {
  // The first match is taken, so a directory that itself contains "value" is kept whole.
  const char *v = strstr(s, "value");
  if (!v) return nullptr;
  // In "Hash value 64" the number starts six characters after the v. When the text ends right
  // after "value", the result is the empty string at the terminator, not a pointer past it.
  return v[5] ? v + 6 : v + 5;
}

// A check option: exactly "true" sets it, exactly "false" clears it.
void SetCheck(uint8 *flag, const char *value) {
  // Other text, such as "True" or "true" with a trailing blank, leaves the flag as it was.
  if (strcmp(value, "true") == 0) *flag = 1;
  if (strcmp(value, "false") == 0) *flag = 0;
}

const char *TrueFalse(uint8 flag) { return flag ? "true" : "false"; }

// A path of DIRECTORY_SIZE characters or more is cut to DIRECTORY_SIZE - 1 and still terminated.
// Going through "%s" keeps percent signs in a path from being read as formats.
void SetDirectory(char *dir, const char *value) { snprintf(dir, DIRECTORY_SIZE, "%s", value); }

// A piece scale: stored clamped, then the material table is rebuilt and the
// evaluations computed with the old values are forgotten.
void SetScale(uint64 *scale, const char *value, sint64 lo, sint64 hi, const char *echo) {
  *scale = (uint64)Clamp(SpinNumber(value), lo, hi);
  InitMaterialValue();
  EvalHashClear();
  SEND(echo, (int)*scale);
}

struct CheckOption {
  const char *name;
  uint8 *flag;
  const char *echo;
};

const CheckOption kChecks[] = {
    {"AlternativeTimeUsage", &USE_ALTERNATIVE_TIME, "Optional AlternativeTimeUsage %s\n"},
    {"AllowInstantMoveFromHash", &ALLOW_INSTANT_MOVE, "Optional AllowInstantMoveFromHash %s\n"},
    {"Ponder", &UCI_PONDER, "Optional Ponder %s\n"},
};

struct ScaleOption {
  const char *name;
  uint64 *scale;
  // Inclusive bounds; lo must not be negative, because the clamped value is stored unsigned.
  sint64 lo, hi;
  const char *echo;
};

// A row here needs a matching line in UciReply. Asking for a UCI_PawnScale of 20 stores 50, and
// 900 stores 200.
const ScaleOption kScales[] = {
    {"UCI_BishopPairScale", &UCI_BishopPairScale, 0, 150, "Optional UCI_BishopPairScale %d\n"},
    {"UCI_PawnScale", &UCI_PawnScale, 50, 200, "Optional UCI_PawnScale %d\n"},
    {"UCI_KnightScale", &UCI_KnightScale, 150, 500, "Optional UCI_KnightScale %d\n"},
    {"UCI_BishopScale", &UCI_BishopScale, 150, 500, "Optional UCI_BishopScale %d\n"},
    {"UCI_RookScale", &UCI_RookScale, 300, 700, "Optional UCI_RookScale %d\n"},
    {"UCI_QueenScale", &UCI_QueenScale, 500, 1500, "Optional UCI_QueenScale %d\n"},
};

}  // namespace

// Defaults are printed as fixed text, not read from the variables, so a changed initial value
// needs a changed line here too.
void UciReply() {
  SEND("id name %s verzione %s\n", "Haldrin-Beta", "271828-Beta");
  SEND("id author the Haldrin developers\n");
  SEND("option name Hash type spin min 1 max 65536 default 32\n");
  SEND("option name PawnsHash type spin min 1 max 1024 default 2\n");
  SEND("option name TitanicMode (Capitalist!) type check default false\n");
  SEND("option name TitanicCPUsSizings (Capitalist!) type spin min 1 max %d default 1\n", MAX_THREADS);
  SEND("option name Ponder type check default false\n");
  SEND("option name VerifyNullMove type check default true\n");
  SEND("option name AlternativeTimeUsage (beta) type check default false\n");
  SEND("option name AllowInstantMoveFromHash (ponder off only) type check default true\n");
  SEND("option name BufferTime (milliseconds) type spin min 0 max 10000 default 0\n");
  SEND("option name OutputDelay (milliseconds) type spin min 0 max 60000 default 0\n");
  SEND("option name ZelphTripleBaseDirectory type string default NULL\n");
  SEND("option name LoadZelphTripleBases type button\n");
  SEND("option name ZelphTotalBaseDirectory type string default NULL\n");
  SEND("option name RegisterZelphTotalBases type button\n");
  SEND("option name ZelphTotalBaseCacheSize type spin min 1 max 1024 default 1\n");
  SEND("option name MultiPV type spin min 1 max 250 default 1\n");
  SEND("option name MultiCentiPawnPV type spin min 1 max 65535 default 65535\n");
  SEND("option name RandomCount type spin min 0 max 8 default 0\n");
  SEND("option name RandomBits type spin min 1 max 3 default 1\n");
  SEND("option name UCI_BishopPairScale (centipawns) type spin min 0 max 150 default 45\n");
  SEND("option name UCI_PawnScale (centipawns) type spin min 50 max 200 default 100\n");
  SEND("option name UCI_KnightScale (centipawns) type spin min 150 max 500 default 300\n");
  SEND("option name UCI_BishopScale (centipawns) type spin min 150 max 500 default 310\n");
  SEND("option name UCI_RookScale (centipawns) type spin min 300 max 700 default 500\n");
  SEND("option name UCI_QueenScale (centipawns) type spin min 500 max 1500 default 950\n");
  SEND("option name AlwaysAnalyze type check default false\n");
  SEND("option name SendCurrmove type check default false\n");
  SEND("option name GetFEN type button\n");
  // Ends the list: a UCI GUI waits for uciok before it goes on.
  SEND("uciok\n");
}

// Restores settings without echoing anything. CPUS_SIZE, the piece scales and the hash table sizes
// are not touched, so values set earlier for those stay in force.
void SetOptionDefaults() {
  SEND_CURR_MOVE = 0;
  USE_ALTERNATIVE_TIME = 0;
  BUFFER_TIME = 0;
  OUTPUT_DELAY = 0;
  UCI_PONDER = 0;
  VERIFY_NULL = 1;
  ZELPH_LOAD = 0;
  SEARCH_ZELPH_BASES = 1;
  MULTI_PV = 1;
  ALLOW_INSTANT_MOVE = 1;
  ZELPH_TRIPLE_DIR[0] = 0;
  ZELPH_TOTAL_DIR[0] = 0;
  MULTI_CENTI_PAWN_PV = 65535;
  RANDOM_COUNT = 0;
  RANDOM_BITS = 1;
  ALWAYS_ANALYZE = 0;
  TITANIC_MODE = 0;
}

// The rows are tried in order, each on its own; a row matches when the text begins
// with one of its names, so the suffixes of the option lines may follow the name.
void SetOption(typePOS *POSITION, char *I) {
  // Null when the text has no "value", which skips the rows that need one but not the buttons. An
  // empty value still counts: a spin row reads it as 0 and clamps it, so "Hash value" asks for 1.
  const char *value = ValueText(I);

  // The number echoed is what InitHash returns, not the number requested. Since matching is by
  // prefix, a new option whose name starts with "Hash" would run this row too.
  if (value && (Begins(I, "Hash") || Begins(I, "TranspositionalTabularSizing")))
    SEND("Optional TranspositionalTabularSizing %d\n", (int)InitHash((int)Clamp(SpinNumber(value), 1, 65536)));
  if (value && (Begins(I, "PawnsHash") || Begins(I, "PawnsZobrist")))
    SEND("Optional PawnsZobrist %d\n", (int)InitPawnHash((int)Clamp(SpinNumber(value), 1, 1024)));
  if (value && Begins(I, "TitanicCPUsSizings")) {
    CPUS_SIZE = (uint64)Clamp(SpinNumber(value), 1, MAX_THREADS);
    SEND("Optional TitanicCPUsSizings (Capitalist!) %d\n", (int)CPUS_SIZE);
  }
  if (value && Begins(I, "TitanicMode")) SetCheck(&TITANIC_MODE, value);
  if (value && Begins(I, "BufferTime")) {
    BUFFER_TIME = (uint64)Clamp(SpinNumber(value), 0, 10000);
    SEND("Optional BufferTime %d\n", (int)BUFFER_TIME);
  }
  if (value && Begins(I, "OutputDelay")) {
    OUTPUT_DELAY = (uint64)Clamp(SpinNumber(value), 0, 60000);
    SEND("Optional OutputDelay %d\n", (int)OUTPUT_DELAY);
  }
  // The loop does not stop at a match, so no name in the table may be the beginning of another.
  for (const CheckOption &c : kChecks)
    if (value && Begins(I, c.name)) {
      SetCheck(c.flag, value);
      SEND(c.echo, TrueFalse(*c.flag));
    }
  for (const ScaleOption &s : kScales)
    if (value && Begins(I, s.name)) SetScale(s.scale, value, s.lo, s.hi, s.echo);
  if (value && Begins(I, "VerifyNullMove")) {
    SetCheck(&VERIFY_NULL, value);
    SEND("Optional VerifyNullMove %s\n", TrueFalse(VERIFY_NULL));
  }
  if (value && Begins(I, "ZelphTripleBaseDirectory")) {
    SetDirectory(ZELPH_TRIPLE_DIR, value);
    SEND("Optional ZelphTripleBaseDirectory %s\n", ZELPH_TRIPLE_DIR);
  }
  if (Begins(I, "LoadZelphTripleBases")) LoadZelphTripleBases();
  if (value && Begins(I, "ZelphTotalBaseDirectory")) {
    SetDirectory(ZELPH_TOTAL_DIR, value);
    SEND("Optional ZelphTotalBaseDirectory %s\n", ZELPH_TOTAL_DIR);
  }
  if (Begins(I, "RegisterZelphTotalBases")) RegisterZelphTotalBases();
  // The cache needs at least one megabyte; it prints its own size line.
  if (value && Begins(I, "ZelphTotalBaseCacheSize")) SetTotalBaseCache(Clamp(SpinNumber(value), 1, 1024));
  if (value && Begins(I, "AlwaysAnalyze")) {
    SetCheck(&ALWAYS_ANALYZE, value);
    SEND("Optional AlwaysAnalyze %s\n", TrueFalse(ALWAYS_ANALYZE));
  }
  if (value && Begins(I, "SendCurrmove")) {
    SetCheck(&SEND_CURR_MOVE, value);
    SEND("Optional SendCurrmove %s\n", TrueFalse(SEND_CURR_MOVE));
  }
  // The one row that uses POSITION. It hands the shared STRING1 to EmitFen, so nothing else should
  // keep text there across this command.
  if (Begins(I, "GetFEN")) SEND("info string %s\n", EmitFen(POSITION, STRING1));
  if (value && Begins(I, "RandomCount")) {
    RANDOM_COUNT = (sint32)Clamp(SpinNumber(value), 0, 8);
    SEND("Optional RandomCount %d\n", RANDOM_COUNT);
  }
  if (value && Begins(I, "RandomBits")) {
    RANDOM_BITS = (sint32)Clamp(SpinNumber(value), 1, 3);
    SEND("Optional RandomBits %d\n", RANDOM_BITS);
  }
  if (value && Begins(I, "MultiPV")) {
    MULTI_PV = (sint32)Clamp(SpinNumber(value), 1, 250);
    SEND("Optional MultiPV %d\n", MULTI_PV);
  }
  if (value && Begins(I, "MultiCentiPawnPV")) {
    MULTI_CENTI_PAWN_PV = (sint32)Clamp(SpinNumber(value), 1, 65535);
    SEND("Optional MultiCentiPawnPV %d\n", MULTI_CENTI_PAWN_PV);
  }
}

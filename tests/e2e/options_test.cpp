// The "uci" reply and the "setoption" command as a GUI sees them: the option list,
// every option's echo and clamping, and the effects a later command can show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// Sends the lines, then "isready", and returns what came before "readyok".
std::vector<std::string> Replies(EngineProcess &p, const std::vector<std::string> &lines) {
  // EXPECT is needed here because a failed ASSERT returns without a value, which does not compile
  // in a function that returns a vector.
  for (const std::string &l : lines) EXPECT_TRUE(p.Send(l));
  // Some lines expect no reply at all. Waiting for "readyok" puts an end to what they printed, so
  // that silence shows as an empty list.
  EXPECT_TRUE(p.Send("isready"));
  bool found = false;
  std::vector<std::string> out = p.ReadUntil("readyok", 10000, &found);
  EXPECT_TRUE(found);
  if (!out.empty()) out.pop_back();
  return out;
}

// Each test makes its own engine, so options set in one do not reach another. The member p is
// built before the constructor body runs, so the body can already read and drop the startup
// output.
struct Started {
  EngineProcess p{HALDRIN_PATH};
  Started() { Replies(p, {}); }  // the banner
};

// The reply is compared in order, so a new option or a changed range or default has to be entered
// in the list at the place where the engine prints it.
TEST(UciReply, IdentificationTwentyEightOptionsAndUciok) {
  Started e;
  std::vector<std::string> out = Replies(e.p, {"uci"});
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], "id name Haldrin-Beta verzione 271828-Beta");
  // Steps over the author lines, whose text and number are left open; i > 1 afterwards means there
  // was at least one. The bound on i keeps out.begin() + i within the vector below.
  size_t i = 1;
  while (i < out.size() && out[i].rfind("id author", 0) == 0) i++;
  EXPECT_GT(i, 1u);
  const std::vector<std::string> options = {
      "option name Hash type spin min 1 max 65536 default 32",
      "option name PawnsHash type spin min 1 max 1024 default 2",
      "option name TitanicMode (Capitalist!) type check default false",
      "option name TitanicCPUsSizings (Capitalist!) type spin min 1 max 4 default 1",
      "option name Ponder type check default false",
      "option name VerifyNullMove type check default true",
      "option name AlternativeTimeUsage (beta) type check default false",
      "option name AllowInstantMoveFromHash (ponder off only) type check default true",
      "option name BufferTime (milliseconds) type spin min 0 max 10000 default 0",
      "option name OutputDelay (milliseconds) type spin min 0 max 60000 default 0",
      "option name ZelphTripleBaseDirectory type string default NULL",
      "option name LoadZelphTripleBases type button",
      "option name ZelphTotalBaseDirectory type string default NULL",
      "option name RegisterZelphTotalBases type button",
      "option name ZelphTotalBaseCacheSize type spin min 1 max 1024 default 1",
      "option name MultiPV type spin min 1 max 250 default 1",
      "option name MultiCentiPawnPV type spin min 1 max 65535 default 65535",
      "option name RandomCount type spin min 0 max 8 default 0",
      "option name RandomBits type spin min 1 max 3 default 1",
      "option name UCI_BishopPairScale (centipawns) type spin min 0 max 150 default 45",
      "option name UCI_PawnScale (centipawns) type spin min 50 max 200 default 100",
      "option name UCI_KnightScale (centipawns) type spin min 150 max 500 default 300",
      "option name UCI_BishopScale (centipawns) type spin min 150 max 500 default 310",
      "option name UCI_RookScale (centipawns) type spin min 300 max 700 default 500",
      "option name UCI_QueenScale (centipawns) type spin min 500 max 1500 default 950",
      "option name AlwaysAnalyze type check default false",
      "option name SendCurrmove type check default false",
      "option name GetFEN type button",
  };
  // The lambda builds the expected tail in place. Braces do not shield commas from the
  // preprocessor, so a comma outside parentheses in its body would split the macro's arguments.
  EXPECT_EQ(std::vector<std::string>(out.begin() + (long)i, out.end()), [&] {
    std::vector<std::string> v = options;
    v.push_back("uciok");
    return v;
  }());
  // "uci" with anything after it is another line.
  EXPECT_TRUE(Replies(e.p, {"uci ", "ucix"}).empty());
}

// The whole reply is compared, so an extra line fails as much as a wrong value. Numbers out of
// range go to the nearest limit, and the two hash sizes also come down to a power of two: 100
// gives 64, 33 gives 32, 3 gives 2. For Hash, "abc" gives the minimum, 1.
TEST(SetOption, EchoesAndClampsEveryOption) {
  struct Case {
    const char *line;
    std::vector<std::string> echo;
  };
  // An empty echo means the engine must stay silent. An option may be sent with or without the
  // part in parentheses, but its echo has one fixed name. A directory runs to the end of the line,
  // blanks included.
  const std::vector<Case> cases = {
      {"setoption name Hash value 100", {"Optional TranspositionalTabularSizing 64"}},
      {"setoption name Hash value 0", {"Optional TranspositionalTabularSizing 1"}},
      {"setoption name Hash value abc", {"Optional TranspositionalTabularSizing 1"}},
      {"setoption name TranspositionalTabularSizing value 33", {"Optional TranspositionalTabularSizing 32"}},
      {"setoption name PawnsHash value 3", {"Optional PawnsZobrist 2"}},
      {"setoption name PawnsZobrist value 99999999999999999999999", {"Optional PawnsZobrist 1024"}},
      {"setoption name PawnsHash value -5", {"Optional PawnsZobrist 1"}},
      {"setoption name TitanicCPUsSizings (Capitalist!) value 9", {"Optional TitanicCPUsSizings (Capitalist!) 4"}},
      {"setoption name TitanicCPUsSizings value 0", {"Optional TitanicCPUsSizings (Capitalist!) 1"}},
      {"setoption name TitanicMode (Capitalist!) value true", {}},
      {"setoption name TitanicMode value false", {}},
      {"setoption name BufferTime (milliseconds) value 20000", {"Optional BufferTime 10000"}},
      {"setoption name BufferTime value -1", {"Optional BufferTime 0"}},
      {"setoption name OutputDelay value 70000", {"Optional OutputDelay 60000"}},
      {"setoption name OutputDelay value 0", {"Optional OutputDelay 0"}},
      {"setoption name AlternativeTimeUsage (beta) value true", {"Optional AlternativeTimeUsage true"}},
      {"setoption name AlternativeTimeUsage value false", {"Optional AlternativeTimeUsage false"}},
      {"setoption name AllowInstantMoveFromHash value false", {"Optional AllowInstantMoveFromHash false"}},
      {"setoption name Ponder value True", {"Optional Ponder false"}},  // not "true": unchanged
      {"setoption name Ponder value true ", {"Optional Ponder false"}},
      {"setoption name Ponder value true", {"Optional Ponder true"}},
      {"setoption name Ponder value false", {"Optional Ponder false"}},
      {"setoption name UCI_BishopPairScale (centipawns) value 151", {"Optional UCI_BishopPairScale 150"}},
      {"setoption name UCI_PawnScale value 49", {"Optional UCI_PawnScale 50"}},
      {"setoption name UCI_KnightScale value 501", {"Optional UCI_KnightScale 500"}},
      {"setoption name UCI_BishopScale value 149", {"Optional UCI_BishopScale 150"}},
      {"setoption name UCI_RookScale value 701", {"Optional UCI_RookScale 700"}},
      {"setoption name UCI_QueenScale (centipawns) value 2000", {"Optional UCI_QueenScale 1500"}},
      {"setoption name VerifyNullMove value false", {"Optional VerifyNullMove false"}},
      {"setoption name VerifyNullMove value true", {"Optional VerifyNullMove true"}},
      {"setoption name ZelphTripleBaseDirectory value /tmp/some where",
       {"Optional ZelphTripleBaseDirectory /tmp/some where"}},
      {"setoption name ZelphTotalBaseDirectory value /x", {"Optional ZelphTotalBaseDirectory /x"}},
      {"setoption name AlwaysAnalyze value true", {"Optional AlwaysAnalyze true"}},
      {"setoption name AlwaysAnalyze value false", {"Optional AlwaysAnalyze false"}},
      {"setoption name SendCurrmove value true", {"Optional SendCurrmove true"}},
      {"setoption name RandomCount value 9", {"Optional RandomCount 8"}},
      {"setoption name RandomCount value -9", {"Optional RandomCount 0"}},
      {"setoption name RandomCount", {}},  // no value: nothing happens
      {"setoption name RandomBits value 0", {"Optional RandomBits 1"}},
      {"setoption name RandomBits value 4", {"Optional RandomBits 3"}},
      {"setoption name MultiPV value 300", {"Optional MultiPV 250"}},
      {"setoption name MultiPV value 0", {"Optional MultiPV 1"}},
      {"setoption name MultiCentiPawnPV value 70000", {"Optional MultiCentiPawnPV 65535"}},
      {"setoption name MultiCentiPawnPV value 0", {"Optional MultiCentiPawnPV 1"}},
      {"setoption name NoSuchOption value 3", {}},
      {"setoption name", {}},
      {"setoption Hash value 4", {}},  // "name" is part of the command
  };
  // All cases share this engine, so a value set by one row is still there for the next. The Ponder
  // rows with "True" and "true " expect "false" only because Ponder still has its default; they
  // must stay before the row that sets it.
  Started e;
  for (const Case &c : cases) EXPECT_EQ(Replies(e.p, {c.line}), c.echo) << c.line;
}

// The first size in the reply is the value sent, rounded down to a power of two and held within 1
// to 1024: 3 gives 2mb, 4096 gives 1024mb, and -7 gives 1mb.
TEST(SetOption, TotalBaseCacheSizeNeedsAtLeastOneMegabyte) {
  Started e;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3", "TotalBaseCache is 2mb + (1mb)"},       {"0", "TotalBaseCache is 1mb + (1mb)"},
      {"-7", "TotalBaseCache is 1mb + (1mb)"},      {"abc", "TotalBaseCache is 1mb + (1mb)"},
      {"4096", "TotalBaseCache is 1024mb + (1mb)"}, {"99999999999999999999", "TotalBaseCache is 1024mb + (1mb)"},
      {"1024", "TotalBaseCache is 1024mb + (1mb)"}, {"1", "TotalBaseCache is 1mb + (1mb)"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> out = Replies(e.p, {"setoption name ZelphTotalBaseCacheSize value " + c.first});
    EXPECT_EQ(out, std::vector<std::string>{c.second}) << c.first;
  }
}

// A fresh engine shows the start position without a "position" command. The last counter is
// expected to be 0 in both replies, even after three plies, while the half-move clock is 1 because
// g1f3 follows a pawn move.
TEST(SetOption, GetFenShowsTheCurrentPosition) {
  Started e;
  EXPECT_EQ(Replies(e.p, {"setoption name GetFEN"}),
            std::vector<std::string>{"info string rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"});
  EXPECT_EQ(Replies(e.p, {"position startpos moves e2e4 c7c5 g1f3", "setoption name GetFEN type button"}),
            std::vector<std::string>{"info string rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 0"});
}

TEST(SetOption, OverlongDirectoryIsCut) {
  Started e;
  const std::string dir(5000, 'd');
  std::vector<std::string> out = Replies(e.p, {"setoption name ZelphTotalBaseDirectory value " + dir});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "Optional ZelphTotalBaseDirectory " + dir.substr(0, 1023));
}

// The engine treats "nodes" and "mate" like "foo": it prints its error line, names the word and
// exits with status 1, so each line needs a process of its own.
TEST(Go, UnknownWordBeforeSearchmovesEndsTheEngine) {
  for (const char *line : {"go wtime 30000 winc 0 foo", "go nodes 1000", "go mate 3"}) {
    RunResult r = RunWithInput(HALDRIN_PATH, std::string(line) + "\nisready\n");
    // size() is unsigned, so with fewer than two lines size() - 2 would wrap and index far outside
    // the vector.
    ASSERT_GE(r.lines.size(), 2u);
    // The last word of the line is the offending one only in the first case, "foo". In the other
    // two it is the argument, 1000 or 3, while the engine stops at the word before it.
    std::string word = std::string(line).substr(std::string(line).rfind(' ') + 1);
    if (std::string(line) == "go nodes 1000") word = "nodes";
    if (std::string(line) == "go mate 3") word = "mate";
    EXPECT_EQ(r.lines[r.lines.size() - 2], "*** ERRORE ***") << line;
    EXPECT_EQ(r.lines.back(), "go string: " + word) << line;
    EXPECT_EQ(r.code, 1) << line;
  }
}

}  // namespace

// The command loop of haldrin as a GUI sees it: banner, readiness, exits and line
// handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

const std::vector<std::string> &kStartup = kHaldrinStartup;

int Count(const std::vector<std::string> &lines, const std::string &what) {
  return (int)std::count(lines.begin(), lines.end(), what);
}

TEST(CommandLoop, BannerThenReadyThenQuit) {
  RunResult r = RunWithInput(HALDRIN_PATH, "isready\nquit\n");
  std::vector<std::string> expected = kStartup;
  expected.push_back("readyok");
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.code, 0);
}

TEST(CommandLoop, ReadyokArrivesWhileTheInputStaysOpen) {
  EngineProcess p(HALDRIN_PATH);
  ASSERT_TRUE(p.Send("isready"));
  bool found = false;
  std::vector<std::string> lines = p.ReadUntil("readyok", 5000, &found);
  ASSERT_TRUE(found);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), kStartup);
  ASSERT_TRUE(p.Send("quit"));
  EXPECT_EQ(p.Wait(), 0);
}

TEST(CommandLoop, EndOfInputEndsTheEngineWithStatusZero) {
  RunResult r = RunWithInput(HALDRIN_PATH, "");
  EXPECT_EQ(r.lines, kStartup);
  EXPECT_EQ(r.code, 0);
  // A last line without its newline is not a command.
  r = RunWithInput(HALDRIN_PATH, "isready");
  EXPECT_EQ(Count(r.lines, "readyok"), 0);
  EXPECT_EQ(r.code, 0);
}

TEST(CommandLoop, CommandsMatchExactly) {
  struct Case {
    const char *input;
    int readyok;
  };
  const Case cases[] = {
      {"isready\r\n", 0},         // a carriage return makes the line differ
      {"isready \n", 0},          // so does a trailing blank
      {"isreadyx\n", 0},          // "isready" is not a prefix command
      {" isready\n", 0},          //
      {"quit \nisready\n", 1},    // "quit " is not "quit"
      {"quitx\nisready\n", 1},    //
      {"foo\nisready\n", 1},      // unknown lines are ignored
      {"\n\nisready\n", 1},       // empty lines too
      {"isready\nisready\n", 2},  //
      {"isready\nquit\nisready\n", 1},
  };
  for (const Case &c : cases) {
    RunResult r = RunWithInput(HALDRIN_PATH, c.input);
    EXPECT_EQ(Count(r.lines, "readyok"), c.readyok) << c.input;
    EXPECT_EQ(r.code, 0) << c.input;
  }
}

TEST(CommandLoop, OverlongLineIsDroppedWhole) {
  // 70,000 characters, longer than the line buffer, that would read as "isready" if
  // the tail were kept.
  std::string input(70000 - 7, 'x');
  input += "isready\nisready\n";
  RunResult r = RunWithInput(HALDRIN_PATH, input);
  EXPECT_EQ(Count(r.lines, "readyok"), 1);
  EXPECT_EQ(r.code, 0);
  // Lines at the buffer's limit and one character over it leave the next line intact.
  std::string fits = "isready" + std::string(65534 - 7, ' ') + "\n";
  std::string over = "isready" + std::string(65535 - 7, ' ') + "\n";
  r = RunWithInput(HALDRIN_PATH, fits + over + "isready\n");
  EXPECT_EQ(Count(r.lines, "readyok"), 1);
}

TEST(CommandLoop, ClosedOutputDoesNotKillTheEngine) {
  EngineProcess p(HALDRIN_PATH);
  p.CloseOutput();
  p.Send("isready");
  p.Send("isready");
  p.Send("quit");
  EXPECT_EQ(p.Wait(), 0);
}

TEST(CommandLoop, StopAndPonderhitWithoutSearchChangeNothing) {
  RunResult r = RunWithInput(HALDRIN_PATH, "stop\nponderhit\nucinewgame\nisready\n");
  std::vector<std::string> expected = kStartup;
  expected.push_back("readyok");
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.code, 0);
}

}  // namespace

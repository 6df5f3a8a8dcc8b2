// Runs zelphbuild as a user would, in a working directory of the test's choice.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "engine_process.h"

inline RunResult Zelphbuild(const std::string &cwd, const std::vector<std::string> &args, int timeout_ms = 600000) {
  return RunWithInput(ZELPHBUILD_PATH, "", timeout_ms, args, cwd);
}

// The lines with their timings replaced by "T", so that runs compare.
inline std::vector<std::string> Untimed(const std::vector<std::string> &lines) {
  static const std::regex seconds("[0-9]+\\.[0-9]+s");
  std::vector<std::string> out;
  for (const std::string &l : lines) out.push_back(std::regex_replace(l, seconds, "Ts"));
  return out;
}

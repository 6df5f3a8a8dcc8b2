// Runs zelphbuild as a user would, in a working directory of the test's choice.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine_process.h"

// Whether `l` is one of the lines.
inline bool Contains(const std::vector<std::string> &lines, const std::string &l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

inline RunResult Zelphbuild(const std::string &cwd, const std::vector<std::string> &args, int timeout_ms = 600000) {
  return RunWithInput(ZELPHBUILD_PATH, "", timeout_ms, args, cwd);
}

// Runs zelphbuild with no file it writes allowed to grow past `max_bytes`: a write
// beyond that fails as on a full disk.  zelphbuild inherits the limit and the ignored
// signal that such a write raises; this process writes no file meanwhile.
inline RunResult ZelphbuildWithFilesUpTo(const std::string &cwd, const std::vector<std::string> &args,
                                         rlim_t max_bytes) {
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  const struct rlimit limit = {max_bytes, old.rlim_max};
  void (*signal_before)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  RunResult r = Zelphbuild(cwd, args);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, signal_before);
  return r;
}

// Starts zelphbuild in `cwd` with its output thrown away, for a caller that watches
// its files and signals or waits for it.
inline pid_t StartZelphbuild(const std::string &cwd, const std::vector<std::string> &args) {
  std::vector<std::string> all = {ZELPHBUILD_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    for (int fd = 0; fd <= 2; fd++) dup2(null, fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The lines with their timings (a number with a decimal point and an "s") replaced by
// "T", so that runs compare.
inline std::string Untimed(const std::string &l) {
  std::string out;
  for (size_t i = 0; i < l.size();) {
    size_t j = i;
    while (j < l.size() && isdigit((unsigned char)l[j])) j++;
    size_t k = j < l.size() && l[j] == '.' && j > i ? j + 1 : j;
    size_t m = k;
    while (m < l.size() && isdigit((unsigned char)l[m])) m++;
    if (k > j && m > k && m < l.size() && l[m] == 's') {
      out += "Ts";
      i = m + 1;
    } else {
      out += l.substr(i, j > i ? j - i : 1);
      i = j > i ? j : i + 1;
    }
  }
  return out;
}

inline std::vector<std::string> Untimed(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (const std::string &l : lines) out.push_back(Untimed(l));
  return out;
}

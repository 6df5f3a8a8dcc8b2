// Drives a program through pipes, the way a chess GUI or a user at a terminal does.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Who a started program runs as.  A file without read permission still reads for
// root, so a test run as root starts the program as the user "nobody" to meet such a
// file as every other user does; run as anyone else, the program runs as the test.
enum class RunAs { kTester, kUnprivileged };

// The first of `paths` (with every directory above it) that the program could not
// read, or list and enter, when started with kUnprivileged; "" when it can reach all.
std::string UnreachableWhenUnprivileged(const std::vector<std::string> &paths);

class EngineProcess {
 public:
  // Starts `path` with `args` in the directory `cwd` (the current one when empty).
  explicit EngineProcess(const std::string &path, const std::vector<std::string> &args = {},
                         const std::string &cwd = "", RunAs as = RunAs::kTester);
  ~EngineProcess();
  EngineProcess(const EngineProcess &) = delete;
  EngineProcess &operator=(const EngineProcess &) = delete;

  // Writes the line and a newline.  Returns false when the pipe is closed.
  bool Send(const std::string &line);
  bool SendRaw(const std::string &bytes);
  void CloseInput();
  // Closes our end of the program's standard output.
  void CloseOutput();

  // Next line of output without its newline; false on time-out or end of output.
  bool ReadLine(std::string *line, int timeout_ms = 10000);
  // Lines up to and including the first that begins with `prefix`; `found` tells
  // whether it came before the time-out or the end of output.
  std::vector<std::string> ReadUntil(const std::string &prefix, int timeout_ms = 10000, bool *found = nullptr);
  // Every line until the end of output.
  std::vector<std::string> ReadAll(int timeout_ms = 10000);

  // Waits for the program to end: its exit code, 128 + signal when a signal ended it,
  // or -1 on time-out.
  int Wait(int timeout_ms = 10000);

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  bool eof_ = false;
  int status_ = -2;
};

// The lines haldrin prints when it starts.
extern const std::vector<std::string> kHaldrinStartup;

// Sends `lines`, closes the input and returns every output line and the exit code.
struct RunResult {
  std::vector<std::string> lines;
  int code;
};
RunResult RunWithInput(const std::string &path, const std::string &input, int timeout_ms = 20000,
                       const std::vector<std::string> &args = {}, const std::string &cwd = "",
                       RunAs as = RunAs::kTester);

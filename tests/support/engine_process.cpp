/*
 * Starts a program with its standard input and output on two pipes and exchanges lines with it
 * under time limits. Output bytes gather in buffer_, from which ReadLine cuts lines; ReadUntil and
 * ReadAll loop over ReadLine with one deadline for the whole call. status_ stays -2 until Wait has
 * collected the child, and the destructor goes by it to see whether a child is left. RunWithInput
 * gives the usual order: send, close the input so that the program meets its end, drain the
 * output, then wait.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
long long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The user and group "nobody".
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// In a child process: gives up root for "nobody", with no supplementary groups.
// False when that fails; true, changing nothing, when the process is not root.
bool BecomeUnprivileged() {
  if (geteuid() != 0) return true;
  // setuid comes last because the two calls before it need the root rights that it gives up.
  return setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0;
}

}  // namespace

std::string UnreachableWhenUnprivileged(const std::vector<std::string> &paths) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!BecomeUnprivileged()) _exit(255);
    // The answer travels in the one-byte exit status: 0 for all reachable, i + 1 for the first
    // path that fails, 255 for a failed change of user. The bound stops at index 253, status 254,
    // so no path can collide with 255.
    for (size_t i = 0; i < paths.size() && i < 254; i++)
      if (access(paths[i].c_str(), R_OK | X_OK) != 0) _exit((int)i + 1);
    _exit(0);
  }
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return "(no child process)";
  const int code = WEXITSTATUS(st);
  if (code == 0) return "";
  if (code == 255) return "(cannot become nobody)";
  return paths[code - 1];
}

EngineProcess::EngineProcess(const std::string &path, const std::vector<std::string> &args, const std::string &cwd,
                             RunAs as) {
  // With the signal ignored, a write to a program that has gone fails with an error, which SendRaw
  // turns into false, instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) abort();
  pid_ = fork();
  if (pid_ == 0) {
    // The harness ignores SIGPIPE for itself; the program must start with the default
    // action, as it would from a GUI, so that its own handling is what gets tested.
    signal(SIGPIPE, SIG_DFL);
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    // The child must not keep the write end of its own input, or it would never see end of file
    // there.
    close(to_child[0]);
    close(to_child[1]);
    close(from_child[0]);
    close(from_child[1]);
    // Root is given up before chdir and execv, so the directory and the program file are also
    // reached with the rights of nobody.
    if (as == RunAs::kUnprivileged && !BecomeUnprivileged()) _exit(126);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(to_child[0]);
  // Our copy of the write end must go, or read() would not report the end of output after the
  // program exits.
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
}

EngineProcess::~EngineProcess() {
  CloseInput();
  CloseOutput();
  // The pipes are closed first so that a program waiting for input can end by itself; it gets two
  // seconds before SIGKILL.
  if (status_ == -2 && pid_ > 0) {
    if (Wait(2000) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
}

bool EngineProcess::Send(const std::string &line) { return SendRaw(line + "\n"); }

bool EngineProcess::SendRaw(const std::string &bytes) {
  if (in_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A pipe may accept only part of the bytes, so the loop goes on from where the last write
    // stopped.
    done += (size_t)n;
  }
  return true;
}

void EngineProcess::CloseInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

void EngineProcess::CloseOutput() {
  if (out_ >= 0) close(out_);
  out_ = -1;
}

bool EngineProcess::ReadLine(std::string *line, int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    // Buffered lines are served before the clock is looked at, so a line already received is
    // returned even with a time-out of 0.
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    if (eof_ || out_ < 0) {
      // Text left without a newline at the end of output is handed out once as a last line.
      if (!buffer_.empty()) {
        *line = buffer_;
        buffer_.clear();
        return true;
      }
      return false;
    }
    long long left = deadline - NowMs();
    if (left <= 0) return false;
    struct pollfd p = {out_, POLLIN, 0};
    int r = poll(&p, 1, (int)left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      eof_ = true;
    else
      buffer_.append(chunk, (size_t)n);
  }
}

std::vector<std::string> EngineProcess::ReadUntil(const std::string &prefix, int timeout_ms, bool *found) {
  std::vector<std::string> lines;
  long long deadline = NowMs() + timeout_ms;
  std::string line;
  if (found) *found = false;
  while (ReadLine(&line, (int)std::max(0LL, deadline - NowMs()))) {
    lines.push_back(line);
    if (line.compare(0, prefix.size(), prefix) == 0) {
      if (found) *found = true;
      break;
    }
  }
  return lines;
}

std::vector<std::string> EngineProcess::ReadAll(int timeout_ms) {
  std::vector<std::string> lines;
  long long deadline = NowMs() + timeout_ms;
  std::string line;
  while (ReadLine(&line, (int)std::max(0LL, deadline - NowMs()))) lines.push_back(line);
  return lines;
}

int EngineProcess::Wait(int timeout_ms) {
  // A child can be collected only once, so later calls answer from the stored status.
  if (status_ != -2) return status_;
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (NowMs() >= deadline) return -1;
    struct timespec ts = {0, 2000000};
    nanosleep(&ts, nullptr);
  }
}

const std::vector<std::string> kHaldrinStartup = {
    "Haldrin-Beta verzione 271828-Beta",
    "Capitalist multicore mode compiled",
    "ZelphBases enabled by compile",
    "TotalBaseCache is 1mb + (1mb)",
};

RunResult RunWithInput(const std::string &path, const std::string &input, int timeout_ms,
                       const std::vector<std::string> &args, const std::string &cwd, RunAs as) {
  EngineProcess p(path, args, cwd, as);
  p.SendRaw(input);
  p.CloseInput();
  RunResult r;
  // Reading and waiting each get the full timeout_ms, so a call can take about twice that.
  r.lines = p.ReadAll(timeout_ms);
  r.code = p.Wait(timeout_ms);
  return r;
}

// Fatal exits of the builder.  Any thread may end the build: the message is written
// and flushed, the work and temporary files of the build in progress are removed so
// that nothing half-made is left behind, and the process ends at once without running
// static destructors under threads that may still be running.
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Zelph_gen_mossa.h"

namespace {

std::mutex files_lock;
std::vector<std::string> &Files() {
  static std::vector<std::string> *files = new std::vector<std::string>;
  return *files;
}
std::atomic<bool> ending{false};

// The first thread to end the process goes on; any other waits for it to end it.
void ClaimTheEnd() {
  if (ending.exchange(true))
    for (;;) pause();
}

void RemoveFiles() {
  std::lock_guard<std::mutex> g(files_lock);
  for (const std::string &f : Files()) unlink(f.c_str());
}

}  // namespace

void RemoveOnFatal(const char *path) {
  std::lock_guard<std::mutex> g(files_lock);
  Files().emplace_back(path);
}

void ForgetOnFatal(const char *path) {
  std::lock_guard<std::mutex> g(files_lock);
  std::vector<std::string> &f = Files();
  for (size_t i = 0; i < f.size(); i++)
    if (f[i] == path) {
      f.erase(f.begin() + (long)i);
      return;
    }
}

void BuilderFatal(const char *fmt, ...) {
  ClaimTheEnd();
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  fflush(stdout);
  RemoveFiles();
  EndProcess(1);
}

void BuilderEnding() {
  ClaimTheEnd();
  fflush(stdout);
  RemoveFiles();
}

// Files the builder writes: every failure ends the build with the file's name, and a
// file being written is removed by a fatal exit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Zelph_gen_mossa.h"

struct OutFile {
  char path[BUILD_PATH];
  FILE *F = nullptr;

  void Open(const char *p) {
    snprintf(path, sizeof path, "%s", p);
    F = FreshFile(path);
  }
  void Write(const void *data, size_t n) {
    if (n && fwrite(data, 1, n, F) != n) BuilderFatal("Cannot write %s: %s\n", path, strerror(errno));
  }
  // Flushes the file to the disk and closes it.
  void Close() {
    if (fflush(F) != 0 || fsync(fileno(F)) != 0) BuilderFatal("Cannot write %s: %s\n", path, strerror(errno));
    if (fclose(F) != 0) {
      F = nullptr;
      BuilderFatal("Cannot write %s: %s\n", path, strerror(errno));
    }
    F = nullptr;
  }
};

inline void SyncDirectory(const char *dir) {
  const int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

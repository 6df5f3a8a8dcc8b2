// Files the builder writes: every failure ends the build with the file's name, and a
// file being written is removed by a fatal exit.  The files of a table are written
// under temporary names and put under their own names only when they are complete.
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

// Puts a pair of finished files, written and flushed under temporary names, under
// their own names.  An older index of the name goes first, then the data file takes
// its name and the index file last, so that no reader finds an index beside data
// that is not complete or not its own; a fatal exit in between removes the data file.
inline void InstallPair(const char *dir, const char *data_tmp, const char *data_path, const char *index_tmp,
                        const char *index_path) {
  if (unlink(index_path) != 0 && errno != ENOENT) BuilderFatal("Cannot replace %s: %s\n", index_path, strerror(errno));
  if (rename(data_tmp, data_path) != 0) BuilderFatal("Cannot rename %s: %s\n", data_tmp, strerror(errno));
  ForgetOnFatal(data_tmp);
  RemoveOnFatal(data_path);
  if (rename(index_tmp, index_path) != 0) BuilderFatal("Cannot rename %s: %s\n", index_tmp, strerror(errno));
  ForgetOnFatal(index_tmp);
  ForgetOnFatal(data_path);
  SyncDirectory(dir);
}

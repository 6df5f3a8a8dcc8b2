// Files the builder creates in a table directory.  A name there may already stand for
// something else: an older work file, or a link that someone planted to make the
// build write over another file.  Every file is therefore made afresh under its name.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Zelph_gen_mossa.h"

namespace {

FILE *Create(const char *path) {
  if (unlink(path) != 0 && errno != ENOENT) return nullptr;
  const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE *F = fdopen(fd, "w+b");
  if (!F) {
    const int e = errno;
    close(fd);
    unlink(path);
    errno = e;
  }
  return F;
}

}  // namespace

FILE *FreshFile(const char *path) {
  FILE *F = Create(path);
  if (!F) BuilderFatal("Cannot create %s: %s\n", path, strerror(errno));
  RemoveOnFatal(path);
  return F;
}

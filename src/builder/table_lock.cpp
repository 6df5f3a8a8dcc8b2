// Claims on the tables being built.  Every table a process builds is claimed by an
// exclusive lock on a lock file in the table's directory, held until the table is
// finished, so that two builders working in one directory never write one table's
// work and final files at once.  The lock goes with its process, so a build that was
// killed leaves nothing that blocks the next one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Zelph_gen_mossa.h"

TableLock::TableLock(const char *dir, const char *file) {
  snprintf(path, sizeof path, "%s/LOCK.%s", dir, file);
  for (;;) {
    // A lock file is only ever a plain file with one name: anything else under its
    // name (a link, which would make the lock create or hold another file) is
    // removed and the lock file made anew.
    fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno != ELOOP) BuilderFatal("Cannot create %s: %s\n", path, strerror(errno));
    struct stat own;
    if (fd < 0 || fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_nlink != 1) {
      if (fd >= 0) close(fd);
      if (unlink(path) != 0) BuilderFatal("Cannot create %s: %s\n", path, strerror(errno));
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      close(fd);
      if (e == EWOULDBLOCK) BuilderFatal("%s is being built by another zelphbuild (%s)\n", file, path);
      BuilderFatal("Cannot lock %s: %s\n", path, strerror(e));
    }
    // The file may have been removed by the process that held it before: the lock
    // counts only on the file that the name still stands for.
    struct stat held, named;
    if (fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
      break;
    close(fd);
  }
  RemoveOnFatal(path);
}

TableLock::~TableLock() {
  unlink(path);
  ForgetOnFatal(path);
  close(fd);
}

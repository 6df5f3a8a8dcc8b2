// Opening table files for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ZelphTotalBase.h"

FILE *apri_tabella(const char *path, uint64 *size) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, which may never come;
  // with it the open returns at once, and the file is kept only when it is regular.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto refuse = [fd](int err) -> FILE * {
    close(fd);
    errno = err;
    return nullptr;
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return refuse(errno);
  if (!S_ISREG(st.st_mode)) return refuse(0);
  // Reads of a regular file never wait; the flag is cleared all the same, so that the
  // stream behaves as one that fopen opened.
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return refuse(errno);
  FILE *F = fdopen(fd, "rb");
  if (!F) return refuse(errno);
  if (size) *size = (uint64)st.st_size;
  return F;
}

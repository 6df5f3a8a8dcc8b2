// Opening table files for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "ZelphTotalBase.h"

namespace {

// The longest pause between two opens of a file under a lease, in milliseconds.
constexpr long LEASE_PAUSE_MAX = 50;

// Opens without waiting, except for a lease: while another process holds a write
// lease on the file (a file server does while a client writes it), the open fails with
// EWOULDBLOCK, having told the holder to give the lease up, until the holder does so
// or the kernel takes the lease away.  The open is tried again after a pause that
// grows from 1 ms to LEASE_PAUSE_MAX, so it waits as long as the lease lasts and no
// longer; a FIFO, whose open never fails so, is never waited for.
int open_lease_waiting(const char *path) {
  for (long pause = 1;; pause = pause * 2 < LEASE_PAUSE_MAX ? pause * 2 : LEASE_PAUSE_MAX) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || (errno != EWOULDBLOCK && errno != EAGAIN)) return fd;
    const struct timespec wait = {0, pause * 1000 * 1000};
    nanosleep(&wait, nullptr);
  }
}

}  // namespace

FILE *apri_tabella(const char *path, uint64 *size) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, which may never come;
  // with it the open returns at once, and the file is kept only when it is regular.
  const int fd = open_lease_waiting(path);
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

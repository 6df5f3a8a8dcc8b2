// Claims on the tables being built.  Every table a process builds or re-indexes is
// claimed by an exclusive lock on a lock file in the table's directory, held until the
// table or its copy is finished, so that two builders working in one directory never
// write one table's work and final files at once.  The lock goes with its process, so
// a build that was killed leaves nothing that blocks the next one; the files it leaves
// are removed by the next run that finds the table complete.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Zelph_gen_mossa.h"

TableLock::TableLock(const char *dir, const char *file, bool must) {
  snprintf(path, sizeof path, "%s/LOCK.%s", dir, file);
  char why[BUILD_PATH + 128];
  held = Take(file, why, sizeof why);
  if (held)
    RemoveOnFatal(path);
  else if (must)
    BuilderFatal("%s\n", why);
}

bool TableLock::Take(const char *file, char *why, size_t size) {
  for (;;) {
    // A lock file is only ever a plain file with one name: anything else under its
    // name (a link, which would make the lock create or hold another file) is
    // removed and the lock file made anew.
    fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && errno != ELOOP) {
      snprintf(why, size, "Cannot create %s: %s", path, strerror(errno));
      return false;
    }
    struct stat own;
    if (fd < 0 || fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_nlink != 1) {
      if (fd >= 0) close(fd);
      if (unlink(path) != 0) {
        snprintf(why, size, "Cannot create %s: %s", path, strerror(errno));
        return false;
      }
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      close(fd);
      if (e == EWOULDBLOCK)
        snprintf(why, size, "%s is being built by another zelphbuild (%s)", file, path);
      else
        snprintf(why, size, "Cannot lock %s: %s", path, strerror(e));
      return false;
    }
    // The file may have been removed by the process that held it before: the lock
    // counts only on the file that the name still stands for.
    struct stat held_file, named;
    if (fstat(fd, &held_file) == 0 && lstat(path, &named) == 0 && held_file.st_ino == named.st_ino &&
        held_file.st_dev == named.st_dev)
      return true;
    close(fd);
  }
}

TableLock::~TableLock() {
  if (!held) return;
  unlink(path);
  ForgetOnFatal(path);
  close(fd);
}

std::string TableDirectory(const ZelphTotalBase *tb) {
  std::string dir = tb->DIR_NOME;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

void ClearLeftovers(const ZelphTotalBase *tb) {
  const std::string dir = TableDirectory(tb);
  std::vector<std::string> prefixes = {"LOCK.", "RIMA.", "MARC.",       "VITT.",
                                       "PERD.", "SUPP.", ".part.COMP.", std::string(".part.") + COMPRESSA_PREFISSO};
  // The temporary files of a re-indexed copy.
  prefixes.push_back(".part.NEWCOMP.");
  prefixes.push_back(std::string(".part.NEW") + COMPRESSA_PREFISSO);
  for (int g = 0; g < SUPP_GROUPS; g++) prefixes.push_back("SUPP" + std::to_string(g) + ".");
  std::vector<std::string> left;
  for (const std::string &p : prefixes) {
    const std::string f = dir + "/" + p + tb->string;
    struct stat st;
    if (lstat(f.c_str(), &st) == 0) left.push_back(f);
  }
  if (left.empty()) return;
  // A table that another zelphbuild is building has its files in use: they stay.
  TableLock lock(dir.c_str(), tb->string, false);
  if (!lock.held) return;
  for (const std::string &f : left)
    if (f != lock.path) unlink(f.c_str());
}

#pragma once
// For the tests of trees deeper than a path can be long: the descriptors the
// process holds (a walk must give back what it opened), and taking such a
// tree apart again, which QTemporaryDir cannot do because it removes by path.
#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide::test {

// Descriptors this process holds now (with the one that counts them).
inline int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

// Takes up the free descriptor numbers below the highest one the process
// holds (an inherited descriptor may sit far above the rest) with descriptors
// of /dev/null, each added to `fillers`; returns the lowest descriptor limit
// at which none is spare.
inline int fillFreeDescriptors(std::vector<int>& fillers) {
  int highest = 2;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
    ::closedir(d);
  }
  for (;;) {
    const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (filler < 0) break;
    if (filler > highest) {
      ::close(filler);
      break;
    }
    fillers.push_back(filler);
  }
  return highest + 1;
}

// Removes a chain of folders of any depth from `first` in `top` down, each
// holding files besides at most one folder: the folder below moves up into
// `top` in place of the one removed, so no path ever gets long and no more
// than two descriptors are held. What `top` itself holds otherwise stays.
inline void removeFolderChain(const QByteArray& top, const QByteArray& first) {
  const int topFd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (topFd < 0) return;
  QByteArray current = first;
  for (int step = 0; !current.isEmpty(); ++step) {
    const int fd = ::openat(topFd, current.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) break;
    DIR* d = ::fdopendir(fd);
    QByteArray below;
    std::vector<QByteArray> files;
    while (const dirent* e = ::readdir(d)) {
      const QByteArray n(e->d_name);
      if (n == "." || n == "..") continue;
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        // Some file systems leave the kind to a stat of its own.
        struct stat st {};
        folder = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
      }
      if (folder)
        below = n;
      else
        files.push_back(n);
    }
    for (const QByteArray& f : files) ::unlinkat(fd, f.constData(), 0);
    const QByteArray next = below.isEmpty() ? QByteArray() : "up" + QByteArray::number(step);
    if (!below.isEmpty()) ::renameat(fd, below.constData(), topFd, next.constData());
    ::closedir(d);
    ::unlinkat(topFd, current.constData(), AT_REMOVEDIR);
    current = next;
  }
  ::close(topFd);
}

}  // namespace tide::test

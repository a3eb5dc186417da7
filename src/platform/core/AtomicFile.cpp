#include "platform/core/AtomicFile.h"

#include "platform/core/Volumes.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tide {

namespace {

// The links one path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;
constexpr int kSuffixLength = 6;

class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : mFd(fd) {}
  Fd(Fd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.mFd, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  void reset(int fd = -1) {
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
  }

private:
  int mFd = -1;
};

int errnoOr(int fallback) { return errno ? errno : fallback; }

// A link root made is part of the system (or was put there by the one user
// who can write anything anyway); one of ours is the user's own.
bool trustedLinkOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

QList<QByteArray> componentsOf(const QByteArray& path) {
  QList<QByteArray> parts = path.split('/');
  parts.removeAll(QByteArray());
  // "name/" names a folder: it ends with "." so the end of the walk finds one.
  if (path.endsWith('/')) parts.append(".");
  return parts;
}

// Where the file goes: the folder it is written in, opened, and its name
// there; whether something is at that name now, and what.
struct Target {
  Fd folder;
  QByteArray name;
  bool exists = false;
  struct stat st {};
};

// Reads the link `fd` (opened with O_PATH | O_NOFOLLOW) stands for, after
// checking whose it is; 0 or the error.
int followLink(const Fd& fd, const struct stat& st, int& links, QByteArray& target) {
  if (!trustedLinkOwner(st.st_uid)) return EACCES;
  if (++links > kMaxLinks) return ELOOP;
  QByteArray buffer(st.st_size > 0 ? st.st_size + 1 : 4096, Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::readlinkat(fd.get(), "", buffer.data(), size_t(buffer.size()));
    if (n < 0) return errnoOr(EIO);
    if (n < buffer.size()) {
      target = buffer.left(n);
      return target.isEmpty() ? ENOENT : 0;
    }
    buffer.resize(buffer.size() * 2);  // it grew since it was looked at
  }
}

// Walks `path` one name at a time from the root (or the working folder),
// never following a link without checking whose it is, and making missing
// folders when asked. 0 or the error.
int findTarget(const QByteArray& path, bool makeFolder, Target& out) {
  QList<QByteArray> rest = componentsOf(path);
  if (rest.isEmpty()) return path.isEmpty() ? ENOENT : EISDIR;
  const bool absolute = path.startsWith('/');
  Fd folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errnoOr(EIO);
  int links = 0;
  while (!rest.isEmpty()) {
    const QByteArray name = rest.takeFirst();
    const bool last = rest.isEmpty();
    if (name == "." || name == "..") {
      if (last) return EISDIR;
      if (name == "..") {
        Fd up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up.valid()) return errnoOr(EIO);
        folder = std::move(up);
      }
      continue;
    }
    Fd fd(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT && !last && makeFolder) {
      if (::mkdirat(folder.get(), name.constData(), 0777) != 0 && errno != EEXIST) return errnoOr(EIO);
      fd.reset(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd.valid()) {
      if (errno != ENOENT || !last) return errnoOr(EIO);
      out.folder = std::move(folder);
      out.name = name;
      out.exists = false;
      return 0;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errnoOr(EIO);
    if (S_ISLNK(st.st_mode)) {
      QByteArray target;
      if (const int e = followLink(fd, st, links, target)) return e;
      rest = componentsOf(target) + rest;
      if (rest.isEmpty()) return EISDIR;  // a link to "/"
      if (target.startsWith('/')) {
        folder.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) return errnoOr(EIO);
      }
      continue;
    }
    if (last) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      out.folder = std::move(folder);
      out.name = name;
      out.exists = true;
      out.st = st;
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    folder = std::move(fd);
  }
  return ENOENT;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "<name>.XXXXXX" with six letters of both cases: how this writer, and Qt's
// save file before it, name a temporary. A suffix of one case only is taken
// for the user's own ("notes.backup"), never for one of ours.
bool isTemporaryName(const QByteArray& e, const QByteArray& name) {
  if (e.size() != name.size() + 1 + kSuffixLength || !e.startsWith(name) || e[name.size()] != '.') return false;
  bool upper = false, lower = false;
  for (qsizetype i = name.size() + 1; i < e.size(); ++i) {
    if (!isLetter(e[i])) return false;
    (e[i] >= 'a' ? lower : upper) = true;
  }
  return upper && lower;
}

QByteArray temporaryName(const QByteArray& name) {
  QByteArray suffix(kSuffixLength, 'a');
  auto* random = QRandomGenerator::global();
  do {
    for (char& c : suffix) {
      const int n = int(random->bounded(52));
      c = char(n < 26 ? 'a' + n : 'A' + n - 26);
    }
  } while (!isTemporaryName(name + '.' + suffix, name));
  return name + '.' + suffix;
}

// Removes what an earlier write of `name` left behind when it was killed: a
// regular file of ours, with no other name, that no write holds (each write
// locks its temporary for as long as it lives).
void removeStaleTemporaries(const Fd& folder, const QByteArray& name) {
  const int listFd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  QList<QByteArray> stale;
  while (const dirent* entry = ::readdir(dir))
    if (const QByteArray entryName(entry->d_name); isTemporaryName(entryName, name)) stale.append(entryName);
  ::closedir(dir);
  for (const QByteArray& entry : stale) {
    // Looked at before it is opened: opening a device can do something by itself.
    struct stat seen {};
    if (::fstatat(folder.get(), entry.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) continue;
    Fd fd(::openat(folder.get(), entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a write under way
    // Only the file just checked: a name swapped since is left alone.
    struct stat now {};
    if (::fstatat(folder.get(), entry.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino)
      continue;
    ::unlinkat(folder.get(), entry.constData(), 0);
  }
}

mode_t modeOf(QFileDevice::Permissions p) {
  mode_t mode = 0;
  if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser)) mode |= S_IRUSR;
  if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser)) mode |= S_IWUSR;
  if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser)) mode |= S_IXUSR;
  if (p & QFileDevice::ReadGroup) mode |= S_IRGRP;
  if (p & QFileDevice::WriteGroup) mode |= S_IWGRP;
  if (p & QFileDevice::ExeGroup) mode |= S_IXGRP;
  if (p & QFileDevice::ReadOther) mode |= S_IROTH;
  if (p & QFileDevice::WriteOther) mode |= S_IWOTH;
  if (p & QFileDevice::ExeOther) mode |= S_IXOTH;
  return mode;
}

int writeAll(int fd, const QByteArray& bytes) {
  const char* at = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, at, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errnoOr(EIO);
    at += n;
    left -= n;
  }
  return 0;
}

// Gives the unnamed file `fd` a temporary name in the folder; 0 or the error.
int nameUnnamed(const Fd& folder, int fd, const QByteArray& name, QByteArray& temporary) {
  const QByteArray self = volumes::descriptorPath(fd);
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    temporary = temporaryName(name);
    if (::linkat(AT_FDCWD, self.constData(), folder.get(), temporary.constData(), AT_SYMLINK_FOLLOW) == 0) return 0;
    e = errnoOr(EIO);
    // Without /proc, only a privileged process can name it through the descriptor itself.
    if (e == ENOENT) e = ::linkat(fd, "", folder.get(), temporary.constData(), AT_EMPTY_PATH) == 0 ? 0 : errnoOr(EIO);
  }
  if (e != 0) temporary.clear();  // no name of ours to remove
  return e;
}

// Writes the temporary and renames it over the target. The temporary is
// locked for as long as it lives, so a write of the same file elsewhere never
// takes it for a stale one. An unnamed temporary leaves nothing behind when
// the write is killed; where the volume cannot make one or it cannot be
// named, `namedInstead` asks for a named one.
int writeAndReplace(const Target& target, const QByteArray& bytes, mode_t mode, bool setMode, bool unnamed,
                    bool& namedInstead) {
  namedInstead = false;
  const mode_t createMode = setMode ? 0600 : 0666;
  Fd fd;
  QByteArray temporary;
  if (unnamed) {
    fd.reset(::openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (!fd.valid()) {
      namedInstead = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
      return errnoOr(EIO);
    }
  } else {
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
      temporary = temporaryName(target.name);
      fd.reset(::openat(target.folder.get(), temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, createMode));
      if (!fd.valid() && errno != EEXIST) return errnoOr(EIO);
    }
    if (!fd.valid()) return EEXIST;
  }
  ::flock(fd.get(), LOCK_EX | LOCK_NB);
  auto fail = [&](int e) {
    if (!temporary.isEmpty()) ::unlinkat(target.folder.get(), temporary.constData(), 0);
    return e;
  };
  if (setMode && ::fchmod(fd.get(), mode) != 0) return fail(errnoOr(EPERM));
  if (const int e = writeAll(fd.get(), bytes)) return fail(e);
  // The data reaches the disk before the name does, so a crash leaves the old file or the new one.
  if (::fsync(fd.get()) != 0) return fail(errnoOr(EIO));
  if (unnamed) {
    if (const int e = nameUnnamed(target.folder, fd.get(), target.name, temporary)) {
      namedInstead = e != EEXIST;
      return e;
    }
  }
  if (::renameat(target.folder.get(), temporary.constData(), target.folder.get(), target.name.constData()) != 0)
    return fail(errnoOr(EIO));
  return 0;
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, int& err, const AtomicWriteOptions& options) {
  err = 0;
  Target target;
  errno = 0;
  if (const int e = findTarget(QFile::encodeName(path), options.makeFolder, target)) {
    err = e;
    return false;
  }
  // A file its owner made read-only is not replaced behind its back, though the folder would allow it.
  // The name is asked again here, and may have changed since it was looked at: a link swapped in is
  // asked about itself, never its target, and a file gone meanwhile is simply made anew; either way
  // the rename below replaces what is then at the name.
  if (target.exists &&
      ::faccessat(target.folder.get(), target.name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
      errno != ENOENT) {
    err = errnoOr(EACCES);
    return false;
  }
  removeStaleTemporaries(target.folder, target.name);
  mode_t mode = 0;
  bool setMode = false;
  if (options.permissions != QFileDevice::Permissions{}) {
    mode = modeOf(options.permissions);
    setMode = true;
  } else if (target.exists && S_ISREG(target.st.st_mode)) {
    mode = target.st.st_mode & 0777;
    setMode = true;
  }
  errno = 0;
  bool namedInstead = false;
  int e = writeAndReplace(target, bytes, mode, setMode, true, namedInstead);
  if (namedInstead) e = writeAndReplace(target, bytes, mode, setMode, false, namedInstead);
  err = e;
  return e == 0;
}

}  // namespace tide

#include "platform/core/AtomicFile.h"

#include "platform/core/Volumes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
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

std::atomic<AtomicWriteHook> writeHook{nullptr};

void atStep(AtomicWriteStep step, const UniqueFd& folder, const QByteArray& name) {
  if (const AtomicWriteHook hook = writeHook.load(std::memory_order_acquire))
    hook(step, folder.get(), name.constData());
}

// Where the file goes: the folder it is written in, opened, and its name
// there; whether something is at that name now, and what.
struct Target {
  UniqueFd folder;
  QByteArray name;
  bool exists = false;
  struct stat st {};
  bool foreignLink = false;  // the walk stopped at another user's link
};

// Reads the link `fd` (opened with O_PATH | O_NOFOLLOW) stands for, after
// checking whose it is; 0 or the error.
int followLink(const UniqueFd& fd, const struct stat& st, int& links, QByteArray& target) {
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

// How often a name is opened again when what was opened there went before it
// could be looked at.
constexpr int kLooksAtAName = 16;

// Opens `name` in `folder` without following a link and looks at what is
// there: 0 and `fd` open on it, 0 and no `fd` when nothing is at the name, or
// the error. Another program that renames a file over the name between the
// open and the look (a second copy of the program saving the same file)
// leaves the descriptor on a file that no longer has a name. ntfs-3g (FUSE)
// then answers ENOENT, and a network volume ESTALE, though the name has been
// there all along: it is opened again, a bounded number of times, so a save
// does not fail for a moment in which someone else's save succeeded.
int lookAt(const UniqueFd& folder, const QByteArray& name, UniqueFd& fd, struct stat& st) {
  for (int look = 1;; ++look) {
    errno = 0;
    fd.reset(::openat(folder.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT ? 0 : errnoOr(EIO);
    atStep(AtomicWriteStep::NameOpened, folder, name);
    if (::fstat(fd.get(), &st) == 0) return 0;
    const int e = errnoOr(EIO);
    if ((e != ENOENT && e != ESTALE) || look == kLooksAtAName) return e;
  }
}

// Walks `path` one name at a time from the root (or the working folder),
// never following a link without checking whose it is, and making missing
// folders when asked. A link at the last name is followed too unless
// `followLast` is false; a folder there is refused when `fileOnly`. 0 or the
// error.
int findTarget(const QByteArray& path, bool makeFolder, Target& out, bool followLast = true, bool fileOnly = true) {
  QList<QByteArray> rest = componentsOf(path);
  if (rest.isEmpty()) return path.isEmpty() ? ENOENT : EISDIR;
  const bool absolute = path.startsWith('/');
  UniqueFd folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errnoOr(EIO);
  int links = 0;
  while (!rest.isEmpty()) {
    const QByteArray name = rest.takeFirst();
    const bool last = rest.isEmpty();
    if (name == "." || name == "..") {
      if (last) return EISDIR;
      if (name == "..") {
        UniqueFd up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up.valid()) return errnoOr(EIO);
        folder = std::move(up);
      }
      continue;
    }
    UniqueFd fd;
    struct stat st {};
    if (const int e = lookAt(folder, name, fd, st)) return e;
    if (!fd.valid() && !last && makeFolder) {
      if (::mkdirat(folder.get(), name.constData(), 0777) != 0 && errno != EEXIST) return errnoOr(EIO);
      if (const int e = lookAt(folder, name, fd, st)) return e;
    }
    if (!fd.valid()) {
      if (!last) return ENOENT;
      out.folder = std::move(folder);
      out.name = name;
      out.exists = false;
      return 0;
    }
    if (S_ISLNK(st.st_mode) && (followLast || !last)) {
      QByteArray target;
      out.foreignLink = !trustedLinkOwner(st.st_uid);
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
      if (S_ISDIR(st.st_mode) && fileOnly) return EISDIR;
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

// A temporary that must have a name (where the volume makes no unnamed files,
// or for the moment between naming one and renaming it) is called
// ".<name>.tidemarker-temp-" and eight letters or digits: hidden, and a name
// no person gives a file of their own. The sweep removes nothing else, so a
// user's "<name>.Backup" or a leftover of Qt's save file ("<name>.XXXXXX",
// harmless where it is) is never taken for one of ours.
constexpr char kTemporaryMarker[] = ".tidemarker-temp-";
constexpr qsizetype kRandomLength = 8;
// The longest name the usual volumes take (ext4, xfs, btrfs, tmpfs: bytes;
// NTFS: UTF-16 units, never fewer than bytes of UTF-8).
constexpr qsizetype kMaxNameBytes = 255;

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What comes before the random part of `name`'s temporaries. A name too long
// to be held whole is cut, at the start of a character, so the whole still
// fits a volume's limit, and followed by "~" and a digest of the whole name:
// two long names that begin alike then have patterns of their own, and the
// save of one never takes what a killed save of the other left. (What the
// writers before the digest left for such a name, under the cut name alone,
// cannot be told apart from another long name's and stays where it is.)
constexpr qsizetype kDigestLength = 16;  // hexadecimal digits

QByteArray temporaryPrefix(const QByteArray& name) {
  const qsizetype room = kMaxNameBytes - 1 - qsizetype(sizeof kTemporaryMarker - 1) - kRandomLength;
  if (name.size() <= room) return '.' + name + kTemporaryMarker;
  qsizetype keep = room - 1 - kDigestLength;
  while (keep > 0 && (uchar(name[keep]) & 0xC0) == 0x80) --keep;
  const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(kDigestLength);
  return '.' + name.left(keep) + '~' + digest + kTemporaryMarker;
}

bool isOwnTemporaryName(const QByteArray& entry, const QByteArray& prefix) {
  if (entry.size() != prefix.size() + kRandomLength || !entry.startsWith(prefix)) return false;
  return std::all_of(entry.cbegin() + prefix.size(), entry.cend(), isLetterOrDigit);
}

QByteArray temporaryName(const QByteArray& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QByteArray random(kRandomLength, Qt::Uninitialized);
  auto* generator = QRandomGenerator::global();
  for (char& c : random) c = kChars[generator->bounded(int(sizeof kChars - 1))];
  return temporaryPrefix(name) + random;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A file with a second name is someone's (a user who linked a leftover to
// keep it), as is one of another user, or anything but a regular file.
bool removableLeftover(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Removes what an earlier write of `name` left when it was killed: a name of
// our own pattern only, and only while it is a regular file of ours with no
// other name that no write holds (each write locks its temporary for as long
// as it lives). Each name is looked at without being opened (opening a FIFO
// or a device can do something by itself); the file that look found is then
// opened through that very descriptor, and its name removed only while the
// name still leads to it.
void removeStaleTemporaries(const UniqueFd& folder, const QByteArray& name) {
  const int listFd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  const QByteArray prefix = temporaryPrefix(name);
  QList<QByteArray> stale;
  while (const dirent* entry = ::readdir(dir))
    if (const QByteArray entryName(entry->d_name); isOwnTemporaryName(entryName, prefix)) stale.append(entryName);
  ::closedir(dir);
  for (const QByteArray& entry : stale) {
    const UniqueFd look(::openat(folder.get(), entry.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (!look.valid() || ::fstat(look.get(), &seen) != 0 || !removableLeftover(seen)) continue;
    const UniqueFd fd(
        ::open(volumes::descriptorPath(look.get()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    if (!fd.valid() || ::fstat(fd.get(), &held) != 0 || !sameFile(held, seen)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a write under way
    atStep(AtomicWriteStep::StaleTemporaryHeld, folder, entry);
    // Linked meanwhile, or the name given to another file: left alone. (Between this last look and
    // the removal no system call can hold the name; only someone who can already rename files here
    // has that moment.)
    struct stat now {};
    if (::fstat(fd.get(), &held) != 0 || !removableLeftover(held)) continue;
    if (::fstatat(folder.get(), entry.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(now, held)) continue;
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
int nameUnnamed(const UniqueFd& folder, int fd, const QByteArray& name, QByteArray& temporary) {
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
  UniqueFd fd;
  QByteArray temporary;
  if (unnamed) {
    fd.reset(::openat(target.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (!fd.valid()) {
      namedInstead = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
      return errnoOr(EIO);
    }
    ::flock(fd.get(), LOCK_EX | LOCK_NB);  // no one else can reach it before it is named
  } else {
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
      temporary = temporaryName(target.name);
      fd.reset(::openat(target.folder.get(), temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, createMode));
      if (!fd.valid()) {
        if (errno != EEXIST) return errnoOr(EIO);
        continue;
      }
      // Another write's sweep may find the file before it is locked and remove it: such a file is left
      // to that sweep, and the write takes another name. (The name is asked, not the file's count of
      // names, which a FUSE volume may report from before the removal.)
      atStep(AtomicWriteStep::TemporaryMade, target.folder, temporary);
      struct stat made {};
      struct stat named {};
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &made) != 0 ||
          ::fstatat(target.folder.get(), temporary.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
          !sameFile(made, named))
        fd.reset();
    }
    if (!fd.valid()) return EEXIST;
  }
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
  atStep(AtomicWriteStep::TemporaryNamed, target.folder, temporary);
  if (::renameat(target.folder.get(), temporary.constData(), target.folder.get(), target.name.constData()) != 0)
    return fail(errnoOr(EIO));
  return 0;
}

}  // namespace

AtomicWriteHook setAtomicWriteHook(AtomicWriteHook hook) { return writeHook.exchange(hook); }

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

int walkToName(const QString& path, LastName last, CheckedName& out) {
  out = CheckedName();
  Target target;
  errno = 0;
  const int e = findTarget(QFile::encodeName(path), false, target, last == LastName::Followed, false);
  out.foreignLink = e != 0 && target.foreignLink;
  if (e != 0) return e;
  out.folder = std::move(target.folder);
  out.name = target.name;
  out.exists = target.exists;
  return 0;
}

}  // namespace tide

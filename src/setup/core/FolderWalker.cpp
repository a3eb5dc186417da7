#include "setup/core/FolderWalker.h"

#include "platform/core/LineEnd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <sys/stat.h>

namespace tide {

namespace {

// Folders deeper than this in the walk give their descriptor back and open it
// again when the walk returns to them, so a deep tree cannot run out of descriptors.
constexpr size_t kOpenFrames = 64;

struct Frame {
  QByteArray path;
  std::vector<QByteArray> names;
  size_t next = 0;
  int64_t childLevel = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int fd = -1;  // the folder itself: children are looked at through it, without a path walk each

  Frame() = default;
  Frame(Frame&& o) noexcept
      : path(std::move(o.path)), names(std::move(o.names)), next(o.next), childLevel(o.childLevel),
        device(o.device), inode(o.inode), fd(std::exchange(o.fd, -1)) {}
  Frame& operator=(Frame&&) = delete;
  Frame(const Frame&) = delete;
  ~Frame() { closeFd(); }
  void closeFd() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
  QByteArray p;
  p.reserve(folder.size() + 1 + name.size());
  p += folder;
  if (!p.endsWith('/')) p += '/';
  p += name;
  return p;
}

// Errors that mean the item is simply gone (deleted, renamed or replaced during the walk).
bool isVanished(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

int openFolder(const QByteArray& path) {
  return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Sorted child names read through an open folder descriptor (which stays open).
std::vector<QByteArray> readNames(int fd, int* errorCode) {
  *errorCode = 0;
  std::vector<QByteArray> names;
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
  if (!dir) {
    *errorCode = errno ? errno : EIO;
    if (own >= 0) ::close(own);
    return names;
  }
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno) *errorCode = errno;
      break;
    }
    const char* n = entry->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    names.emplace_back(n);
  }
  ::closedir(dir);

  sortChildNames(names);
  return names;
}

}  // namespace

FolderWalker::FolderWalker(const WalkFilters& filters, const std::atomic<bool>& cancel, Sink sink)
    : filters_(filters), cancel_(cancel), sink_(std::move(sink)) {}

void FolderWalker::walkAll(const std::vector<FileItem>& items) {
  for (const FileItem& item : items) {
    walk(item);
    if (cancelled()) break;
  }
}

std::vector<QByteArray> FolderWalker::listFolder(const QByteArray& path, int* errorCode) {
  const int fd = openFolder(path);
  if (fd < 0) {
    *errorCode = errno;
    return {};
  }
  std::vector<QByteArray> names = readNames(fd, errorCode);
  ::close(fd);
  return names;
}

void FolderWalker::noteUnreadable(const QByteArray& path) {
  if (seenUnreadable_.contains(path)) return;
  seenUnreadable_.insert(path);
  unreadable_.append(QFile::decodeName(path));
}

bool FolderWalker::lookAt(const FileItem& item, int folderFd, const QByteArray& name, FileStat& st,
                          int* error) {
  *error = 0;
  if (folderFd >= 0) {
    struct statx sx {};
    if (::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
      *error = errno;
      return false;
    }
    if (sx.stx_mask & STATX_BTIME) {
      st = FileStat{};
      st.exists = true;
      st.isDirectory = S_ISDIR(sx.stx_mode);
      st.isAlias = S_ISLNK(sx.stx_mode);
      st.isLocked = (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
      st.modification = DateValue::fromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
      st.hasCreation = true;
      st.creation = DateValue::fromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
      st.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
      st.inode = sx.stx_ino;
      return true;
    }
    // No creation date in statx (ntfs-3g, network volumes): the file item knows
    // where such volumes keep it.
  }
  st = item.stat();
  if (st.exists) return true;
  struct stat probe {};
  *error = ::lstat(item.nativePathBytes().constData(), &probe) == 0 ? ENOENT : errno;
  return false;
}

bool FolderWalker::handOn(const FileItem& item, int64_t level, const FileStat& st) {
  if (item.visible() || filters_.hidden) {
    bool listed;
    if (st.isAlias)
      listed = filters_.aliases;
    else if (st.isDirectory)
      listed = filters_.folders;
    else
      listed = filters_.files;  // plain files and also FIFOs, sockets and devices
    if (listed) {
      WalkedItem found;
      found.item = item;
      found.level = level;
      found.stat = st;
      found.targetIsFolder = st.isAlias && item.targetIsDirectory();
      sink_(std::move(found));
    }
  }
  // Hidden or unlisted folders are still entered: their contents may be listed.
  return st.isDirectory && !st.isAlias && filters_.contents;
}

void FolderWalker::walk(const FileItem& item) {
  if (item.isNull()) return;
  std::vector<Frame> stack;

  auto enter = [&](const QByteArray& path, int64_t level, const FileStat& st) {
    for (const Frame& f : stack)
      if (f.device == st.device && f.inode == st.inode) return;  // loops back to an ancestor
    Frame frame;
    frame.path = path;
    frame.childLevel = level + 1;
    frame.device = st.device;
    frame.inode = st.inode;
    frame.fd = openFolder(path);
    int error = frame.fd < 0 ? errno : 0;
    if (frame.fd >= 0) frame.names = readNames(frame.fd, &error);
    if (error && !isVanished(error)) noteUnreadable(path);
    if (frame.names.empty()) return;
    if (stack.size() >= kOpenFrames) stack[stack.size() - kOpenFrames].closeFd();
    stack.push_back(std::move(frame));
  };

  FileStat st;
  int error = 0;
  if (lookAt(item, -1, {}, st, &error)) {
    if (handOn(item, 0, st)) enter(item.nativePathBytes(), 0, st);
  } else if (!isVanished(error)) {
    noteUnreadable(item.nativePathBytes());
  }

  while (!stack.empty()) {
    if (cancelled()) return;
    Frame& top = stack.back();
    if (top.next >= top.names.size()) {
      stack.pop_back();
      continue;
    }
    if (top.fd < 0) top.fd = openFolder(top.path);  // given back while the walk was deeper
    const QByteArray& name = top.names[top.next++];
    FileItem child(joinPath(top.path, name));
    if (lookAt(child, top.fd, name, st, &error)) {
      const int64_t level = top.childLevel;
      if (handOn(child, level, st)) enter(child.nativePathBytes(), level, st);  // may move `top`
    } else if (!isVanished(error)) {
      // A child that exists but cannot be looked at (a folder without search
      // permission) means its folder's contents were not fully read.
      noteUnreadable(stack.back().path);
    }
  }
}

QString FolderWalker::unreadableMessage(const QStringList& folders,
                                        const std::function<QString(const QString&)>& shorten) {
  if (folders.isEmpty()) return {};
  constexpr int kShown = 20;
  QString text = QStringLiteral("The contents of these folders could not be read:") + QLatin1String(kLineEnd);
  const int shown = std::min<int>(kShown, static_cast<int>(folders.size()));
  for (int i = 0; i < shown; ++i) text += QLatin1String(kLineEnd) + (shorten ? shorten(folders[i]) : folders[i]);
  if (folders.size() > kShown)
    text += QLatin1String(kLineEnd) + QStringLiteral("... and %1 more").arg(folders.size() - kShown);
  return text;
}

}  // namespace tide

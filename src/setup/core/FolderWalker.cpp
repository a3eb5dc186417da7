#include "setup/core/FolderWalker.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace tide {

namespace {

struct Frame {
  QByteArray path;
  std::vector<QByteArray> names;
  size_t next = 0;
  int64_t childLevel = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};

QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
  QByteArray p;
  p.reserve(folder.size() + 1 + name.size());
  p += folder;
  if (!p.endsWith('/')) p += '/';
  p += name;
  return p;
}

// Errors that mean the item is simply gone (deleted or renamed during the walk).
bool isVanished(int error) { return error == ENOENT || error == ENOTDIR; }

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
  *errorCode = 0;
  std::vector<QByteArray> names;
  DIR* dir = ::opendir(path.constData());
  if (!dir) {
    *errorCode = errno ? errno : EIO;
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

  // Case-insensitive by name, ties in byte order, like the file item's own child order.
  struct Keyed {
    QString folded;
    QByteArray raw;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (QByteArray& n : names) keyed.push_back({QFile::decodeName(n).toCaseFolded(), std::move(n)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    int c = a.folded.compare(b.folded);
    if (c != 0) return c < 0;
    return a.raw < b.raw;
  });
  names.clear();
  for (Keyed& k : keyed) names.push_back(std::move(k.raw));
  return names;
}

void FolderWalker::noteUnreadable(const QByteArray& path) {
  if (seenUnreadable_.contains(path)) return;
  seenUnreadable_.insert(path);
  unreadable_.append(QFile::decodeName(path));
}

bool FolderWalker::visit(const FileItem& item, int64_t level, FileStat& st, bool* vanished,
                         int* statError) {
  *vanished = false;
  *statError = 0;
  st = item.stat();
  if (!st.exists) {
    struct stat probe {};
    int error = ::lstat(item.nativePathBytes().constData(), &probe) == 0 ? 0 : errno;
    if (error == 0 || isVanished(error))
      *vanished = true;  // gone now (or back only after our look): skip it
    else
      *statError = error;
    return false;
  }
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
    int error = 0;
    frame.names = listFolder(path, &error);
    if (error && !isVanished(error)) noteUnreadable(path);
    if (!frame.names.empty()) stack.push_back(std::move(frame));
  };

  FileStat st;
  bool vanished = false;
  int error = 0;
  if (visit(item, 0, st, &vanished, &error)) enter(item.nativePathBytes(), 0, st);
  if (error) noteUnreadable(item.nativePathBytes());

  while (!stack.empty()) {
    if (cancelled()) return;
    Frame& top = stack.back();
    if (top.next >= top.names.size()) {
      stack.pop_back();
      continue;
    }
    const QByteArray parentPath = top.path;
    const int64_t level = top.childLevel;
    FileItem child(joinPath(parentPath, top.names[top.next]));
    top.next++;
    if (visit(child, level, st, &vanished, &error)) enter(child.nativePathBytes(), level, st);
    // A child that exists but cannot be looked at (a folder without search
    // permission) means its folder's contents were not fully read.
    if (error) noteUnreadable(parentPath);
  }
}

QString FolderWalker::unreadableMessage(const QStringList& folders) {
  if (folders.isEmpty()) return {};
  constexpr int kShown = 20;
  QString text = QStringLiteral("The contents of these folders could not be read:\r\n");
  const int shown = std::min<int>(kShown, static_cast<int>(folders.size()));
  for (int i = 0; i < shown; ++i) text += QStringLiteral("\r\n") + folders[i];
  if (folders.size() > kShown)
    text += QStringLiteral("\r\n... and %1 more").arg(folders.size() - kShown);
  return text;
}

}  // namespace tide

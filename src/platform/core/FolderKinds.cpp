#include "platform/core/FolderKinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tide {
namespace {

// True when `folder` holds `path` at any depth.
bool holds(const QByteArray& folder, const QByteArray& path) {
  if (folder == "/") return path.size() > 1 && path.startsWith('/');
  return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == '/';
}

// Entries of a folder whose kind readdir reports; false when it cannot be read.
bool listKinds(const QByteArray& folder, QHash<QByteArray, bool>& out) {
  const int fd = openPath(folder, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  const int error = forEachFolderEntry(fd, [&out](const char* name, unsigned char type) {
    if (type == DT_UNKNOWN) return;  // asked with a statx when its turn comes
    out.insert(QByteArray(name), type == DT_DIR);
  });
  close(fd);
  return error == 0;
}

}  // namespace

bool FolderKinds::isDirectory(const FileItem& item) {
  const QByteArray& path = item.nativePathBytes();
  const qsizetype slash = path.lastIndexOf('/');
  bool answered = false;
  bool result = false;
  if (slash >= 0) {
    const QByteArray parent = slash == 0 ? QByteArray("/") : path.left(slash);
    while (!stack_.empty() && stack_.back().folder != parent && !holds(stack_.back().folder, parent)) stack_.pop_back();
    if (!stack_.empty() && stack_.back().folder == parent) {
      Level& level = stack_.back();
      if (!level.listed) {
        level.listed = true;
        level.readable = listKinds(level.folder, level.isFolder);
      }
      const auto it = level.readable ? level.isFolder.constFind(path.mid(slash + 1)) : level.isFolder.constEnd();
      if (it != level.isFolder.constEnd()) {
        answered = true;
        result = it.value();
      }
    }
  }
  if (!answered) result = item.isDirectory();
  if (result) {
    // Its contents, if they follow, are told by one listing made when the first of them comes.
    while (!stack_.empty() && !holds(stack_.back().folder, path)) stack_.pop_back();
    stack_.push_back(Level{path, false, false, {}});
  }
  return result;
}

}  // namespace tide

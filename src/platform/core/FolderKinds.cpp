#include "platform/core/FolderKinds.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tide {
namespace {

// Entries of a folder whose kind readdir reports; false when it cannot be read.
bool listKinds(FolderChain& folders, const FileItem& folder, QHash<QByteArray, bool>& out,
               const std::atomic<bool>* stop) {
  const int fd = folders.open(folder, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  const int error = forEachFolderEntry(
      fd,
      [&out](const char* name, unsigned char type) {
        if (type == DT_UNKNOWN) return;  // asked with a statx when its turn comes
        out.insert(QByteArray(name), type == DT_DIR);
      },
      stop);
  close(fd);
  return error == 0;
}

}  // namespace

bool FolderKinds::isDirectory(const FileItem& item) {
  // Rows made by the folder walk share their folder's item, so these
  // comparisons mostly compare two references.
  const FileItem parent = item.parent();
  bool answered = false;
  bool result = false;
  if (!parent.isNull()) {
    while (!mStack.empty() && !(mStack.back().folder == parent) && !parent.isInside(mStack.back().folder))
      mStack.pop_back();
    if (!mStack.empty() && mStack.back().folder == parent) {
      Level& level = mStack.back();
      if (!level.listed) {
        level.listed = true;
        level.readable = listKinds(mFolders, level.folder, level.isFolder, mStop);
      }
      const auto it = level.readable ? level.isFolder.constFind(item.nameBytes()) : level.isFolder.constEnd();
      if (it != level.isFolder.constEnd()) {
        answered = true;
        result = it.value();
      }
    }
  }
  if (!answered) result = item.isDirectory();
  if (result) {
    // Its contents, if they follow, are told by one listing made when the first of them comes.
    while (!mStack.empty() && !item.isInside(mStack.back().folder)) mStack.pop_back();
    mStack.push_back(Level{item, false, false, {}});
  }
  return result;
}

}  // namespace tide

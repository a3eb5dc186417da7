#pragma once
// Items as the list holds them, for the benchmarks that hand a fixture to the
// worker without the folder walk.
#include "platform/core/FileItem.h"

#include <QByteArray>
#include <fcntl.h>
#include <map>
#include <string>

namespace tide::bench {

// Each item is made from its folder's item, as the folder walk makes them,
// with the device and inode the walk saw, which the worker checks before it
// writes. A folder given to `seed` stands for the folder dropped on the window.
class Lister {
public:
  void seed(const std::string& folder) { (*this)(folder); }
  FileItem operator()(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    const FileStat st = statAt(AT_FDCWD, bytes);
    const qsizetype slash = bytes.lastIndexOf('/');
    const auto folder = slash > 0 ? mFolders.find(bytes.left(slash)) : mFolders.end();
    FileItem item = folder != mFolders.end() ? FileItem(folder->second, bytes.mid(slash + 1), st.identity())
                                             : FileItem(bytes, st.identity());
    if (st.isDirectory) mFolders[bytes] = item;
    return item;
  }

private:
  std::map<QByteArray, FileItem> mFolders;
};

}  // namespace tide::bench

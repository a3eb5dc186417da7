#pragma once
// Tells which of many items are real folders (a link to a folder is not one),
// as FileItem::isDirectory does, but for a list filled folder before contents
// it reads each folder once (the kinds readdir reports) instead of one statx
// per item. Items whose folder was not seen as a folder before them, names a
// listing does not show and kinds the file system does not report fall back
// to a statx. One object per pass over a list; not shared between threads.
// The folders it keeps are items, not paths: at any depth it holds no more
// than the items' own names.
#include "platform/core/FileItem.h"
#include "platform/core/FolderChain.h"

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <vector>

namespace tide {

class FolderKinds {
public:
  // A listing stops as soon as `stop` is set (the item then gets a statx).
  explicit FolderKinds(const std::atomic<bool>* stop = nullptr) : mStop(stop) {}
  bool isDirectory(const FileItem& item);

private:
  struct Level {
    FileItem folder;
    bool listed = false;
    bool readable = false;
    QHash<QByteArray, bool> isFolder;  // entries whose kind the listing told
  };
  const std::atomic<bool>* mStop = nullptr;
  std::vector<Level> mStack;  // the folders that hold the items to come, outermost first
  FolderChain mFolders;       // each folder listed is opened relative to the one that holds it
};

}  // namespace tide

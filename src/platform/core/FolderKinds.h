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
#include "platform/core/NameBlocks.h"

#include <QByteArrayView>
#include <QHash>
#include <atomic>
#include <cstddef>
#include <vector>

namespace tide {

class FolderKinds {
public:
  // A listing stops as soon as `stop` is set (the item then gets a statx).
  explicit FolderKinds(const std::atomic<bool>* stop = nullptr) : mStop(stop) {}
  bool isDirectory(const FileItem& item);

private:
  // The kinds one listing told, by name. A stop request during the pass waits
  // for whatever step is under way: the names are kept packed (a million go
  // back in a few frees), and they are spread over a few dozen hashes by the
  // name's hash, since growing one hash moves every entry it holds, which
  // at half a million names took over a tenth of a second.
  class ListedKinds {
  public:
    void insert(QByteArrayView name, bool isFolder);
    // Null when the listing did not tell the name's kind.
    const bool* find(QByteArrayView name) const;

  private:
    static constexpr int kPartBits = 6;
    static std::size_t partOf(QByteArrayView name);

    std::vector<QHash<QByteArrayView, bool>> mParts;  // all of them once the first name comes
    NameBlocks mNames;
  };
  struct Level {
    FileItem folder;
    bool listed = false;
    bool readable = false;
    ListedKinds kinds;
  };
  const std::atomic<bool>* mStop = nullptr;
  std::vector<Level> mStack;  // the folders that hold the items to come, outermost first
  FolderChain mFolders;       // each folder listed is opened relative to the one that holds it
};

}  // namespace tide

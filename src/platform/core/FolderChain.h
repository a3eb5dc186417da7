#pragma once
// The folders that lead to the items of one pass over a list, kept open from
// one item to the next, so that each item is opened relative to its folder's
// descriptor instead of by its whole path. A tree thousands of levels deep
// then costs one open per item and per folder entered, not one walk of every
// component of the path for every item.
//
// Each folder below the head of an item's path (the part of a given path
// above the listed items) is entered with O_NOFOLLOW and must show the
// identity it was listed with, or nothing below it is opened: a folder on the
// way swapped for a link or for another folder stops the item there.
//
// Only the deepest kOpenFolders folders of the chain keep their descriptor.
// A folder the chain returns to after giving its descriptor back is opened
// again as ".." of the folder below it, checked against its identity (or,
// where that cannot be checked, from the head down again by names), so any
// depth works within a few dozen descriptors, whatever RLIMIT_NOFILE allows.
//
// One object per pass over a list; not shared between threads.
#include "platform/core/FileItem.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace tide {

class FolderChain {
public:
  static constexpr size_t kOpenFolders = 64;

  FolderChain() = default;
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // Opens `item` itself with `flags` (O_NOFOLLOW and O_CLOEXEC are always
  // added) relative to the folder that holds it; a head item is opened by its
  // path. -1 with errno when it cannot be opened; `replaced` then tells
  // whether a folder on the way is no longer the one that was listed.
  int open(const FileItem& item, int flags, bool* replaced = nullptr);

  // statAt of `item` by its name in the folder that holds it, the link
  // itself when it is one (a head item: by its path); exists false, with
  // errno set, when it cannot be looked at. The item is opened only where its
  // volume keeps the dates outside statx: for a pass that only reads dates,
  // the caller compares the identity.
  FileStat stat(const FileItem& item);

  // The descriptor of the folder that holds `item`, reached and checked as
  // open() does; the chain keeps it, and it stays valid until the chain's
  // next call. -1 for a head item, or with errno when it cannot be reached.
  int folderOf(const FileItem& item);

  // Open descriptors the chain holds now (for tests: bounded whatever the depth).
  size_t openCount() const;

private:
  using Node = FileItem::Node;
  struct Entry {
    FileItem folder;  // holds the node, so its address stays its own
    int fd = -1;
  };

  // The descriptor of the folder `node`, the chain made to end there; -1 with errno.
  int reach(const Node* node, bool* replaced);
  // Keeps the first `keep` entries, the last of them open again; false when
  // it could not be reopened through its children (the chain is then empty).
  bool truncate(size_t keep);
  // Appends the folder `node` of the chain's last folder (the head: by path).
  bool push(const Node* node, bool* replaced);
  void clear();
  void closeEntry(Entry& e);

  std::vector<Entry> mChain;
  std::unordered_map<const Node*, size_t> mIndex;
  std::vector<const Node*> mPending;  // reused: no allocation per item
  size_t mFirstOpen = 0;              // entries before it gave their descriptor back
};

}  // namespace tide

#pragma once
// The folder walk behind "Add Files", "Add Folder" and drops: visits each
// collected item depth-first (a folder before its contents), hands every item
// that passes the five list filters to a sink together with its nesting level
// and what one statx told about it, and remembers the folders whose contents
// could not be read.
//
// Kinds are decided without following links: a symlink is an alias and is
// never descended. Each sub-folder is opened relative to its parent's
// descriptor, never by its full path, so a folder swapped for a link during
// the walk cannot lead it elsewhere, and no path length limits its depth.
// Each item found keeps its name and shares its folder's item; no full path
// is made on the way down. A folder that is already among its own ancestors
// (a bind mount looping back) is listed but not entered again. The walk keeps
// its own stack, so deep trees cannot overflow the thread's stack.
#include "platform/core/FileItem.h"
#include "platform/core/FoundItem.h"
#include "platform/core/ScopedSetting.h"
#include "run/core/RunState.h"

#include <QSet>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tide {
class WorkerThreads;
}

namespace tide {

class FolderWalker {
public:
  using Sink = std::function<void(FoundItem&&)>;

  // `cancel` is read after every child and after every collected item.
  FolderWalker(const WalkFilters& filters, const std::atomic<bool>& cancel, Sink sink);
  ~FolderWalker();

  // Walks the collected items in order until done or cancelled.
  void walkAll(const std::vector<FileItem>& items);
  // Walks one collected item (level 0) and everything below it.
  void walk(const FileItem& item);

  bool cancelled() const { return mCancel.load(std::memory_order_relaxed); }
  // Folders whose contents could not be read (or not all of them), in walk order.
  const QStringList& unreadable() const { return mUnreadable; }

  // The one message naming the unreadable folders: at most 20 paths, then
  // "... and N more". Empty when the list is empty. `shorten`, when given,
  // makes each path fit the box (the window side elides by its font).
  static QString unreadableMessage(const QStringList& folders,
                                   const std::function<QString(const QString&)>& shorten = {});

  // A step taken between the look at a folder and its opening to enter it,
  // for tests that swap the folder there; the program sets none. Returns the
  // previous one.
  using BeforeEnter = void (*)(const FileItem& folder);
  static BeforeEnter setBeforeEnter(BeforeEnter step);

private:
  void noteUnreadable(const FileItem& folder);
  // Applies the filters, hands the item on when listed; true when it should be entered.
  // `dirFd` is its folder's descriptor (AT_FDCWD for a collected item).
  bool handOn(const FileItem& item, int dirFd, int64_t level, const FileStat& st);

  WalkFilters mFilters;
  const std::atomic<bool>& mCancel;
  Sink mSink;
  QStringList mUnreadable;
  QSet<QByteArray> mSeenUnreadable;
  std::unique_ptr<WorkerThreads> mThreads;  // made at the first big folder
};

using ScopedBeforeEnter = ScopedSetting<FolderWalker::BeforeEnter, &FolderWalker::setBeforeEnter>;

}  // namespace tide

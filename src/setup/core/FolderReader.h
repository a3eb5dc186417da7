#pragma once
// The reader thread's body: walks the collected items with the filter copies
// taken when the add started and queues every listed item in the run state.
// The run state's reader thread publishes StateAddFinished after it, also when
// the walk throws.
#include "run/core/RunState.h"
#include "setup/core/FolderWalker.h"

#include <QStringList>
#include <memory>
#include <mutex>

namespace tide {

// What an add leaves for the main thread besides the queued rows.
class ReaderOutcome {
public:
  void setUnreadable(const QStringList& folders) {
    std::lock_guard lock(mMutex);
    mUnreadable = folders;
  }
  QStringList takeUnreadable() {
    std::lock_guard lock(mMutex);
    return std::exchange(mUnreadable, {});
  }

private:
  std::mutex mMutex;
  QStringList mUnreadable;
};

// The reader's input: an immutable snapshot taken on the main thread.
struct ReaderInput {
  std::vector<FileItem> items;  // the dropped or chosen items, in order
  WalkFilters filters;
};

// Runs on the reader thread.
void readFolderItems(RunState& run, const ReaderInput& input, ReaderOutcome& outcome);

}  // namespace tide

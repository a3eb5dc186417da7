#include "setup/core/FolderReader.h"

namespace tide {

void readFolderItems(RunState& run, const ReaderInput& input, ReaderOutcome& outcome) {
  FolderWalker walker(input.filters, run.Cancel, [&run](WalkedItem&& w) {
    FoundItem found;
    found.item = std::move(w.item);
    found.level = w.level;
    found.stat = std::move(w.stat);
    found.targetIsFolder = w.targetIsFolder;
    run.appendFound(std::move(found));
  });
  // Whatever was found before a failure stays queued and is reported; the
  // thread's finishing step still sets StateAddFinished.
  struct Publish {
    FolderWalker& walker;
    ReaderOutcome& outcome;
    ~Publish() { outcome.setUnreadable(walker.unreadable()); }
  } publish{walker, outcome};
  walker.walkAll(input.items);
}

}  // namespace tide

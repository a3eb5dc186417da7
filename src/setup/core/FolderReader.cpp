#include "setup/core/FolderReader.h"

#include "platform/core/Environment.h"

namespace tide {

namespace {
// Found items go to the queue in small batches: one lock per batch instead of
// one per item, yet the list still fills while the walk goes on.
constexpr size_t kBatchItems = 256;
constexpr int64_t kBatchMicros = 20'000;
}  // namespace

void readFolderItems(RunState& run, const ReaderInput& input, ReaderOutcome& outcome) {
  std::vector<FoundItem> batch;
  batch.reserve(kBatchItems);
  int64_t batchStart = 0;
  auto flush = [&] {
    if (!batch.empty()) run.appendFound(std::move(batch));
    batch.clear();
    batch.reserve(kBatchItems);  // the batch itself went over whole
  };
  FolderWalker walker(input.filters, run.Cancel, [&](FoundItem&& found) {
    if (batch.empty()) batchStart = env::microseconds();
    batch.push_back(std::move(found));
    // The clock is asked every 16 items only: a slow volume still shows rows soon.
    if (batch.size() >= kBatchItems || (batch.size() % 16 == 0 && env::microseconds() - batchStart >= kBatchMicros))
      flush();
  });
  // Whatever was found before a failure stays queued and is reported; the
  // thread's finishing step still sets StateAddFinished.
  struct Publish {
    FolderWalker& walker;
    ReaderOutcome& outcome;
    std::function<void()> flush;
    ~Publish() {
      flush();
      outcome.setUnreadable(walker.unreadable());
    }
  } publish{walker, outcome, flush};
  walker.walkAll(input.items);
}

}  // namespace tide

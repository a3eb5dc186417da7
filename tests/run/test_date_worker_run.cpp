// The run frame around every mode: the stop request, locked items, progress,
// the changed-row queue, the error log's lifetime and the worker threads.
#include "DateWorkerSupport.h"

#include <QTemporaryDir>
#include <atomic>
#include <stdexcept>

using namespace tide;
using namespace tide::test;

namespace {

std::vector<FileItem> files(const QString& folder, int n, const DateValue& date) {
  std::vector<FileItem> items;
  for (int i = 0; i < n; ++i) {
    items.push_back(makeFile(folder + QStringLiteral("/f%1").arg(i)));
    setModified(items.back(), date);
  }
  return items;
}

}  // namespace

// A stop request found after an item: that item is finished and queued, no
// later row is touched, and the finishing state is still set.
TEST(DateWorkerCancel, CurrentItemFinishedLaterRowsUntouched) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto items = files(dir.path(), 5, at(2010, 1, 1));
  RunState rs;
  rs.Cancel = true;
  const RunResult r = runOn(rs, modificationTo(items, at(2020, 2, 2, 2, 2, 2)));
  EXPECT_EQ(r.state, StateDateRunFinished);
  EXPECT_EQ(r.progress.max, 4);
  EXPECT_EQ(r.progress.value, 0);
  EXPECT_EQ(r.rows(), std::vector<int64_t>{0});
  EXPECT_TRUE(r.errors.isEmpty());
  EXPECT_EQ(str(modified(items[0])), "2020-02-02 02:02:02");
  for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(str(modified(items[i])), "2010-01-01 00:00:00") << i;
}

// A stop request while the newest or oldest date is sought, or while the
// folders are sorted out, ends the run there: no item is written or reported.
TEST(DateWorkerCancel, StopDuringTheScansBeforeTheFirstItem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto items = files(dir.path(), 4, at(2010, 1, 1));
  setModified(items[2], at(2015, 5, 5));
  const FileItem folder = makeFolder(dir.path() + QStringLiteral("/folder"));
  setModified(makeFile(dir.path() + QStringLiteral("/folder/x")), at(2016, 6, 6));
  setModified(folder, at(2001, 1, 1));
  const RunMode modes[] = {RunModeUpDateAll, RunModeBackDateAll, RunModeFoldersToNewest};
  for (const RunMode mode : modes) {
    SCOPED_TRACE(int64_t(mode));
    std::vector<FileItem> rows = items;
    rows.push_back(folder);
    RunState rs;
    rs.Cancel = true;
    const RunResult r = runOn(rs, snapshotOf(mode, rows));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_TRUE(r.changed.empty());
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    for (size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(str(modified(items[i])), i == 2 ? "2015-05-05 00:00:00" : "2010-01-01 00:00:00") << i;
    EXPECT_EQ(str(modified(folder)), "2001-01-01 00:00:00");
  }
}

// A stop request while a folder's children are examined: the folder keeps its
// date, is not queued, and no other folder is done.
TEST(DateWorkerCancel, FoldersToNewestStopsInsideTheFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const FileItem outer = makeFolder(dir.path() + QStringLiteral("/outer"));
  const FileItem inner = makeFolder(dir.path() + QStringLiteral("/outer/inner"));
  const FileItem f = makeFile(dir.path() + QStringLiteral("/outer/inner/f"));
  setModified(f, at(2018, 8, 8));
  setModified(inner, at(2001, 1, 1));
  setModified(outer, at(2001, 1, 1));
  RunState rs;
  rs.Cancel = true;
  const RunResult r = runOn(rs, snapshotOf(RunModeFoldersToNewest, {outer, inner, f}));
  EXPECT_EQ(r.state, StateDateRunFinished);
  EXPECT_TRUE(r.changed.empty());
  EXPECT_TRUE(r.errors.isEmpty());
  EXPECT_EQ(str(modified(inner)), "2001-01-01 00:00:00");
  EXPECT_EQ(str(modified(outer)), "2001-01-01 00:00:00");
}

// A locked (immutable) item is unlocked for the writes and locked again, after
// a success and after a failure.
TEST(DateWorkerLockedItems, LockedAgainAfterSuccessAndFailure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto items = files(dir.path(), 2, at(2010, 1, 1));
  Unlocker unlock{items};
  QString why;
  for (const FileItem& i : items) {
    if (!i.setLocked(true, &why)) GTEST_SKIP() << "cannot lock items here: " << str(why);
  }
  ASSERT_TRUE(items[0].locked());

  {
    SCOPED_TRACE("modification date: written, verified, locked again, queued");
    const RunResult r = run(modificationTo(items, at(2020, 2, 2, 2, 2, 2)));
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    EXPECT_EQ(r.rows(), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(str(modified(items[1])), "2020-02-02 02:02:02");
  }
  for (const FileItem& i : items) EXPECT_TRUE(i.locked()) << str(i.nativePath());
  {
    SCOPED_TRACE("creation date on a volume that cannot keep it: line, locked again");
    auto s = modificationTo(items, at(2020, 2, 2, 2, 2, 2));
    s->choices.modificationDate = false;
    s->choices.creationDate = true;
    const RunResult r = run(s);
    EXPECT_EQ(r.errors, (QStringList{creationLine(items[0]), creationLine(items[1])}));
    EXPECT_TRUE(r.changed.empty());
  }
  for (const FileItem& i : items) EXPECT_TRUE(i.locked()) << str(i.nativePath());
}

// Progress counters, the queue of changed rows with the dates read back, and
// the error log of the previous run gone at the next.
TEST(DateWorkerProgress, CountersQueueAndErrorLogLifetime) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto items = files(dir.path(), 4, at(2010, 1, 1));
  RunState rs;

  auto withGap = items;
  withGap[2] = FileItem();
  auto first = modificationTo(withGap, at(2021, 3, 4, 5, 6, 7));
  const RunResult r1 = runOn(rs, first);
  EXPECT_EQ(r1.state, StateDateRunFinished);
  EXPECT_EQ(r1.progress.max, 3);
  EXPECT_EQ(r1.progress.value, 3);
  EXPECT_EQ(r1.errors, QStringList{missingLine(QStringLiteral("?"))});
  ASSERT_EQ(r1.rows(), (std::vector<int64_t>{0, 1, 3}));
  for (const ChangedRow& c : r1.changed) {
    const FileStat st = items[static_cast<size_t>(c.row)].stat();
    EXPECT_EQ(str(text(c.modification)), str(text(st.modification())));
    EXPECT_EQ(c.hasCreation, st.hasCreation);
    if (st.hasCreation) {
      EXPECT_EQ(str(text(c.creation)), str(text(st.creation())));
    }
  }

  // A one-item run on the same state: the old lines and queue are gone.
  const RunResult r2 = runOn(rs, modificationTo({items[2]}, at(2021, 3, 4, 5, 6, 7)));
  EXPECT_EQ(r2.progress.max, 0);
  EXPECT_EQ(r2.progress.value, 0);
  EXPECT_TRUE(r2.errors.isEmpty());
  EXPECT_EQ(r2.rows(), std::vector<int64_t>{0});
}

// The timer takes half of what is queued (rounded up) per tick.
TEST(RunStateQueues, TimerShareOfTheQueues) {
  RunState rs;
  for (int64_t i = 0; i < 5; ++i) {
    ChangedRow c;
    c.row = i;
    rs.appendChanged(c);
    rs.appendFound(FoundItem{FileItem(), i, {}, false});
  }
  std::vector<size_t> sizes;
  std::vector<int64_t> order;
  while (rs.changedPending() > 0) {
    const auto part = rs.takeChangedHalf();
    sizes.push_back(part.size());
    for (const auto& c : part) order.push_back(c.row);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 1, 1}));
  EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(rs.takeFound(3).size(), 3u);
  const auto rest = rs.takeFound(100);  // more than is queued: the rest
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].level, 3);
  EXPECT_EQ(rs.foundPending(), 0u);
}

// Found items go over in the reader's whole batches and are taken in the
// order found, as many as asked for, across the batches' edges; a
// batch the window has emptied goes back to the reader with its room, so the
// window never frees the reader's memory.
TEST(RunStateQueues, FoundBatchesAreTakenInOrderAndTheirRoomComesBack) {
  RunState rs;
  int64_t next = 0;
  const auto batch = [&](int n) {
    std::vector<FoundItem> b;
    b.reserve(64);
    for (int i = 0; i < n; ++i) b.push_back(FoundItem{FileItem(), next++, {}, false});
    return b;
  };
  std::vector<int64_t> order;
  std::vector<size_t> sizes;
  const auto take = [&](const std::vector<FoundItem>& part) {
    sizes.push_back(part.size());
    for (const FoundItem& f : part) order.push_back(f.level);
  };
  for (const int n : {3, 1, 4}) {
    std::vector<FoundItem> b = batch(n);
    rs.appendFound(std::move(b));
    EXPECT_TRUE(b.empty());
  }
  take(rs.takeFound(4));  // the first two batches
  EXPECT_EQ(rs.foundPending(), 4u);
  std::vector<FoundItem> more = batch(2);
  rs.appendFound(std::move(more));
  EXPECT_TRUE(more.empty());
  EXPECT_GE(more.capacity(), 64u);  // an emptied batch, ready for the next items
  take(rs.takeFound(3));
  take(rs.takeFound(100));
  EXPECT_EQ(sizes, (std::vector<size_t>{4, 3, 3}));
  EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(rs.foundPending(), 0u);
}

// An exception in a worker still publishes the finishing state and reaches
// the main thread; closing the window cancels and joins a running worker.
TEST(WorkerThread, ExceptionPublishesEndStateAndIsHandedOver) {
  RunState rs;
  rs.setState(StateAdding);
  rs.startReader([](RunState& s) {
    s.appendFound(FoundItem{FileItem(), 7, {}, false});
    throw std::runtime_error("walk failed");
  });
  rs.joinWorkers();
  EXPECT_EQ(rs.state(), StateAddFinished);
  EXPECT_FALSE(rs.readerRunning());
  EXPECT_EQ(rs.foundPending(), 1u);
  std::exception_ptr e = rs.takeReaderException();
  ASSERT_TRUE(e);
  EXPECT_THROW(std::rethrow_exception(e), std::runtime_error);
  EXPECT_FALSE(rs.takeReaderException());  // handed over once
}

TEST(WorkerThread, ShutdownCancelsAndJoinsRunningWorkers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto items = files(dir.path(), 300, at(2010, 1, 1));
  std::atomic<bool> readerSawCancel{false};
  std::vector<ChangedRow> changed;
  {
    RunState rs;
    rs.setState(StateDateRunning);
    rs.startDateRun(modificationTo(items, at(2020, 2, 2, 2, 2, 2)));
    rs.startReader([&](RunState& s) {
      while (!s.Cancel.load()) std::this_thread::yield();
      readerSawCancel = true;
    });
    EXPECT_TRUE(rs.readerRunning());  // it only ends on the stop request
    // Take rows and progress while the worker writes them, as the timer does.
    while (rs.dateWorkerRunning() && changed.size() < 50) {
      for (ChangedRow& c : rs.takeChangedHalf()) changed.push_back(c);
      const RunState::Progress p = rs.progress();
      EXPECT_LE(p.value, p.max);
    }
    rs.shutdown();  // what closing the window does
    EXPECT_FALSE(rs.anyWorkerRunning());
    EXPECT_TRUE(rs.Cancel.load());
    for (ChangedRow& c : rs.takeAllChanged()) changed.push_back(c);
  }
  EXPECT_TRUE(readerSawCancel);
  // Every row is either done and queued or untouched: none half-done.
  std::vector<bool> queued(items.size(), false);
  for (const ChangedRow& c : changed) queued[static_cast<size_t>(c.row)] = true;
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(str(modified(items[i])), queued[i] ? "2020-02-02 02:02:02" : "2010-01-01 00:00:00") << i;
}

// The finishing state is the worker's last write: a timer that sees it, without
// waiting for the thread, finds every changed row and every line in place.
TEST(DateWorkerProgress, FinishingStateIsPublishedLast) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto items = files(dir.path(), 100, at(2010, 1, 1));
  std::vector<FileItem> rows;
  for (const FileItem& i : items) {
    rows.push_back(i);
    rows.push_back(FileItem());  // every other row without an item
  }
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(modificationTo(rows, at(2020, 2, 2, 2, 2, 2)));
  size_t changed = 0;
  while (rs.state() != StateDateRunFinished) changed += rs.takeChangedHalf().size();
  changed += rs.takeAllChanged().size();
  EXPECT_EQ(changed, items.size());
  EXPECT_EQ(rs.errorLog().size(), static_cast<qsizetype>(items.size()));
  EXPECT_EQ(rs.progress().value, static_cast<int64_t>(rows.size()) - 1);
  rs.joinWorkers();
}

#pragma once
// The main window's run state: what the timer, the date worker and the folder
// reader exchange. Inputs reach a worker as an immutable snapshot taken on the
// main thread; outputs sit behind one mutex; the stop request and the
// "worker running" flags are atomics. No widget is touched here.
//
// Order of publication: a worker appends its outputs first and sets its
// finishing state (StateDateRunFinished / StateAddFinished) as its last act,
// under the same lock, so a timer that sees the finishing state sees every
// output complete.
#include "platform/core/DateValue.h"
#include "platform/core/FileItem.h"
#include "platform/core/FoundItem.h"
#include "run/core/RunChoices.h"
#include "run/core/RunModes.h"
#include "run/core/TextLines.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tide {

// Everything the date worker reads, copied on the main thread when a run
// starts and never changed afterwards (a settings document loaded during the
// run cannot move the run's dates).
struct DateRunSnapshot {
  tide::RunMode RunMode = RunModeNormal;
  // One entry per list row, in row order; a null FileItem is a row without an item.
  std::vector<FileItem> FolderItemList;
  // Column-0 text of the rows, same order, for the line of a row without an
  // item; a row past its end is named by its item (the main window leaves it
  // empty: its rows' text is their items' names).
  QStringList FileNames;
  // The window's choices at the start; each mode is the member the run uses
  // (the last one chosen when none is), never "none". Filters and clear-list are
  // not the worker's business.
  RunChoices choices = RunChoices::none();
  DateValue dNow;  // the moment the run was requested
};

// One changed row: its index in the snapshot and its dates as read back after
// verification, so the window can refresh the row without touching the disk.
struct ChangedRow {
  int64_t row = 0;
  // False for a row that only shows its new dates: one of two dates was
  // written and the other not (the item has its error line), so it is
  // neither selected nor counted as changed.
  bool changed = true;
  bool hasCreation = false;  // false where the file system keeps no creation date
  DateValue creation;
  DateValue modification;
};

// A worker thread: runs a body, always publishes its finishing step (even when
// the body throws), and hands an escaped exception to the main thread.
class WorkerThread {
public:
  WorkerThread() = default;
  ~WorkerThread();  // joins
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Joins a previous (finished) thread, marks the worker running and starts
  // `body` on a new thread; `finish` runs after it on that thread, also after
  // an exception, and then the running flag drops.
  void start(std::function<void()> body, std::function<void()> finish);
  bool running() const { return mRunning.load(std::memory_order_acquire); }
  void join();
  // The exception that escaped the last body, once; null when none.
  std::exception_ptr takeException();

private:
  std::thread mThread;
  std::atomic<bool> mRunning{false};
  std::mutex mExceptionMutex;
  std::exception_ptr mException;
};

class RunState {
public:
  RunState() = default;
  ~RunState();  // shutdown()
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  // ---- run state value -------------------------------------------------
  State state() const;
  void setState(State value);

  // ---- stop request (set by the Go button while it reads "Cancel") ------
  std::atomic<bool> Cancel{false};

  // ---- date run ----------------------------------------------------------
  // Empties the changed-row queue, the error log and the progress counters,
  // then starts the date worker on `snapshot`. The caller (the timer) has
  // cleared Cancel and set StateDateRunning before. The worker's last act is
  // StateDateRunFinished.
  void startDateRun(std::shared_ptr<const DateRunSnapshot> snapshot);
  // The same with the worker's body given (tests stand in their own run).
  void startDateRun(std::function<void(RunState&)> body);
  bool dateWorkerRunning() const { return mDateWorker.running(); }
  std::exception_ptr takeDateWorkerException() { return mDateWorker.takeException(); }

  struct Progress {
    int64_t max = 0;
    int64_t value = 0;
  };
  Progress progress() const;
  // Changed rows waiting for the timer, in the order they were changed.
  std::size_t changedPending() const;
  // Takes half of the queued rows (rounded up) from the head: one timer tick's share.
  std::vector<ChangedRow> takeChangedHalf();
  // Takes at most `count` rows from the head (a part of a tick's share).
  std::vector<ChangedRow> takeChanged(std::size_t count);
  // Takes every queued row (the tick that finishes a run).
  std::vector<ChangedRow> takeAllChanged();
  // One line per failed item of the last date run, as a list (a copy); kept
  // until the next run starts or the window takes them.
  QStringList errorLog() const;
  std::size_t errorCount() const;
  // Hands the lines to the window (the tick that finishes a run): they are
  // kept once, and freed when the window is done with them.
  TextLines takeErrorLines();

  // ---- worker side of a date run (called by the date worker) -------------
  void setProgressMax(int64_t value);
  // Without a lock: the worker sets it at every item.
  void setProgressValue(int64_t value) { mProgressValue.store(value, std::memory_order_relaxed); }
  void appendChanged(const ChangedRow& row);
  void appendError(const QString& line);
  // Rows and lines (UTF-8) gathered over many items, handed over under one
  // lock; both vectors are left empty with their room kept.
  void appendBatch(std::vector<ChangedRow>& rows, std::vector<QByteArray>& errorLines);
  // Grows each time the window takes changed rows (every tick of a run): a
  // worker that gathers its rows hands them over once it sees the window
  // has been by, without reading a clock.
  uint64_t takes() const { return mTakes.load(std::memory_order_relaxed); }
  // Everything the worker has left to publish, then the state, under one lock.
  void finishDateRun();

  // ---- folder reader -----------------------------------------------------
  // Empties the found-items queue and starts `body` on the reader thread; the
  // reader's last act is StateAddFinished (also when `body` throws).
  void startReader(std::function<void(RunState&)> body);
  bool readerRunning() const { return mReaderWorker.running(); }
  std::exception_ptr takeReaderException() { return mReaderWorker.takeException(); }
  void appendFound(FoundItem item);  // reader side
  // Reader side, the whole batch handed over; `items` comes back empty, with
  // the room of a batch the window has finished with when there is one.
  void appendFound(std::vector<FoundItem>&& items);
  // The side that takes found items (the main thread's timer) only: what is
  // queued, and taking from its head. The lock is held only to move the
  // reader's batches over whole; their items are moved outside it, so neither
  // thread waits while the other moves items. Nor does the window free the
  // reader's batches: emptied, they go back to the reader to be filled again.
  // Memory the reader allocated is freed through the reader's own heap, whose
  // lock the reader may hold for a long time while it frees a folder of a
  // million names: the window would wait for it.
  std::size_t foundPending() const;
  std::vector<FoundItem> takeFound(std::size_t count);  // up to `count`, from the head

  // True while either worker runs (the busy test of the requesters).
  bool anyWorkerRunning() const { return dateWorkerRunning() || readerRunning(); }

  // Window close: sets Cancel and joins both workers; the item in progress is
  // finished and locked again first.
  void shutdown();
  // Joins the workers without cancelling (tests, after the finishing state).
  void joinWorkers();

private:
  mutable std::mutex mMutex;
  State mState = StateIdle;
  int64_t mProgressMax = 0;
  std::atomic<int64_t> mProgressValue{0};
  std::atomic<uint64_t> mTakes{0};
  std::deque<ChangedRow> mChanged;
  TextLines mErrorLog;
  // Found items: batches the reader handed over (under the lock), and the
  // ones the taking side has already swapped out (its own, without a lock).
  mutable std::vector<std::vector<FoundItem>> mFoundIncoming;
  std::vector<std::vector<FoundItem>> mFoundSpare;  // emptied batches for the reader, under the lock
  mutable std::deque<std::vector<FoundItem>> mFoundHeld;
  mutable std::size_t mFoundHeldFront = 0;  // items of mFoundHeld.front() already taken
  mutable std::size_t mFoundHeldCount = 0;
  void collectFound() const;
  std::vector<FoundItem> takeHeldFound(std::size_t count);
  WorkerThread mDateWorker;
  WorkerThread mReaderWorker;
};

}  // namespace tide

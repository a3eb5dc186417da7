/*
 * Runs the date worker and the folder reader on threads of their own and carries what they produce
 * to the main thread's timer. WorkerThread wraps one std::thread: it keeps an exception that
 * escapes the body, runs a finishing callback after the body, and then lowers its running flag.
 * RunState keeps the changed rows, the error lines and the progress behind one mutex. Found items
 * travel as whole batches: the reader pushes them into an incoming list under the lock, the taking
 * side moves them into its own held deque and takes items from its head outside the lock, and
 * emptied batches go back to the reader as spare room. startDateRun and startReader each join
 * their side's previous thread before clearing that side's queues.
 */
#include "run/core/RunState.h"

#include "run/core/DateWorker.h"

#include <algorithm>
#include <utility>

namespace tide {

// Destruction joins, so the object outlives any body still running on its thread; the thread is
// not detached.
WorkerThread::~WorkerThread() { join(); }

void WorkerThread::start(std::function<void()> body, std::function<void()> finish) {
  // A thread left from an earlier start is joined before mThread is assigned again, since
  // assigning to a joinable std::thread calls std::terminate.
  join();
  {
    std::lock_guard lock(mExceptionMutex);
    // Drops an exception from the previous run that was never taken, so takeException reports only
    // this run.
    mException = nullptr;
  }
  // Set before the thread exists, so running() is already true when start returns, even if the
  // body ends at once.
  mRunning.store(true, std::memory_order_release);
  try {
    // body is moved into the lambda, but finish is copied because the catch below still needs it
    // when no thread can be created.
    mThread = std::thread([this, body = std::move(body), finish] {
      try {
        body();
      } catch (...) {
        std::lock_guard lock(mExceptionMutex);
        mException = std::current_exception();
      }
      // The finishing state is published whatever happened in the body, so
      // the timer always ends the run and the window never stays busy.
      if (finish) finish();
      // Release store: a reader of running() that sees false through its acquire load also sees
      // everything the body and finish wrote.
      mRunning.store(false, std::memory_order_release);
    });
  } catch (...) {
    // No thread could be made: the run ends at once and the failure reaches
    // the main thread the same way as one from inside the worker.
    {
      std::lock_guard lock(mExceptionMutex);
      mException = std::current_exception();
    }
    if (finish) finish();
    mRunning.store(false, std::memory_order_release);
  }
}

void WorkerThread::join() {
  // The id test keeps a thread from joining itself, which std::thread reports by throwing
  // std::system_error.
  if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

std::exception_ptr WorkerThread::takeException() {
  std::lock_guard lock(mExceptionMutex);
  // The stored exception is returned and replaced by null, so each one is handed out once.
  return std::exchange(mException, nullptr);
}

RunState::~RunState() { shutdown(); }

State RunState::state() const {
  std::lock_guard lock(mMutex);
  return mState;
}

void RunState::setState(State value) {
  std::lock_guard lock(mMutex);
  mState = value;
}

void RunState::startDateRun(std::shared_ptr<const DateRunSnapshot> snapshot) {
  // The lambda owns a shared_ptr to the snapshot, which keeps the snapshot alive for the worker's
  // whole run.
  startDateRun([snapshot = std::move(snapshot)](RunState& state) { runDateChange(*snapshot, state); });
}

void RunState::startDateRun(std::function<void(RunState&)> body) {
  // The previous date worker is joined first, so none of its late appends can land in the queues
  // of the new run.
  mDateWorker.join();
  {
    std::lock_guard lock(mMutex);
    mChanged.clear();
    mErrorLog.clear();
    mProgressMax = 0;
    mProgressValue.store(0, std::memory_order_relaxed);
  }
  // finishDateRun runs on the worker thread after body, also when body throws, and sets
  // StateDateRunFinished.
  mDateWorker.start([this, body = std::move(body)] { body(*this); }, [this] { finishDateRun(); });
}

RunState::Progress RunState::progress() const {
  std::lock_guard lock(mMutex);
  // The worker writes the value without the lock, so the value read here may be one item behind
  // the latest.
  return {mProgressMax, mProgressValue.load(std::memory_order_relaxed)};
}

std::size_t RunState::changedPending() const {
  std::lock_guard lock(mMutex);
  return mChanged.size();
}

namespace {
template <typename T>
std::vector<T> takeFront(std::deque<T>& queue, std::size_t count) {
  // The count is clamped, so asking for more than is queued takes everything, and an empty queue
  // gives an empty vector.
  count = std::min(count, queue.size());
  std::vector<T> out(std::make_move_iterator(queue.begin()),
                     std::make_move_iterator(queue.begin() + static_cast<std::ptrdiff_t>(count)));
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}
}  // namespace

std::vector<ChangedRow> RunState::takeChangedHalf() {
  // The counter grows before the lock and also when nothing is queued: it counts visits, not rows.
  mTakes.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mMutex);
  // Rounded up: 5 queued gives 3, and 1 gives 1, so a queue that is not empty always yields a row;
  // 0 gives 0.
  return takeFront(mChanged, (mChanged.size() + 1) / 2);
}

std::vector<ChangedRow> RunState::takeChanged(std::size_t count) {
  mTakes.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mMutex);
  return takeFront(mChanged, count);
}

std::vector<ChangedRow> RunState::takeAllChanged() {
  mTakes.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mMutex);
  return takeFront(mChanged, mChanged.size());
}

QStringList RunState::errorLog() const {
  std::lock_guard lock(mMutex);
  return mErrorLog.toStringList();
}

std::size_t RunState::errorCount() const {
  std::lock_guard lock(mMutex);
  return static_cast<std::size_t>(mErrorLog.size());
}

TextLines RunState::takeErrorLines() {
  std::lock_guard lock(mMutex);
  // An empty TextLines is swapped in, so the lines change hands without a copy.
  return std::exchange(mErrorLog, TextLines());
}

void RunState::setProgressMax(int64_t value) {
  std::lock_guard lock(mMutex);
  mProgressMax = value;
}

void RunState::appendChanged(const ChangedRow& row) {
  std::lock_guard lock(mMutex);
  mChanged.push_back(row);
}

void RunState::appendError(const QString& line) {
  // The UTF-8 conversion is done before the lock is taken, so the taking side never waits on it.
  const QByteArray utf8 = line.toUtf8();  // outside the lock
  std::lock_guard lock(mMutex);
  mErrorLog.appendUtf8(utf8);
}

void RunState::appendBatch(std::vector<ChangedRow>& rows, std::vector<QByteArray>& errorLines) {
  // A call with nothing to hand over takes no lock.
  if (rows.empty() && errorLines.empty()) return;
  {
    std::lock_guard lock(mMutex);
    mChanged.insert(mChanged.end(), rows.begin(), rows.end());
    for (const QByteArray& line : errorLines) mErrorLog.appendUtf8(line);
  }
  // clear() keeps the vectors' capacity, so the worker refills the same storage for its next
  // batch.
  rows.clear();
  errorLines.clear();
}

void RunState::finishDateRun() {
  std::lock_guard lock(mMutex);
  mState = StateDateRunFinished;
}

void RunState::startReader(std::function<void(RunState&)> body) {
  // The previous reader is joined before its queues are emptied, so none of its batches carries
  // into the new add.
  mReaderWorker.join();
  {
    std::lock_guard lock(mMutex);
    mFoundIncoming.clear();
    mFoundSpare.clear();
  }
  // The held batches and their read position belong to the taking side alone and are reset without
  // the lock.
  mFoundHeld.clear();
  mFoundHeldFront = 0;
  mFoundHeldCount = 0;
  mReaderWorker.start([this, body = std::move(body)] { body(*this); }, [this] { setState(StateAddFinished); });
}

void RunState::appendFound(FoundItem item) {
  // A single item is wrapped in a one-element batch and goes the same way as a whole batch.
  std::vector<FoundItem> one;
  one.push_back(std::move(item));
  appendFound(std::move(one));
}

void RunState::appendFound(std::vector<FoundItem>&& items) {
  if (items.empty()) return;
  std::vector<FoundItem> batch = std::move(items);
  items.clear();  // a moved-from vector is valid but unspecified: the caller gets an empty one
  std::lock_guard lock(mMutex);
  mFoundIncoming.push_back(std::move(batch));
  // When a spare batch exists, its emptied storage comes back through `items`, so the reader
  // refills memory it already owns.
  if (!mFoundSpare.empty()) {
    items = std::move(mFoundSpare.back());
    mFoundSpare.pop_back();
  }
}

void RunState::collectFound() const {
  // Only the batches move, not their items; the list that held them stays
  // with its room (it is the reader's memory).
  std::lock_guard lock(mMutex);
  for (std::vector<FoundItem>& batch : mFoundIncoming) {
    // mFoundHeldCount grows by each batch's size, so it always equals the untaken items held.
    mFoundHeldCount += batch.size();
    mFoundHeld.push_back(std::move(batch));
  }
  mFoundIncoming.clear();
}

std::vector<FoundItem> RunState::takeHeldFound(std::size_t count) {
  // Because mFoundHeldCount counts exactly the untaken held items, mFoundHeld is never empty while
  // the loop still needs items.
  count = std::min(count, mFoundHeldCount);
  std::vector<FoundItem> out;
  out.reserve(count);
  std::vector<std::vector<FoundItem>> spent;
  while (out.size() < count) {
    std::vector<FoundItem>& front = mFoundHeld.front();
    // Example: the front batch has 10 items with 4 taken and 8 are wanted; n = min(8, 6) = 6
    // finishes that batch, and the next batch supplies the other 2.
    const std::size_t n = std::min(count - out.size(), front.size() - mFoundHeldFront);
    const auto from = front.begin() + static_cast<std::ptrdiff_t>(mFoundHeldFront);
    out.insert(out.end(), std::make_move_iterator(from),
               std::make_move_iterator(from + static_cast<std::ptrdiff_t>(n)));
    mFoundHeldFront += n;
    if (mFoundHeldFront == front.size()) {
      front.clear();  // moved-from items: nothing is freed
      spent.push_back(std::move(front));
      mFoundHeld.pop_front();
      mFoundHeldFront = 0;
    }
  }
  mFoundHeldCount -= count;
  // The lock is taken only to return emptied batches; the items were moved outside it.
  if (!spent.empty()) {
    std::lock_guard lock(mMutex);
    for (std::vector<FoundItem>& batch : spent) mFoundSpare.push_back(std::move(batch));
  }
  return out;
}

std::size_t RunState::foundPending() const {
  // Batches that arrived since the last call are collected first, so the count includes them.
  collectFound();
  return mFoundHeldCount;
}

std::vector<FoundItem> RunState::takeFound(std::size_t count) {
  collectFound();
  return takeHeldFound(count);
}

void RunState::shutdown() {
  // Cancel is set before the joins so a worker that checks it can stop early; nothing here clears
  // it again.
  Cancel.store(true);
  mDateWorker.join();
  mReaderWorker.join();
}

void RunState::joinWorkers() {
  mDateWorker.join();
  mReaderWorker.join();
}

}  // namespace tide

#include "run/core/RunState.h"

#include "run/core/DateWorker.h"

#include <algorithm>
#include <utility>

namespace tide {

WorkerThread::~WorkerThread() { join(); }

void WorkerThread::start(std::function<void()> body, std::function<void()> finish) {
  join();
  {
    std::lock_guard lock(exceptionMutex_);
    exception_ = nullptr;
  }
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread([this, body = std::move(body), finish] {
      try {
        body();
      } catch (...) {
        std::lock_guard lock(exceptionMutex_);
        exception_ = std::current_exception();
      }
      // The finishing state is published whatever happened in the body, so
      // the timer always ends the run and the window never stays busy.
      if (finish) finish();
      running_.store(false, std::memory_order_release);
    });
  } catch (...) {
    // No thread could be made: the run ends at once and the failure reaches
    // the main thread the same way as one from inside the worker.
    {
      std::lock_guard lock(exceptionMutex_);
      exception_ = std::current_exception();
    }
    if (finish) finish();
    running_.store(false, std::memory_order_release);
  }
}

void WorkerThread::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::exception_ptr WorkerThread::takeException() {
  std::lock_guard lock(exceptionMutex_);
  return std::exchange(exception_, nullptr);
}

RunState::~RunState() { shutdown(); }

State RunState::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void RunState::setState(State value) {
  std::lock_guard lock(mutex_);
  state_ = value;
}

void RunState::startDateRun(std::shared_ptr<const DateRunSnapshot> snapshot) {
  startDateRun([snapshot = std::move(snapshot)](RunState& state) { runDateChange(*snapshot, state); });
}

void RunState::startDateRun(std::function<void(RunState&)> body) {
  dateWorker_.join();
  {
    std::lock_guard lock(mutex_);
    changed_.clear();
    errorLog_.clear();
    progressMax_ = 0;
    progressValue_.store(0, std::memory_order_relaxed);
  }
  dateWorker_.start([this, body = std::move(body)] { body(*this); }, [this] { finishDateRun(); });
}

RunState::Progress RunState::progress() const {
  std::lock_guard lock(mutex_);
  return {progressMax_, progressValue_.load(std::memory_order_relaxed)};
}

std::size_t RunState::changedPending() const {
  std::lock_guard lock(mutex_);
  return changed_.size();
}

namespace {
template <typename T>
std::vector<T> takeFront(std::deque<T>& queue, std::size_t count) {
  count = std::min(count, queue.size());
  std::vector<T> out(std::make_move_iterator(queue.begin()),
                     std::make_move_iterator(queue.begin() + static_cast<std::ptrdiff_t>(count)));
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count));
  return out;
}
}  // namespace

std::vector<ChangedRow> RunState::takeChangedHalf() {
  takes_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  return takeFront(changed_, (changed_.size() + 1) / 2);
}

std::vector<ChangedRow> RunState::takeAllChanged() {
  takes_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  return takeFront(changed_, changed_.size());
}

QStringList RunState::errorLog() const {
  std::lock_guard lock(mutex_);
  return errorLog_.toStringList();
}

std::size_t RunState::errorCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(errorLog_.size());
}

TextLines RunState::takeErrorLines() {
  std::lock_guard lock(mutex_);
  return std::exchange(errorLog_, TextLines());
}

void RunState::setProgressMax(int64_t value) {
  std::lock_guard lock(mutex_);
  progressMax_ = value;
}

void RunState::appendChanged(const ChangedRow& row) {
  std::lock_guard lock(mutex_);
  changed_.push_back(row);
}

void RunState::appendError(const QString& line) {
  const QByteArray utf8 = line.toUtf8();  // outside the lock
  std::lock_guard lock(mutex_);
  errorLog_.appendUtf8(utf8);
}

void RunState::appendBatch(std::vector<ChangedRow>& rows, std::vector<QByteArray>& errorLines) {
  if (rows.empty() && errorLines.empty()) return;
  {
    std::lock_guard lock(mutex_);
    changed_.insert(changed_.end(), rows.begin(), rows.end());
    for (const QByteArray& line : errorLines) errorLog_.appendUtf8(line);
  }
  rows.clear();
  errorLines.clear();
}

void RunState::finishDateRun() {
  std::lock_guard lock(mutex_);
  state_ = StateDateRunFinished;
}

void RunState::startReader(std::function<void(RunState&)> body) {
  readerWorker_.join();
  {
    std::lock_guard lock(mutex_);
    foundIncoming_.clear();
    foundSpare_.clear();
  }
  foundHeld_.clear();
  foundHeldFront_ = 0;
  foundHeldCount_ = 0;
  readerWorker_.start([this, body = std::move(body)] { body(*this); }, [this] { setState(StateAddFinished); });
}

void RunState::appendFound(FoundItem item) {
  std::vector<FoundItem> one;
  one.push_back(std::move(item));
  appendFound(std::move(one));
}

void RunState::appendFound(std::vector<FoundItem>&& items) {
  if (items.empty()) return;
  std::vector<FoundItem> batch = std::move(items);
  items.clear();  // a moved-from vector is valid but unspecified: the caller gets an empty one
  std::lock_guard lock(mutex_);
  foundIncoming_.push_back(std::move(batch));
  if (!foundSpare_.empty()) {
    items = std::move(foundSpare_.back());
    foundSpare_.pop_back();
  }
}

void RunState::collectFound() const {
  // Only the batches move, not their items; the list that held them stays
  // with its room (it is the reader's memory).
  std::lock_guard lock(mutex_);
  for (std::vector<FoundItem>& batch : foundIncoming_) {
    foundHeldCount_ += batch.size();
    foundHeld_.push_back(std::move(batch));
  }
  foundIncoming_.clear();
}

std::vector<FoundItem> RunState::takeHeldFound(std::size_t count) {
  count = std::min(count, foundHeldCount_);
  std::vector<FoundItem> out;
  out.reserve(count);
  std::vector<std::vector<FoundItem>> spent;
  while (out.size() < count) {
    std::vector<FoundItem>& front = foundHeld_.front();
    const std::size_t n = std::min(count - out.size(), front.size() - foundHeldFront_);
    const auto from = front.begin() + static_cast<std::ptrdiff_t>(foundHeldFront_);
    out.insert(out.end(), std::make_move_iterator(from),
               std::make_move_iterator(from + static_cast<std::ptrdiff_t>(n)));
    foundHeldFront_ += n;
    if (foundHeldFront_ == front.size()) {
      front.clear();  // moved-from items: nothing is freed
      spent.push_back(std::move(front));
      foundHeld_.pop_front();
      foundHeldFront_ = 0;
    }
  }
  foundHeldCount_ -= count;
  if (!spent.empty()) {
    std::lock_guard lock(mutex_);
    for (std::vector<FoundItem>& batch : spent) foundSpare_.push_back(std::move(batch));
  }
  return out;
}

std::size_t RunState::foundPending() const {
  collectFound();
  return foundHeldCount_;
}

std::vector<FoundItem> RunState::takeFoundHalf() {
  collectFound();
  return takeHeldFound((foundHeldCount_ + 1) / 2);
}

std::vector<FoundItem> RunState::takeAllFound() {
  collectFound();
  return takeHeldFound(foundHeldCount_);
}

void RunState::shutdown() {
  Cancel.store(true);
  dateWorker_.join();
  readerWorker_.join();
}

void RunState::joinWorkers() {
  dateWorker_.join();
  readerWorker_.join();
}

}  // namespace tide

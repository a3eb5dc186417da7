#pragma once
// Work over an index range that a few threads share: the range is cut into
// slices, and each thread (the one that waits included) takes the next slice
// left until none is. For the look at many items, where each look waits on
// the kernel and the items do not depend on one another.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tide {

// How many threads of its own such work may take beside the one that waits
// for it: none on a machine of one core, at most three.
int slicedWorkThreads();

// A few threads that run what is posted to them, in turn. They take no
// signal sent to the process (the program's other threads answer those),
// and have the alternate stack a fault's handler runs on. What is still
// queued when they end is dropped: sliced work never needs it.
class WorkerThreads {
public:
  explicit WorkerThreads(int count);
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads();

  int count() const { return static_cast<int>(mThreads.size()); }
  void post(std::function<void()> task);

private:
  void serve();

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mTasks;
  bool mEnding = false;
  std::vector<std::thread> mThreads;
};

class SlicedWork {
public:
  using Body = std::function<void(std::size_t from, std::size_t to)>;

  // Starts `body` over [0, count) in slices of `slice` on the threads of
  // `threads`. `body` runs on other threads: what it touches must stay
  // valid until finish() has returned.
  SlicedWork(WorkerThreads& threads, std::size_t count, std::size_t slice, Body body);
  SlicedWork(const SlicedWork&) = delete;
  SlicedWork& operator=(const SlicedWork&) = delete;
  ~SlicedWork() { finish(); }

  // Takes the slices still left on the calling thread, then waits for those
  // under way: afterwards every slice is done and `body` runs no more.
  void finish();
  // Every slice is done (finish() has nothing left to wait for).
  bool done() const;

private:
  struct Shared;
  std::shared_ptr<Shared> d;
};

}  // namespace tide

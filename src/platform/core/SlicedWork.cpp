#include "platform/core/SlicedWork.h"

#include "platform/core/CrashRelock.h"

#include <algorithm>
#include <csignal>
#include <pthread.h>

namespace tide {

int slicedWorkThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores) - 1, 0, 3);
}

WorkerThreads::WorkerThreads(int count) {
  for (int i = 0; i < count; ++i) {
    try {
      mThreads.emplace_back([this] { serve(); });
    } catch (...) {
      break;  // fewer threads: the waiting thread takes the slices left
    }
  }
}

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mEnding = true;
    mTasks.clear();
  }
  mWake.notify_all();
  for (std::thread& t : mThreads) t.join();
}

void WorkerThreads::post(std::function<void()> task) {
  if (mThreads.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mTasks.push_back(std::move(task));
  }
  mWake.notify_one();
}

void WorkerThreads::serve() {
  // Signals sent to the process go to the threads that handle them; a fault
  // of this thread's own still reaches it.
  sigset_t all;
  ::sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) ::sigdelset(&all, fault);
  ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  crashrelock::useAlternateStack();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mWake.wait(lock, [this] { return mEnding || !mTasks.empty(); });
      if (mEnding) return;
      task = std::move(mTasks.front());
      mTasks.pop_front();
    }
    task();
  }
}

struct SlicedWork::Shared {
  std::size_t count = 0;
  std::size_t slice = 1;
  std::size_t slices = 0;
  Body body;
  std::atomic<std::size_t> next{0};
  std::size_t finished = 0;  // under mutex
  mutable std::mutex mutex;
  std::condition_variable allDone;

  // Takes slices until none is left.
  void take() {
    for (;;) {
      const std::size_t s = next.fetch_add(1, std::memory_order_relaxed);
      if (s >= slices) return;
      const std::size_t from = s * slice;
      body(from, std::min(count, from + slice));
      std::lock_guard<std::mutex> lock(mutex);
      if (++finished == slices) allDone.notify_all();
    }
  }
};

SlicedWork::SlicedWork(WorkerThreads& threads, std::size_t count, std::size_t slice, Body body)
    : d(std::make_shared<Shared>()) {
  d->count = count;
  d->slice = std::max<std::size_t>(1, slice);
  d->slices = (count + d->slice - 1) / d->slice;
  d->body = std::move(body);
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(threads.count()), d->slices);
  // Each task keeps the shared part alive: one that starts after the work
  // is done finds no slice left and touches nothing else.
  for (std::size_t i = 0; i < helpers; ++i) threads.post([shared = d] { shared->take(); });
}

void SlicedWork::finish() {
  if (!d) return;
  d->take();
  std::unique_lock<std::mutex> lock(d->mutex);
  d->allDone.wait(lock, [this] { return d->finished == d->slices; });
}

bool SlicedWork::done() const {
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->finished == d->slices;
}

}  // namespace tide

#include "platform/core/SlicedWork.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace tide {

int slicedWorkThreads() { return std::clamp(QThread::idealThreadCount() - 1, 0, 3); }

struct SlicedWork::Shared {
  std::size_t count = 0;
  std::size_t slice = 1;
  std::size_t slices = 0;
  Body body;
  std::atomic<std::size_t> next{0};
  std::size_t finished = 0;  // under mutex
  std::mutex mutex;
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

SlicedWork::SlicedWork(QThreadPool& pool, int threads, std::size_t count, std::size_t slice, Body body)
    : d(std::make_shared<Shared>()) {
  d->count = count;
  d->slice = std::max<std::size_t>(1, slice);
  d->slices = (count + d->slice - 1) / d->slice;
  d->body = std::move(body);
  const std::size_t helpers = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, threads)), d->slices);
  // Each task keeps the shared part alive: one that starts after the work
  // is done finds no slice left and touches nothing else.
  for (std::size_t i = 0; i < helpers; ++i) pool.start([shared = d] { shared->take(); });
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

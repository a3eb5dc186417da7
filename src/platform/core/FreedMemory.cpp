#include "platform/core/FreedMemory.h"

#include "platform/core/SlicedWork.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#include <mutex>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tide {
namespace {

void trim() {
#if defined(__GLIBC__)
  // Every arena, the worker threads' too: whole free pages go back.
  ::malloc_trim(0);
#endif
}

// The one thread that gives memory back, started by the first request. A
// request made while a trim is under way is answered by one more trim after
// it, since that one may have passed the blocks freed since.
class Returner {
public:
  void request(std::function<void()> release) {
    std::unique_lock lock(mMutex);
    ++mAsked;
    if (mThread.count() == 0) {
      // No thread could be had: the work is the caller's, as it always was.
      lock.unlock();
      if (release) release();
      release = nullptr;
      trim();
      lock.lock();
      mReturned = std::max(mReturned, mAsked);
      return;
    }
    if (release) mReleases.push_back(std::move(release));
    if (mQueued) return;
    mQueued = true;
    mThread.post([this] { serve(); });
  }

  void wait() {
    std::unique_lock lock(mMutex);
    const uint64_t asked = mAsked;
    mDone.wait(lock, [&] { return mReturned >= asked; });
  }

private:
  void serve() {
    std::unique_lock lock(mMutex);
    while (mReturned < mAsked) {
      const uint64_t asked = mAsked;
      std::vector<std::function<void()>> releases = std::exchange(mReleases, {});
      lock.unlock();
      for (std::function<void()>& release : releases) {
        release();
        release = nullptr;  // what it held goes here, not with the list
      }
      releases.clear();
      trim();
      lock.lock();
      mReturned = asked;
      mDone.notify_all();
    }
    mQueued = false;
  }

  std::mutex mMutex;
  std::condition_variable mDone;
  std::vector<std::function<void()>> mReleases;  // not yet run
  uint64_t mAsked = 0;                           // requests made
  uint64_t mReturned = 0;                        // requests whose memory has gone back
  bool mQueued = false;                          // serve() is posted or under way
  WorkerThreads mThread{1};                      // last: ends first, while what serve() uses is still there
};

Returner& returner() {
  static Returner r;
  return r;
}

}  // namespace

void returnFreedMemory(std::function<void()> release) { returner().request(std::move(release)); }

void waitUntilFreedMemoryReturned() { returner().wait(); }

}  // namespace tide

// Memory the program has freed goes back to the system on a thread of its
// own, and what the caller hands over is let go of there.
#include "platform/core/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace tide;

namespace {

// Resident memory of this process in KiB.
long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The sanitizers bring an allocator of their own, which keeps freed memory its own way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCLibraryHeap = false;
#else
constexpr bool kCLibraryHeap = true;
#endif

}  // namespace

// 64 MiB in small blocks, every sixteenth kept: the C library keeps the runs
// between the kept ones for later use, inside its heap, until they are given
// back. The blocks a release holds are freed on the returning thread, before
// the wait ends.
TEST(FreedMemory, FreedRunsGoBackAndAReleaseRunsOnItsOwnThread) {
  constexpr std::size_t kBlocks = 64 * 1024, kSize = 1024;
  std::vector<char*> blocks(kBlocks);
  for (char*& b : blocks) {
    b = static_cast<char*>(std::malloc(kSize));
    ASSERT_NE(b, nullptr);
    std::memset(b, 1, kSize);
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    if (i % 16 != 0) {
      std::free(blocks[i]);
      blocks[i] = nullptr;
    }
  }
  const long before = residentKb();

  struct Held {
    std::thread::id* freedOn = nullptr;
    ~Held() { *freedOn = std::this_thread::get_id(); }
  };
  std::thread::id freedOn;
  auto held = std::make_shared<Held>();
  held->freedOn = &freedOn;
  returnFreedMemory([held = std::move(held)]() mutable { held.reset(); });
  waitUntilFreedMemoryReturned();
  const long after = residentKb();

  for (char* b : blocks) std::free(b);

  EXPECT_NE(freedOn, std::thread::id());
  EXPECT_NE(freedOn, std::this_thread::get_id());
  if (!kCLibraryHeap) GTEST_SKIP() << "the sanitizers' allocator keeps freed memory its own way";
  // Each run of 15 blocks holds at least two whole pages: well over a third goes back.
  EXPECT_LT(after, before - 24 * 1024) << "resident before " << before << " KiB, after " << after << " KiB";
}

// Work shared by a few threads in slices: every index is worked on exactly
// once, whatever the count, slice and number of threads, and nothing runs
// after finish() has returned, even when the caller starts it and leaves.
#include "platform/core/SlicedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tide::test {
namespace {

TEST(SlicedWork, EveryIndexOnceThenNothingMore) {
  struct Case {
    std::size_t count, slice;
    int threads;
  };
  const Case cases[] = {{0, 64, 3}, {1, 64, 3}, {64, 64, 3}, {65, 64, 3}, {100'000, 64, 3}, {1000, 7, 0}, {5, 0, 3}};
  WorkerThreads three(3), none(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " in slices of " << c.slice << " on " << c.threads);
    auto seen = std::make_unique<std::atomic<int>[]>(c.count + 1);
    std::atomic<int> calls{0};
    {
      SlicedWork work(c.threads ? three : none, c.count, c.slice, [&](std::size_t from, std::size_t to) {
        ++calls;
        EXPECT_LT(from, to);
        for (std::size_t i = from; i < to; ++i) ++seen[i];
      });
      work.finish();
      EXPECT_TRUE(work.done());
      const int afterFinish = calls.load();
      // A second finish and the end of the work find nothing left to do.
      work.finish();
      EXPECT_EQ(calls.load(), afterFinish);
    }
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << "index " << i;
    EXPECT_EQ(seen[c.count].load(), 0);
  }
  // Works left to their end (the walk stopped): each waits for its slices.
  std::vector<int> out(50'000, 0);
  for (int round = 0; round < 20; ++round) {
    SlicedWork left(three, out.size(), 16, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) ++out[i];
    });
  }
  for (const int v : out) ASSERT_EQ(v, 20);
}

}  // namespace
}  // namespace tide::test

#pragma once
// A seam replaced for as long as an object lives: the constructor puts the
// replacement in through the seam's own setter, the destructor puts back what
// was there, so a test that ends early (a failed ASSERT, an exception) leaves
// the next one the real thing.
#include <utility>

namespace tide {

// Set: a function taking the new value and returning the previous one.
template <typename T, auto Set>
class ScopedSetting {
public:
  explicit ScopedSetting(T replacement) : mPrevious(Set(std::move(replacement))) {}
  ~ScopedSetting() { Set(std::move(mPrevious)); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

  // What was in force before this one.
  const T& previous() const { return mPrevious; }

private:
  T mPrevious;
};

}  // namespace tide

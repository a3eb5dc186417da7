#pragma once
// An open descriptor that is closed when its owner goes: for the walks that
// hold a folder open while they act relative to it.
#include <unistd.h>

#include <utility>

namespace tide {

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : mFd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.mFd, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  void reset(int fd = -1) {
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
  }

private:
  int mFd = -1;
};

}  // namespace tide

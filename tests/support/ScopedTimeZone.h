#pragma once
// Switches the process's local time zone for the life of the object and puts
// the previous one back afterwards. Call only while no other thread converts
// local times.
#include "platform/core/LocalZone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tide::test {

class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) mPrevious = std::string(old);
    setenv("TZ", zone, 1);
    tide::zone::reload();
  }
  ~ScopedTimeZone() {
    if (mPrevious)
      setenv("TZ", mPrevious->c_str(), 1);
    else
      unsetenv("TZ");
    tide::zone::reload();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
  std::optional<std::string> mPrevious;
};

}  // namespace tide::test

#pragma once
// Makes the program believe it runs from `path` for as long as it lives.
#include "platform/core/Environment.h"

#include <QString>

namespace tide::test {

class ProgramAt {
public:
  explicit ProgramAt(const QString& path) {
    env::Overrides o;
    o.executablePath = [path] { return path; };
    previous_ = env::setOverrides(o);
  }
  ~ProgramAt() { env::setOverrides(previous_); }
  ProgramAt(const ProgramAt&) = delete;
  ProgramAt& operator=(const ProgramAt&) = delete;

private:
  env::Overrides previous_;
};

}  // namespace tide::test

#pragma once
// Makes the program believe it runs from `path` for as long as it lives.
#include "platform/core/Environment.h"

#include <QString>

namespace tide::test {

class ProgramAt {
public:
  explicit ProgramAt(const QString& path) : mOverride(env::Overrides{.executablePath = [path] { return path; }}) {}

private:
  env::ScopedOverrides mOverride;
};

}  // namespace tide::test

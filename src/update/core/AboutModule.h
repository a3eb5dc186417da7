#pragma once
// The running program's version, the version texts and the rights notice.
#include "platform/core/LineEnd.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tide {

// Major, minor, bug-fix, stage (0 development, 1 alpha, 2 beta, 3 final),
// stage number, build. A valid list has exactly six elements.
using VersionParts = std::vector<int64_t>;

// The version data the application object carries.
struct AppVersionData {
  int64_t MajorVersion;
  int64_t MinorVersion;
  int64_t BugVersion;
  int64_t StageCode;
  int64_t NonReleaseVersion;  // build number
};
inline constexpr AppVersionData kAppVersion{1, 3, 1, 3, 87};

namespace AboutModule {

// The running program's six numbers; its stage number is always 1.
VersionParts CurrentVersion();
// One number that orders versions: n = n * 1000 + part for each part, saturating
// at the int64 limits; 0 for a list without six parts.
int64_t VersionNumber(const VersionParts& parts);
// "1.4.0b3 (Build 90)"; the long form appends ", 64-bit" (", 32-bit" on a
// 32-bit build). "Invalid Version" for a list without six parts.
QString VersionString(const VersionParts& parts, bool longForm);
// The six numbers of CurrentVersion() joined by ".": "1.3.1.3.1.87".
QString ShortVersionString();
// Two lines: "Copyright © <years> Orvanel" and "All rights reserved.",
// the years from the current local date.
QString CopyrightString();
// A development build writes ShortVersionString() to "Tidemarker.ver" in the
// program's folder, for the update server; a release build does nothing.
void WriteVersionFile();

}  // namespace AboutModule
}  // namespace tide

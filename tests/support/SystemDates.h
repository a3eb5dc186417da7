#pragma once
// An item's modification date set and read with the system calls, not with
// the code under test, so a test of that code does not check it against
// itself. A link is never followed.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace tide::test {

// Sets `path`'s modification date to the nanosecond; its access date stays.
inline void setModificationOf(const QString& path, const timespec& when) {
  const timespec ts[2] = {{0, UTIME_OMIT}, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, AT_SYMLINK_NOFOLLOW), 0)
      << path.toStdString();
}

// `path`'s modification date; {-1, -1} when it cannot be read.
inline timespec modificationOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {-1, -1};
  return st.st_mtim;
}

// The same in whole seconds since 1970, fraction 0.
inline void setModificationOf(const QString& path, int64_t seconds) {
  setModificationOf(path, timespec{static_cast<time_t>(seconds), 0});
}
inline int64_t modificationSecondsOf(const QString& path) { return modificationOf(path).tv_sec; }

}  // namespace tide::test

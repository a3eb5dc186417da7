// The fixed build moment from the compiler's date and time texts.
#include "app/core/BuildStamp.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tide::test {
namespace {

int64_t secondsSince1904(int y, int m, int d, int h, int mi, int s) {
  const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), QTimeZone::utc());
  return epoch.secsTo(QDateTime(QDate(y, m, d), QTime(h, mi, s), QTimeZone::utc()));
}

TEST(BuildStamp, CompilerTextsToSecondsSince1904) {
  struct Case {
    const char *date, *time;
    int64_t expected;
  };
  const Case cases[] = {
      {"Jan  1 1904", "00:00:00", 0},
      {"Feb 29 2024", "23:59:59", secondsSince1904(2024, 2, 29, 23, 59, 59)},
      {"Dec 14 2026", "06:17:31", secondsSince1904(2026, 12, 14, 6, 17, 31)},
      {"Mar  1 1900", "12:00:00", secondsSince1904(1900, 3, 1, 12, 0, 0)},
      {"Foo 14 2026", "06:17:31", -1},
      {"Dec 14 2026", "6:17:31", -1},
      {"Dec 1x 2026", "06:17:31", -1},
      {"Dec 14 2026", "24:00:00", -1},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    EXPECT_EQ(buildStampSeconds(c.date, c.time), c.expected);
  }
  EXPECT_EQ(buildStampSeconds(nullptr, "00:00:00"), -1);
  // This program was built after this test was written, and the value never changes.
  EXPECT_GT(buildDateSeconds(), secondsSince1904(2026, 1, 1, 0, 0, 0));
  EXPECT_EQ(buildDateSeconds(), buildDateSeconds());
}

}  // namespace
}  // namespace tide::test

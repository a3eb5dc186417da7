#include "platform/core/DateValue.h"
#include "platform/core/Environment.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include <optional>

using namespace tide;

namespace {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
// Central European rules (as in Europe/Berlin) written out, so the tests need no zone database.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

DateValue at(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
  return DateValue::fromFields(y, mo, d, h, mi, s);
}
}  // namespace

// Each setter carries an overflowing value into the next field, and the
// worker's offset steps (days, then months, then years) follow from it.
TEST(DateValue, FieldSettersNormaliseIntoTheNextField) {
  using Op = std::function<void(DateValue&)>;
  struct Case {
    const char* what;
    DateValue start;
    Op op;
    const char* expected;
  } cases[] = {
      {"31 Jan + 1 month", at(2023, 1, 31, 9, 15, 0), [](DateValue& d) { d.setMonth(d.month() + 1); },
       "2023-03-03 09:15:00"},
      {"31 Jan + 1 month, leap year", at(2024, 1, 31), [](DateValue& d) { d.setMonth(d.month() + 1); },
       "2024-03-02 00:00:00"},
      {"29 Feb + 1 year", at(2024, 2, 29, 12), [](DateValue& d) { d.setYear(d.year() + 1); }, "2025-03-01 12:00:00"},
      {"29 Feb + 4 years", at(2024, 2, 29), [](DateValue& d) { d.setYear(d.year() + 4); }, "2028-02-29 00:00:00"},
      {"1 Mar 08:00 - 1 day", at(2023, 3, 1, 8), [](DateValue& d) { d.addSeconds(-86400); }, "2023-02-28 08:00:00"},
      {"month 13", at(2023, 5, 10), [](DateValue& d) { d.setMonth(13); }, "2024-01-10 00:00:00"},
      {"month 0", at(2023, 5, 10), [](DateValue& d) { d.setMonth(0); }, "2022-12-10 00:00:00"},
      {"month -13", at(2023, 5, 10), [](DateValue& d) { d.setMonth(-13); }, "2021-11-10 00:00:00"},
      {"month + 25", at(2023, 5, 10), [](DateValue& d) { d.setMonth(d.month() + 25); }, "2025-06-10 00:00:00"},
      {"day 0", at(2023, 3, 15), [](DateValue& d) { d.setDay(0); }, "2023-02-28 00:00:00"},
      {"day 0, leap year", at(2024, 3, 15), [](DateValue& d) { d.setDay(0); }, "2024-02-29 00:00:00"},
      {"day 0, 1900 is no leap year", at(1900, 3, 1), [](DateValue& d) { d.setDay(0); }, "1900-02-28 00:00:00"},
      {"day 0, 2000 is a leap year", at(2000, 3, 1), [](DateValue& d) { d.setDay(0); }, "2000-02-29 00:00:00"},
      {"day -1", at(2023, 3, 15), [](DateValue& d) { d.setDay(-1); }, "2023-02-27 00:00:00"},
      {"day 32", at(2023, 12, 5), [](DateValue& d) { d.setDay(32); }, "2024-01-01 00:00:00"},
      {"hour 25", at(2023, 12, 31, 23), [](DateValue& d) { d.setHour(25); }, "2024-01-01 01:00:00"},
      {"minute -1", at(2023, 1, 1), [](DateValue& d) { d.setMinute(-1); }, "2022-12-31 23:59:00"},
      {"second 3600", at(2023, 1, 1, 10, 30, 5), [](DateValue& d) { d.setSecond(3600); }, "2023-01-01 11:30:00"},
      {"time offset -01:30 across midnight", at(2023, 1, 1, 1), [](DateValue& d) { d.addSeconds(-5400); },
       "2022-12-31 23:30:00"},
      {"calendar date taken whole", at(2020, 3, 31, 10), [](DateValue& d) { d.setCalendarDate(at(2021, 2, 15, 18)); },
       "2021-02-15 10:00:00"},
      {"calendar date 29 Feb from 31 Mar", at(2024, 3, 31, 13, 45, 10),
       [](DateValue& d) { d.setCalendarDate(at(2024, 2, 29)); }, "2024-02-29 13:45:10"},
      // A value within its field stays on the reading's own day, also before
      // 1904 (below zero) and on the first and last days a date can hold.
      {"hour on a day before 1904", at(1903, 12, 31, 23, 59, 59), [](DateValue& d) { d.setHour(5); },
       "1903-12-31 05:59:59"},
      {"minute and second on the first day", at(1, 1, 1, 12, 30, 30),
       [](DateValue& d) {
         d.setMinute(0);
         d.setSecond(59);
       },
       "0001-01-01 12:00:59"},
      {"last second of the last day", at(9999, 12, 31),
       [](DateValue& d) {
         d.setHour(23);
         d.setMinute(59);
         d.setSecond(59);
       },
       "9999-12-31 23:59:59"},
      {"first day taken by a reading on the last", at(9999, 12, 31, 23, 59, 59),
       [](DateValue& d) { d.setCalendarDate(at(1, 1, 1)); }, "0001-01-01 23:59:59"},
      {"a day before 1904 taken by a later reading", at(2024, 2, 29, 0, 0, 1),
       [](DateValue& d) { d.setCalendarDate(at(1903, 12, 31, 23)); }, "1903-12-31 00:00:01"},
      {"+1 day, +1 month, +1 year in the worker's order", at(2023, 1, 31),
       [](DateValue& d) {
         d.addSeconds(86400);
         d.setMonth(d.month() + 1);
         d.setYear(d.year() + 1);
       },
       "2024-03-01 00:00:00"},
      {"year 10000, then day 0, stays invalid", at(2023, 1, 1),
       [](DateValue& d) {
         d.setYear(10000);
         d.setDay(0);
       },
       ""},
  };
  for (auto& c : cases) {
    DateValue d = c.start;
    ASSERT_TRUE(d.isValid()) << c.what;
    c.op(d);
    EXPECT_EQ(d.sqlDateTime(), QString::fromLatin1(c.expected)) << c.what;
    EXPECT_EQ(d.isValid(), *c.expected != 0) << c.what;
  }
  EXPECT_EQ(at(10000, 1, 0).sqlDateTime(), "9999-12-31 00:00:00");
  EXPECT_EQ(at(2023, 14, -30, 49, -61, 3661).sqlDateTime(), "2024-01-03 01:00:01");
}

// Values beyond the supported years make the date invalid; nothing overflows.
TEST(DateValue, HugeValuesMakeTheDateInvalid) {
  using Op = std::function<void(DateValue&)>;
  struct Case {
    const char* what;
    Op op;
  } cases[] = {
      {"year max", [](DateValue& d) { d.setYear(kMax); }},
      {"year min", [](DateValue& d) { d.setYear(kMin); }},
      {"year 0", [](DateValue& d) { d.setYear(0); }},
      {"year 10000", [](DateValue& d) { d.setYear(10000); }},
      {"month max", [](DateValue& d) { d.setMonth(kMax); }},
      {"month min", [](DateValue& d) { d.setMonth(kMin); }},
      {"day max", [](DateValue& d) { d.setDay(kMax); }},
      {"day min", [](DateValue& d) { d.setDay(kMin); }},
      {"hour max", [](DateValue& d) { d.setHour(kMax); }},
      {"minute min", [](DateValue& d) { d.setMinute(kMin); }},
      {"second max", [](DateValue& d) { d.setSecond(kMax); }},
      {"add max", [](DateValue& d) { d.addSeconds(kMax); }},
      {"add min", [](DateValue& d) { d.addSeconds(kMin); }},
      {"add max twice",
       [](DateValue& d) {
         d.addSeconds(kMax);
         d.addSeconds(kMax);
       }},
      {"total 1e300", [](DateValue& d) { d.setTotalSeconds(1e300); }},
      {"total -1e300", [](DateValue& d) { d.setTotalSeconds(-1e300); }},
      {"total NaN", [](DateValue& d) { d.setTotalSeconds(std::nan("")); }},
      {"total infinity", [](DateValue& d) { d.setTotalSeconds(std::numeric_limits<double>::infinity()); }},
      {"past the last second",
       [](DateValue& d) {
         d = at(9999, 12, 31, 23, 59, 59);
         d.addSeconds(1);
       }},
      {"before the first second",
       [](DateValue& d) {
         d = at(1, 1, 1);
         d.addSeconds(-1);
       }},
      {"fields of an invalid date stay invalid",
       [](DateValue& d) {
         d.setYear(kMax);
         d.setYear(2000);
       }},
  };
  for (auto& c : cases) {
    DateValue d = at(2023, 6, 15, 12);
    c.op(d);
    EXPECT_FALSE(d.isValid()) << c.what;
    EXPECT_TRUE(d.sqlDateTime().isEmpty()) << c.what;
    int64_t s = 0, ns = 0;
    EXPECT_FALSE(d.toUnix(s, ns)) << c.what;
  }
  EXPECT_TRUE(at(9999, 12, 31, 23, 59, 59).isValid());
  EXPECT_TRUE(at(1, 1, 1).isValid());
  EXPECT_EQ(at(1, 2, 3, 4, 5, 6).sqlDateTime(), "0001-02-03 04:05:06");
  DateValue revived = at(2023, 1, 1);
  revived.setYear(kMax);
  revived.setTotalSeconds(0);
  EXPECT_TRUE(revived.isValid());
  EXPECT_EQ(revived.sqlDateTime(), "1904-01-01 00:00:00");
}

TEST(DateValue, TotalsTextsWeekdaysAndOrder) {
  DateValue origin;
  EXPECT_EQ(origin.sqlDateTime(), "1904-01-01 00:00:00");
  EXPECT_EQ(origin.totalSeconds(), 0.0);
  EXPECT_EQ(origin.dayOfWeek(), 6);  // a Friday
  EXPECT_EQ(at(1904, 1, 2).totalSeconds(), 86400.0);
  EXPECT_EQ(at(1970, 1, 1).wholeSeconds(), 2082844800);

  DateValue d = at(2023, 7, 4, 5, 6, 7);
  EXPECT_EQ(d.sqlDate(), "2023-07-04");
  EXPECT_EQ(d.sqlTime(), "05:06:07");
  EXPECT_EQ(d.dayOfWeek(), 3);  // a Tuesday
  EXPECT_EQ(at(2023, 1, 1).dayOfWeek(), 1);
  EXPECT_EQ(at(2024, 2, 29).dayOfWeek(), 5);
  EXPECT_EQ(at(1903, 12, 31).dayOfWeek(), 5);

  DateValue f;
  f.setTotalSeconds(86400.75);
  EXPECT_EQ(f.sqlDateTime(), "1904-01-02 00:00:00");
  EXPECT_EQ(f.wholeSeconds(), 86400);
  EXPECT_DOUBLE_EQ(f.totalSeconds(), 86400.75);
  f.setHour(1);  // the fraction survives a field change
  EXPECT_DOUBLE_EQ(f.totalSeconds(), 86400.75 + 3600);
  f.setTotalSeconds(-0.5);
  EXPECT_EQ(f.sqlDateTime(), "1903-12-31 23:59:59");
  EXPECT_EQ(f.wholeSeconds(), -1);

  DateValue early = at(2020, 1, 1), late = at(2020, 1, 1, 0, 0, 1), early2 = at(2020, 1, 1);
  EXPECT_TRUE(early < late);
  EXPECT_TRUE(late > early);
  EXPECT_FALSE(late < early);
  EXPECT_TRUE(early == early2);
  EXPECT_FALSE(early < early2);
  DateValue half = early;
  half.setTotalSeconds(early.totalSeconds() + 0.5);
  EXPECT_TRUE(early < half && half < late);
  EXPECT_TRUE(half != early);
  // The offset is information only: it neither moves the fields nor the order.
  DateValue shifted = early;
  shifted.setGmtOffset(5.5);
  EXPECT_EQ(shifted.sqlDateTime(), early.sqlDateTime());
  EXPECT_DOUBLE_EQ(shifted.gmtOffset(), 5.5);
}

// Dates are local wall-clock time with the offset in force on their own day.
TEST(DateValue, WallClockAcrossDaylightSaving) {
  test::ScopedTimeZone zone(kBerlin);
  struct Case {
    const char* what;
    int64_t unix;
    const char* local;
    double offset;
  } cases[] = {
      {"winter", 1613379600, "2021-02-15 10:00:00", 1.0},  // 09:00 UTC
      {"summer", 1585641600, "2020-03-31 10:00:00", 2.0},  // 08:00 UTC
      {"before 1970", -86400 * 365, "1969-01-01 01:00:00", 1.0},
  };
  for (const auto& c : cases) {
    DateValue d = DateValue::fromUnix(c.unix, 250000000);
    EXPECT_EQ(d.sqlDateTime(), c.local) << c.what;
    EXPECT_DOUBLE_EQ(d.gmtOffset(), c.offset) << c.what;
    EXPECT_DOUBLE_EQ(d.totalSeconds() - double(d.wholeSeconds()), 0.25) << c.what;
    int64_t s = 0, ns = 0;
    ASSERT_TRUE(d.toUnix(s, ns)) << c.what;
    EXPECT_EQ(s, c.unix) << c.what;
    EXPECT_EQ(ns, 250000000) << c.what;
  }

  // A summer date moved to a winter day keeps its hour: the winter offset is used.
  DateValue summer = DateValue::fromUnix(1585641600);
  summer.setCalendarDate(at(2021, 2, 15));
  int64_t s = 0, ns = 0;
  ASSERT_TRUE(summer.toUnix(s, ns));
  EXPECT_EQ(s, 1613379600);
  EXPECT_EQ(DateValue::fromUnix(s).sqlDateTime(), "2021-02-15 10:00:00");
  // Copying a summer offset onto a winter date does not shift the hour written.
  DateValue winter = DateValue::fromUnix(1613379600);
  winter.setGmtOffset(DateValue::fromUnix(1585641600).gmtOffset());
  ASSERT_TRUE(winter.toUnix(s, ns));
  EXPECT_EQ(s, 1613379600);

  // 02:30 on the spring-forward day does not exist: it converts to some other
  // wall-clock time, so a read-back never verifies it.
  ASSERT_TRUE(at(2021, 3, 28, 2, 30).toUnix(s, ns));
  EXPECT_NE(DateValue::fromUnix(s).wholeSeconds(), at(2021, 3, 28, 2, 30).wholeSeconds());
  // 02:30 on the fall-back day exists twice; either way it reads back as 02:30.
  ASSERT_TRUE(at(2021, 10, 31, 2, 30).toUnix(s, ns));
  EXPECT_EQ(DateValue::fromUnix(s).sqlDateTime(), "2021-10-31 02:30:00");
  // Fractions pass through exactly, the smallest and the largest too.
  for (const int64_t fraction : {int64_t{1}, int64_t{1005}, int64_t{123456789}, int64_t{999999999}}) {
    const DateValue exact = DateValue::fromUnix(1613379600, fraction);
    EXPECT_EQ(exact.nanoseconds(), fraction);
    ASSERT_TRUE(exact.toUnix(s, ns));
    EXPECT_EQ(ns, fraction);
  }
  // Negative nanoseconds borrow from the seconds.
  EXPECT_EQ(DateValue::fromUnix(1613379600, -500000000).sqlDateTime(), "2021-02-15 09:59:59");
}

// Around every change of offset, local fields convert to the instant the C
// library's mktime gives wherever that is unambiguous, a time in a gap moves
// forward by the gap, a time shown twice takes the occurrence with the date's
// own offset (else the earlier), and every instant converts back to itself. Zones: both
// hemispheres, west of Greenwich, and summer time kept in winter.
TEST(DateValue, LocalConversionAgreesWithTheCLibraryAroundEveryChange) {
  const struct {
    const char* zone;
    int64_t changes[2];  // 2021, UTC
  } zones[] = {
      {kBerlin, {1616893200, 1635642000}},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", {1617465600, 1633190400}},
      {"EST5EDT,M3.2.0,M11.1.0", {1615705200, 1636264800}},
      {"IST-1GMT0,M10.5.0,M3.5.0/1", {1616893200, 1635642000}},
  };
  const auto offsetAt = [](int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    tm local{};
    localtime_r(&tt, &local);
    return static_cast<int64_t>(local.tm_gmtoff);
  };
  for (const auto& z : zones) {
    test::ScopedTimeZone zone(z.zone);
    for (const int64_t change : z.changes) {
      ASSERT_NE(offsetAt(change - 1), offsetAt(change)) << z.zone << " " << change;
      // Every wall-clock quarter hour from four hours before to four after.
      const int64_t firstWall = change + offsetAt(change - 1) - 4 * 3600;
      for (int64_t wall = firstWall; wall <= firstWall + 8 * 3600; wall += 900) {
        const time_t w = static_cast<time_t>(wall);
        tm fields{};
        gmtime_r(&w, &fields);
        const DateValue date =
            at(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min);
        std::vector<int64_t> shownAt;  // the instants whose wall clock shows these fields
        for (int64_t t = wall - 14 * 3600; t <= wall + 14 * 3600; t += 900)
          if (t + offsetAt(t) == wall) shownAt.push_back(t);
        const std::string what = std::string(z.zone) + " at " + date.sqlDateTime().toStdString();
        int64_t s = 0, ns = 0;
        ASSERT_TRUE(date.toUnix(s, ns)) << what;
        if (shownAt.size() == 2) {
          // The earlier one unless the date's own offset names an occurrence.
          const double own[3] = {5.5, static_cast<double>(offsetAt(shownAt[0])) / 3600.0,
                                 static_cast<double>(offsetAt(shownAt[1])) / 3600.0};
          const int64_t expected[3] = {shownAt[0], shownAt[0], shownAt[1]};
          for (int i = 0; i < 3; ++i) {
            DateValue withOffset = date;
            withOffset.setGmtOffset(own[i]);
            ASSERT_TRUE(withOffset.toUnix(s, ns)) << what;
            EXPECT_EQ(s, expected[i]) << what << " with offset " << own[i];
            // A date made anew takes the first occurrence, whatever offset it carries.
            ASSERT_TRUE(withOffset.toUnix(s, ns, DateValue::Repeated::First)) << what;
            EXPECT_EQ(s, shownAt[0]) << what << " with offset " << own[i];
          }
        } else if (shownAt.empty()) {
          // Skipped: forward by the length of the gap, read with the offset
          // before the change, also where the zone calls its winter "summer"
          // (mktime moves that one back an hour).
          EXPECT_EQ(s, wall - offsetAt(change - 1)) << what << " (in the gap)";
        } else {
          tm copy = fields;
          copy.tm_isdst = -1;
          EXPECT_EQ(s, static_cast<int64_t>(mktime(&copy))) << what;
          EXPECT_EQ(s, shownAt[0]) << what;
        }
      }
      for (int64_t t = change - 3 * 3600; t <= change + 3 * 3600; t += 600) {
        int64_t s = 0, ns = 0;
        ASSERT_TRUE(DateValue::fromUnix(t).toUnix(s, ns));
        EXPECT_EQ(s, t) << z.zone << " instant " << t;
      }
    }
  }
}

TEST(DateValue, NowComesFromTheInjectableClock) {
  test::ScopedTimeZone zone("UTC0");
  env::Overrides o;
  o.wallClock = [](int64_t& s, int64_t& ns) {
    s = 1700000000;
    ns = 500000000;
  };
  std::optional<env::ScopedOverrides> fixedClock;
  fixedClock.emplace(o);
  const DateValue now = DateValue::now();
  fixedClock.reset();
  EXPECT_EQ(now.sqlDateTime(), "2023-11-14 22:13:20");
  EXPECT_DOUBLE_EQ(now.totalSeconds(), 1700000000.5 + 2082844800.0);
  EXPECT_DOUBLE_EQ(now.gmtOffset(), 0.0);
}

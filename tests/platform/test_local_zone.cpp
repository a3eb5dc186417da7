// Local readings to instants and back in zones whose clocks change in every
// way the tz database knows: summer time kept in winter (Dublin, Casablanca),
// half-hour and two-hour shifts (Lord Howe, Troll), changes at midnight (Sao
// Paulo, Havana), odd offsets (Chatham) and whole days skipped (Apia 2011,
// Kiritimati 1994). The instants were computed with Python's zoneinfo, apart
// from this program.
#include "platform/core/DateValue.h"
#include "platform/core/LocalZone.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>
#include <QString>
#include <string>

using namespace tide;

namespace {

struct ZoneCase {
  const char* zone;
  const char* reading;  // local fields
  int64_t first;        // the instant it names: forward past a gap, the first of two
  int64_t second;       // the other instant showing it in a repeated hour, else = first
  const char* shown;    // what `first` shows (the reading moved on in a gap)
  int64_t offset;       // the offset at `first`, seconds east of UTC
};

// Columns: zone, reading, first, second, shown, offset. Around each change: the
// second before it, the first second it affects, the middle, the first second after.
const ZoneCase kCases[] = {
    {"Europe/Berlin", "2026-03-29 01:59:59", 1774745999, 1774745999, "2026-03-29 01:59:59", 3600},
    {"Europe/Berlin", "2026-03-29 02:00:00", 1774746000, 1774746000, "2026-03-29 03:00:00", 7200},
    {"Europe/Berlin", "2026-03-29 02:30:00", 1774747800, 1774747800, "2026-03-29 03:30:00", 7200},
    {"Europe/Berlin", "2026-03-29 03:00:00", 1774746000, 1774746000, "2026-03-29 03:00:00", 7200},
    {"Europe/Berlin", "2026-10-25 01:59:59", 1792886399, 1792886399, "2026-10-25 01:59:59", 7200},
    {"Europe/Berlin", "2026-10-25 02:00:00", 1792886400, 1792890000, "2026-10-25 02:00:00", 7200},
    {"Europe/Berlin", "2026-10-25 02:30:00", 1792888200, 1792891800, "2026-10-25 02:30:00", 7200},
    {"Europe/Berlin", "2026-10-25 03:00:00", 1792893600, 1792893600, "2026-10-25 03:00:00", 3600},

    {"Europe/Dublin", "2026-03-29 00:59:59", 1774745999, 1774745999, "2026-03-29 00:59:59", 0},
    {"Europe/Dublin", "2026-03-29 01:00:00", 1774746000, 1774746000, "2026-03-29 02:00:00", 3600},
    {"Europe/Dublin", "2026-03-29 01:30:00", 1774747800, 1774747800, "2026-03-29 02:30:00", 3600},
    {"Europe/Dublin", "2026-03-29 02:00:00", 1774746000, 1774746000, "2026-03-29 02:00:00", 3600},
    {"Europe/Dublin", "2026-10-25 00:59:59", 1792886399, 1792886399, "2026-10-25 00:59:59", 3600},
    {"Europe/Dublin", "2026-10-25 01:00:00", 1792886400, 1792890000, "2026-10-25 01:00:00", 3600},
    {"Europe/Dublin", "2026-10-25 01:30:00", 1792888200, 1792891800, "2026-10-25 01:30:00", 3600},
    {"Europe/Dublin", "2026-10-25 02:00:00", 1792893600, 1792893600, "2026-10-25 02:00:00", 0},

    {"Africa/Casablanca", "2026-02-15 01:59:59", 1771117199, 1771117199, "2026-02-15 01:59:59", 3600},
    {"Africa/Casablanca", "2026-02-15 02:00:00", 1771117200, 1771120800, "2026-02-15 02:00:00", 3600},
    {"Africa/Casablanca", "2026-02-15 02:30:00", 1771119000, 1771122600, "2026-02-15 02:30:00", 3600},
    {"Africa/Casablanca", "2026-02-15 03:00:00", 1771124400, 1771124400, "2026-02-15 03:00:00", 0},
    {"Africa/Casablanca", "2026-03-22 01:59:59", 1774144799, 1774144799, "2026-03-22 01:59:59", 0},
    {"Africa/Casablanca", "2026-03-22 02:00:00", 1774144800, 1774144800, "2026-03-22 03:00:00", 3600},
    {"Africa/Casablanca", "2026-03-22 02:30:00", 1774146600, 1774146600, "2026-03-22 03:30:00", 3600},
    {"Africa/Casablanca", "2026-03-22 03:00:00", 1774144800, 1774144800, "2026-03-22 03:00:00", 3600},

    {"Australia/Lord_Howe", "2026-04-05 01:29:59", 1775312999, 1775312999, "2026-04-05 01:29:59", 39600},
    {"Australia/Lord_Howe", "2026-04-05 01:30:00", 1775313000, 1775314800, "2026-04-05 01:30:00", 39600},
    {"Australia/Lord_Howe", "2026-04-05 01:45:00", 1775313900, 1775315700, "2026-04-05 01:45:00", 39600},
    {"Australia/Lord_Howe", "2026-04-05 02:00:00", 1775316600, 1775316600, "2026-04-05 02:00:00", 37800},
    {"Australia/Lord_Howe", "2026-10-04 01:59:59", 1791041399, 1791041399, "2026-10-04 01:59:59", 37800},
    {"Australia/Lord_Howe", "2026-10-04 02:00:00", 1791041400, 1791041400, "2026-10-04 02:30:00", 39600},
    {"Australia/Lord_Howe", "2026-10-04 02:15:00", 1791042300, 1791042300, "2026-10-04 02:45:00", 39600},
    {"Australia/Lord_Howe", "2026-10-04 02:30:00", 1791041400, 1791041400, "2026-10-04 02:30:00", 39600},

    {"Pacific/Apia", "2011-12-29 23:59:59", 1325239199, 1325239199, "2011-12-29 23:59:59", -36000},
    {"Pacific/Apia", "2011-12-30 00:00:00", 1325239200, 1325239200, "2011-12-31 00:00:00", 50400},
    {"Pacific/Apia", "2011-12-30 12:00:00", 1325282400, 1325282400, "2011-12-31 12:00:00", 50400},
    {"Pacific/Apia", "2011-12-31 00:00:00", 1325239200, 1325239200, "2011-12-31 00:00:00", 50400},

    {"America/Sao_Paulo", "2018-11-03 23:59:59", 1541300399, 1541300399, "2018-11-03 23:59:59", -10800},
    {"America/Sao_Paulo", "2018-11-04 00:00:00", 1541300400, 1541300400, "2018-11-04 01:00:00", -7200},
    {"America/Sao_Paulo", "2018-11-04 00:30:00", 1541302200, 1541302200, "2018-11-04 01:30:00", -7200},
    {"America/Sao_Paulo", "2018-11-04 01:00:00", 1541300400, 1541300400, "2018-11-04 01:00:00", -7200},
    {"America/Sao_Paulo", "2019-02-16 22:59:59", 1550365199, 1550365199, "2019-02-16 22:59:59", -7200},
    {"America/Sao_Paulo", "2019-02-16 23:00:00", 1550365200, 1550368800, "2019-02-16 23:00:00", -7200},
    {"America/Sao_Paulo", "2019-02-16 23:30:00", 1550367000, 1550370600, "2019-02-16 23:30:00", -7200},
    {"America/Sao_Paulo", "2019-02-17 00:00:00", 1550372400, 1550372400, "2019-02-17 00:00:00", -10800},

    {"America/Havana", "2026-03-07 23:59:59", 1772945999, 1772945999, "2026-03-07 23:59:59", -18000},
    {"America/Havana", "2026-03-08 00:00:00", 1772946000, 1772946000, "2026-03-08 01:00:00", -14400},
    {"America/Havana", "2026-03-08 00:30:00", 1772947800, 1772947800, "2026-03-08 01:30:00", -14400},
    {"America/Havana", "2026-03-08 01:00:00", 1772946000, 1772946000, "2026-03-08 01:00:00", -14400},
    {"America/Havana", "2026-10-31 23:59:59", 1793505599, 1793505599, "2026-10-31 23:59:59", -14400},
    {"America/Havana", "2026-11-01 00:00:00", 1793505600, 1793509200, "2026-11-01 00:00:00", -14400},
    {"America/Havana", "2026-11-01 00:30:00", 1793507400, 1793511000, "2026-11-01 00:30:00", -14400},
    {"America/Havana", "2026-11-01 01:00:00", 1793512800, 1793512800, "2026-11-01 01:00:00", -18000},

    {"Pacific/Chatham", "2026-04-05 02:44:59", 1775307599, 1775307599, "2026-04-05 02:44:59", 49500},
    {"Pacific/Chatham", "2026-04-05 02:45:00", 1775307600, 1775311200, "2026-04-05 02:45:00", 49500},
    {"Pacific/Chatham", "2026-04-05 03:15:00", 1775309400, 1775313000, "2026-04-05 03:15:00", 49500},
    {"Pacific/Chatham", "2026-04-05 03:45:00", 1775314800, 1775314800, "2026-04-05 03:45:00", 45900},
    {"Pacific/Chatham", "2026-09-27 02:44:59", 1790431199, 1790431199, "2026-09-27 02:44:59", 45900},
    {"Pacific/Chatham", "2026-09-27 02:45:00", 1790431200, 1790431200, "2026-09-27 03:45:00", 49500},
    {"Pacific/Chatham", "2026-09-27 03:15:00", 1790433000, 1790433000, "2026-09-27 04:15:00", 49500},
    {"Pacific/Chatham", "2026-09-27 03:45:00", 1790431200, 1790431200, "2026-09-27 03:45:00", 49500},

    {"Antarctica/Troll", "2026-03-29 00:59:59", 1774745999, 1774745999, "2026-03-29 00:59:59", 0},
    {"Antarctica/Troll", "2026-03-29 01:00:00", 1774746000, 1774746000, "2026-03-29 03:00:00", 7200},
    {"Antarctica/Troll", "2026-03-29 02:00:00", 1774749600, 1774749600, "2026-03-29 04:00:00", 7200},
    {"Antarctica/Troll", "2026-03-29 03:00:00", 1774746000, 1774746000, "2026-03-29 03:00:00", 7200},
    {"Antarctica/Troll", "2026-10-25 00:59:59", 1792882799, 1792882799, "2026-10-25 00:59:59", 7200},
    {"Antarctica/Troll", "2026-10-25 01:00:00", 1792882800, 1792890000, "2026-10-25 01:00:00", 7200},
    {"Antarctica/Troll", "2026-10-25 02:00:00", 1792886400, 1792893600, "2026-10-25 02:00:00", 7200},
    {"Antarctica/Troll", "2026-10-25 03:00:00", 1792897200, 1792897200, "2026-10-25 03:00:00", 0},

    {"Pacific/Kiritimati", "1994-12-30 23:59:59", 788867999, 788867999, "1994-12-30 23:59:59", -36000},
    {"Pacific/Kiritimati", "1994-12-31 00:00:00", 788868000, 788868000, "1995-01-01 00:00:00", 50400},
    {"Pacific/Kiritimati", "1994-12-31 12:00:00", 788911200, 788911200, "1995-01-01 12:00:00", 50400},
    {"Pacific/Kiritimati", "1995-01-01 00:00:00", 788868000, 788868000, "1995-01-01 00:00:00", 50400},
};

DateValue readingOf(const char* text) {
  const QString t = QString::fromLatin1(text);
  return DateValue::fromFields(t.mid(0, 4).toLongLong(), t.mid(5, 2).toLongLong(), t.mid(8, 2).toLongLong(),
                               t.mid(11, 2).toLongLong(), t.mid(14, 2).toLongLong(), t.mid(17, 2).toLongLong());
}

}  // namespace

TEST(LocalZone, ReadingsAndInstantsInEveryKindOfZone) {
  for (const ZoneCase& c : kCases) {
    const test::ScopedTimeZone zone(c.zone);
    SCOPED_TRACE(std::string(c.zone) + " " + c.reading);
    const DateValue reading = readingOf(c.reading);
    int64_t s = 0, ns = 0;
    // Made anew from fields: forward past a gap, the first of two.
    ASSERT_TRUE(reading.toUnix(s, ns, DateValue::Repeated::First));
    EXPECT_EQ(s, c.first);
    ASSERT_TRUE(reading.toUnix(s, ns));
    EXPECT_EQ(s, c.first) << "an offset from no occurrence prefers none";

    // Both ways for the instant itself.
    const DateValue atFirst = DateValue::fromUnix(c.first);
    EXPECT_EQ(atFirst.sqlDateTime().toStdString(), c.shown);
    EXPECT_EQ(std::llround(atFirst.gmtOffset() * 3600.0), c.offset);
    EXPECT_TRUE(atFirst.hasOwnOffset());
    ASSERT_TRUE(atFirst.toUnix(s, ns));
    EXPECT_EQ(s, c.first);

    // The second occurrence of a repeated reading keeps its own offset, and a
    // reading given that offset names it; a date made anew takes the first.
    if (c.second != c.first) {
      const DateValue atSecond = DateValue::fromUnix(c.second);
      EXPECT_EQ(atSecond.sqlDateTime().toStdString(), c.reading);
      ASSERT_TRUE(atSecond.toUnix(s, ns));
      EXPECT_EQ(s, c.second);
      ASSERT_TRUE(atSecond.toUnix(s, ns, DateValue::Repeated::First));
      EXPECT_EQ(s, c.first);
      DateValue given = reading;
      given.setGmtOffset(atSecond.gmtOffset());
      ASSERT_TRUE(given.toUnix(s, ns));
      EXPECT_EQ(s, c.second);
    }
  }
}

// The offsets come from a table of intervals built as instants are asked for;
// asked in a scattered order over two centuries, in zones with many changes,
// and across a change of zone, every answer is the C library's own.
TEST(LocalZone, TableAgreesWithTheCLibraryWhateverTheOrderOfQuestions) {
  const auto libraryOffset = [](int64_t t) {
    const time_t tt = static_cast<time_t>(t);
    tm local{};
    localtime_r(&tt, &local);
    return static_cast<int64_t>(local.tm_gmtoff);
  };
  for (const char* name : {"Africa/Casablanca", "Pacific/Apia", "Australia/Lord_Howe", "America/Sao_Paulo",
                           "Europe/Dublin", "Asia/Kolkata"}) {
    const test::ScopedTimeZone zone(name);
    uint64_t state = 0x9e3779b97f4a7c15u;
    const int64_t from = -2208988800;  // 1900
    const int64_t span = 6311433600;   // to 2100
    int64_t t = from;
    for (int i = 0; i < 4000; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Every fourth question lands within a day of the one before it.
      t = (i % 4 == 3) ? t + static_cast<int64_t>((state >> 11) % 172800) - 86400
                       : from + static_cast<int64_t>((state >> 11) % static_cast<uint64_t>(span));
      int64_t offset = 0;
      ASSERT_TRUE(zone::offsetAt(t, offset)) << name << " " << t;
      ASSERT_EQ(offset, libraryOffset(t)) << name << " at " << t;
    }
  }
}

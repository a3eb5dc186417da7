// The date worker around the changes of the clocks, on real files, in a zone
// with summer time: a wall-clock time the clocks skip is written as the time
// they show at that instant and counts as changed; dates are ordered by the
// instant they name, not by their wall-clock fields, which repeat in autumn.
#include "EngineSupport.h"
#include "platform/core/Environment.h"
#include "support/ScopedTimeZone.h"

#include <QTemporaryDir>
#include <array>
#include <fcntl.h>
#include <sys/stat.h>

using namespace tide;
using namespace tide::test;

namespace {

// Europe/Berlin, 2023: clocks went from 02:00 CET to 03:00 CEST on 26 March
// and from 03:00 CEST back to 02:00 CET on 29 October.
constexpr int64_t kSpring0130 = 1679790600;        // 26 March 01:30:00 CET
constexpr int64_t kSpring0330 = 1679794200;        // 26 March 03:30:00 CEST
constexpr int64_t kSpringEve0230 = 1679707800;     // 25 March 02:30:00 CET
constexpr int64_t kSpring015959 = 1679792399;      // 26 March 01:59:59 CET
constexpr int64_t kSpring0300 = 1679792400;        // 26 March 03:00:00 CEST
constexpr int64_t kAutumn0250Summer = 1698540600;  // 29 October 02:50 CEST
constexpr int64_t kAutumn0210Winter = 1698541800;  // 29 October 02:10 CET, 20 minutes later
constexpr int64_t kAutumn0210Summer = 1698538200;  // 29 October 02:10 CEST, the first 02:10

// Dates are set and read with the system calls, not with the code under test.
void setMtime(const QString& path, int64_t unixSeconds) {
  const timespec ts[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), ts, AT_SYMLINK_NOFOLLOW), 0) << str(path);
}

int64_t mtime(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

// Files f0, f1, ... in `dir` with the given modification instants; their items in `rows`.
std::vector<QString> filesDated(const QTemporaryDir& dir, const std::vector<int64_t>& instants,
                                std::vector<FileItem>& rows) {
  std::vector<QString> paths;
  for (size_t i = 0; i < instants.size(); ++i) {
    paths.push_back(dir.path() + QStringLiteral("/f%1").arg(i));
    rows.push_back(makeFile(paths.back()));
    setMtime(paths.back(), instants[i]);
  }
  return paths;
}

struct DstCase {
  const char* name;
  int64_t mode;
  std::vector<int64_t> before;  // modification instants of the rows, in row order
  bool folderOfRows;            // mode 1: the rows are the children of one listed folder
  // Normal mode only (modification date alone).
  bool doDate, doTime;
  int64_t dateMode, timeMode;
  DateValue d;
  DateValue dd;  // time offset, sign +
  int64_t dDay;
  std::vector<int64_t> after;  // expected instants, in the same order
  int64_t folderAfter;         // mode 1: the folder's expected instant
};

std::vector<DstCase> cases() {
  const DateValue zero = at(2000, 1, 1);
  // clang-format off
  return {
      {"time offset into the spring gap", RunModeNormal, {kSpring0130}, false, false, true, DateModeAbsolute,
       TimeModeOffset, {}, at(2000, 1, 1, 1, 0, 0), 0, {kSpring0330}, 0},
      {"absolute time in the spring gap", RunModeNormal, {kSpring0130}, false, true, true, DateModeAbsolute,
       TimeModeAbsolute, at(2023, 3, 26, 2, 30, 0), zero, 0, {kSpring0330}, 0},
      {"day offset landing in the spring gap", RunModeNormal, {kSpringEve0230}, false, true, false, DateModeOffset,
       TimeModeAbsolute, {}, zero, 1, {kSpring0330}, 0},
      {"sequential dates across the spring gap", RunModeSequentialDates, {kSpring015959, 0, 0}, false, false, false,
       0, 0, {}, zero, 0, {kSpring015959, kSpring0300, kSpring0300 + 1}, 0},
      {"sequential dates give row 0 its own summer-time date in the repeated hour", RunModeSequentialDates,
       {kAutumn0210Summer, kSpring0130}, false, false, false, 0, 0, {}, zero, 0,
       {kAutumn0210Summer, kAutumn0210Summer + 1}, 0},
      {"update all takes 02:10 winter time as newer than 02:50 summer time", RunModeUpDateAll,
       {kAutumn0250Summer, kAutumn0210Winter}, false, false, false, 0, 0, {}, zero, 0,
       {kAutumn0210Winter, kAutumn0210Winter}, 0},
      {"backdate all takes 02:50 summer time as older than 02:10 winter time", RunModeBackDateAll,
       {kAutumn0210Winter, kAutumn0250Summer}, false, false, false, 0, 0, {}, zero, 0,
       {kAutumn0250Summer, kAutumn0250Summer}, 0},
      {"a folder takes its child's 02:10 winter time over 02:50 summer time", RunModeFoldersToNewest,
       {kAutumn0250Summer, kAutumn0210Winter}, true, false, false, 0, 0, {}, zero, 0,
       {kAutumn0250Summer, kAutumn0210Winter}, kAutumn0210Winter},
  };
  // clang-format on
}

TEST(EngineDaylightSaving, DatesAroundTheChangesOfTheClocks) {
  ScopedTimeZone zone("Europe/Berlin");
  for (const DstCase& c : cases()) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<FileItem> rows;
    std::vector<QString> paths;
    const QString folder = dir.filePath(QStringLiteral("Folder"));
    if (c.folderOfRows) rows.push_back(makeFolder(folder));
    for (size_t i = 0; i < c.before.size(); ++i) {
      const QString path = (c.folderOfRows ? folder : dir.path()) + QStringLiteral("/f%1").arg(i);
      FileItem item = makeFile(path);
      setMtime(path, c.before[i]);
      paths.push_back(path);
      if (!c.folderOfRows) rows.push_back(item);
    }
    auto s = snapshotOf(c.mode, rows);
    s->choices.modificationDate = true;
    s->choices.date = c.doDate;
    s->choices.time = c.doTime;
    s->choices.dateMode = c.dateMode;
    s->choices.timeMode = c.timeMode;
    s->choices.dates.d = c.d;
    s->choices.dates.dd = c.dd;
    s->choices.dates.ddSign = 1;
    s->choices.dates.dDay = c.dDay;
    const RunResult r = run(s);

    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(mtime(paths[i]), c.after[i]) << "item " << i;
    if (c.folderOfRows) {
      EXPECT_EQ(mtime(folder), c.folderAfter);
      EXPECT_EQ(r.rows(), std::vector<int64_t>{0});
    } else {
      std::vector<int64_t> all;
      for (size_t i = 0; i < rows.size(); ++i) all.push_back(static_cast<int64_t>(i));
      EXPECT_EQ(r.rows(), all) << "every item counts as changed";
      // The rows show what is on disk.
      for (const ChangedRow& changed : r.changed) {
        int64_t seconds = 0, ns = 0;
        ASSERT_TRUE(changed.modification.toUnix(seconds, ns));
        EXPECT_EQ(seconds, c.after[static_cast<size_t>(changed.row)]) << "row " << changed.row;
      }
    }
  }
}

// Europe/Berlin, 2026: clocks go from 02:00 CET to 03:00 CEST on 29 March
// and from 03:00 CEST back to 02:00 CET on 25 October.
constexpr int64_t k26Spring0130 = 1774744200;        // 29 March 01:30 CET
constexpr int64_t k26Spring0330 = 1774747800;        // 29 March 03:30 CEST
constexpr int64_t k26Spring0430 = 1774751400;        // 29 March 04:30 CEST
constexpr int64_t k26SpringEve0230 = 1774661400;     // 28 March 02:30 CET
constexpr int64_t k26Autumn0230Summer = 1792888200;  // 25 October 02:30 CEST, the first 02:30
constexpr int64_t k26Autumn0230Winter = 1792891800;  // 25 October 02:30 CET, an hour later
constexpr int64_t k26Autumn0330Winter = 1792895400;  // 25 October 03:30 CET
constexpr int64_t k26AutumnEve0230 = 1792801800;     // 24 October 02:30 CEST
constexpr int64_t k26AutumnNext0230 = 1792978200;    // 26 October 02:30 CET
constexpr int64_t k26Autumn1000 = 1792918800;        // 25 October 10:00 CET

struct StartCase {
  const char* name;
  std::vector<int64_t> before;  // modification instants of the rows
  bool doDate, doTime;
  int64_t dateMode, timeMode;
  int64_t day[3];     // the date typed into the date field (year, month, day)
  int64_t clock[3];   // the time typed into the hour, minute and second fields
  int64_t offset[3];  // the time offset (hours, minutes, seconds), sign +
  int64_t dDay;
  std::vector<int64_t> after;
};

// The same choices give the same instants whenever the program was started:
// the chosen date carries the offset of the day the window opened, and the
// run must not use it. Each new local date and time takes the offset in force
// on its own day, in the repeated hour always the first occurrence; a time
// offset is elapsed time; a day offset is a calendar step keeping the time of
// day, a time the clocks skip normalised as the clocks show it.
TEST(EngineDaylightSaving, SameChoicesSameInstantsWhateverTheSeasonOfStartUp) {
  ScopedTimeZone zone("Europe/Berlin");
  // clang-format off
  const std::vector<StartCase> cases = {
      {"absolute date and time in the repeated hour", {k26Autumn1000, k26Spring0130}, true, true, DateModeAbsolute,
       TimeModeAbsolute, {2026, 10, 25}, {2, 30, 0}, {}, 0, {k26Autumn0230Summer, k26Autumn0230Summer}},
      {"absolute time on the day of the repeated hour", {k26Autumn1000, k26Autumn0230Winter}, false, true,
       DateModeAbsolute, TimeModeAbsolute, {2000, 1, 1}, {2, 30, 0}, {}, 0,
       {k26Autumn0230Summer, k26Autumn0230Summer}},
      {"absolute date and time in the skipped hour", {k26Autumn1000}, true, true, DateModeAbsolute, TimeModeAbsolute,
       {2026, 3, 29}, {2, 30, 0}, {}, 0, {k26Spring0330}},
      {"one hour on across the spring change", {k26Spring0130}, false, true, DateModeAbsolute, TimeModeOffset,
       {2000, 1, 1}, {0, 0, 0}, {1, 0, 0}, 0, {k26Spring0130 + 3600}},
      {"two hours on across the spring change", {k26Spring0130}, false, true, DateModeAbsolute, TimeModeOffset,
       {2000, 1, 1}, {0, 0, 0}, {2, 0, 0}, 0, {k26Spring0430}},
      {"one hour on from both 02:30 in autumn", {k26Autumn0230Summer, k26Autumn0230Winter}, false, true,
       DateModeAbsolute, TimeModeOffset, {2000, 1, 1}, {0, 0, 0}, {1, 0, 0}, 0,
       {k26Autumn0230Winter, k26Autumn0330Winter}},
      {"a day on onto the spring change", {k26SpringEve0230}, true, false, DateModeOffset, TimeModeAbsolute,
       {2000, 1, 1}, {0, 0, 0}, {}, 1, {k26Spring0330}},
      {"a day on onto the autumn change", {k26AutumnEve0230}, true, false, DateModeOffset, TimeModeAbsolute,
       {2000, 1, 1}, {0, 0, 0}, {}, 1, {k26Autumn0230Summer}},
      {"a day back onto the autumn change", {k26AutumnNext0230}, true, false, DateModeOffset, TimeModeAbsolute,
       {2000, 1, 1}, {0, 0, 0}, {}, -1, {k26Autumn0230Summer}},
      {"no day at all keeps the item's own 02:30", {k26Autumn0230Winter}, true, false, DateModeOffset,
       TimeModeAbsolute, {2000, 1, 1}, {0, 0, 0}, {}, 0, {k26Autumn0230Winter}},
  };
  // clang-format on
  const struct {
    const char* season;
    int64_t unix;
  } starts[] = {{"started in summer", 1784109600}, {"started in winter", 1797332400}};
  for (const auto& start : starts) {
    env::Overrides clock;
    clock.wallClock = [&](int64_t& s, int64_t& ns) {
      s = start.unix;
      ns = 250000000;
    };
    const env::ScopedOverrides fixedClock(clock);
    for (const StartCase& c : cases) {
      SCOPED_TRACE(std::string(start.season) + ": " + c.name);
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      std::vector<FileItem> rows;
      const std::vector<QString> paths = filesDated(dir, c.before, rows);
      // The new-date values as the window holds them: the date and time set
      // at open (now, with that day's offset), then the fields typed.
      auto s = snapshotOf(RunModeNormal, rows);
      s->choices.modificationDate = true;
      s->choices.date = c.doDate;
      s->choices.time = c.doTime;
      s->choices.dateMode = c.dateMode;
      s->choices.timeMode = c.timeMode;
      s->choices.dates.d = DateValue::now();
      s->choices.dates.d.setCalendarDate(at(c.day[0], c.day[1], c.day[2]));
      s->choices.dates.d.setHour(c.clock[0]);
      s->choices.dates.d.setMinute(c.clock[1]);
      s->choices.dates.d.setSecond(c.clock[2]);
      s->choices.dates.dd = DateValue::now();
      s->choices.dates.dd.setHour(c.offset[0]);
      s->choices.dates.dd.setMinute(c.offset[1]);
      s->choices.dates.dd.setSecond(c.offset[2]);
      s->choices.dates.ddSign = 1;
      s->choices.dates.dDay = c.dDay;
      s->dNow = DateValue::now();
      const RunResult r = run(s);
      EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
      EXPECT_EQ(r.changed.size(), rows.size());
      for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(mtime(paths[i]), c.after[i]) << "item " << i;
    }
  }
}

// The same runs in zones whose clocks change in every way the tz database
// knows. A new local date and time that the clocks skip moves forward past the
// gap, a whole skipped day included, also where the zone's winter is its
// "summer" (Dublin, Casablanca); in a repeated hour it is the first occurrence
// unless it is the reading of a date that names its own instant (the current
// moment, a dropped date). The instants were computed with Python's zoneinfo.
struct ZoneRunCase {
  const char* zone;
  const char* name;
  int64_t mode;
  std::vector<int64_t> before;  // modification instants of the rows
  bool doDate, doTime;
  int64_t dateMode, timeMode;
  std::array<int64_t, 6> fields;  // the absolute date and time as typed
  int64_t dropped;                // else the absolute date is this instant's, as a drop gives it
  int64_t dDay, dMonth, dYear;
  int64_t timeOffset;  // seconds, sign +
  int64_t now;         // the current moment of the run
  std::vector<int64_t> after;
};

TEST(EngineDaylightSaving, EveryKindOfZoneGetsTheDateAsChosen) {
  constexpr int64_t N = RunModeNormal;
  constexpr int64_t Abs = DateModeAbsolute, Off = DateModeOffset, Cur = DateModeCurrent;
  constexpr std::array<int64_t, 6> none{2000, 1, 1, 0, 0, 0};
  // clang-format off
  const std::vector<ZoneRunCase> cases = {
      {"Pacific/Apia", "a day on from 29 Dec 2011 lands past the skipped day", N, {1325196000}, true, false, Off, Abs,
       none, 0, 1, 0, 0, 0, 0, {1325282400}},
      {"Pacific/Apia", "absolute 30 Dec 2011 12:00 is 31 Dec 12:00 +14", N, {1322762400}, true, true, Abs, Abs,
       {2011, 12, 30, 12, 0, 0}, 0, 0, 0, 0, 0, 0, {1325282400}},
      {"Europe/Dublin", "absolute 01:30 in the spring gap is 02:30 IST", N, {1767603600}, true, true, Abs, Abs,
       {2026, 3, 29, 1, 30, 0}, 0, 0, 0, 0, 0, 0, {1774747800}},
      {"Europe/Dublin", "a day on onto the spring gap is 24 hours", N, {1774659600}, true, false, Off, Abs,
       none, 0, 1, 0, 0, 0, 0, {1774746000}},
      {"Africa/Casablanca", "a day on onto the gap after Ramadan", N, {1774060200}, true, false, Off, Abs,
       none, 0, 1, 0, 0, 0, 0, {1774146600}},
      {"Africa/Casablanca", "absolute 02:30 in the gap after Ramadan", N, {1767600000}, true, true, Abs, Abs,
       {2026, 3, 22, 2, 30, 0}, 0, 0, 0, 0, 0, 0, {1774146600}},
      {"Australia/Lord_Howe", "a day on into the half-hour gap", N, {1790955900}, true, false, Off, Abs,
       none, 0, 1, 0, 0, 0, 0, {1791042300}},
      {"Australia/Lord_Howe", "an hour on across the half-hour gap is elapsed time", N, {1791040500}, false, true,
       Abs, TimeModeOffset, none, 0, 0, 0, 0, 3600, 0, {1791044100}},
      {"Australia/Lord_Howe", "sequential dates across the half-hour gap", RunModeSequentialDates,
       {1791041399, 0, 0}, false, false, 0, 0, none, 0, 0, 0, 0, 0, 0, {1791041399, 1791041400, 1791041401}},
      {"America/Sao_Paulo", "absolute 00:30 on the day midnight is skipped", N, {1538364600}, true, true, Abs, Abs,
       {2018, 11, 4, 0, 30, 0}, 0, 0, 0, 0, 0, 0, {1541302200}},
      {"America/Sao_Paulo", "a month on onto the skipped midnight", N, {1538623800}, true, false, Off, Abs,
       none, 0, 0, 1, 0, 0, 0, {1541302200}},
      {"America/Havana", "absolute 00:30 in the repeated hour after midnight is the first", N, {1790863200}, true,
       true, Abs, Abs, {2026, 11, 1, 0, 30, 0}, 0, 0, 0, 0, 0, 0, {1793507400}},
      {"America/Havana", "update all takes the second 00:30 as the newer", RunModeUpDateAll,
       {1793511000, 1793507400}, false, false, 0, 0, none, 0, 0, 0, 0, 0, 0, {1793511000, 1793511000}},
      {"America/Havana", "a day on onto the skipped midnight", N, {1772861400}, true, false, Off, Abs,
       none, 0, 1, 0, 0, 0, 0, {1772947800}},
      {"Pacific/Chatham", "absolute 03:00 in the gap at 02:45", N, {1788210900}, true, true, Abs, Abs,
       {2026, 9, 27, 3, 0, 0}, 0, 0, 0, 0, 0, 0, {1790432100}},
      {"Pacific/Chatham", "a year back onto the gap", N, {1821964500}, true, false, Off, Abs,
       none, 0, 0, 0, -1, 0, 0, {1790432100}},
      {"Antarctica/Troll", "absolute 02:00 in the two-hour gap", N, {1772359200}, true, true, Abs, Abs,
       {2026, 3, 29, 2, 0, 0}, 0, 0, 0, 0, 0, 0, {1774749600}},
      {"Antarctica/Troll", "absolute 02:00 in the two repeated hours is the first", N, {1772359200}, true, true, Abs,
       Abs, {2026, 10, 25, 2, 0, 0}, 0, 0, 0, 0, 0, 0, {1792886400}},
      {"Antarctica/Troll", "the current date and time at the second 02:00", N, {1772359200}, true, true, Cur,
       TimeModeCurrent, none, 0, 0, 0, 0, 0, 1792893600, {1792893600}},
      {"Pacific/Kiritimati", "a day on across the skipped 31 Dec 1994", N, {788824800}, true, false, Off, Abs,
       none, 0, 1, 0, 0, 0, 0, {788911200}},
      {"Europe/Berlin", "a dropped second 02:30 is that instant", N, {1780308000, 1792888200}, true, true, Abs, Abs,
       none, 1792891800, 0, 0, 0, 0, 0, {1792891800, 1792891800}},
      {"Europe/Berlin", "the date of a dropped second 02:30 on an item at 02:30", N, {1780273800}, true, false, Abs,
       Abs, none, 1792891800, 0, 0, 0, 0, 0, {1792891800}},
  };
  // clang-format on
  for (const ZoneRunCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + ": " + c.name);
    ScopedTimeZone zone(c.zone);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<FileItem> rows;
    const std::vector<QString> paths = filesDated(dir, c.before, rows);
    auto s = snapshotOf(c.mode, rows);
    s->choices.modificationDate = true;
    s->choices.date = c.doDate;
    s->choices.time = c.doTime;
    s->choices.dateMode = c.dateMode;
    s->choices.timeMode = c.timeMode;
    s->choices.dates.d = c.dropped ? DateValue::fromUnix(c.dropped)
                                   : at(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4], c.fields[5]);
    s->choices.dates.dd = at(2000, 1, 1, c.timeOffset / 3600, c.timeOffset / 60 % 60, c.timeOffset % 60);
    s->choices.dates.ddSign = 1;
    s->choices.dates.dDay = c.dDay;
    s->choices.dates.dMonth = c.dMonth;
    s->choices.dates.dYear = c.dYear;
    s->dNow = DateValue::fromUnix(c.now);
    const RunResult r = run(s);
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    EXPECT_EQ(r.changed.size(), rows.size());
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(mtime(paths[i]), c.after[i]) << "item " << i;
  }
}

}  // namespace

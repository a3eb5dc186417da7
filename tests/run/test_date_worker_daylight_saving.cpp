// The date worker around the changes of the clocks, on real files, in a zone
// with summer time: a wall-clock time the clocks skip is written as the time
// they show at that instant and counts as changed; dates are ordered by the
// instant they name, not by their wall-clock fields, which repeat in autumn.
#include "DateWorkerSupport.h"
#include "platform/core/Environment.h"
#include "support/ScopedTimeZone.h"
#include "support/SystemDates.h"

#include <QTemporaryDir>
#include <array>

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

// Files f0, f1, ... in `dir` with the given modification instants; their items in `rows`.
std::vector<QString> filesDated(const QTemporaryDir& dir, const std::vector<int64_t>& instants,
                                std::vector<FileItem>& rows) {
  std::vector<QString> paths;
  for (size_t i = 0; i < instants.size(); ++i) {
    paths.push_back(dir.path() + QStringLiteral("/f%1").arg(i));
    rows.push_back(makeFile(paths.back()));
    setModificationOf(paths.back(), instants[i]);
  }
  return paths;
}

// A row names what it sets; what it leaves out is off, zero or none.
struct DstCase {
  const char* name;
  RunMode mode;
  std::vector<int64_t> before;  // modification instants of the rows, in row order
  bool folderOfRows = false;    // mode 1: the rows are the children of one listed folder
  // Normal mode only (modification date alone).
  bool doDate = false, doTime = false;
  DateMode dateMode = DateModeAbsolute;
  TimeMode timeMode = TimeModeAbsolute;
  DateValue d = {};
  DateValue dd = at(2000, 1, 1);  // time offset, sign +
  int64_t dDay = 0;
  std::vector<int64_t> after;  // expected instants, in the same order
  int64_t folderAfter = 0;     // mode 1: the folder's expected instant
};

std::vector<DstCase> cases() {
  // clang-format off
  return {
      {.name = "time offset into the spring gap", .mode = RunModeNormal, .before = {kSpring0130}, .doTime = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .dd = at(2000, 1, 1, 1, 0, 0), .after = {kSpring0330}},
      {.name = "absolute time in the spring gap", .mode = RunModeNormal, .before = {kSpring0130}, .doDate = true,
       .doTime = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .d = at(2023, 3, 26, 2, 30, 0),
       .after = {kSpring0330}},
      {.name = "day offset landing in the spring gap", .mode = RunModeNormal, .before = {kSpringEve0230},
       .doDate = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dDay = 1, .after = {kSpring0330}},
      {.name = "sequential dates across the spring gap", .mode = RunModeSequentialDates,
       .before = {kSpring015959, 0, 0}, .after = {kSpring015959, kSpring0300, kSpring0300 + 1}},
      {.name = "sequential dates give row 0 its own summer-time date in the repeated hour",
       .mode = RunModeSequentialDates, .before = {kAutumn0210Summer, kSpring0130},
       .after = {kAutumn0210Summer, kAutumn0210Summer + 1}},
      {.name = "update all takes 02:10 winter time as newer than 02:50 summer time", .mode = RunModeUpDateAll,
       .before = {kAutumn0250Summer, kAutumn0210Winter}, .after = {kAutumn0210Winter, kAutumn0210Winter}},
      {.name = "backdate all takes 02:50 summer time as older than 02:10 winter time", .mode = RunModeBackDateAll,
       .before = {kAutumn0210Winter, kAutumn0250Summer}, .after = {kAutumn0250Summer, kAutumn0250Summer}},
      {.name = "a folder takes its child's 02:10 winter time over 02:50 summer time", .mode = RunModeFoldersToNewest,
       .before = {kAutumn0250Summer, kAutumn0210Winter}, .folderOfRows = true,
       .after = {kAutumn0250Summer, kAutumn0210Winter}, .folderAfter = kAutumn0210Winter},
  };
  // clang-format on
}

TEST(DateWorkerDaylightSaving, DatesAroundTheChangesOfTheClocks) {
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
      setModificationOf(path, c.before[i]);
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
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(modificationSecondsOf(paths[i]), c.after[i]) << "item " << i;
    if (c.folderOfRows) {
      EXPECT_EQ(modificationSecondsOf(folder), c.folderAfter);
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

// A row names what it sets; what it leaves out is off, zero or none.
struct StartCase {
  const char* name;
  std::vector<int64_t> before;  // modification instants of the rows
  bool doDate = false, doTime = false;
  DateMode dateMode;
  TimeMode timeMode;
  int64_t day[3];          // the date typed into the date field (year, month, day)
  int64_t clock[3];        // the time typed into the hour, minute and second fields
  int64_t offset[3] = {};  // the time offset (hours, minutes, seconds), sign +
  int64_t dDay = 0;
  std::vector<int64_t> after;
};

// The same choices give the same instants whenever the program was started:
// the chosen date carries the offset of the day the window opened, and the
// run must not use it. Each new local date and time takes the offset in force
// on its own day, in the repeated hour always the first occurrence; a time
// offset is elapsed time; a day offset is a calendar step keeping the time of
// day, a time the clocks skip normalised as the clocks show it.
TEST(DateWorkerDaylightSaving, SameChoicesSameInstantsWhateverTheSeasonOfStartUp) {
  ScopedTimeZone zone("Europe/Berlin");
  // clang-format off
  const std::vector<StartCase> cases = {
      {.name = "absolute date and time in the repeated hour", .before = {k26Autumn1000, k26Spring0130}, .doDate = true,
       .doTime = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .day = {2026, 10, 25},
       .clock = {2, 30, 0}, .after = {k26Autumn0230Summer, k26Autumn0230Summer}},
      {.name = "absolute time on the day of the repeated hour", .before = {k26Autumn1000, k26Autumn0230Winter},
       .doTime = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .day = {2000, 1, 1},
       .clock = {2, 30, 0}, .after = {k26Autumn0230Summer, k26Autumn0230Summer}},
      {.name = "absolute date and time in the skipped hour", .before = {k26Autumn1000}, .doDate = true, .doTime = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .day = {2026, 3, 29}, .clock = {2, 30, 0},
       .after = {k26Spring0330}},
      {.name = "one hour on across the spring change", .before = {k26Spring0130}, .doTime = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .day = {2000, 1, 1}, .clock = {0, 0, 0},
       .offset = {1, 0, 0}, .after = {k26Spring0130 + 3600}},
      {.name = "two hours on across the spring change", .before = {k26Spring0130}, .doTime = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .day = {2000, 1, 1}, .clock = {0, 0, 0},
       .offset = {2, 0, 0}, .after = {k26Spring0430}},
      {.name = "one hour on from both 02:30 in autumn", .before = {k26Autumn0230Summer, k26Autumn0230Winter},
       .doTime = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .day = {2000, 1, 1},
       .clock = {0, 0, 0}, .offset = {1, 0, 0}, .after = {k26Autumn0230Winter, k26Autumn0330Winter}},
      {.name = "a day on onto the spring change", .before = {k26SpringEve0230}, .doDate = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .day = {2000, 1, 1}, .clock = {0, 0, 0}, .dDay = 1,
       .after = {k26Spring0330}},
      {.name = "a day on onto the autumn change", .before = {k26AutumnEve0230}, .doDate = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .day = {2000, 1, 1}, .clock = {0, 0, 0}, .dDay = 1,
       .after = {k26Autumn0230Summer}},
      {.name = "a day back onto the autumn change", .before = {k26AutumnNext0230}, .doDate = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .day = {2000, 1, 1}, .clock = {0, 0, 0}, .dDay = -1,
       .after = {k26Autumn0230Summer}},
      {.name = "no day at all keeps the item's own 02:30", .before = {k26Autumn0230Winter}, .doDate = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .day = {2000, 1, 1}, .clock = {0, 0, 0},
       .after = {k26Autumn0230Winter}},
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
      for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(modificationSecondsOf(paths[i]), c.after[i]) << "item " << i;
    }
  }
}

// The same runs in zones whose clocks change in every way the tz database
// knows. A new local date and time that the clocks skip moves forward past the
// gap, a whole skipped day included, also where the zone's winter is its
// "summer" (Dublin, Casablanca); in a repeated hour it is the first occurrence
// unless it is the reading of a date that names its own instant (the current
// moment, a dropped date). The instants were computed with Python's zoneinfo.
// A row names what it sets; what it leaves out is off, zero or none.
struct ZoneRunCase {
  const char* zone;
  const char* name;
  RunMode mode;
  std::vector<int64_t> before;  // modification instants of the rows
  bool doDate = false, doTime = false;
  DateMode dateMode = DateModeAbsolute;
  TimeMode timeMode = TimeModeAbsolute;
  std::array<int64_t, 6> fields{2000, 1, 1, 0, 0, 0};  // the absolute date and time as typed
  int64_t dropped = 0;                                 // else the absolute date is this instant's, as a drop gives it
  int64_t dDay = 0, dMonth = 0, dYear = 0;
  int64_t timeOffset = 0;  // seconds, sign +
  int64_t now = 0;         // the current moment of the run
  std::vector<int64_t> after;
};

TEST(DateWorkerDaylightSaving, EveryKindOfZoneGetsTheDateAsChosen) {
  constexpr RunMode N = RunModeNormal;
  constexpr DateMode Abs = DateModeAbsolute, Off = DateModeOffset, Cur = DateModeCurrent;
  constexpr TimeMode AbsTime = TimeModeAbsolute;
  // clang-format off
  const std::vector<ZoneRunCase> cases = {
      {.zone = "Pacific/Apia", .name = "a day on from 29 Dec 2011 lands past the skipped day", .mode = N,
       .before = {1325196000}, .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 1, .after = {1325282400}},
      {.zone = "Pacific/Apia", .name = "absolute 30 Dec 2011 12:00 is 31 Dec 12:00 +14", .mode = N,
       .before = {1322762400}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .fields = {2011, 12, 30, 12, 0, 0}, .after = {1325282400}},
      {.zone = "Europe/Dublin", .name = "absolute 01:30 in the spring gap is 02:30 IST", .mode = N,
       .before = {1767603600}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .fields = {2026, 3, 29, 1, 30, 0}, .after = {1774747800}},
      {.zone = "Europe/Dublin", .name = "a day on onto the spring gap is 24 hours", .mode = N, .before = {1774659600},
       .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 1, .after = {1774746000}},
      {.zone = "Africa/Casablanca", .name = "a day on onto the gap after Ramadan", .mode = N, .before = {1774060200},
       .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 1, .after = {1774146600}},
      {.zone = "Africa/Casablanca", .name = "absolute 02:30 in the gap after Ramadan", .mode = N,
       .before = {1767600000}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .fields = {2026, 3, 22, 2, 30, 0}, .after = {1774146600}},
      {.zone = "Australia/Lord_Howe", .name = "a day on into the half-hour gap", .mode = N, .before = {1790955900},
       .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 1, .after = {1791042300}},
      {.zone = "Australia/Lord_Howe", .name = "an hour on across the half-hour gap is elapsed time", .mode = N,
       .before = {1791040500}, .doTime = true, .dateMode = Abs, .timeMode = TimeModeOffset, .timeOffset = 3600,
       .after = {1791044100}},
      {.zone = "Australia/Lord_Howe", .name = "sequential dates across the half-hour gap",
       .mode = RunModeSequentialDates, .before = {1791041399, 0, 0}, .after = {1791041399, 1791041400, 1791041401}},
      {.zone = "America/Sao_Paulo", .name = "absolute 00:30 on the day midnight is skipped", .mode = N,
       .before = {1538364600}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .fields = {2018, 11, 4, 0, 30, 0}, .after = {1541302200}},
      {.zone = "America/Sao_Paulo", .name = "a month on onto the skipped midnight", .mode = N, .before = {1538623800},
       .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dMonth = 1, .after = {1541302200}},
      {.zone = "America/Havana", .name = "absolute 00:30 in the repeated hour after midnight is the first", .mode = N,
       .before = {1790863200}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .fields = {2026, 11, 1, 0, 30, 0}, .after = {1793507400}},
      {.zone = "America/Havana", .name = "update all takes the second 00:30 as the newer", .mode = RunModeUpDateAll,
       .before = {1793511000, 1793507400}, .after = {1793511000, 1793511000}},
      {.zone = "America/Havana", .name = "a day on onto the skipped midnight", .mode = N, .before = {1772861400},
       .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 1, .after = {1772947800}},
      {.zone = "Pacific/Chatham", .name = "absolute 03:00 in the gap at 02:45", .mode = N, .before = {1788210900},
       .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime, .fields = {2026, 9, 27, 3, 0, 0},
       .after = {1790432100}},
      {.zone = "Pacific/Chatham", .name = "a year back onto the gap", .mode = N, .before = {1821964500}, .doDate = true,
       .dateMode = Off, .timeMode = AbsTime, .dYear = -1, .after = {1790432100}},
      {.zone = "Antarctica/Troll", .name = "absolute 02:00 in the two-hour gap", .mode = N, .before = {1772359200},
       .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime, .fields = {2026, 3, 29, 2, 0, 0},
       .after = {1774749600}},
      {.zone = "Antarctica/Troll", .name = "absolute 02:00 in the two repeated hours is the first", .mode = N,
       .before = {1772359200}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .fields = {2026, 10, 25, 2, 0, 0}, .after = {1792886400}},
      {.zone = "Antarctica/Troll", .name = "the current date and time at the second 02:00", .mode = N,
       .before = {1772359200}, .doDate = true, .doTime = true, .dateMode = Cur, .timeMode = TimeModeCurrent,
       .now = 1792893600, .after = {1792893600}},
      {.zone = "Pacific/Kiritimati", .name = "a day on across the skipped 31 Dec 1994", .mode = N,
       .before = {788824800}, .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 1, .after = {788911200}},
      {.zone = "Europe/Berlin", .name = "a dropped second 02:30 is that instant", .mode = N,
       .before = {1780308000, 1792888200}, .doDate = true, .doTime = true, .dateMode = Abs, .timeMode = AbsTime,
       .dropped = 1792891800, .after = {1792891800, 1792891800}},
      {.zone = "Europe/Berlin", .name = "the date of a dropped second 02:30 on an item at 02:30", .mode = N,
       .before = {1780273800}, .doDate = true, .dateMode = Abs, .timeMode = AbsTime, .dropped = 1792891800,
       .after = {1792891800}},
      // Steps that cancel out bring an item back to its own reading: it keeps
      // its own instant, the second 02:30 included, whichever way it got there.
      {.zone = "Europe/Berlin", .name = "31 days on and a month back keep both 02:30", .mode = N,
       .before = {1792891800, 1792888200}, .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 31,
       .dMonth = -1, .after = {1792891800, 1792888200}},
      {.zone = "Europe/Berlin", .name = "30 days back and a month on keep the second 02:30", .mode = N,
       .before = {1792891800}, .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = -30, .dMonth = 1,
       .after = {1792891800}},
      {.zone = "Europe/Berlin", .name = "12 months on and a year back keep the second 02:30", .mode = N,
       .before = {1792891800}, .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dMonth = 12, .dYear = -1,
       .after = {1792891800}},
      {.zone = "Europe/Berlin", .name = "365 days on and a year back keep the second 02:30", .mode = N,
       .before = {1792891800}, .doDate = true, .dateMode = Off, .timeMode = AbsTime, .dDay = 365, .dYear = -1,
       .after = {1792891800}},
      {.zone = "Europe/Berlin", .name = "an hour on after steps that cancel out starts from the second 02:30",
       .mode = N, .before = {1792891800}, .doDate = true, .doTime = true, .dateMode = Off,
       .timeMode = TimeModeOffset, .dDay = 31, .dMonth = -1, .timeOffset = 3600, .after = {1792895400}},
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
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(modificationSecondsOf(paths[i]), c.after[i]) << "item " << i;
  }
}

}  // namespace

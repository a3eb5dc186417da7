// The date worker in the normal (Go) mode, on real files: date and time
// arithmetic, the write order of the two dates, verification and error lines.
#include "DateWorkerSupport.h"
#include "support/NtfsVolume.h"
#include "support/ScopedTimeZone.h"
#include "support/SystemDates.h"
#include "support/TempDir.h"

#include <QTemporaryDir>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;
using namespace tide::test;

namespace {

const int64_t kMax = std::numeric_limits<int64_t>::max();
const int64_t kMin = std::numeric_limits<int64_t>::min();
const DateValue kZero = at(2000, 1, 1);  // time offset 00:00:00

// A row names what it sets; what it leaves out is off, zero or none.
struct NormalCase {
  const char* name;
  bool needsCreation = false;  // runs only where creation dates can be written (NTFS)
  DateValue c0, m0;            // the item's dates before the run (c0 only where writable)
  bool doDate = false, doTime = false, creation = false, modification = false;
  DateMode dateMode;
  TimeMode timeMode;
  DateValue d = {};
  int64_t ddSign = 1;
  DateValue dd = kZero;
  int64_t dDay = 0, dMonth = 0, dYear = 0;
  DateValue dNow = {};
  const char* wantC = nullptr;  // expected creation date, nullptr: not checked
  const char* wantM;            // expected modification date
  int wantLine = 0;             // 0 none, 1 creation, 2 modification, 3 both
};

std::vector<NormalCase> cases() {
  const DateValue anyC = at(2010, 1, 1, 0, 0, 0);
  // clang-format off
  return {
      // Date part.
      {.name = "absolute date keeps each date's time of day", .c0 = anyC, .m0 = at(2020, 3, 31, 10, 0, 0),
       .doDate = true, .modification = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute,
       .d = at(2021, 2, 15, 13, 14, 15), .wantC = "2010-01-01 00:00:00", .wantM = "2021-02-15 10:00:00"},
      {.name = "one month on 31 January", .c0 = anyC, .m0 = at(2023, 1, 31, 12, 0, 0), .doDate = true,
       .modification = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dMonth = 1,
       .wantM = "2023-03-03 12:00:00"},
      {.name = "one month on 31 January of a leap year", .c0 = anyC, .m0 = at(2024, 1, 31, 12, 0, 0), .doDate = true,
       .modification = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dMonth = 1,
       .wantM = "2024-03-02 12:00:00"},
      {.name = "one year on 29 February", .c0 = anyC, .m0 = at(2024, 2, 29, 9, 0, 0), .doDate = true,
       .modification = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dYear = 1,
       .wantM = "2025-03-01 09:00:00"},
      {.name = "minus one day on 1 March", .c0 = anyC, .m0 = at(2023, 3, 1, 8, 0, 0), .doDate = true,
       .modification = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dDay = -1,
       .wantM = "2023-02-28 08:00:00"},
      {.name = "current date", .c0 = anyC, .m0 = at(2020, 5, 5, 7, 6, 5), .doDate = true, .modification = true,
       .dateMode = DateModeCurrent, .timeMode = TimeModeAbsolute, .d = at(1999, 9, 9, 9, 9, 9),
       .dNow = at(2022, 7, 8, 9, 10, 11), .wantM = "2022-07-08 07:06:05"},
      // Time part.
      {.name = "absolute time keeps the date", .c0 = anyC, .m0 = at(2020, 5, 5, 8, 0, 0), .doTime = true,
       .modification = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute,
       .d = at(1999, 1, 1, 13, 14, 15), .wantM = "2020-05-05 13:14:15"},
      {.name = "negative time offset crosses midnight", .c0 = anyC, .m0 = at(2023, 3, 1, 1, 0, 0), .doTime = true,
       .modification = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .ddSign = -1,
       .dd = at(2000, 1, 1, 1, 30, 0), .wantM = "2023-02-28 23:30:00"},
      {.name = "current date and time", .c0 = anyC, .m0 = at(2020, 5, 5, 7, 6, 5), .doDate = true, .doTime = true,
       .modification = true, .dateMode = DateModeCurrent, .timeMode = TimeModeCurrent,
       .dNow = at(2022, 7, 8, 9, 10, 11), .wantM = "2022-07-08 09:10:11"},
      {.name = "dates that already hold the new values are written again and verified", .c0 = anyC,
       .m0 = at(2020, 5, 5, 10, 0, 0), .doDate = true, .modification = true, .dateMode = DateModeAbsolute,
       .timeMode = TimeModeAbsolute, .d = at(2020, 5, 5), .wantM = "2020-05-05 10:00:00"},
      // Offsets that leave the calendar: a failure line, nothing written.
      {.name = "huge year offset", .c0 = anyC, .m0 = at(2020, 5, 5, 10, 0, 0), .doDate = true, .modification = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dYear = kMax, .wantM = "2020-05-05 10:00:00",
       .wantLine = 2},
      {.name = "huge negative month offset", .c0 = anyC, .m0 = at(2020, 5, 5, 10, 0, 0), .doDate = true,
       .modification = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dMonth = kMin,
       .wantM = "2020-05-05 10:00:00", .wantLine = 2},
      {.name = "huge day offset", .c0 = anyC, .m0 = at(2020, 5, 5, 10, 0, 0), .doDate = true, .modification = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dDay = kMax, .wantM = "2020-05-05 10:00:00",
       .wantLine = 2},
      // Both dates: write order and the creation date never after the modification date.
      {.name = "both dates, time offset on each", .needsCreation = true, .c0 = at(2023, 2, 1, 0, 30, 0),
       .m0 = at(2023, 3, 1, 1, 0, 0), .doTime = true, .creation = true, .modification = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .ddSign = -1, .dd = at(2000, 1, 1, 1, 30, 0),
       .wantC = "2023-01-31 23:00:00", .wantM = "2023-02-28 23:30:00"},
      {.name = "both dates, new modification earlier than new creation", .needsCreation = true,
       .c0 = at(2020, 1, 1, 23, 0, 0), .m0 = at(2020, 2, 1, 1, 0, 0), .doDate = true, .creation = true,
       .modification = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .d = at(2019, 6, 1),
       .wantC = "2019-06-01 01:00:00", .wantM = "2019-06-01 01:00:00"},
      {.name = "both dates on an item created after its modification", .needsCreation = true,
       .c0 = at(2021, 5, 5, 8, 0, 0), .m0 = at(2021, 1, 1, 20, 0, 0), .doDate = true, .creation = true,
       .modification = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .d = at(2022, 6, 6),
       .wantC = "2022-06-06 08:00:00", .wantM = "2022-06-06 20:00:00"},
      {.name = "both dates moved back a year", .needsCreation = true, .c0 = at(2021, 5, 5, 8, 0, 0),
       .m0 = at(2021, 6, 1, 20, 0, 0), .doDate = true, .creation = true, .modification = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dYear = -1, .wantC = "2020-05-05 08:00:00",
       .wantM = "2020-06-01 20:00:00"},
      // One date only.
      {.name = "creation only, later than the modification date", .needsCreation = true, .c0 = at(2020, 1, 1, 10, 0, 0),
       .m0 = at(2020, 6, 1, 12, 0, 0), .doDate = true, .creation = true, .dateMode = DateModeAbsolute,
       .timeMode = TimeModeAbsolute, .d = at(2025, 1, 1), .wantC = "2025-01-01 10:00:00",
       .wantM = "2025-01-01 10:00:00"},
      {.name = "creation only, earlier than the modification date", .needsCreation = true,
       .c0 = at(2020, 1, 1, 10, 0, 0), .m0 = at(2020, 6, 1, 12, 0, 0), .doDate = true, .creation = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .d = at(2019, 1, 1), .wantC = "2019-01-01 10:00:00",
       .wantM = "2020-06-01 12:00:00"},
      {.name = "modification only, earlier than the creation date", .needsCreation = true,
       .c0 = at(2020, 6, 1, 10, 0, 0), .m0 = at(2020, 7, 1, 11, 0, 0), .doDate = true, .modification = true,
       .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute, .d = at(2019, 1, 1), .wantC = "2019-01-01 11:00:00",
       .wantM = "2019-01-01 11:00:00"},
      {.name = "huge offset with both dates", .needsCreation = true, .c0 = at(2020, 6, 1, 10, 0, 0),
       .m0 = at(2020, 7, 1, 11, 0, 0), .doDate = true, .creation = true, .modification = true,
       .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dYear = kMin, .wantC = "2020-06-01 10:00:00",
       .wantM = "2020-07-01 11:00:00", .wantLine = 3},
  };
  // clang-format on
}

// Runs every case that the volume can hold, each on its own file.
void runCases(const QString& root, bool creationWritable) {
  int ran = 0;
  for (const NormalCase& c : cases()) {
    if (c.needsCreation && !creationWritable) continue;
    SCOPED_TRACE(c.name);
    ++ran;
    const FileItem item = makeFile(root + QStringLiteral("/case%1.txt").arg(ran));
    if (creationWritable) setCreated(item, c.c0);
    setModified(item, c.m0);

    auto s = snapshotOf(RunModeNormal, {item});
    s->choices.date = c.doDate;
    s->choices.time = c.doTime;
    s->choices.creationDate = c.creation;
    s->choices.modificationDate = c.modification;
    s->choices.dateMode = c.dateMode;
    s->choices.timeMode = c.timeMode;
    s->choices.dates.d = c.d;
    s->choices.dates.ddSign = c.ddSign;
    s->choices.dates.dd = c.dd;
    s->choices.dates.dDay = c.dDay;
    s->choices.dates.dMonth = c.dMonth;
    s->choices.dates.dYear = c.dYear;
    s->dNow = c.dNow;
    const RunResult r = run(s);

    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_EQ(r.progress.max, 0);
    EXPECT_EQ(r.progress.value, 0);
    EXPECT_EQ(str(modified(item)), c.wantM);
    if (c.wantC && creationWritable) {
      EXPECT_EQ(str(created(item)), c.wantC);
    }
    QStringList wantErrors;
    if (c.wantLine == 1) wantErrors << creationLine(item);
    if (c.wantLine == 2) wantErrors << modificationLine(item);
    if (c.wantLine == 3) wantErrors << bothLine(item);
    EXPECT_EQ(r.errors, wantErrors);
    if (c.wantLine == 0) {
      ASSERT_EQ(r.rows(), std::vector<int64_t>{0});
      // The queue entry carries the dates now on disk.
      EXPECT_EQ(str(text(r.changed[0].modification)), c.wantM);
      if (creationWritable && c.wantC) {
        EXPECT_EQ(str(text(r.changed[0].creation)), c.wantC);
      }
    } else {
      EXPECT_TRUE(r.changed.empty());
    }
  }
  EXPECT_GT(ran, 0);
}

}  // namespace

TEST(DateWorkerNormalMode, TableOnLocalFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  runCases(dir.path(), false);
}

TEST(DateWorkerNormalMode, TableOnNtfsWithCreationDates) {
  QString why;
  auto volume = NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << str(why);
  runCases(volume->path(), true);
}

// Where the volume keeps no writable creation date, every creation write fails
// with its line and the run goes on to the next item. The other date is never
// lost to it: with only the creation date asked nothing is written (also when
// the new creation date lies after the modification date, which would first
// move the modification date), and with both asked the row shows the
// modification date that was written without counting as changed.
TEST(DateWorkerNormalMode, CreationDatesUnwritableGiveLinesAndTheRunGoesOn) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  QStringList roots{tmp.path()};
  QTemporaryDir shm(QStringLiteral("/dev/shm/tide-XXXXXX"));
  if (shm.isValid()) roots << shm.path();  // tmpfs next to the local file system

  struct Choice {
    const char* name;
    RunMode mode;
    bool creation = false, modification = false;
    int64_t year;  // of the items' modification dates; the new date is 2001-02-03
    bool modificationChanges = false;
  };
  // clang-format off
  const Choice choices[] = {
      {.name = "both dates", .mode = RunModeNormal, .creation = true, .modification = true, .year = 2030,
       .modificationChanges = true},
      {.name = "creation only", .mode = RunModeNormal, .creation = true, .year = 2030},
      {.name = "creation only after modification", .mode = RunModeNormal, .creation = true, .year = 1990},
      {.name = "creation set to modification", .mode = RunModeSetCreationToModification, .year = 2030},
  };
  // clang-format on
  for (const QString& root : roots) {
    for (const Choice& ch : choices) {
      SCOPED_TRACE(str(root) + " " + ch.name);
      const QString folder = root + u'/' + QString::fromLatin1(ch.name).replace(u' ', u'_');
      makeFolder(folder);
      std::vector<FileItem> items;
      for (int i = 0; i < 3; ++i) {
        items.push_back(makeFile(folder + QStringLiteral("/f%1").arg(i)));
        setModified(items.back(), at(ch.year, 1, 1, 12, 0, i));
      }
      auto s = snapshotOf(ch.mode, items);
      s->choices.date = true;
      s->choices.creationDate = ch.creation;
      s->choices.modificationDate = ch.modification;
      s->choices.dateMode = DateModeAbsolute;
      s->choices.dates.d = at(2001, 2, 3);
      const RunResult r = run(s);
      EXPECT_EQ(r.state, StateDateRunFinished);
      QStringList want;
      for (const FileItem& item : items) want << creationLine(item);
      EXPECT_EQ(r.errors, want);
      if (ch.modificationChanges) {
        ASSERT_EQ(r.rows(), (std::vector<int64_t>{0, 1, 2}));
        for (const ChangedRow& c : r.changed) {
          EXPECT_FALSE(c.changed) << "row " << c.row;
          EXPECT_EQ(str(text(c.modification)), str(modified(items[static_cast<size_t>(c.row)])));
        }
      } else {
        EXPECT_TRUE(r.changed.empty());
      }
      for (int i = 0; i < 3; ++i) {
        const QString m = ch.modificationChanges
                              ? QStringLiteral("2001-02-03 12:00:%1").arg(i, 2, 10, QChar(u'0'))
                              : QStringLiteral("%1-01-01 12:00:%2").arg(ch.year).arg(i, 2, 10, QChar(u'0'));
        EXPECT_EQ(str(modified(items[static_cast<size_t>(i)])), str(m));
      }
    }
  }
}

// A failure line holds the item's name and its folder's path as the log shows
// them, byte for byte what decoding each and encoding the line again gives:
// UTF-8 as it is, a byte-order mark at the start dropped, bytes that are not
// UTF-8 replaced, each isolated from the line's words (balanced where its
// own direction controls would reach past that, quoted where it holds a line
// break). Items of one folder, of
// folders taken in turn, made from their folder's item or from a whole path,
// each name their own folder.
TEST(DateWorkerNormalMode, FailureLinesNameItemAndFolderByteForByte) {
  TempDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QByteArray root = QFile::encodeName(tmp.path());
  const QList<QByteArray> folders = {"plain",
                                     "\xc3\xa4 folder",
                                     "\xfe not text",
                                     "\xef\xbb\xbf"
                                     "marked",
                                     "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                                     "\xe2\x80\xae"
                                     "rev"};
  const QList<QByteArray> names = {"a.txt",
                                   "\xc3\xa4",
                                   "\xff",
                                   "\xef\xbb\xbf"
                                   "marked",
                                   "a\xef\xbb\xbf",
                                   "\xed\xa0\x80",
                                   "\xc0\xaf",
                                   "\xef\xbf\xbe",
                                   "\xf0\x9f\x98\x80",
                                   "cut \xe2\x84",
                                   "\xe2\x80\xae"
                                   "gpj.exe_invoice",
                                   "\xd8\xaa\xd9\x82\xd8\xb1\xd9\x8a\xd8\xb1 2.pdf",
                                   "\xe2\x81\xa9\xe2\x80\xae"
                                   "stray",
                                   "two\nlines"};
  std::vector<FileItem> folderItems;
  for (const QByteArray& f : folders) {
    const QByteArray path = root + '/' + f;
    ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.toHex().constData();
    folderItems.emplace_back(path, statAt(AT_FDCWD, path).identity());
  }
  std::vector<FileItem> items;
  for (qsizetype n = 0; n < names.size(); ++n) {
    for (qsizetype f = 0; f < folders.size(); ++f) {
      const QByteArray path = root + '/' + folders[f] + '/' + names[n];
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << path.toHex().constData();
      ::close(fd);
      const FileIdentity identity = statAt(AT_FDCWD, path).identity();
      // Every third from its whole path: a folder item of its own.
      items.push_back((n + f) % 3 ? FileItem(folderItems[size_t(f)], names[n], identity) : FileItem(path, identity));
      setModified(items.back(), at(2030, 1, 1));
    }
  }
  auto s = bothDatesOn(items, at(2001, 2, 3));
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(s);
  rs.joinWorkers();
  const TextLines lines = rs.takeErrorLines();
  ASSERT_EQ(lines.size(), qsizetype(items.size()));
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(lines.line(qsizetype(i)).toUtf8().toHex(' '), creationLine(items[i]).toUtf8().toHex(' '))
        << "item " << i << ": " << items[i].nativePathBytes().toHex().constData();
}

// Items that are gone or were never there: their line, nothing written, not
// queued, and the items around them are still done.
TEST(DateWorkerNormalMode, MissingAndVanishedItems) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const FileItem a = makeFile(dir.path() + QStringLiteral("/a"));
  const FileItem gone = makeFile(dir.path() + QStringLiteral("/gone"));
  const FileItem b = makeFile(dir.path() + QStringLiteral("/b"));
  ASSERT_TRUE(QFile::remove(gone.nativePath()));

  struct Case {
    const char* name;
    bool creation, modification;
    QString goneLine;
  };
  const Case cases[] = {
      {"modification", false, true, modificationLine(gone)},
      {"both", true, true, bothLine(gone)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = snapshotOf(RunModeNormal, {a, FileItem(), gone, b});
    s->FileNames[1] = QStringLiteral("row one");
    s->choices.time = true;
    s->choices.timeMode = TimeModeAbsolute;
    s->choices.dates.d = at(2000, 1, 1, 4, 5, 6);
    s->choices.creationDate = c.creation;
    s->choices.modificationDate = c.modification;
    const RunResult r = run(s);
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_EQ(r.progress.max, 3);
    EXPECT_EQ(r.progress.value, 3);
    if (!c.creation) {
      EXPECT_EQ(r.errors, (QStringList{missingLine(QStringLiteral("row one")), c.goneLine}));
      EXPECT_EQ(r.rows(), (std::vector<int64_t>{0, 3}));
    } else {
      // On the local file system the creation writes of a and b fail too.
      EXPECT_EQ(r.errors,
                (QStringList{creationLine(a), missingLine(QStringLiteral("row one")), c.goneLine, creationLine(b)}));
    }
    EXPECT_TRUE(modified(a).endsWith(QStringLiteral("04:05:06")));
    EXPECT_TRUE(modified(b).endsWith(QStringLiteral("04:05:06")));
    EXPECT_FALSE(gone.exists());
  }
}

// A chosen or current time of day is whole seconds, whatever fraction the
// items had, so items set "to the same time" are at the same time; a date
// part or an offset keeps each item's own fraction to the nanosecond.
TEST(DateWorkerNormalMode, ChosenTimesAreWholeSecondsOffsetsKeepFractionsExactly) {
  ScopedTimeZone zone("Europe/Berlin");
  const int64_t base = 1773566400;  // 2026-03-15 10:20:00 CET
  const long fractions[] = {123456789, 999999999, 500000000, 1005, 0};
  struct Case {
    const char* name;
    bool doDate = false, doTime = false;
    DateMode dateMode;
    TimeMode timeMode;
    int64_t dDay = 0;
    int64_t hours = 0;    // time offset
    int64_t wantSeconds;  // -1: each item's own seconds moved by `shift`
    int64_t shift = 0;
    bool keepFraction = false;
  };
  const DateValue chosen = at(2026, 3, 15, 10, 20, 30);
  const DateValue now = DateValue::fromUnix(1773577230, 750000000);  // 2026-03-15 13:20:30.75 CET
  // clang-format off
  const Case cases[] = {
      {.name = "absolute date and time", .doDate = true, .doTime = true, .dateMode = DateModeAbsolute,
       .timeMode = TimeModeAbsolute, .wantSeconds = base + 30},
      {.name = "absolute time", .doTime = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute,
       .wantSeconds = base + 30},
      {.name = "current date and time", .doDate = true, .doTime = true, .dateMode = DateModeCurrent,
       .timeMode = TimeModeCurrent, .wantSeconds = 1773577230},
      {.name = "time offset", .doTime = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeOffset, .hours = 1,
       .wantSeconds = -1, .shift = 3600, .keepFraction = true},
      {.name = "day offset", .doDate = true, .dateMode = DateModeOffset, .timeMode = TimeModeAbsolute, .dDay = 1,
       .wantSeconds = -1, .shift = 86400, .keepFraction = true},
      {.name = "absolute date alone", .doDate = true, .dateMode = DateModeAbsolute, .timeMode = TimeModeAbsolute,
       .wantSeconds = -1, .keepFraction = true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<FileItem> items;
    std::vector<QString> paths;
    for (size_t i = 0; i < std::size(fractions); ++i) {
      paths.push_back(dir.path() + QStringLiteral("/f%1").arg(i));
      items.push_back(makeFile(paths.back()));
      setModificationOf(paths.back(), {static_cast<time_t>(base + static_cast<int64_t>(i)), fractions[i]});
    }
    auto s = snapshotOf(RunModeNormal, items);
    s->choices.modificationDate = true;
    s->choices.date = c.doDate;
    s->choices.time = c.doTime;
    s->choices.dateMode = c.dateMode;
    s->choices.timeMode = c.timeMode;
    s->choices.dates.d = chosen;
    s->choices.dates.d.setNanoseconds(400000000);  // the window's date was "now" when it opened
    s->choices.dates.dd = at(2000, 1, 1, c.hours, 0, 0);
    s->choices.dates.ddSign = 1;
    s->choices.dates.dDay = c.dDay;
    s->dNow = now;
    const RunResult r = run(s);
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    ASSERT_EQ(r.changed.size(), items.size());
    for (size_t i = 0; i < paths.size(); ++i) {
      const timespec m = modificationOf(paths[i]);
      const int64_t own = base + static_cast<int64_t>(i);
      EXPECT_EQ(m.tv_sec, c.wantSeconds >= 0 ? c.wantSeconds : own + c.shift) << "item " << i;
      EXPECT_EQ(m.tv_nsec, c.keepFraction ? fractions[i] : 0) << "item " << i;
    }
  }
}

// An offset keeps each date its own fraction also where two dates fall in one
// second, the usual case for a file written right after it was made: the date
// turned into a new one just before (the item's creation date, or without one
// the previous item's modification date) must not lend it its fraction.
// Verification compares whole seconds, so only the fraction shows a mix-up.
TEST(DateWorkerNormalMode, AnOffsetKeepsEachFractionWithinOneSecond) {
  ScopedTimeZone zone("UTC");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<FileItem> items;
  std::vector<QString> paths;
  std::vector<timespec> before;
  for (int i = 0; i < 2; ++i) {
    paths.push_back(dir.path() + QStringLiteral("/f%1").arg(i));
    items.push_back(makeFile(paths.back()));
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(paths.back()).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx), 0);
    timespec m{1773566400, i == 0 ? 100000000L : 900000000L};
    if (sx.stx_mask & STATX_BTIME) {
      // The creation date's second, another fraction.
      const long created = static_cast<long>(sx.stx_btime.tv_nsec);
      m = {static_cast<time_t>(sx.stx_btime.tv_sec),
           created < 500000000L ? created + 250000000L : created - 250000000L};
    }
    setModificationOf(paths.back(), m);
    before.push_back(m);
  }
  auto s = snapshotOf(RunModeNormal, items);
  s->choices.modificationDate = true;
  s->choices.date = true;
  s->choices.dateMode = DateModeOffset;
  s->choices.timeMode = TimeModeAbsolute;
  s->choices.dates.dDay = 1;
  const RunResult r = run(s);
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  ASSERT_EQ(r.changed.size(), items.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const timespec m = modificationOf(paths[i]);
    EXPECT_EQ(m.tv_sec, before[i].tv_sec + 86400) << "item " << i;
    EXPECT_EQ(m.tv_nsec, before[i].tv_nsec) << "item " << i;
    EXPECT_EQ(r.changed[i].modification.nanoseconds(), before[i].tv_nsec) << "row " << i;
  }
}

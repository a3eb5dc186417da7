// What a run writes on an NTFS volume (ntfs-3g) is what the volume holds once
// it is unmounted and mounted again, in every order the worker writes the two
// dates, and the dates a row reports are those. ntfs-3g shows in stat a
// modification date that it will not write out when a creation date was
// written to the item before it in the same mount, so every check here looks
// after a remount. The items get their dates through the program's own writes
// in the same mount, as an earlier run leaves them. A run killed at any write
// leaves each item with both its old dates or both its new ones, and a run
// that changes modification dates alone leaves ntfs-3g keeping the dates of
// another program's later edits; so does a run that writes creation dates,
// which then has ntfs-3g let go of its items by looking at others of the
// volume, and at nothing beyond it.
#include "DateWorkerSupport.h"
#include "platform/core/OpenedItem.h"
#include "support/FolderWatch.h"
#include "support/NtfsVolume.h"
#include "support/RunTool.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;
using namespace tide::test;

namespace {

// One run on items of its own; a row names what it sets.
struct RemountCase {
  const char* name;
  RunMode mode = RunModeNormal;
  DateValue c0[2], m0[2];  // the items' dates before the run (one item: where wantC[1] is null)
  bool creation = false, modification = false;
  DateMode dateMode = DateModeAbsolute;
  DateValue d = {};   // the absolute date (its date part only)
  int64_t dYear = 0;  // a year offset instead
  const char* wantC[2];
  const char* wantM[2];
  bool fails = false;    // the run fails the item: its line, and its row is not marked changed
  bool rowShown = true;  // the item's row is queued with what it holds (a failed one: when a date was kept)
  QString (*line)(const FileItem&) = creationLine;  // a failed item's line
};

// Gives the item its dates before a run. A modification date before 1601,
// which this program refuses on NTFS, is one another program may have left
// (ntfs-3g keeps it as a negative time): it is set with the system call,
// before the creation date, after which ntfs-3g would not write it out.
void giveDates(const FileItem& item, const DateValue& c, const DateValue& m) {
  if (m.year() < 1601) {
    int64_t seconds = 0, nanoseconds = 0;
    ASSERT_TRUE(m.toUnix(seconds, nanoseconds));
    const timespec ts[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, item.nativePathBytes().constData(), ts, AT_SYMLINK_NOFOLLOW), 0);
    setCreated(item, c);
    return;
  }
  setCreated(item, c);
  setModified(item, m);
}

// The run a case asks for, on its items.
std::shared_ptr<DateRunSnapshot> snapshotFor(const RemountCase& c, const std::vector<FileItem>& items) {
  auto s = snapshotOf(c.mode, items);
  s->choices.date = true;
  s->choices.creationDate = c.creation;
  s->choices.modificationDate = c.modification;
  s->choices.dateMode = c.dYear != 0 ? DateModeOffset : c.dateMode;
  s->choices.timeMode = TimeModeAbsolute;
  s->choices.dates.d = c.d;
  s->choices.dates.dYear = c.dYear;
  return s;
}

class DateWorkerOnRemountedNtfs : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    QString why;
    volume() = NtfsVolume::mount(&why);
    if (!volume()) whySkipped() = why.toStdString();
  }
  static void TearDownTestSuite() { volume().reset(); }
  static std::unique_ptr<NtfsVolume>& volume() {
    static std::unique_ptr<NtfsVolume> v;
    return v;
  }
  static std::string& whySkipped() {
    static std::string why;
    return why;
  }

  // Runs every case on its own items, mounts the volume again, then checks
  // what each item holds and what its rows reported.
  void runThenRemount(const std::vector<RemountCase>& cases) {
    if (!volume()) GTEST_SKIP() << whySkipped();
    ScopedTimeZone zone("Europe/Berlin");
    struct Done {
      std::vector<QString> paths;
      RunResult result;
    };
    std::vector<Done> done;
    for (const RemountCase& c : cases) {
      SCOPED_TRACE(c.name);
      Done d;
      std::vector<FileItem> items;
      for (int i = 0; i < (c.wantC[1] ? 2 : 1); ++i) {
        d.paths.push_back(volume()->path() + QStringLiteral("/c%1_%2").arg(&c - cases.data()).arg(i));
        items.push_back(makeFile(d.paths.back()));
        ASSERT_NO_FATAL_FAILURE(giveDates(items.back(), c.c0[i], c.m0[i]));
      }
      d.result = run(snapshotFor(c, items));
      done.push_back(std::move(d));
    }

    const QString why = volume()->remount();
    ASSERT_TRUE(why.isEmpty()) << str(why);

    for (size_t n = 0; n < cases.size(); ++n) {
      const RemountCase& c = cases[n];
      const Done& d = done[n];
      SCOPED_TRACE(c.name);
      QStringList wantLines;
      std::vector<int64_t> wantRows;
      for (size_t i = 0; i < d.paths.size(); ++i) {
        const FileItem item = FileItem::fromPath(d.paths[i]);
        EXPECT_EQ(str(created(item)), c.wantC[i]) << "item " << i << " after the remount";
        EXPECT_EQ(str(modified(item)), c.wantM[i]) << "item " << i << " after the remount";
        if (c.fails) wantLines << c.line(item);
        if (c.rowShown) wantRows.push_back(static_cast<int64_t>(i));
      }
      EXPECT_EQ(d.result.errors, wantLines);
      ASSERT_EQ(d.result.rows(), wantRows);
      for (const ChangedRow& row : d.result.changed) {
        const auto i = static_cast<size_t>(row.row);
        EXPECT_EQ(row.changed, !c.fails);
        EXPECT_EQ(str(text(row.creation)), c.wantC[i]) << "the row of item " << i;
        EXPECT_EQ(str(text(row.modification)), c.wantM[i]) << "the row of item " << i;
      }
    }
  }
};

}  // namespace

// Go with both dates, with one of them, and the Special modes that write a
// creation date, each in the order of writes its dates call for.
TEST_F(DateWorkerOnRemountedNtfs, EveryRunKeepsWhatItReports) {
  // clang-format off
  runThenRemount({
      {.name = "both dates on an item created after its modification", .c0 = {at(2021, 5, 5, 8, 0, 0)},
       .m0 = {at(2020, 3, 31, 10, 0, 0)}, .creation = true, .modification = true, .d = at(2021, 2, 15),
       .wantC = {"2021-02-15 08:00:00"}, .wantM = {"2021-02-15 10:00:00"}},
      {.name = "both dates moved back a year", .c0 = {at(2021, 5, 5, 8, 0, 0)}, .m0 = {at(2021, 6, 1, 20, 0, 0)},
       .creation = true, .modification = true, .dYear = -1, .wantC = {"2020-05-05 08:00:00"},
       .wantM = {"2020-06-01 20:00:00"}},
      {.name = "both dates, the new modification earlier than the new creation", .c0 = {at(2020, 1, 1, 23, 0, 0)},
       .m0 = {at(2020, 2, 1, 1, 0, 0)}, .creation = true, .modification = true, .d = at(2019, 6, 1),
       .wantC = {"2019-06-01 01:00:00"}, .wantM = {"2019-06-01 01:00:00"}},
      {.name = "creation only, later than the modification date", .c0 = {at(2020, 1, 1, 10, 0, 0)},
       .m0 = {at(2020, 6, 1, 12, 0, 0)}, .creation = true, .d = at(2025, 1, 1), .wantC = {"2025-01-01 10:00:00"},
       .wantM = {"2025-01-01 10:00:00"}},
      {.name = "creation only, earlier than the modification date", .c0 = {at(2020, 1, 1, 10, 0, 0)},
       .m0 = {at(2020, 6, 1, 12, 0, 0)}, .creation = true, .d = at(2019, 1, 1), .wantC = {"2019-01-01 10:00:00"},
       .wantM = {"2020-06-01 12:00:00"}},
      {.name = "modification only, earlier than the creation date", .c0 = {at(2020, 6, 1, 10, 0, 0)},
       .m0 = {at(2020, 7, 1, 11, 0, 0)}, .modification = true, .d = at(2019, 1, 1),
       .wantC = {"2019-01-01 11:00:00"}, .wantM = {"2019-01-01 11:00:00"}},
      // The item's creation date was written in this mount, so ntfs-3g does
      // not write out what utimensat gives it.
      {.name = "modification only, after the creation date", .c0 = {at(2020, 6, 1, 10, 0, 0)},
       .m0 = {at(2020, 7, 1, 11, 0, 0)}, .modification = true, .d = at(2022, 9, 9),
       .wantC = {"2020-06-01 10:00:00"}, .wantM = {"2022-09-09 11:00:00"}},
      // Item 1 was created after the oldest modification date.
      {.name = "back-date all", .mode = RunModeBackDateAll,
       .c0 = {at(2020, 3, 3, 3, 3, 3), at(2022, 2, 2, 2, 2, 2)}, .m0 = {at(2020, 4, 4, 4, 4, 4), at(2023, 1, 1, 1, 1, 1)},
       .wantC = {"2020-03-03 03:03:03", "2020-04-04 04:04:04"},
       .wantM = {"2020-04-04 04:04:04", "2020-04-04 04:04:04"}},
      {.name = "creation to modification", .mode = RunModeSetCreationToModification,
       .c0 = {at(2020, 3, 3, 3, 3, 3), at(2022, 2, 2, 2, 2, 2)}, .m0 = {at(2020, 4, 4, 4, 4, 4), at(2023, 1, 1, 1, 1, 1)},
       .wantC = {"2020-04-04 04:04:04", "2023-01-01 01:01:01"},
       .wantM = {"2020-04-04 04:04:04", "2023-01-01 01:01:01"}},
      {.name = "modification to creation", .mode = RunModeSetModificationToCreation,
       .c0 = {at(2020, 3, 3, 3, 3, 3), at(2022, 2, 2, 2, 2, 2)}, .m0 = {at(2020, 4, 4, 4, 4, 4), at(2023, 1, 1, 1, 1, 1)},
       .wantC = {"2020-03-03 03:03:03", "2022-02-02 02:02:02"},
       .wantM = {"2020-03-03 03:03:03", "2022-02-02 02:02:02"}},
  });
  // clang-format on
}

// An item given a date NTFS cannot hold (before 1601), creation or
// modification, fails and keeps both its dates: NTFS times count from 1601,
// and ntfs-3g would keep an earlier one as a negative time.
TEST_F(DateWorkerOnRemountedNtfs, FailedItemsHoldWhatTheirRowsShow) {
  // clang-format off
  runThenRemount({
      // The modification date (left before 1601 by another program) would
      // move with the creation date.
      {.name = "creation only, before 1601", .c0 = {at(2020, 1, 1, 8, 0, 0)}, .m0 = {at(1500, 1, 1, 12, 0, 0)},
       .creation = true, .d = at(1550, 1, 1), .wantC = {"2020-01-01 08:00:00"}, .wantM = {"1500-01-01 12:00:00"},
       .fails = true, .rowShown = false},
      {.name = "both dates before 1601 on an item created after its modification", .c0 = {at(2021, 5, 5, 8, 0, 0)},
       .m0 = {at(2020, 3, 31, 10, 0, 0)}, .creation = true, .modification = true, .d = at(1550, 2, 15),
       .wantC = {"2021-05-05 08:00:00"}, .wantM = {"2020-03-31 10:00:00"}, .fails = true, .rowShown = false,
       .line = bothLine},
      {.name = "modification only, before 1601", .c0 = {at(2020, 1, 1, 8, 0, 0)}, .m0 = {at(2020, 6, 1, 12, 0, 0)},
       .modification = true, .d = at(1600, 12, 30), .wantC = {"2020-01-01 08:00:00"},
       .wantM = {"2020-06-01 12:00:00"}, .fails = true, .rowShown = false, .line = modificationLine},
  });
  // clang-format on
}

// Another program's change of a modification date, made after a creation date
// was written to the item in the same mount, is one ntfs-3g shows in stat but
// will not keep. "Update all to newest" takes its base from the dates the
// volume keeps, those the rows show, never from such a date.
TEST_F(DateWorkerOnRemountedNtfs, NewestIsADateTheVolumeKeeps) {
  if (!volume()) GTEST_SKIP() << whySkipped();
  ScopedTimeZone zone("Europe/Berlin");
  std::vector<FileItem> items;
  for (const DateValue& m : {at(2020, 1, 1, 10, 0, 0), at(2015, 1, 1, 10, 0, 0)}) {
    items.push_back(makeFile(volume()->path() + QStringLiteral("/newest_%1").arg(items.size())));
    setCreated(items.back(), at(2010, 1, 1));
    setModified(items.back(), m);
  }
  // The second row's stat now says 2040; what the volume keeps (and the row shows) is 2015.
  const QByteArray second = QFile::encodeName(items[1].nativePath());
  const timespec lost[2] = {{0, UTIME_OMIT}, {2208988800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, second.constData(), lost, 0), 0);
  struct stat shown {};
  ASSERT_EQ(::stat(second.constData(), &shown), 0);
  ASSERT_EQ(shown.st_mtim.tv_sec, 2208988800);
  ASSERT_EQ(str(modified(items[1])), "2015-01-01 10:00:00");

  const RunResult r = run(snapshotOf(RunModeUpDateAll, items));
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  const QString why = volume()->remount();
  ASSERT_TRUE(why.isEmpty()) << str(why);
  for (const FileItem& item : items)
    EXPECT_EQ(str(modified(FileItem::fromPath(item.nativePath()))), "2020-01-01 10:00:00") << str(item.name());
}

namespace {

constexpr char kKillChild[] = "TIDE_TEST_NTFS_KILL_CHILD";

// Runs that write both dates of an item, or move one date with the other, on
// two items each: the old dates (c0, m0) and the new ones (wantC, wantM).
// clang-format off
const RemountCase kKillCases[] = {
    {.name = "both dates", .c0 = {at(2021, 5, 5, 8, 0, 0), at(2021, 5, 6, 8, 0, 0)},
     .m0 = {at(2021, 6, 1, 20, 0, 0), at(2021, 6, 2, 20, 0, 0)}, .creation = true, .modification = true,
     .d = at(2019, 3, 3), .wantC = {"2019-03-03 08:00:00", "2019-03-03 08:00:00"},
     .wantM = {"2019-03-03 20:00:00", "2019-03-03 20:00:00"}},
    {.name = "both dates, items created after their modification", .c0 = {at(2021, 5, 5, 8, 0, 0), at(2021, 5, 6, 8, 0, 0)},
     .m0 = {at(2020, 3, 31, 10, 0, 0), at(2020, 4, 1, 10, 0, 0)}, .creation = true, .modification = true,
     .d = at(2022, 2, 15), .wantC = {"2022-02-15 08:00:00", "2022-02-15 08:00:00"},
     .wantM = {"2022-02-15 10:00:00", "2022-02-15 10:00:00"}},
    {.name = "creation only, later than the modification date", .c0 = {at(2020, 1, 1, 10, 0, 0), at(2020, 1, 2, 10, 0, 0)},
     .m0 = {at(2020, 6, 1, 12, 0, 0), at(2020, 6, 2, 12, 0, 0)}, .creation = true, .d = at(2025, 1, 1),
     .wantC = {"2025-01-01 10:00:00", "2025-01-01 10:00:00"}, .wantM = {"2025-01-01 10:00:00", "2025-01-01 10:00:00"}},
    {.name = "modification only, earlier than the creation date", .c0 = {at(2020, 6, 1, 10, 0, 0), at(2020, 6, 2, 10, 0, 0)},
     .m0 = {at(2020, 7, 1, 11, 0, 0), at(2020, 7, 2, 11, 0, 0)}, .modification = true, .d = at(2019, 1, 1),
     .wantC = {"2019-01-01 11:00:00", "2019-01-01 11:00:00"}, .wantM = {"2019-01-01 11:00:00", "2019-01-01 11:00:00"}},
    {.name = "back-date all", .mode = RunModeBackDateAll, .c0 = {at(2022, 2, 2, 2, 2, 2), at(2020, 3, 3, 3, 3, 3)},
     .m0 = {at(2023, 1, 1, 1, 1, 1), at(2020, 4, 4, 4, 4, 4)},
     .wantC = {"2020-04-04 04:04:04", "2020-03-03 03:03:03"}, .wantM = {"2020-04-04 04:04:04", "2020-04-04 04:04:04"}},
};
// clang-format on

std::atomic<int> writesBeforeTheKill{0};

// The program is killed (kill -9) as it is about to make the write it was told.
void killAtTheWrite(const OpenedItem&) {
  if (writesBeforeTheKill.fetch_sub(1) == 1) ::kill(::getpid(), SIGKILL);
}

QString killFile(const QString& root, size_t kase, int write, int item) {
  return root + QStringLiteral("/kill%1_%2_%3").arg(kase).arg(write).arg(item);
}

}  // namespace

// The child: the case's run over its two items, killed before its write
// number `write` (counted from 1 over the run); a run with fewer writes ends.
TEST(NtfsKillChild, RunsUntilKilled) {
  const QByteArray spec = qgetenv(kKillChild);
  if (spec.isEmpty()) GTEST_SKIP() << "run by DateWorkerOnRemountedNtfs.AKilledRunLeavesNoItemHalfChanged";
  const QList<QByteArray> parts = spec.split('|');  // root|case|write
  ASSERT_EQ(parts.size(), 3);
  const QString root = QFile::decodeName(parts[0]);
  const size_t kase = parts[1].toULong();
  const int write = parts[2].toInt();
  ASSERT_LT(kase, std::size(kKillCases));
  ScopedTimeZone zone("Europe/Berlin");
  std::vector<FileItem> items;
  for (int i = 0; i < 2; ++i) items.push_back(FileItem::fromPath(killFile(root, kase, write, i)));
  writesBeforeTheKill = write;
  const ScopedBeforeWrite step(killAtTheWrite);
  const RunResult r = run(snapshotFor(kKillCases[kase], items));
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
}

// A run killed before any of its writes leaves every item wholly as it was or
// wholly as the run makes it, as the volume holds it once mounted again: the
// two dates of an item are never written in two steps that a kill could part.
TEST_F(DateWorkerOnRemountedNtfs, AKilledRunLeavesNoItemHalfChanged) {
  if (!volume()) GTEST_SKIP() << whySkipped();
  ScopedTimeZone zone("Europe/Berlin");
  const QString root = volume()->path();
  // Before the second and the third write of the run: where an item's dates
  // took two or three writes, between them; else at the second item's, or
  // after the last write.
  constexpr int kWrites[] = {2, 3};
  for (size_t n = 0; n < std::size(kKillCases); ++n) {
    const RemountCase& c = kKillCases[n];
    for (const int write : kWrites) {
      SCOPED_TRACE(std::string(c.name) + ", killed before write " + std::to_string(write));
      for (int i = 0; i < 2; ++i) {
        const FileItem item = makeFile(killFile(root, n, write, i));
        ASSERT_NO_FATAL_FAILURE(giveDates(item, c.c0[i], c.m0[i]));
      }
      const ToolRun child = runToolWith(
          QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=NtfsKillChild.RunsUntilKilled")},
          {{kKillChild,
            QFile::encodeName(root) + '|' + QByteArray::number(qulonglong(n)) + '|' + QByteArray::number(write)}},
          300);
      EXPECT_TRUE(child.signal == SIGKILL || (child.exited && child.status == 0)) << str(child.output);
    }
  }

  const QString why = volume()->remount();
  ASSERT_TRUE(why.isEmpty()) << str(why);
  for (size_t n = 0; n < std::size(kKillCases); ++n) {
    const RemountCase& c = kKillCases[n];
    for (const int write : kWrites) {
      for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(std::string(c.name) + ", killed before write " + std::to_string(write) + ", item " +
                     std::to_string(i));
        const FileItem item = FileItem::fromPath(killFile(root, n, write, i));
        const QString dates = created(item) + u' ' + modified(item);
        const QString old = text(c.c0[i]) + u' ' + text(c.m0[i]);
        const QString changed = QString::fromLatin1(c.wantC[i]) + u' ' + QString::fromLatin1(c.wantM[i]);
        EXPECT_TRUE(dates == old || dates == changed)
            << str(dates) << ", was " << str(old) << ", to be " << str(changed);
      }
    }
  }
}

// After a run that changes modification dates alone (none earlier than an
// item's creation date, which would move it too), another program's later
// changes of those items (an append, a touch) keep their dates once the
// volume is mounted again: the run wrote through the call after which
// ntfs-3g keeps later changes, not into its record of the dates.
TEST_F(DateWorkerOnRemountedNtfs, EditsAfterAModificationOnlyRunKeepTheirDates) {
  if (!volume()) GTEST_SKIP() << whySkipped();
  ScopedTimeZone zone("Europe/Berlin");
  const QString folder = volume()->path() + QStringLiteral("/edits");
  makeFolder(folder);
  std::vector<FileItem> items;
  for (int i = 0; i < 20; ++i) {
    QFile f(folder + QStringLiteral("/f%1.txt").arg(i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("text") == 4);
    f.close();
    items.push_back(FileItem::fromPath(f.fileName()));
    // Earlier than the new modification date, so the run leaves it.
    setCreated(items.back(), at(2010, 1, 1, 10, 0, 0));
  }
  // As an earlier mount left them: ntfs-3g holds none of them in memory.
  QString why = volume()->remount();
  ASSERT_TRUE(why.isEmpty()) << str(why);

  const RunResult r = run(modificationTo(items, at(2019, 1, 1, 10, 0, 0)));
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  ASSERT_EQ(r.changed.size(), items.size());

  // Another program appends to f1 and touches f2 (to 2023-04-05 06:07:08 UTC).
  const QString f1 = items[1].nativePath(), f2 = items[2].nativePath();
  QString output;
  ASSERT_TRUE(runTool(findSystemTool("sh"),
                      {QStringLiteral("-c"), QStringLiteral("printf more >> \"$1\""), QStringLiteral("sh"), f1},
                      &output))
      << str(output);
  ASSERT_TRUE(runTool(findSystemTool("touch"),
                      {QStringLiteral("-m"), QStringLiteral("-d"), QStringLiteral("@1680674828"), f2}, &output))
      << str(output);
  const UnixTime appended = FileItem::fromPath(f1).stat().modificationTime;
  ASSERT_NE(str(modified(FileItem::fromPath(f1))), "2019-01-01 10:00:00") << "the append changed no date";

  why = volume()->remount();
  ASSERT_TRUE(why.isEmpty()) << str(why);
  QFile text(f1);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_EQ(text.readAll(), "textmore");
  EXPECT_EQ(FileItem::fromPath(f1).stat().modificationTime, appended);
  EXPECT_EQ(FileItem::fromPath(f2).stat().modificationTime, (UnixTime{1680674828, 0}));
  for (size_t i = 0; i < items.size(); ++i) {
    const FileItem item = FileItem::fromPath(items[i].nativePath());
    EXPECT_EQ(str(created(item)), "2010-01-01 10:00:00") << i;
    if (i != 1 && i != 2) {
      EXPECT_EQ(str(modified(item)), "2019-01-01 10:00:00") << i;
    }
  }
}

namespace {

// Another program's later edits of a run's items: an append to one, then a
// touch of another (or of the same) to 2023-04-05 06:07:08 UTC. The date the
// appended item shows after the append is returned.
constexpr int64_t kTouchedAt = 1680674828;

UnixTime editFromOutside(const QString& appended, const QString& touched) {
  QString output;
  EXPECT_TRUE(runTool(findSystemTool("sh"),
                      {QStringLiteral("-c"), QStringLiteral("printf more >> \"$1\""), QStringLiteral("sh"), appended},
                      &output))
      << str(output);
  // As the other program sees it, which on ntfs-3g need not be what the
  // record of the dates holds.
  struct stat shown {};
  EXPECT_EQ(::lstat(QFile::encodeName(appended).constData(), &shown), 0);
  const UnixTime after{shown.st_mtim.tv_sec, shown.st_mtim.tv_nsec};
  EXPECT_GT(after.seconds, 1577836800) << "the append left the run's date (2019) in place";
  EXPECT_TRUE(runTool(findSystemTool("touch"),
                      {QStringLiteral("-m"), QStringLiteral("-d"), QStringLiteral("@%1").arg(kTouchedAt), touched},
                      &output))
      << str(output);
  return after;
}

// After a remount: both edits are kept, content and dates.
void expectEditsKept(const QString& appended, const QString& touched, const UnixTime& appendedAt) {
  QFile text(appended);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_EQ(text.readAll(), "textmore") << str(appended);
  EXPECT_EQ(FileItem::fromPath(touched).stat().modificationTime, (UnixTime{kTouchedAt, 0})) << str(touched);
  if (appended != touched) {
    EXPECT_EQ(FileItem::fromPath(appended).stat().modificationTime, appendedAt) << str(appended);
  }
}

// `count` files holding "text", f0.txt and on, in a new folder `folder`.
void makeTextFiles(const QString& folder, int count) {
  makeFolder(folder);
  for (int i = 0; i < count; ++i) {
    QFile f(folder + QStringLiteral("/f%1.txt").arg(i));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write("text") == 4) << str(f.fileName());
  }
}

// The files of makeTextFiles as the list holds them once their folder is
// added: each with the identity it is listed with (in this mount: a volume
// mounted again may have another device number).
std::vector<FileItem> listedTextFiles(const QString& folder, int count) {
  const QByteArray path = QFile::encodeName(folder);
  const FileItem listedFolder(path, statAt(AT_FDCWD, path).identity());
  std::vector<FileItem> items;
  for (int i = 0; i < count; ++i) {
    const QByteArray name = "f" + QByteArray::number(i) + ".txt";
    items.emplace_back(listedFolder, name, statAt(AT_FDCWD, path + '/' + name).identity());
  }
  return items;
}

std::atomic<RunState*> cancelledRun{nullptr};

// The user presses Cancel as the first item is being written.
void cancelAtTheWrite(const OpenedItem&) {
  if (RunState* rs = cancelledRun.load()) rs->Cancel.store(true);
}

}  // namespace

// ntfs-3g loses the date of a later edit of an item whose creation date was
// written for as long as it holds the item in memory, which is until some
// sixty other items of the volume have been looked at, however long that
// takes. After a run that wrote creation dates, another program's later
// edits of its items keep their dates: beside enough other items of the
// volume, after a run of many items (its own first items are the others), and
// after a run cancelled after its first item. The volume is mounted with the
// kernel keeping what it learnt of each item for an hour, as a mount may ask:
// a look taken from the kernel's copy never reaches ntfs-3g.
TEST_F(DateWorkerOnRemountedNtfs, EditsAfterACreationDateRunKeepTheirDates) {
  if (!volume()) GTEST_SKIP() << whySkipped();
  ScopedTimeZone zone("Europe/Berlin");
  QString why;
  const auto cached =
      NtfsVolume::mount(&why, {QStringLiteral("attr_timeout=3600"), QStringLiteral("entry_timeout=3600")});
  ASSERT_TRUE(cached) << str(why);
  struct Case {
    const char* name;
    int items;   // the run's
    int others;  // made beside them
    bool cancel;
  };
  const Case cases[] = {
      {"a few items beside others", 4, 100, false},
      {"many items, no others", 150, 0, false},
      {"cancelled after its first item", 4, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = cached->path() + QStringLiteral("/later%1").arg(&c - cases);
    makeTextFiles(folder, c.items);
    makeTextFiles(folder + QStringLiteral("_others"), c.others);
    // As an earlier mount left them: ntfs-3g holds none of them in memory.
    why = cached->remount();
    ASSERT_TRUE(why.isEmpty()) << str(why);
    const std::vector<FileItem> items = listedTextFiles(folder, c.items);

    RunState rs;
    cancelledRun = c.cancel ? &rs : nullptr;
    const ScopedBeforeWrite step(cancelAtTheWrite);
    const RunResult r = runOn(rs, bothDatesOn(items, at(2019, 3, 3)));
    cancelledRun = nullptr;
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    const size_t written = c.cancel ? 1 : items.size();
    ASSERT_EQ(r.changed.size(), written);

    const QString appended = items.front().nativePath(), touched = items[written - 1].nativePath();
    const UnixTime appendedAt = editFromOutside(appended, touched);
    why = cached->remount();
    ASSERT_TRUE(why.isEmpty()) << str(why);
    expectEditsKept(appended, touched, appendedAt);
    for (size_t i = 0; i < written; ++i)
      EXPECT_EQ(str(created(FileItem::fromPath(items[i].nativePath()))).substr(0, 10), "2019-03-03") << i;
  }
}

// A run over items of two NTFS volumes lets ntfs-3g go of its items on each.
TEST_F(DateWorkerOnRemountedNtfs, EditsAfterARunOverTwoVolumesKeepTheirDates) {
  if (!volume()) GTEST_SKIP() << whySkipped();
  ScopedTimeZone zone("Europe/Berlin");
  QString why;
  const auto second = NtfsVolume::mount(&why);
  ASSERT_TRUE(second) << str(why);
  const QString roots[] = {volume()->path(), second->path()};
  for (const QString& root : roots) {
    makeTextFiles(root + QStringLiteral("/two"), 2);
    makeTextFiles(root + QStringLiteral("/two_others"), 100);
  }
  for (ImageVolume* v : {static_cast<ImageVolume*>(volume().get()), static_cast<ImageVolume*>(second.get())}) {
    why = v->remount();
    ASSERT_TRUE(why.isEmpty()) << str(why);
  }
  std::vector<FileItem> items;
  for (const QString& root : roots) {
    for (const FileItem& item : listedTextFiles(root + QStringLiteral("/two"), 2)) items.push_back(item);
  }
  const RunResult r = run(bothDatesOn(items, at(2019, 3, 3)));
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  ASSERT_EQ(r.changed.size(), items.size());

  // On each volume, an append to its first item and a touch of its second.
  const UnixTime appendedAt[] = {editFromOutside(items[0].nativePath(), items[1].nativePath()),
                                 editFromOutside(items[2].nativePath(), items[3].nativePath())};
  for (ImageVolume* v : {static_cast<ImageVolume*>(volume().get()), static_cast<ImageVolume*>(second.get())}) {
    why = v->remount();
    ASSERT_TRUE(why.isEmpty()) << str(why);
  }
  for (size_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n == 0 ? "the first volume" : "the second volume");
    expectEditsKept(items[2 * n].nativePath(), items[2 * n + 1].nativePath(), appendedAt[n]);
  }
}

// Letting ntfs-3g go of a run's items looks at nothing beyond the volume: a
// link in it to a folder elsewhere is not followed, and another volume
// mounted on one of its folders is not listed. The volume is small enough
// that the walk reaches every folder of it.
TEST_F(DateWorkerOnRemountedNtfs, LettingGoLooksAtNothingBeyondTheVolume) {
  if (!volume()) GTEST_SKIP() << whySkipped();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a volume on a folder of the NTFS volume needs root";
  ScopedTimeZone zone("Europe/Berlin");
  QString why;
  const auto own = NtfsVolume::mount(&why);
  ASSERT_TRUE(own) << str(why);
  const QString folder = own->path() + QStringLiteral("/walk");
  makeTextFiles(folder, 2);
  makeTextFiles(folder + QStringLiteral("/others"), 80);
  const std::vector<FileItem> items = listedTextFiles(folder, 2);

  TempDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  ASSERT_TRUE(QDir(elsewhere.path()).mkdir(QStringLiteral("inside")));
  ASSERT_TRUE(QFile::link(elsewhere.path(), folder + QStringLiteral("/out")));
  const QByteArray inner = QFile::encodeName(folder + QStringLiteral("/inner"));
  ASSERT_EQ(::mkdir(inner.constData(), 0755), 0);
  ASSERT_EQ(::mount("tmpfs", inner.constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
  struct Unmount {
    QByteArray at;
    ~Unmount() {
      if (!at.isEmpty()) ::umount2(at.constData(), MNT_DETACH);
    }
  } unmount{inner};
  ASSERT_EQ(::mkdir((inner + "/inside").constData(), 0755), 0);
  FolderWatch linked(elsewhere.path()), mounted(QFile::decodeName(inner));
  ASSERT_TRUE(linked.ready() && mounted.ready());

  const RunResult r = run(bothDatesOn(items, at(2019, 3, 3)));
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  ASSERT_EQ(r.changed.size(), items.size());
  const QStringList behindTheLink = linked.events(), onTheVolumeInside = mounted.events();
  EXPECT_TRUE(behindTheLink.isEmpty()) << str(behindTheLink.join(u','));
  EXPECT_TRUE(onTheVolumeInside.isEmpty()) << str(onTheVolumeInside.join(u','));

  // The walk did reach the rest of the volume.
  ASSERT_EQ(::umount2(inner.constData(), 0), 0) << std::strerror(errno);
  unmount.at.clear();
  const UnixTime appendedAt = editFromOutside(items[0].nativePath(), items[1].nativePath());
  why = own->remount();
  ASSERT_TRUE(why.isEmpty()) << str(why);
  expectEditsKept(items[0].nativePath(), items[1].nativePath(), appendedAt);
}

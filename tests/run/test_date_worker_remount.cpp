// What a run writes on an NTFS volume (ntfs-3g) is what the volume holds once
// it is unmounted and mounted again, in every order the worker writes the two
// dates, and the dates a row reports are those. ntfs-3g shows in stat a
// modification date that it will not write out when a creation date was
// written to the item before it in the same mount, so every check here looks
// after a remount. The items get their dates through the program's own writes
// in the same mount, as an earlier run leaves them.
#include "DateWorkerSupport.h"
#include "support/NtfsVolume.h"
#include "support/ScopedTimeZone.h"

#include <QFile>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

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
};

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
        setCreated(items.back(), c.c0[i]);
        setModified(items.back(), c.m0[i]);
      }
      auto s = snapshotOf(c.mode, items);
      s->choices.date = true;
      s->choices.creationDate = c.creation;
      s->choices.modificationDate = c.modification;
      s->choices.dateMode = c.dYear != 0 ? DateModeOffset : c.dateMode;
      s->choices.timeMode = TimeModeAbsolute;
      s->choices.dates.d = c.d;
      s->choices.dates.dYear = c.dYear;
      d.result = run(s);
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
        if (c.fails) wantLines << creationLine(item);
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

// An item whose creation date NTFS cannot hold (before 1601) fails, and what
// the run put back, or kept of the other date, is what the volume holds.
TEST_F(DateWorkerOnRemountedNtfs, FailedItemsHoldWhatTheirRowsShow) {
  // clang-format off
  runThenRemount({
      // The modification date is moved first, so that creation never follows
      // it, and goes back when the creation date is refused.
      {.name = "creation only, before 1601", .c0 = {at(2020, 1, 1, 8, 0, 0)}, .m0 = {at(1500, 1, 1, 12, 0, 0)},
       .creation = true, .d = at(1550, 1, 1), .wantC = {"2020-01-01 08:00:00"}, .wantM = {"1500-01-01 12:00:00"},
       .fails = true, .rowShown = false},
      // The creation date first comes down to the modification date and goes
      // back; the modification date written stays.
      {.name = "both dates before 1601 on an item created after its modification", .c0 = {at(2021, 5, 5, 8, 0, 0)},
       .m0 = {at(2020, 3, 31, 10, 0, 0)}, .creation = true, .modification = true, .d = at(1550, 2, 15),
       .wantC = {"2021-05-05 08:00:00"}, .wantM = {"1550-02-15 10:00:00"}, .fails = true},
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

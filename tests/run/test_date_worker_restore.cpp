// Dates a volume cannot hold, on real volumes: ext4 keeps years 1901 to 2446
// and clamps anything else, a tmpfs keeps every year a date can hold, NTFS
// keeps both dates from 1601 on. An item whose date was not kept as asked gets
// its own dates back, exactly, before its line is added; an item whose dates
// were kept counts as changed.
#include "DateWorkerSupport.h"
#include "platform/core/OpenedItem.h"
#include "support/QtPrinters.h"
#include "support/Ext4Volume.h"
#include "support/NtfsVolume.h"
#include "support/ScopedTimeZone.h"
#include "support/SystemDates.h"
#include "support/TinyVolume.h"

using namespace tide;
using namespace tide::test;

namespace {

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string show(const timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

// A date as the run gets it: what the user chose, or an offset of years.
struct Choice {
  const char* name;
  DateValue d;                 // absolute date and time; invalid: a year offset instead
  int64_t years = 0;           // the year offset
  const char* wanted;          // modification date, from 2020-05-05 10:00:00
  const char* wantedCreation;  // creation date, from 2020-01-01 08:00:00
};

// clang-format off
const Choice kChoices[] = {
    {.name = "absolute 31.12.9999", .d = at(9999, 12, 31, 23, 59, 59), .wanted = "9999-12-31 23:59:59",
     .wantedCreation = "9999-12-31 23:59:59"},
    {.name = "absolute 1.1.1800", .d = at(1800, 1, 1, 12, 0, 0), .wanted = "1800-01-01 12:00:00",
     .wantedCreation = "1800-01-01 12:00:00"},
    {.name = "500 years on", .years = 500, .wanted = "2520-05-05 10:00:00", .wantedCreation = "2520-01-01 08:00:00"},
};
// clang-format on

std::shared_ptr<DateRunSnapshot> snapshotFor(const Choice& c, const std::vector<FileItem>& items, bool creation,
                                             bool modification) {
  auto s = snapshotOf(RunModeNormal, items);
  s->choices.creationDate = creation;
  s->choices.modificationDate = modification;
  s->choices.date = true;
  if (c.years == 0) {
    s->choices.time = true;
    s->choices.dateMode = DateModeAbsolute;
    s->choices.timeMode = TimeModeAbsolute;
    s->choices.dates.d = c.d;
  } else {
    s->choices.dateMode = DateModeOffset;
    s->choices.dates.dYear = c.years;
  }
  return s;
}

}  // namespace

// Modification dates on ext4 and on a tmpfs: ext4 clamps all three choices,
// and the files keep their own dates to the nanosecond, with their lines and
// unchanged rows; the tmpfs keeps them, and the rows show them.
TEST(DateWorkerRestore, ModificationDatesOnExt4AndTmpfs) {
  ScopedTimeZone zone("Europe/Berlin");
  QString why;
  auto ext4 = Ext4Volume::mount(&why);
  if (!ext4) GTEST_SKIP() << str(why);
  TinyVolume tmpfs(1024);
  if (!tmpfs.ready()) GTEST_SKIP() << str(tmpfs.why());

  const struct {
    const char* name;
    QString root;
    bool holdsEveryYear;
  } volumes[] = {{"ext4", ext4->path(), false}, {"tmpfs", tmpfs.path(), true}};
  const timespec own = {1588665600, 123456789};  // 2020-05-05 10:00:00.123456789 CEST
  for (const auto& v : volumes) {
    for (const Choice& c : kChoices) {
      SCOPED_TRACE(std::string(v.name) + ", " + c.name);
      const QString folder = v.root + QStringLiteral("/c%1").arg(&c - kChoices);
      makeFolder(folder);
      std::vector<FileItem> items;
      for (int i = 0; i < 2; ++i) {
        items.push_back(makeFile(folder + QStringLiteral("/f%1").arg(i)));
        ASSERT_NO_FATAL_FAILURE(setModificationOf(items.back().nativePath(), own));
      }
      const RunResult r = run(snapshotFor(c, items, false, true));
      EXPECT_EQ(r.state, StateDateRunFinished);
      if (v.holdsEveryYear) {
        EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
        ASSERT_EQ(r.rows(), (std::vector<int64_t>{0, 1}));
        for (const ChangedRow& row : r.changed) EXPECT_EQ(str(text(row.modification)), c.wanted);
        for (const FileItem& item : items) EXPECT_EQ(str(modified(item)), c.wanted);
      } else {
        EXPECT_EQ(r.errors, (QStringList{modificationLine(items[0]), modificationLine(items[1])}));
        EXPECT_TRUE(r.changed.empty()) << "the rows keep showing the dates the files have";
        for (const FileItem& item : items) {
          const timespec now = modificationOf(item.nativePath());
          EXPECT_TRUE(now == own) << str(item.nativePath()) << " has " << show(now);
        }
      }
    }
  }
}

namespace {

// The modification date the files below have of their own: 2020-05-05 10:00:00.123456789 CEST.
constexpr timespec kOwn = {1588665600, 123456789};

// An item whose modification date is no longer its own is locked before the
// next write to it: the write that would put its own date back fails.
void lockBeforeTheRestore(const OpenedItem& item) {
  const UnixTime now = item.stat().modificationTime;
  if (now.seconds != kOwn.tv_sec || now.nanoseconds != kOwn.tv_nsec) item.item().setLocked(true);
}

}  // namespace

// Both dates to 31 Dec 9999 on ext4, which can write no creation date and
// clamps the modification date to 2446: neither date is kept, so the line
// names both and the file gets its own modification date back. Should that
// restore fail too (the file locked in between), the line also says the
// original dates could not be restored, and the file is left as the volume
// clamped it.
TEST(DateWorkerRestore, BothDatesOnExt4NameBothAndTellWhenTheOwnDatesStayLost) {
  ScopedTimeZone zone("Europe/Berlin");
  QString why;
  auto ext4 = Ext4Volume::mount(&why);
  if (!ext4) GTEST_SKIP() << str(why);
  for (const bool restoreFails : {false, true}) {
    SCOPED_TRACE(restoreFails ? "the restore fails" : "the restore succeeds");
    const FileItem item = makeFile(ext4->path() + (restoreFails ? QStringLiteral("/locked") : QStringLiteral("/f")));
    Unlocker unlock{{item}};
    ASSERT_NO_FATAL_FAILURE(setModificationOf(item.nativePath(), kOwn));
    const ScopedBeforeWrite step(restoreFails ? lockBeforeTheRestore : nullptr);
    const RunResult r = run(snapshotFor(kChoices[0], {item}, true, true));
    EXPECT_EQ(r.state, StateDateRunFinished);
    if (!restoreFails) {
      EXPECT_EQ(r.errors, QStringList{bothLine(item)});
      EXPECT_TRUE(r.changed.empty()) << "the row goes on showing the dates the file has";
      const timespec now = modificationOf(item.nativePath());
      EXPECT_TRUE(now == kOwn) << show(now);
    } else {
      EXPECT_EQ(r.errors, QStringList{bothLine(item) + QStringLiteral(". The original dates could not be restored.")});
      EXPECT_EQ(str(modified(item)), "2446-05-11 00:38:55");
    }
  }
}

// Both dates on the NTFS image: years 9999 and 1800 and 500 years on are kept
// exactly for both. A creation date before 1601 is not: asked alone and later
// than the modification date, it would move the modification date with it
// (so that creation never follows modification), and both stay as they were.
TEST(DateWorkerRestore, BothDatesOnNtfs) {
  ScopedTimeZone zone("Europe/Berlin");
  QString why;
  auto volume = NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << str(why);
  const DateValue ownC = at(2020, 1, 1, 8, 0, 0), ownM = at(2020, 5, 5, 10, 0, 0);
  for (const Choice& c : kChoices) {
    SCOPED_TRACE(c.name);
    const FileItem item = makeFile(volume->path() + QStringLiteral("/both%1").arg(&c - kChoices));
    setCreated(item, ownC);
    setModified(item, ownM);
    const RunResult r = run(snapshotFor(c, {item}, true, true));
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    ASSERT_EQ(r.rows(), std::vector<int64_t>{0});
    EXPECT_EQ(str(created(item)), c.wantedCreation);
    EXPECT_EQ(str(modified(item)), c.wanted);
    EXPECT_EQ(str(text(r.changed[0].creation)), c.wantedCreation);
  }

  // Modified in 1500 (by another program: ntfs-3g keeps it as a negative
  // time, which this program would refuse to write), created in 2020: a
  // creation date of 1550 would move the modification date to 1550 too.
  const FileItem early = makeFile(volume->path() + QStringLiteral("/early"));
  int64_t seconds = 0, nanoseconds = 0;
  ASSERT_TRUE(at(1500, 1, 1, 12, 0, 0).toUnix(seconds, nanoseconds));
  ASSERT_NO_FATAL_FAILURE(setModificationOf(early.nativePath(), seconds));
  setCreated(early, ownC);
  ASSERT_EQ(str(modified(early)), "1500-01-01 12:00:00");
  const timespec ownMtime = modificationOf(early.nativePath());
  const RunResult r = run(snapshotFor({"1.1.1550", at(1550, 1, 1, 12, 0, 0), 0, "", ""}, {early}, true, false));
  EXPECT_EQ(r.errors, QStringList{creationLine(early)});
  EXPECT_TRUE(r.changed.empty());
  EXPECT_EQ(str(created(early)), "2020-01-01 08:00:00");
  EXPECT_TRUE(modificationOf(early.nativePath()) == ownMtime) << show(modificationOf(early.nativePath()));
}

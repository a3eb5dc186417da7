// "Update all to newest" and "Backdate all to oldest" over a list long enough
// that the look for the base date is shared by several threads: the base is
// the newest (oldest) of all the listed items wherever it sits, the lines of
// rows without an item come in row order, and a stop request during the look
// ends the run before anything is written.
#include "DateWorkerSupport.h"
#include "support/DeepFolders.h"
#include "support/TinyVolume.h"

#include "platform/core/FolderChain.h"
#include "run/core/DateWorker.h"
#include "setup/core/FolderWalker.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tide;
using namespace tide::test;

namespace {

constexpr int kRows = 3000;
// Rows whose items were put in another item's place after the listing, with
// a date newer (older) than any listed one.
constexpr int kStrangerNew = 2100;
constexpr int kStrangerOld = 2200;
// Rows whose dates lie beyond the years a date can hold, where the volume keeps such a date.
constexpr int kOddNew = 2300;
constexpr int kOddOld = 2400;
// The newest and the oldest of the listed items.
constexpr int kNewest = 2900;
constexpr int kOldest = 2950;

bool isGap(int row) { return row % 401 == 7; }
QString gapName(int row) { return QStringLiteral("gap %1").arg(row); }
QString gapLine(int row) { return missingLine(gapName(row)); }

// kRows files in one folder (rows in name order), listed by the program's own
// walk so each keeps its identity; then strangers put in two of them's places.
// The place is a tmpfs of its own where one can be mounted (it keeps dates
// beyond the years a date holds), a temporary folder otherwise.
class BigList {
public:
  BigList() {
    if (mVolume.ready())
      mRoot = mVolume.path();
    else
      mRoot = mDir.path() + QStringLiteral("/list");
    makeFolder(mRoot);
    for (int r = 0; r < kRows; ++r) {
      const FileItem f = makeFile(path(r));
      if (r == kNewest)
        setModified(f, at(2030, 3, 3, 3, 3, 3));
      else if (r == kOldest)
        setModified(f, at(1995, 5, 5, 5, 5, 5));
      else if (r == kOddNew || r == kOddOld)
        setOdd(f, r == kOddNew ? 400000000000 : -70000000000);
      else
        setModified(f, at(2012, 1 + r % 12, 1 + r % 28, r % 24, r % 60, 0));
    }
    std::atomic<bool> never{false};
    FolderWalker walker({}, never, [this](FoundItem&& f) { mItems.push_back(std::move(f.item)); });
    walker.walk(FileItem::fromPath(mRoot));
    EXPECT_EQ(mItems.size(), size_t{kRows} + 1);
    if (!mItems.empty()) mItems.erase(mItems.begin());  // the folder itself
    for (int r = 0; r < kRows && r < std::ssize(mItems); ++r) EXPECT_EQ(str(mItems[r].name()), str(name(r)));
    putStranger(kStrangerNew, at(2040, 1, 1));
    putStranger(kStrangerOld, at(1980, 1, 1));
  }

  QString name(int row) const { return QStringLiteral("f%1").arg(row, 4, 10, QLatin1Char('0')); }
  QString path(int row) const { return mRoot + u'/' + name(row); }
  const std::vector<FileItem>& items() const { return mItems; }

  std::shared_ptr<DateRunSnapshot> snapshot(RunMode mode) const {
    std::vector<FileItem> rows = mItems;
    for (int r = 0; r < kRows; ++r) {
      if (isGap(r)) rows[r] = FileItem();
    }
    auto s = snapshotOf(mode, rows);
    for (int r = 0; r < kRows; ++r) {
      if (isGap(r)) s->FileNames[r] = gapName(r);
    }
    return s;
  }

  // Every file's modification date as it is now, by row.
  std::vector<QString> dates() const {
    std::vector<QString> out;
    for (int r = 0; r < kRows; ++r) out.push_back(modified(FileItem::fromPath(path(r))));
    return out;
  }

private:
  // A date beyond the years a date can hold where the volume keeps it; an
  // ordinary one where it does not (a volume that clamps would otherwise
  // make it the newest or oldest).
  void setOdd(const FileItem& f, int64_t seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f.nativePath()).constData(), times, 0), 0);
    if (f.stat().modification().isValid()) setModified(f, at(2012, 6, 6));
  }

  void putStranger(int row, const DateValue& date) {
    const QString stranger = mRoot + QStringLiteral("/.stranger");
    setModified(makeFile(stranger), date);
    ASSERT_EQ(::rename(QFile::encodeName(stranger).constData(), QFile::encodeName(path(row)).constData()), 0);
  }

  TinyVolume mVolume{4096};
  QTemporaryDir mDir;
  QString mRoot;
  std::vector<FileItem> mItems;
};

std::atomic<RunState*> gStopped{nullptr};
constexpr int kStopAt = 2500;

void stopAtItsRow(int64_t row) {
  if (row == kStopAt) gStopped.load()->Cancel = true;
}

}  // namespace

// The newest (oldest) item sits in the last rows, beyond the first slices;
// strangers in listed items' places and dates no item can be given are
// passed over wherever they are. Every listed item gets the base; the rows
// without an item get their lines in row order, once from the look for the
// base and once in their turn.
TEST(DateWorkerBaseScan, BaseFromAnyRowAndLinesInRowOrder) {
  struct Case {
    const char* name;
    RunMode mode;
    const char* base;
  };
  const Case cases[] = {
      {"update all", RunModeUpDateAll, "2030-03-03 03:03:03"},
      {"backdate all", RunModeBackDateAll, "1995-05-05 05:05:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BigList list;
    if (::testing::Test::HasFatalFailure()) return;
    const RunResult r = run(list.snapshot(c.mode));
    EXPECT_EQ(r.state, StateDateRunFinished);

    QStringList want;
    for (int row = 0; row < kRows; ++row) {
      if (isGap(row)) want.append(gapLine(row));
    }
    for (int row = 0; row < kRows; ++row) {
      if (isGap(row)) want.append(gapLine(row));
      if (row == kStrangerNew || row == kStrangerOld) want.append(modificationLine(list.items()[row]));
    }
    EXPECT_EQ(r.errors, want);

    const std::vector<QString> dates = list.dates();
    size_t changed = 0;
    for (int row = 0; row < kRows; ++row) {
      if (isGap(row)) continue;
      if (row == kStrangerNew)
        EXPECT_EQ(str(dates[row]), "2040-01-01 00:00:00");
      else if (row == kStrangerOld)
        EXPECT_EQ(str(dates[row]), "1980-01-01 00:00:00");
      else
        EXPECT_EQ(str(dates[row]), c.base) << row;
      ++changed;
    }
    EXPECT_EQ(r.changed.size(), changed - 2);
  }
}

// A stop request while the base is sought, at a row in a late slice: no item
// is written or reported, and only rows before it (in row order) have lines.
TEST(DateWorkerBaseScan, StopDuringTheLookWritesNothing) {
  for (const RunMode mode : {RunModeUpDateAll, RunModeBackDateAll}) {
    SCOPED_TRACE(int64_t(mode));
    const BigList list;
    if (::testing::Test::HasFatalFailure()) return;
    const std::vector<QString> before = list.dates();
    RunState rs;
    gStopped = &rs;
    const ScopedScanStep step(stopAtItsRow);
    const RunResult r = runOn(rs, list.snapshot(mode));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_TRUE(r.changed.empty());
    EXPECT_EQ(list.dates(), before);

    QStringList gaps;
    for (int row = 0; row < kStopAt; ++row) {
      if (isGap(row)) gaps.append(gapLine(row));
    }
    ASSERT_LE(r.errors.size(), gaps.size()) << str(r.errors.join(u'\n'));
    EXPECT_EQ(r.errors, gaps.mid(0, r.errors.size()));
  }
}

namespace {

// The free descriptor numbers below the highest one held taken up while it
// lives, so a descriptor limit counts from there.
class NoneSpare {
public:
  NoneSpare() : mLimit(fillFreeDescriptors(mFillers)) {}
  ~NoneSpare() {
    for (const int fd : mFillers) ::close(fd);
  }
  NoneSpare(const NoneSpare&) = delete;
  NoneSpare& operator=(const NoneSpare&) = delete;

  // The lowest limit at which none is spare.
  rlim_t limit() const { return rlim_t(mLimit); }

private:
  std::vector<int> mFillers;
  int mLimit = 0;
};

}  // namespace

// A tree deeper than a folder chain keeps open, under a descriptor limit
// that leaves room for the run's own chains and not many more: the look for
// the base date must still look at every item, so the newest file, at the
// bottom, is the base.
TEST(DateWorkerBaseScan, DeepTreeUnderADescriptorLimit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr int kLevels = 1000;
  QString path = dir.path() + QStringLiteral("/d");
  for (int level = 0; level < kLevels; ++level, path += QStringLiteral("/d")) {
    makeFolder(path);
    for (const char* name : {"a", "b", "c", "e"})
      setModified(makeFile(path + u'/' + QLatin1String(name)), at(2012, 2, 2));
  }
  const FileItem newest = FileItem::fromPath(path.chopped(2) + QStringLiteral("/e"));
  setModified(newest, at(2031, 3, 3, 3, 3, 3));
  std::vector<FileItem> items;
  std::atomic<bool> never{false};
  FolderWalker walker({}, never, [&items](FoundItem&& f) { items.push_back(std::move(f.item)); });
  walker.walk(FileItem::fromPath(dir.path() + QStringLiteral("/d")));
  ASSERT_EQ(items.size(), size_t{kLevels} * 5);

  // A first run without a limit: whatever the process reads once (the zone) is read.
  RunResult r = run(modificationTo(items, at(2012, 2, 2)));
  ASSERT_TRUE(r.errors.isEmpty()) << str(r.errors.first());
  setModified(newest, at(2031, 3, 3, 3, 3, 3));

  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  {
    const NoneSpare held;
    struct rlimit tight = before;
    tight.rlim_cur = held.limit() + FolderChain::kOpenFolders + 24;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    r = run(snapshotOf(RunModeUpDateAll, items));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  }
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.first());
  int others = 0;
  QString first;
  for (const FileItem& item : items) {
    if (modified(item) == QLatin1String("2031-03-03 03:03:03")) continue;
    if (others++ == 0) first = item.nativePath() + QStringLiteral(": ") + modified(item);
  }
  EXPECT_EQ(others, 0) << str(first);
}

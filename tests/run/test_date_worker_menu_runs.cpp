// The six runs of the Special menu, done by the date worker on small trees of real files.
#include "DateWorkerSupport.h"
#include "support/NtfsVolume.h"
#include "support/SystemDates.h"
#include "support/TinyVolume.h"

#include <QTemporaryDir>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;
using namespace tide::test;

namespace {

FileItem makeLink(const QString& target, const QString& path) {
  EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
  return FileItem::fromPath(path);
}

// The names in `folder` in the order the folder gives them, without "." and "..".
std::vector<QString> namesAsListed(const QString& folder) {
  std::vector<QString> names;
  DIR* d = ::opendir(QFile::encodeName(folder).constData());
  EXPECT_NE(d, nullptr) << str(folder);
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..") names.push_back(QFile::decodeName(name));
  }
  ::closedir(d);
  return names;
}

}  // namespace

// Folder A holds the file x and the folder B; B holds y. B is done first and
// takes y's date; then A takes B's, now its newest child. A hidden file and a
// link in A are newer still and must never count.
TEST(DateWorkerFoldersToNewest, SubFolderFirstHiddenAndLinksNeverNewest) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();
  const FileItem a = makeFolder(root + QStringLiteral("/A"));
  const FileItem b = makeFolder(root + QStringLiteral("/A/B"));
  const FileItem x = makeFile(root + QStringLiteral("/A/x"));
  const FileItem y = makeFile(root + QStringLiteral("/A/B/y"));
  const FileItem hidden = makeFile(root + QStringLiteral("/A/.hidden"));
  const FileItem link = makeLink(x.nativePath(), root + QStringLiteral("/A/link"));
  setModified(x, at(2019, 3, 1, 12, 0, 0));
  setModified(y, at(2020, 5, 5, 12, 0, 0));
  setModified(hidden, at(2030, 1, 1));
  setModified(link, at(2031, 1, 1));
  setModified(b, at(2000, 1, 1));
  setModified(a, at(2000, 1, 1));

  // The rows as the list holds them: every folder before its contents.
  const RunResult r = run(snapshotOf(RunModeFoldersToNewest, {a, b, y, x}));
  EXPECT_EQ(r.state, StateDateRunFinished);
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  EXPECT_EQ(r.progress.max, 1);  // folders only
  EXPECT_EQ(r.progress.value, 1);
  EXPECT_EQ(r.rows(), (std::vector<int64_t>{1, 0}));  // B, then A
  EXPECT_EQ(str(modified(b)), "2020-05-05 12:00:00");
  EXPECT_EQ(str(modified(a)), "2020-05-05 12:00:00");
  EXPECT_EQ(str(modified(x)), "2019-03-01 12:00:00");
  EXPECT_EQ(str(text(r.changed[1].modification)), "2020-05-05 12:00:00");
}

TEST(DateWorkerFoldersToNewest, EarlyEndsAndFoldersWithoutACandidate) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();

  {
    SCOPED_TRACE("a list of files only: nothing to do");
    const FileItem f = makeFile(root + QStringLiteral("/plain"));
    setModified(f, at(2011, 1, 1));
    const RunResult r = run(snapshotOf(RunModeFoldersToNewest, {f, FileItem()}));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_EQ(r.progress.max, -1);
    EXPECT_EQ(r.errors, QStringList{missingLine(QStringLiteral("?"))});
    EXPECT_TRUE(r.changed.empty());
    EXPECT_EQ(str(modified(f)), "2011-01-01 00:00:00");
  }
  {
    SCOPED_TRACE("an empty sub-folder ends the run");
    const FileItem p = makeFolder(root + QStringLiteral("/P"));
    const FileItem e = makeFolder(root + QStringLiteral("/P/E"));
    const FileItem q = makeFolder(root + QStringLiteral("/P/Q"));
    const FileItem z = makeFile(root + QStringLiteral("/P/Q/z"));
    setModified(z, at(2015, 5, 5));
    setModified(q, at(2001, 1, 1));
    setModified(p, at(2001, 1, 1));
    const RunResult r = run(snapshotOf(RunModeFoldersToNewest, {p, e, q, z}));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_EQ(r.errors,
              QStringList{isolated(e.name()) + QStringLiteral(": Unable to change Modification Date. (Path: ") +
                          isolated(p.nativePath()) + QStringLiteral("). The folder is empty.")});
    EXPECT_EQ(r.rows(), std::vector<int64_t>{2});  // Q was done before E
    EXPECT_EQ(str(modified(q)), "2015-05-05 00:00:00");
    EXPECT_EQ(str(modified(p)), "2001-01-01 00:00:00");  // never reached
  }
  {
    SCOPED_TRACE("a folder of hidden items and links only: its line, unchanged, the run goes on");
    const FileItem h = makeFolder(root + QStringLiteral("/H"));
    const FileItem g = makeFolder(root + QStringLiteral("/G"));
    const FileItem inG = makeFile(root + QStringLiteral("/G/v"));
    makeFile(root + QStringLiteral("/H/.secret"));
    makeLink(inG.nativePath(), root + QStringLiteral("/H/alias"));
    setModified(h, at(2002, 2, 2));
    setModified(inG, at(2016, 6, 6));
    const RunResult r = run(snapshotOf(RunModeFoldersToNewest, {g, h}));
    EXPECT_EQ(r.errors, QStringList{modificationLine(h)});
    EXPECT_EQ(r.rows(), std::vector<int64_t>{0});
    EXPECT_EQ(str(modified(h)), "2002-02-02 00:00:00");
    EXPECT_EQ(str(modified(g)), "2016-06-06 00:00:00");
  }
}

// A folder of hundreds of children with names of every length, each a second
// newer than the one the folder gives before it: every child is looked at by
// its own name, the last one given too, and the folder takes that one's date.
TEST(DateWorkerFoldersToNewest, EveryChildOfABigFolderIsLookedAt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/F");
  const FileItem folder = makeFolder(root);
  for (int i = 0; i < 400; ++i) {
    QString name = QStringLiteral("%1-").arg(i);
    name += QString(std::max<qsizetype>(0, 1 + (i * 37) % 255 - name.size()), u'c');
    makeFile(root + u'/' + name);
  }
  const std::vector<QString> listed = namesAsListed(root);
  ASSERT_EQ(listed.size(), 400u);
  for (size_t i = 0; i < listed.size(); ++i)
    setModified(FileItem::fromPath(root + u'/' + listed[i]), at(2010, 1, 1, 0, int64_t(i) / 60, int64_t(i) % 60));
  setModified(folder, at(2001, 1, 1));

  const RunResult r = run(snapshotOf(RunModeFoldersToNewest, {folder}));
  EXPECT_EQ(r.state, StateDateRunFinished);
  EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  EXPECT_EQ(r.rows(), std::vector<int64_t>{0});
  EXPECT_EQ(str(modified(folder)), "2010-01-01 00:06:39");
}

// Modes that align every item to one base date, and the sequence mode.
TEST(DateWorkerMenuRuns, BaseDateModesOnLocalFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const DateValue dates[] = {at(2020, 1, 1, 10, 0, 0), at(2021, 6, 6, 6, 6, 6), at(2019, 1, 1, 1, 1, 1)};
  struct Case {
    const char* name;
    RunMode mode;
    int rows;
    std::vector<const char*> want;
  };
  const Case cases[] = {
      {"update all to newest",
       RunModeUpDateAll,
       3,
       {"2021-06-06 06:06:06", "2021-06-06 06:06:06", "2021-06-06 06:06:06"}},
      {"backdate all to oldest",
       RunModeBackDateAll,
       3,
       {"2019-01-01 01:01:01", "2019-01-01 01:01:01", "2019-01-01 01:01:01"}},
      {"sequential from row 0",
       RunModeSequentialDates,
       3,
       {"2020-01-01 10:00:00", "2020-01-01 10:00:01", "2020-01-01 10:00:02"}},
      {"update all on one row gives its own date back", RunModeUpDateAll, 1, {"2020-01-01 10:00:00"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileItem> items;
    for (int i = 0; i < c.rows; ++i) {
      items.push_back(makeFile(dir.path() + QStringLiteral("/f%1").arg(n++)));
      setModified(items.back(), dates[i]);
    }
    const RunResult r = run(snapshotOf(c.mode, items));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    EXPECT_EQ(r.progress.max, c.rows - 1);
    ASSERT_EQ(r.changed.size(), static_cast<size_t>(c.rows));
    for (int i = 0; i < c.rows; ++i) {
      EXPECT_EQ(str(modified(items[static_cast<size_t>(i)])), c.want[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(r.changed[static_cast<size_t>(i)].row, i);
      EXPECT_EQ(str(text(r.changed[static_cast<size_t>(i)].modification)), c.want[static_cast<size_t>(i)]);
    }
  }
}

// Dates within one second are still ordered: aligning to the newest or the
// oldest item and a folder's newest child are picked to the nanosecond, and
// the date picked is written as it is. The verification compares whole
// seconds, so only the fraction shows a wrong pick.
TEST(DateWorkerMenuRuns, NewestAndOldestArePickedWithinOneSecond) {
  const time_t second = 1773566400;
  struct Case {
    const char* name;
    RunMode mode;
    bool children;  // the dates are a listed folder's children's, in the order the folder gives them
    std::vector<long> fractions;
    long want;  // the fraction every row (or the folder) gets
  };
  const Case cases[] = {
      {"update all to the newest", RunModeUpDateAll, false, {100000000, 900000000, 500000000}, 900000000},
      {"backdate all to the oldest", RunModeBackDateAll, false, {900000000, 100000000, 500000000}, 100000000},
      {"a folder takes its newest child", RunModeFoldersToNewest, true, {100000000, 900000000, 500000000}, 900000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("F"));
    std::vector<FileItem> rows;
    if (c.children) rows.push_back(makeFolder(folder));
    for (size_t i = 0; i < c.fractions.size(); ++i) {
      const FileItem f = makeFile((c.children ? folder : dir.path()) + QStringLiteral("/f%1").arg(i));
      if (!c.children) rows.push_back(f);
    }
    std::vector<QString> paths;
    if (c.children) {
      for (const QString& name : namesAsListed(folder)) paths.push_back(folder + u'/' + name);
      setModificationOf(folder, timespec{second - 1000, 0});
    } else {
      for (const FileItem& row : rows) paths.push_back(row.nativePath());
    }
    ASSERT_EQ(paths.size(), c.fractions.size());
    for (size_t i = 0; i < paths.size(); ++i) setModificationOf(paths[i], timespec{second, c.fractions[i]});

    const RunResult r = run(snapshotOf(c.mode, rows));
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    ASSERT_EQ(r.changed.size(), rows.size());
    if (c.children) paths = {folder};
    for (const QString& path : paths) {
      const timespec m = modificationOf(path);
      EXPECT_EQ(m.tv_sec, second) << str(path);
      EXPECT_EQ(m.tv_nsec, c.want) << str(path);
    }
  }
}

// Without a base date (row 0 missing or gone) the run ends before the first
// item: nothing is written and row 0's line says why.
TEST(DateWorkerMenuRuns, NoBaseDateEndsTheRunCleanly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const FileItem gone = makeFile(dir.path() + QStringLiteral("/gone"));
  ASSERT_TRUE(QFile::remove(gone.nativePath()));
  const FileItem keep = makeFile(dir.path() + QStringLiteral("/keep"));
  setModified(keep, at(2012, 12, 12));
  for (RunMode mode : {RunModeUpDateAll, RunModeBackDateAll, RunModeSequentialDates}) {
    for (bool nil : {true, false}) {
      SCOPED_TRACE(testing::Message() << "mode " << int64_t(mode) << (nil ? " row 0 without item" : " row 0 gone"));
      auto s = snapshotOf(mode, {nil ? FileItem() : gone, keep});
      s->FileNames[0] = QStringLiteral("first");
      const RunResult r = run(s);
      EXPECT_EQ(r.state, StateDateRunFinished);
      EXPECT_EQ(r.errors, QStringList{nil ? missingLine(QStringLiteral("first")) : modificationLine(gone)});
      EXPECT_TRUE(r.changed.empty());
      EXPECT_EQ(str(modified(keep)), "2012-12-12 00:00:00");
    }
  }
}

// A file whose modification date lies outside the years a date can hold (tmpfs
// keeps such times) cannot be the base date: the others still align to the
// newest or oldest date that can be written, and the odd file gets it too.
TEST(DateWorkerMenuRuns, DateOutOfRangeIsNeverTheBaseDate) {
  TinyVolume dir(1024);
  if (!dir.ready()) GTEST_SKIP() << str(dir.why());
  struct Case {
    const char* name;
    RunMode mode;
    int64_t oddSeconds;  // Unix seconds of the odd file's modification date
    const char* want;
  };
  const Case cases[] = {
      {"update all, a date after year 9999", RunModeUpDateAll, 400000000000, "2021-06-06 06:06:06"},
      {"backdate all, a date before year 1", RunModeBackDateAll, -70000000000, "2019-01-01 01:01:01"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileItem> items;
    const DateValue dates[] = {at(2020, 1, 1, 10, 0, 0), at(2021, 6, 6, 6, 6, 6), at(2019, 1, 1, 1, 1, 1)};
    for (const DateValue& d : dates) {
      items.push_back(makeFile(dir.path() + QStringLiteral("/f%1").arg(n++)));
      setModified(items.back(), d);
    }
    const FileItem odd = makeFile(dir.path() + QStringLiteral("/odd%1").arg(n++));
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(c.oddSeconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(odd.nativePath()).constData(), times, 0), 0);
    if (odd.stat().modification().isValid()) GTEST_SKIP() << "this volume cannot keep such a date";
    items.insert(items.begin() + 1, odd);

    const RunResult r = run(snapshotOf(c.mode, items));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    EXPECT_EQ(r.rows(), (std::vector<int64_t>{0, 1, 2, 3}));
    for (const FileItem& item : items) EXPECT_EQ(str(modified(item)), c.want) << str(item.name());
  }
}

// The modes that move a creation date, on a volume that keeps them.
TEST(DateWorkerMenuRuns, CreationDateModesOnNtfs) {
  QString why;
  auto volume = NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << str(why);
  const QString root = volume->path();
  struct Case {
    const char* name;
    RunMode mode;
    const char* wantC[2];
    const char* wantM[2];
  };
  // Row 0: created 2020-03-03, modified 2020-04-04; row 1: created 2022-02-02
  // (after the oldest modification date), modified 2023-01-01.
  const Case cases[] = {
      {"backdate all",
       RunModeBackDateAll,
       {"2020-03-03 03:03:03", "2020-04-04 04:04:04"},
       {"2020-04-04 04:04:04", "2020-04-04 04:04:04"}},
      {"modification to creation",
       RunModeSetModificationToCreation,
       {"2020-03-03 03:03:03", "2022-02-02 02:02:02"},
       {"2020-03-03 03:03:03", "2022-02-02 02:02:02"}},
      {"creation to modification",
       RunModeSetCreationToModification,
       {"2020-04-04 04:04:04", "2023-01-01 01:01:01"},
       {"2020-04-04 04:04:04", "2023-01-01 01:01:01"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileItem f0 = makeFile(root + QStringLiteral("/s%1").arg(n++));
    const FileItem f1 = makeFile(root + QStringLiteral("/s%1").arg(n++));
    setCreated(f0, at(2020, 3, 3, 3, 3, 3));
    setModified(f0, at(2020, 4, 4, 4, 4, 4));
    setCreated(f1, at(2022, 2, 2, 2, 2, 2));
    setModified(f1, at(2023, 1, 1, 1, 1, 1));
    const RunResult r = run(snapshotOf(c.mode, {f0, f1}));
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
    EXPECT_EQ(r.rows(), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(str(created(f0)), c.wantC[0]);
    EXPECT_EQ(str(created(f1)), c.wantC[1]);
    EXPECT_EQ(str(modified(f0)), c.wantM[0]);
    EXPECT_EQ(str(modified(f1)), c.wantM[1]);
  }
}

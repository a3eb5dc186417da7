// A run changes only the items that were listed: a folder on an item's path
// swapped for a link to a folder outside the list, before Go or while the run
// goes, leads no write outside; the swapped items get their lines. The items
// are listed by the program's own folder walk, which keeps their identity.
#include "DateWorkerSupport.h"

#include "support/Ext4Volume.h"
#include "platform/core/OpenedItem.h"
#include "setup/core/FolderWalker.h"

#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include <ctime>
#include <sched.h>
#include <unistd.h>

using namespace tide;
using namespace tide::test;

namespace {

// Every item below `root` (the root itself included) as the add lists it.
std::vector<FileItem> listed(const QString& root) {
  std::atomic<bool> never{false};
  std::vector<FileItem> items;
  FolderWalker walker({}, never, [&items](FoundItem&& f) { items.push_back(std::move(f.item)); });
  walker.walk(FileItem::fromPath(root));
  return items;
}

void swapForLink(const QString& folder, const QString& target) {
  ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(folder + ".orig").constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(folder).constData()), 0);
}

}  // namespace

// The reproduction: tree/sub/inner.txt listed, tree/sub swapped for a link to
// ../outside, whose inner.txt is locked. Go must leave it alone, in every mode
// that writes.
TEST(DateWorkerSwappedFolders, SwapBeforeGoWritesNothingOutside) {
  struct Case {
    const char* name;
    RunMode mode;
  };
  const Case cases[] = {
      {"normal", RunModeNormal},
      {"update all", RunModeUpDateAll},
      {"sequential", RunModeSequentialDates},
      {"folders to newest", RunModeFoldersToNewest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.path() + "/tree";
    makeFolder(tree + "/sub/deeper");
    makeFile(tree + "/top.txt");
    makeFile(tree + "/sub/inner.txt");
    makeFile(tree + "/sub/deeper/x.txt");
    makeFolder(dir.path() + "/outside/deeper");
    const FileItem outside = makeFile(dir.path() + "/outside/inner.txt");
    const FileItem outsideDeeper = makeFile(dir.path() + "/outside/deeper/x.txt");
    const FileItem outsideFolder = FileItem::fromPath(dir.path() + "/outside/deeper");
    for (const FileItem& i : {outside, outsideDeeper, outsideFolder}) setModified(i, at(2010, 5, 5, 5, 5, 5));
    Unlocker unlock{{outside}};
    QString why;
    if (!outside.setLocked(true, &why)) GTEST_SKIP() << "cannot lock items here: " << str(why);

    const std::vector<FileItem> items = listed(tree);
    ASSERT_EQ(items.size(), 6u);  // tree, sub, deeper, x.txt, inner.txt, top.txt
    swapForLink(tree + "/sub", "../outside");

    auto s = modificationTo(items, at(2021, 2, 15, 10, 0, 0));
    s->RunMode = c.mode;
    const RunResult r = run(s);
    EXPECT_EQ(r.state, StateDateRunFinished);

    EXPECT_TRUE(outside.locked());
    EXPECT_EQ(str(modified(outside)), "2010-05-05 05:05:05");
    EXPECT_EQ(str(modified(outsideDeeper)), "2010-05-05 05:05:05");
    EXPECT_EQ(str(modified(outsideFolder)), "2010-05-05 05:05:05");
    // sub itself is now a link in its place, and the three items below it
    // lead outside: each of those rows gets a line, none is queued.
    int lines = 0;
    for (const QString& e : r.errors) {
      for (const char* name : {"sub", "deeper", "x.txt", "inner.txt"})
        if (e.startsWith(isolated(QString::fromLatin1(name)) + u':')) ++lines;
    }
    // Folders to newest leaves out "sub", which is no longer a folder.
    EXPECT_EQ(lines, c.mode == RunModeFoldersToNewest ? 1 : 4) << str(r.errors.join(" | "));
    for (const ChangedRow& ch : r.changed) {
      const QString name = items[static_cast<size_t>(ch.row)].name();
      EXPECT_TRUE(name == "tree" || name == "top.txt") << str(name);
    }
  }
}

// A run over a few thousand files while another thread swaps the folders of
// the second half for links to a mirror outside the list, with locked files
// of the same names: nothing outside changes, and every item the run reached
// after the swap gets its line.
TEST(DateWorkerSwappedFolders, SwapDuringRunWritesNothingOutside) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr int kFolders = 20;
  constexpr int kFiles = 150;  // per folder: 3,000 files
  const QString tree = dir.path() + "/tree";
  std::vector<FileItem> mirror;
  for (int f = 0; f < kFolders; ++f) {
    const QString name = QStringLiteral("/d%1").arg(f, 2, 10, QChar(u'0'));
    makeFolder(tree + name);
    makeFolder(dir.path() + "/outside" + name);
    for (int i = 0; i < kFiles; ++i) {
      const QString file = name + QStringLiteral("/f%1").arg(i, 3, 10, QChar(u'0'));
      makeFile(tree + file);
      if (f >= kFolders / 2) mirror.push_back(makeFile(dir.path() + "/outside" + file));
    }
  }
  for (const FileItem& m : mirror) setModified(m, at(2010, 5, 5, 5, 5, 5));
  Unlocker unlock{{mirror.begin(), mirror.begin() + kFiles}};
  QString why;
  if (!mirror[0].setLocked(true, &why)) GTEST_SKIP() << "cannot lock items here: " << str(why);
  for (size_t i = 1; i < static_cast<size_t>(kFiles); ++i) ASSERT_TRUE(mirror[i].setLocked(true));

  const std::vector<FileItem> items = listed(tree);
  ASSERT_EQ(items.size(), static_cast<size_t>(1 + kFolders * (1 + kFiles)));
  // Row of the first item inside the first folder that is swapped.
  const int64_t firstSwappedRow = 1 + (kFolders / 2) * (1 + kFiles);

  RunState rs;
  std::atomic<int64_t> progressAtSwap{-1};
  std::thread swapper([&] {
    // Waits for the run to reach its first quarter (bounded: the run ends).
    while (rs.progress().value < firstSwappedRow / 2 && rs.state() != StateDateRunFinished) ::usleep(200);
    for (int f = kFolders / 2; f < kFolders; ++f) {
      const QString name = QStringLiteral("/d%1").arg(f, 2, 10, QChar(u'0'));
      swapForLink(tree + name, "../outside" + name);
    }
    progressAtSwap = rs.state() == StateDateRunFinished ? INT64_MAX : rs.progress().value;
  });
  rs.setState(StateDateRunning);
  rs.startDateRun(modificationTo(items, at(2021, 2, 15, 10, 0, 0)));
  swapper.join();
  rs.joinWorkers();
  const QStringList errors = rs.errorLog();
  const std::vector<ChangedRow> changed = rs.takeAllChanged();

  for (size_t i = 0; i < mirror.size(); ++i) {
    ASSERT_EQ(str(modified(mirror[i])), "2010-05-05 05:05:05") << str(mirror[i].nativePath());
    if (i < static_cast<size_t>(kFiles)) {
      ASSERT_TRUE(mirror[i].locked()) << str(mirror[i].nativePath());
    }
  }
  // Each row is either changed or has its line, never both.
  EXPECT_EQ(static_cast<size_t>(errors.size()) + changed.size(), items.size());
  for (const ChangedRow& c : changed) {
    const FileItem& item = items[static_cast<size_t>(c.row)];
    // A row of a swapped folder is changed only when the run had entered its
    // folder before the swap: the run keeps the folder it entered open, so the
    // files it changes are the listed ones, in the folder that was moved aside.
    // It enters a folder at the folder's own row at the earliest.
    if (c.row >= firstSwappedRow) {
      const int64_t folderRow = c.row - (c.row - 1) % (1 + kFiles);
      EXPECT_LE(folderRow, progressAtSwap.load()) << str(item.nativePath());
    }
  }
  RecordProperty("lines", static_cast<int>(errors.size()));
  // Swapped before the run reached the first swapped folder's row: it entered
  // none of them.
  if (progressAtSwap.load() < firstSwappedRow - 1) {
    EXPECT_GE(errors.size(), kFolders / 2 * (1 + kFiles)) << "every item of a swapped folder gets its line";
  }
}

// ext4 gives a deleted file's inode number to the next file created, in any
// folder. The listed t/sub/a.txt is deleted and a new file made that gets its
// inode number, then Go: the newcomer was never listed and keeps its date,
// whether it lies outside behind t/sub swapped for a link to it, or in the
// listed file's very place. Device and inode alone cannot tell it; the birth
// time can.
TEST(DateWorkerSwappedFolders, FileWithTheListedInodeNumberIsNotTheListedFile) {
  QString why;
  const auto volume = Ext4Volume::mount(&why);
  if (!volume) GTEST_SKIP() << str(why);
  struct Case {
    const char* name;
    bool swapFolder;  // t/sub becomes a link to ../outside, which holds the newcomer
  };
  for (const Case c : {Case{"behind a swapped folder", true}, Case{"in the listed file's place", false}}) {
    SCOPED_TRACE(c.name);
    const QString root = volume->path() + "/" + c.name;
    makeFolder(root + "/t/sub");
    makeFolder(root + "/outside");
    makeFile(root + "/t/sub/a.txt");
    const std::vector<FileItem> items = listed(root + "/t");
    ASSERT_EQ(items.size(), 3u);  // t, sub, a.txt
    const FileItem& listedFile = items[2];
    ASSERT_EQ(listedFile.name(), "a.txt");

    ASSERT_TRUE(listedFile.identity().hasBirth());
    // Two items born within one tick of the kernel's coarse clock can share
    // a birth time; the newcomer here is made in a later one, as anything
    // made after the listing, by a person or a program that waited, is.
    const FileIdentity& id = listedFile.identity();
    for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                         (now.tv_sec < id.birthSeconds ||
                          (now.tv_sec == id.birthSeconds && now.tv_nsec <= int64_t{id.birthNanoseconds}));)
      sched_yield();
    ASSERT_EQ(::unlink(QFile::encodeName(root + "/t/sub/a.txt").constData()), 0);
    const QString newcomerPath = c.swapFolder ? root + "/outside/a.txt" : root + "/t/sub/a.txt";
    const FileItem newcomer = makeFile(newcomerPath);
    setModified(newcomer, at(2010, 5, 5, 5, 5, 5));
    ASSERT_EQ(newcomer.stat().inode, listedFile.identity().inode) << "the volume did not reuse the inode number";
    if (c.swapFolder) swapForLink(root + "/t/sub", "../outside");

    // The item by its path alone, as a single change of the item makes it,
    // and the run over the listed rows.
    EXPECT_EQ(OpenedItem(listedFile).status(), OpenedItem::Status::Replaced);
    const RunResult r = run(modificationTo(items, at(2021, 2, 15, 10, 0, 0)));
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_EQ(str(modified(newcomer)), "2010-05-05 05:05:05");
    EXPECT_TRUE(r.errors.contains(modificationLine(listedFile))) << str(r.errors.join(" | "));
    for (const ChangedRow& ch : r.changed) EXPECT_NE(ch.row, 2) << "the newcomer's row was reported as changed";
  }
}

// "Update all to newest" and "Backdate all to oldest" look at every row for
// the base date before the first write: a file put in a listed file's place
// since, or a file reached through a folder swapped for a link, lends the
// others no date, however new or old it is.
TEST(DateWorkerSwappedFolders, BaseDateComesOnlyFromTheListedItems) {
  struct Case {
    const char* name;
    RunMode mode;
    DateValue stranger;  // the date of the files that are not the listed ones
    const char* base;    // the newest or oldest of the listed items themselves
  };
  const Case cases[] = {
      {"update all", RunModeUpDateAll, at(2040, 1, 1), "2015-01-01 00:00:00"},
      {"backdate all", RunModeBackDateAll, at(1990, 1, 1), "2011-01-01 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tree = dir.path() + "/tree";
    makeFolder(tree + "/sub");
    makeFolder(dir.path() + "/outside");
    const FileItem a = makeFile(tree + "/a.txt");
    makeFile(tree + "/b.txt");
    makeFile(tree + "/sub/c.txt");
    setModified(a, at(2015, 1, 1));
    setModified(FileItem::fromPath(tree + "/b.txt"), at(2013, 1, 1));
    setModified(FileItem::fromPath(tree + "/sub/c.txt"), at(2014, 1, 1));
    setModified(FileItem::fromPath(tree + "/sub"), at(2012, 1, 1));

    const std::vector<FileItem> items = listed(tree);
    ASSERT_EQ(items.size(), 5u);  // tree, a.txt, b.txt, sub, c.txt
    // Another file in b.txt's place, and sub a link to a folder whose c.txt is another file.
    const FileItem newcomer = makeFile(dir.path() + "/newcomer");
    setModified(newcomer, c.stranger);
    ASSERT_EQ(
        ::rename(QFile::encodeName(newcomer.nativePath()).constData(), QFile::encodeName(tree + "/b.txt").constData()),
        0);
    const FileItem outside = makeFile(dir.path() + "/outside/c.txt");
    setModified(outside, c.stranger);
    swapForLink(tree + "/sub", "../outside");
    setModified(items[0], at(2011, 1, 1));  // the folder's own date, moved by the changes in it

    auto s = snapshotOf(c.mode, items);
    const RunResult r = run(s);
    EXPECT_EQ(r.state, StateDateRunFinished);
    EXPECT_EQ(str(modified(a)), c.base) << str(r.errors.join(" | "));
    EXPECT_EQ(str(modified(items[0])), c.base);
    EXPECT_EQ(str(modified(FileItem::fromPath(tree + "/b.txt"))), str(text(c.stranger)));
    EXPECT_EQ(str(modified(outside)), str(text(c.stranger)));
  }
}

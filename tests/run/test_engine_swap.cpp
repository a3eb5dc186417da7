// A run changes only the items that were listed: a folder on an item's path
// swapped for a link to a folder outside the list, before Go or while the run
// goes, leads no write outside; the swapped items get their lines. The items
// are listed by the program's own folder walk, which keeps their identity.
#include "EngineSupport.h"

#include "setup/core/FolderWalker.h"

#include <QTemporaryDir>
#include <atomic>
#include <thread>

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
TEST(EngineSwappedFolders, SwapBeforeGoWritesNothingOutside) {
  struct Case {
    const char* name;
    int64_t mode;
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
    ASSERT_TRUE(outside.setLocked(true));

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
      if (e.startsWith("sub:") || e.startsWith("deeper:") || e.startsWith("x.txt:") || e.startsWith("inner.txt:"))
        ++lines;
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
TEST(EngineSwappedFolders, SwapDuringRunWritesNothingOutside) {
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
  for (size_t i = 0; i < static_cast<size_t>(kFiles); ++i) ASSERT_TRUE(mirror[i].setLocked(true));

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
    // A row of a swapped folder is changed only when the run reached it
    // before the swap: the file in the folder that was moved aside.
    if (c.row >= firstSwappedRow) {
      EXPECT_LE(c.row, progressAtSwap.load()) << str(item.nativePath());
    }
  }
  RecordProperty("lines", static_cast<int>(errors.size()));
  if (progressAtSwap.load() < firstSwappedRow) {
    EXPECT_GE(errors.size(), kFolders / 2 * (1 + kFiles)) << "every item of a swapped folder gets its line";
  }
}

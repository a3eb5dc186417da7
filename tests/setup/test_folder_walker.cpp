// The folder walk on real trees in temporary folders: filters and levels in
// pre-order, links never followed, loops, unreadable folders (as an
// unprivileged user), items vanishing mid-walk, and the stop request.
#include "setup/core/FolderWalker.h"

#include "platform/core/BidiIsolate.h"

#include "support/DeepFolders.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <grp.h>
#include <climits>
#include <cstring>
#include <map>
#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tide::test {
namespace {

void makeFile(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
}

void makeLink(const QString& target, const QString& link) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// "relative/path:level" for every item handed on, in order.
struct Collected {
  QString root;
  QStringList lines;
  std::vector<FoundItem> items;
  FolderWalker::Sink sink() {
    return [this](FoundItem&& w) {
      QString rel = QDir(root).relativeFilePath(w.item.nativePath());
      lines << QStringLiteral("%1:%2").arg(rel).arg(w.level);
      items.push_back(std::move(w));
    };
  }
};

// root/
//   .hid.txt  a.txt  link_dir -> sub  sub/  Zed.txt
//   sub/ .hsub/ (c.txt)  b.txt  link_to_a -> ../a.txt  up -> ..
class WalkTree : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root + "/sub/.hsub"));
    makeFile(root + "/a.txt");
    makeFile(root + "/.hid.txt");
    makeFile(root + "/Zed.txt");
    makeFile(root + "/sub/b.txt");
    makeFile(root + "/sub/.hsub/c.txt");
    makeLink("sub", root + "/link_dir");
    makeLink("../a.txt", root + "/sub/link_to_a");
    makeLink("..", root + "/sub/up");  // a link back to an ancestor: never entered
  }
  QTemporaryDir tmp;
  QString root;
};

TEST_F(WalkTree, FiltersGiveTheseRowsAndLevelsInPreOrder) {
  struct Case {
    const char* name;
    WalkFilters filters;
    QStringList expected;
  };
  const QStringList everything = {".:0",         ".hid.txt:1",        "a.txt:1",     "link_dir:1",      "sub:1",
                                  "sub/.hsub:2", "sub/.hsub/c.txt:3", "sub/b.txt:2", "sub/link_to_a:2", "sub/up:2",
                                  "Zed.txt:1"};
  const std::vector<Case> cases = {
      {"all on", {true, true, true, true, true}, everything},
      {"contents off: only the collected item", {true, true, true, true, false}, {".:0"}},
      {"folders off: the folder's files still listed at their levels",
       {true, false, true, true, true},
       {".hid.txt:1", "a.txt:1", "link_dir:1", "sub/.hsub/c.txt:3", "sub/b.txt:2", "sub/link_to_a:2", "sub/up:2",
        "Zed.txt:1"}},
      {"hidden off: a hidden folder is walked, its visible contents listed",
       {true, true, true, false, true},
       {".:0", "a.txt:1", "link_dir:1", "sub:1", "sub/.hsub/c.txt:3", "sub/b.txt:2", "sub/link_to_a:2", "sub/up:2",
        "Zed.txt:1"}},
      {"aliases only", {false, false, true, true, true}, {"link_dir:1", "sub/link_to_a:2", "sub/up:2"}},
      {"aliases off, files and folders on: links are not listed",
       {true, true, false, true, true},
       {".:0", ".hid.txt:1", "a.txt:1", "sub:1", "sub/.hsub:2", "sub/.hsub/c.txt:3", "sub/b.txt:2", "Zed.txt:1"}},
      {"folders only", {false, true, false, true, true}, {".:0", "sub:1", "sub/.hsub:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> cancel{false};
    Collected got{root};
    FolderWalker walker(c.filters, cancel, got.sink());
    walker.walk(FileItem::fromPath(root));
    EXPECT_EQ(got.lines, c.expected);
    EXPECT_TRUE(walker.unreadable().isEmpty());
  }
}

TEST_F(WalkTree, EntriesCarryKindsDatesAndTheAliasTargetKind) {
  std::atomic<bool> cancel{false};
  Collected got{root};
  FolderWalker walker({}, cancel, got.sink());
  walker.walk(FileItem::fromPath(root));
  std::map<QString, const FoundItem*> byName;
  for (const FoundItem& w : got.items) byName[w.item.name()] = &w;
  ASSERT_TRUE(byName.count("link_dir") && byName.count("link_to_a") && byName.count("sub") && byName.count("a.txt"));
  EXPECT_TRUE(byName["link_dir"]->stat.isAlias);
  EXPECT_FALSE(byName["link_dir"]->stat.isDirectory);
  EXPECT_TRUE(byName["link_dir"]->targetIsFolder);
  EXPECT_TRUE(byName["link_to_a"]->stat.isAlias);
  EXPECT_FALSE(byName["link_to_a"]->targetIsFolder);
  EXPECT_TRUE(byName["sub"]->stat.isDirectory);
  EXPECT_FALSE(byName["sub"]->targetIsFolder);
  EXPECT_TRUE(byName["a.txt"]->stat.exists);
  EXPECT_TRUE(byName["a.txt"]->modification.isValid());
  EXPECT_GT(byName["a.txt"]->modification.wholeSeconds(), 0);
}

TEST_F(WalkTree, DroppedLinkToAFolderIsListedButNeverEntered) {
  std::atomic<bool> cancel{false};
  Collected got{root};
  FolderWalker walker({}, cancel, got.sink());
  walker.walkAll({FileItem::fromPath(root + "/link_dir"), FileItem(), FileItem::fromPath(root + "/Zed.txt")});
  EXPECT_EQ(got.lines, (QStringList{"link_dir:0", "Zed.txt:0"}));
}

TEST(FolderWalk, BindMountLoopEndsAndListsTheLoopFolderOnce) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/root";
  ASSERT_TRUE(QDir().mkpath(root + "/inner/loop"));
  makeFile(root + "/inner/f.txt");
  const QByteArray target = QFile::encodeName(root + "/inner/loop");
  if (::mount(QFile::encodeName(root).constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "bind mounts are not available here (errno " << errno << ")";
  std::atomic<bool> cancel{false};
  Collected got{root};
  FolderWalker walker({}, cancel, got.sink());
  walker.walk(FileItem::fromPath(root));
  ::umount2(target.constData(), MNT_DETACH);
  // "loop" is the root again: listed, not entered a second time.
  EXPECT_EQ(got.lines, (QStringList{".:0", "inner:1", "inner/f.txt:2", "inner/loop:2"}));
}

TEST(FolderWalk, ItemsDeletedDuringTheWalkAreSkippedAndTheRestIsListed) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/d";
  ASSERT_TRUE(QDir().mkpath(root + "/e/deep"));
  makeFile(root + "/a.txt");
  makeFile(root + "/b.txt");
  makeFile(root + "/c.txt");
  makeFile(root + "/e/deep/x.txt");
  makeFile(root + "/f.txt");
  std::atomic<bool> cancel{false};
  Collected got{root};
  auto inner = got.sink();
  FolderWalker walker({}, cancel, [&](FoundItem&& w) {
    const QString name = w.item.name();
    inner(std::move(w));
    if (name == "a.txt") {
      QFile::remove(root + "/b.txt");         // a file listed by readdir that is gone when looked at
      QDir(root + "/e").removeRecursively();  // a folder gone before it is entered
    }
  });
  walker.walk(FileItem::fromPath(root));
  EXPECT_EQ(got.lines, (QStringList{".:0", "a.txt:1", "c.txt:1", "f.txt:1"}));
  EXPECT_TRUE(walker.unreadable().isEmpty());
}

TEST(FolderWalk, StopDuringTheSecondOfThreeFoldersKeepsWhatWasFoundAndWalksNoMore) {
  QTemporaryDir tmp;
  std::vector<FileItem> items;
  for (const char* f : {"f1", "f2", "f3"}) {
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/" + f + "/sub"));
    for (const char* n : {"1.txt", "2.txt", "3.txt"}) makeFile(tmp.path() + "/" + f + "/" + n);
    makeFile(tmp.path() + "/" + f + "/sub/s.txt");
    items.push_back(FileItem::fromPath(tmp.path() + "/" + f));
  }
  std::atomic<bool> cancel{false};
  Collected got{tmp.path()};
  auto inner = got.sink();
  FolderWalker walker({}, cancel, [&](FoundItem&& w) {
    const bool stopHere = w.item.nativePath() == tmp.path() + "/f2/2.txt";
    inner(std::move(w));
    if (stopHere) cancel = true;  // the Cancel button pressed while the reader is in f2
  });
  walker.walkAll(items);
  EXPECT_EQ(got.lines, (QStringList{"f1:0", "f1/1.txt:1", "f1/2.txt:1", "f1/3.txt:1", "f1/sub:1", "f1/sub/s.txt:2",
                                    "f2:0", "f2/1.txt:1", "f2/2.txt:1"}));
  EXPECT_TRUE(walker.cancelled());
}

TEST(FolderWalk, DeepTreesAreWalkedInOrderWithoutKeepingADescriptorPerLevel) {
  QTemporaryDir tmp;
  constexpr int kDepth = 150;
  QString dir = tmp.path() + "/t";
  QStringList expected{".:0"};
  QString rel;
  for (int i = 1; i <= kDepth; ++i) {
    rel += (rel.isEmpty() ? "" : "/") + QStringLiteral("d");
    expected << QStringLiteral("%1:%2").arg(rel).arg(i);
  }
  // Each level's "z.txt" sorts after "d", so it is looked at after the walk comes back up.
  for (int i = kDepth; i >= 0; --i) {
    QString r;
    for (int k = 0; k < i; ++k) r += "d/";
    expected << QStringLiteral("%1z.txt:%2").arg(r).arg(i + 1);
  }
  QString path = dir;
  ASSERT_TRUE(QDir().mkpath(path));
  for (int i = 0; i <= kDepth; ++i) {
    makeFile(path + "/z.txt");
    if (i < kDepth) {
      path += "/d";
      ASSERT_TRUE(QDir().mkdir(path));
    }
  }
  std::atomic<bool> cancel{false};
  Collected got{dir};
  int peak = 0;
  const int before = openDescriptors();
  auto inner = got.sink();
  FolderWalker walker({}, cancel, [&](FoundItem&& w) {
    if (got.lines.size() % 10 == 0) peak = std::max(peak, openDescriptors());
    inner(std::move(w));
  });
  walker.walk(FileItem::fromPath(dir));
  EXPECT_EQ(got.lines, expected);
  EXPECT_LT(peak - before, 100);
  EXPECT_EQ(openDescriptors(), before);
}

// Far deeper than a path can be long (a 3,000-level tree has a path of about
// 6,000 bytes): every level is listed, down to the file at the bottom, which
// the file item can still look at.
TEST(FolderWalk, TreesDeeperThanAPathCanBeLongAreWalkedToTheBottom) {
  QTemporaryDir tmp;
  constexpr int kDepth = 3000;
  const QByteArray root = QFile::encodeName(tmp.path() + "/t");
  ASSERT_EQ(::mkdir(root.constData(), 0700), 0);
  int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kDepth && fd >= 0; ++i) {
    ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(::openat(fd, "leaf.txt", O_CREAT | O_WRONLY, 0600));
  ::close(fd);

  std::atomic<bool> cancel{false};
  std::vector<FoundItem> found;
  FolderWalker walker({}, cancel, [&](FoundItem&& f) { found.push_back(std::move(f)); });
  walker.walk(FileItem(root));
  EXPECT_TRUE(walker.unreadable().isEmpty()) << walker.unreadable().first().left(80).toStdString();
  ASSERT_EQ(found.size(), static_cast<size_t>(kDepth + 2));
  const FoundItem& leaf = found.back();
  EXPECT_EQ(leaf.item.name(), "leaf.txt");
  EXPECT_EQ(leaf.level, kDepth + 1);
  EXPECT_GT(leaf.item.nativePathBytes().size(), PATH_MAX);
  const FileStat st = leaf.item.stat();
  EXPECT_TRUE(st.exists);
  EXPECT_EQ(st.identity(), leaf.stat.identity());

  // QTemporaryDir removes by path: the chain goes first.
  removeFolderChain(root, "d");
}

namespace {

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(std::strlen(field)) + 1).trimmed().split(' ')[0].toLong();
  return -1;
}

}  // namespace

// 3,000 levels of 255-byte names, a folder and a file on each: the paths at
// the bottom are 750 KB long, and 6,000 full paths would take gigabytes. The
// walk and the items it hands on keep names, each once, so the memory stays
// in proportion to the items; every item still names its place exactly.
TEST(FolderWalk, DeepTreesOfLongNamesCostMemoryInProportionToTheirItems) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  constexpr int kDepth = 3000;
  const QByteArray folderName(255, 'd');
  const QByteArray fileName = QByteArray(254, 'f') + "x";
  const QByteArray root = QFile::encodeName(tmp.path() + "/t");
  ASSERT_EQ(::mkdir(root.constData(), 0700), 0);
  int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDepth && fd >= 0; ++i) {
    ::close(::openat(fd, fileName.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_EQ(::mkdirat(fd, folderName.constData(), 0700), 0);
    const int next = ::openat(fd, folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  ::close(fd);

  const long before = statusKiB("VmRSS");
  std::atomic<bool> cancel{false};
  std::vector<FoundItem> found;
  {
    FolderWalker walker({}, cancel, [&](FoundItem&& f) { found.push_back(std::move(f)); });
    walker.walk(FileItem(root));
    EXPECT_TRUE(walker.unreadable().isEmpty());
  }
  const long peak = statusKiB("VmHWM");
  ASSERT_EQ(found.size(), static_cast<size_t>(2 * kDepth + 1));
  // Gigabytes with a path kept per item; a few megabytes without (more under
  // the sanitizers, which hold freed blocks back for a while).
  EXPECT_LT(peak - before, 128 * 1024) << "KiB at the peak over the " << before << " KiB before the walk";

  // Pre-order: the folders down to the bottom, then the files on the way back up.
  for (int level = 1; level <= kDepth; ++level) {
    const FoundItem& folder = found[static_cast<size_t>(level)];
    const FoundItem& file = found[static_cast<size_t>(2 * kDepth + 1 - level)];
    ASSERT_EQ(folder.level, level);
    ASSERT_EQ(file.level, level);
    ASSERT_EQ(folder.item.nameBytes(), folderName);
    ASSERT_EQ(file.item.nameBytes(), fileName);
    ASSERT_TRUE(folder.item.parent() == found[static_cast<size_t>(level - 1)].item);
    ASSERT_TRUE(file.item.parent() == found[static_cast<size_t>(level - 1)].item);
  }
  const FoundItem& bottom = found[static_cast<size_t>(kDepth + 1)];
  const QByteArray path = bottom.item.nativePathBytes();
  EXPECT_EQ(path.size(), root.size() + (kDepth - 1) * 256 + 256);
  EXPECT_TRUE(path.startsWith(root + '/' + folderName + '/'));
  EXPECT_TRUE(path.endsWith('/' + folderName + '/' + fileName));
  EXPECT_EQ(bottom.item.stat().identity(), bottom.stat.identity());

  // QTemporaryDir removes by path: the chain goes first.
  removeFolderChain(root, folderName);
}

// A folder swapped for a link to another folder while the walk is inside it:
// the walk goes on in the folder it entered (now moved aside), never in the
// link's target.
TEST(FolderWalk, FolderSwappedForALinkDuringTheWalkDoesNotLeadOutside) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/tree";
  ASSERT_TRUE(QDir().mkpath(root + "/sub/deeper"));
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/outside/deeper"));
  makeFile(root + "/sub/a.txt");
  makeFile(root + "/sub/deeper/mine.txt");
  makeFile(tmp.path() + "/outside/deeper/theirs.txt");
  std::atomic<bool> cancel{false};
  Collected got{root};
  auto inner = got.sink();
  FolderWalker walker({}, cancel, [&](FoundItem&& f) {
    const bool swapNow = f.item.name() == "a.txt";
    inner(std::move(f));
    if (swapNow) {
      ASSERT_EQ(
          ::rename(QFile::encodeName(root + "/sub").constData(), QFile::encodeName(root + "/sub.orig").constData()), 0);
      makeLink("../outside", root + "/sub");
    }
  });
  walker.walk(FileItem::fromPath(root));
  EXPECT_EQ(got.lines, (QStringList{".:0", "sub:1", "sub/a.txt:2", "sub/deeper:2", "sub/deeper/mine.txt:3"}));
}

namespace {

// Where the folder below is swapped: the listed folder, the one put in its place.
QString gListed, gSwappedIn;

void swapTheListedFolder(const FileItem& folder) {
  if (folder.nativePath() != gListed) return;
  ASSERT_EQ(::rename(QFile::encodeName(gListed).constData(), QFile::encodeName(gListed + ".moved").constData()), 0);
  ASSERT_EQ(::rename(QFile::encodeName(gSwappedIn).constData(), QFile::encodeName(gListed).constData()), 0);
}

}  // namespace

// A folder swapped for another between the walk's look at it and its entering
// is listed as it was looked at but not entered: what the other folder holds
// is never taken for its contents, whether the folder is listed or only
// entered (folders filtered out), and the walk goes on after it.
TEST(FolderWalk, AFolderSwappedBetweenItsLookAndItsOpenIsNotEntered) {
  for (const bool foldersListed : {true, false}) {
    SCOPED_TRACE(foldersListed ? "folders listed" : "folders only entered");
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/tree";
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/other"));
    makeFile(root + "/sub/mine.txt");
    makeFile(root + "/zed.txt");
    makeFile(tmp.path() + "/other/theirs.txt");
    gListed = root + "/sub";
    gSwappedIn = tmp.path() + "/other";
    const ScopedBeforeEnter step(swapTheListedFolder);
    std::atomic<bool> cancel{false};
    Collected got{root};
    WalkFilters filters;
    filters.folders = foldersListed;
    FolderWalker walker(filters, cancel, got.sink());
    walker.walk(FileItem::fromPath(root));
    EXPECT_EQ(got.lines, foldersListed ? (QStringList{".:0", "sub:1", "zed.txt:1"}) : QStringList{"zed.txt:1"});
    EXPECT_TRUE(QFile::exists(root + "/sub/theirs.txt")) << "the swap was not made";
  }
}

// A folder big enough that its children are looked at ahead of the walk, in
// windows, by other threads: each child still comes with its own kind and
// dates, in order, sub-folders entered in their place; a stop in the middle
// keeps a head of that same walk and notes no folder as unreadable.
TEST(FolderWalk, BigFoldersGiveEachChildItsOwnLookInOrder) {
  QTemporaryDir tmp;
  const QString root = tmp.path() + "/big";
  ASSERT_TRUE(QDir().mkpath(root));
  constexpr int kChildren = 3 * 4096 + 300;
  const auto name = [](int i) { return QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0')); };
  enum Kind { File, Folder, Link };
  const auto kindOf = [](int i) { return i % 9 == 4 ? Folder : (i % 13 == 7 ? Link : File); };
  for (int i = 0; i < kChildren; ++i) {
    const QString path = root + "/" + name(i);
    if (kindOf(i) == Folder) {
      ASSERT_TRUE(QDir().mkdir(path));
      makeFile(path + "/in.txt");
    } else if (kindOf(i) == Link) {
      makeLink(name(0), path);
    } else {
      makeFile(path);
    }
  }
  // Every child's modification date tells which child it is.
  for (int i = 0; i < kChildren; ++i) {
    const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000 + i, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + "/" + name(i)).constData(), times, AT_SYMLINK_NOFOLLOW),
              0);
  }

  std::atomic<bool> cancel{false};
  Collected whole{root};
  FolderWalker walker({}, cancel, whole.sink());
  walker.walk(FileItem::fromPath(root));
  EXPECT_TRUE(walker.unreadable().isEmpty());
  QStringList expected{".:0"};
  for (int i = 0; i < kChildren; ++i) {
    expected << name(i) + ":1";
    if (kindOf(i) == Folder) expected << name(i) + "/in.txt:2";
  }
  ASSERT_EQ(whole.lines, expected);
  for (const FoundItem& f : whole.items) {
    if (f.level != 1) continue;
    const int i = f.item.name().mid(1).toInt();
    SCOPED_TRACE(f.item.name().toStdString());
    EXPECT_EQ(f.stat.modificationTime.seconds, 1'000'000 + i);
    EXPECT_EQ(f.stat.isDirectory, kindOf(i) == Folder);
    EXPECT_EQ(f.stat.isAlias, kindOf(i) == Link);
    EXPECT_EQ(f.item.identity(), f.stat.identity());
  }

  for (const int stopAt : {2, 4000, 9000}) {
    SCOPED_TRACE(stopAt);
    std::atomic<bool> stop{false};
    Collected head{root};
    auto inner = head.sink();
    FolderWalker stopped({}, stop, [&](FoundItem&& w) {
      inner(std::move(w));
      if (head.lines.size() == stopAt) stop = true;
    });
    stopped.walk(FileItem::fromPath(root));
    EXPECT_EQ(head.lines, expected.mid(0, stopAt));
    EXPECT_TRUE(stopped.unreadable().isEmpty());
  }
}

TEST(FolderWalk, SpecialFilesCountAsFiles) {
  QTemporaryDir tmp;
  ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.path() + "/pipe").constData(), 0600), 0);
  std::atomic<bool> cancel{false};
  Collected got{tmp.path()};
  FolderWalker walker({true, false, false, false, true}, cancel, got.sink());
  walker.walk(FileItem::fromPath(tmp.path()));
  EXPECT_EQ(got.lines, (QStringList{"pipe:1"}));
}

// Runs a walk as uid/gid 65534 in a child process and returns its lines, then
// "UNREADABLE:" and the unreadable folders, one per line.
QStringList walkAsNobody(const QString& root) {
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A user who is not root already meets the folders' permissions.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(3);
    std::atomic<bool> cancel{false};
    Collected got{root};
    FolderWalker walker({}, cancel, got.sink());
    walker.walk(FileItem::fromPath(root));
    QStringList out = got.lines;
    out << "UNREADABLE:";
    for (const QString& p : walker.unreadable()) out << QDir(root).relativeFilePath(p);
    out << "MESSAGE:" + FolderWalker::unreadableMessage(walker.unreadable());
    const QByteArray bytes = out.join('\n').toUtf8();
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fds[1], p, static_cast<size_t>(left));
      if (n <= 0) break;
      p += n;
      left -= n;
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  QByteArray all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child failed"};
  return QString::fromUtf8(all).split('\n');
}

TEST(FolderWalk, UnreadableFoldersAreListedSkippedAndNamedOnce) {
  QTemporaryDir tmp;
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
  const QString root = tmp.path() + "/r";
  ASSERT_TRUE(QDir().mkpath(root + "/closed"));
  ASSERT_TRUE(QDir().mkpath(root + "/noentry"));
  makeFile(root + "/closed/secret.txt");
  makeFile(root + "/noentry/x.txt");
  makeFile(root + "/open.txt");
  ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
  // Closed to their owner too, for a run that is not root's. Opened again at
  // the end, so the owner can remove them.
  struct Reopen {
    QStringList folders;
    ~Reopen() {
      for (const QString& f : folders) ::chmod(QFile::encodeName(f).constData(), 0755);
    }
  } reopen{{root + "/closed", root + "/noentry"}};
  ASSERT_EQ(::chmod(QFile::encodeName(root + "/closed").constData(), 0300), 0);   // not listable
  ASSERT_EQ(::chmod(QFile::encodeName(root + "/noentry").constData(), 0644), 0);  // listable, not searchable
  const QStringList out = walkAsNobody(root);
  const qsizetype mark = out.indexOf("UNREADABLE:");
  ASSERT_GE(mark, 0) << out.join('|').toStdString();
  EXPECT_EQ(out.mid(0, mark), (QStringList{".:0", "closed:1", "noentry:1", "open.txt:1"}));
  qsizetype msg = mark;
  while (msg < out.size() && !out[msg].startsWith("MESSAGE:")) ++msg;
  EXPECT_EQ(out.mid(mark + 1, msg - mark - 1), (QStringList{"closed", "noentry"}));
  const QString message = out.mid(msg).join('\n');
  EXPECT_TRUE(message.contains(root + "/closed")) << message.toStdString();
  EXPECT_TRUE(message.contains(root + "/noentry"));
}

TEST(FolderWalk, UnreadableMessageNamesAtMostTwentyFolders) {
  struct Case {
    int count;
    bool hasMore;
    QString moreLine;
  };
  for (const Case& c : {Case{0, false, {}}, Case{1, false, {}}, Case{20, false, {}}, Case{21, true, "... and 1 more"},
                        Case{45, true, "... and 25 more"}}) {
    SCOPED_TRACE(c.count);
    QStringList folders;
    for (int i = 0; i < c.count; ++i) folders << QStringLiteral("/data/folder%1").arg(i);
    const QString text = FolderWalker::unreadableMessage(folders);
    if (c.count == 0) {
      EXPECT_TRUE(text.isEmpty());
      continue;
    }
    // Each folder on a line of its own, isolated from the box's words.
    const QStringList lines = text.split("\n");
    EXPECT_EQ(lines.filter(QRegularExpression(QChar(0x2068) + QStringLiteral("/data/folder"))).size(),
              std::min(c.count, 20));
    EXPECT_TRUE(lines.contains(isolated(u"/data/folder0")));
    EXPECT_EQ(lines.contains(isolated(u"/data/folder19")), c.count >= 20);
    EXPECT_FALSE(lines.contains(isolated(u"/data/folder20")));
    if (c.hasMore) {
      EXPECT_EQ(lines.last(), c.moreLine);
    }
  }
}

}  // namespace
}  // namespace tide::test

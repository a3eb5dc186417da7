// A locked item the run unlocked is locked again however the run ends while
// it is unlocked: a failure inside the worker, or too few descriptors left
// for the relock.
#include "DateWorkerSupport.h"

#include "platform/core/OpenedItem.h"
#include "support/RunTool.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <new>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;
using namespace tide::test;

namespace {

constexpr char kLimitChild[] = "TIDE_TEST_RUN_LIMIT_CHILD";

bool immutable(const FileItem& item) {
  struct statx sx {};
  return ::statx(AT_FDCWD, item.nativePathBytes().constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
         (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

// Items made in a temporary folder and locked; unlocked again when it goes,
// so that the folder can be removed.
struct LockedItems {
  QTemporaryDir dir;
  std::vector<FileItem> items;
  QString why;  // why they could not be locked (this volume or user cannot)

  LockedItems() = default;
  LockedItems(const LockedItems&) = delete;
  LockedItems& operator=(const LockedItems&) = delete;
  ~LockedItems() {
    for (const FileItem& i : items) i.setLocked(false);
  }
  // Deepest first: a locked folder takes no new entries.
  bool lock() {
    for (auto i = items.rbegin(); i != items.rend(); ++i)
      if (!i->setLocked(true, &why)) return false;
    return true;
  }
  void expectLocked() const {
    for (const FileItem& i : items) EXPECT_TRUE(immutable(i)) << str(i.nativePath());
  }
  // The child test `test` of this binary, given "folder|how" in `variable`.
  ToolRun runChild(const char* test, const char* variable, const QByteArray& how = {}) const {
    return runToolWith(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test},
                       {{variable, QFile::encodeName(dir.path()) + '|' + how}}, 300);
  }
};

// Files f0, f1 and f2 dated 2010-01-01, locked; false when they cannot be.
bool lockedFiles(LockedItems& made) {
  for (int i = 0; i < 3; ++i) {
    made.items.push_back(makeFile(made.dir.path() + QStringLiteral("/f%1").arg(i)));
    setModified(made.items.back(), at(2010, 1, 1));
  }
  return made.lock();
}

void failInF1(const OpenedItem& item) {
  if (item.item().nameBytes() == "f1") throw std::bad_alloc();
}

}  // namespace

// The worker fails inside an item's write (memory runs out): the item is
// locked again before the failure leaves the worker, and the failure reaches
// the window as any other.
TEST(DateWorkerLockedItems, AFailureInsideAnItemLocksItAgain) {
  LockedItems files;
  if (!lockedFiles(files)) GTEST_SKIP() << "cannot lock items here: " << str(files.why);
  const std::vector<FileItem>& items = files.items;
  const ScopedBeforeWrite step(failInF1);
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(modificationTo(items, at(2020, 2, 2, 2, 2, 2)));
  rs.joinWorkers();
  EXPECT_EQ(rs.state(), StateDateRunFinished);
  const std::exception_ptr failure = rs.takeDateWorkerException();
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), std::bad_alloc);
  files.expectLocked();
  EXPECT_EQ(str(modified(items[0])), "2020-02-02 02:02:02");
  EXPECT_EQ(str(modified(items[1])), "2010-01-01 00:00:00");
  EXPECT_EQ(str(modified(items[2])), "2010-01-01 00:00:00");
}

namespace {

// Folders d1/d2/.../d12 under `top`, each with a file f, in the order the
// add lists them: a folder before its contents. Made when `make` is set.
std::vector<FileItem> tree(const QString& top, bool make) {
  std::vector<FileItem> items;
  QString path = top;
  for (int level = 1; level <= 12; ++level) {
    path += QStringLiteral("/d%1").arg(level);
    items.push_back(make ? makeFolder(path) : FileItem::fromPath(path));
    items.push_back(make ? makeFile(path + "/f") : FileItem::fromPath(path + "/f"));
  }
  return items;
}

// The number of descriptors the process may have open for none to be spare:
// the free numbers below the highest one held (an inherited descriptor may
// sit far above the rest) are taken up by descriptors of /dev/null.
int noneToSpare() {
  int highest = 2;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
    ::closedir(d);
  }
  for (;;) {
    const int filler = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (filler < 0) break;
    if (filler > highest) {
      ::close(filler);
      break;
    }
  }
  return highest + 1;
}

}  // namespace

// The child: the same run over the tree under a descriptor limit that rises
// from nothing to spare until the run needs no more.
TEST(RunEndChild, RunsUnderADescriptorLimit) {
  const QByteArray spec = qgetenv(kLimitChild);
  if (spec.isEmpty()) GTEST_SKIP() << "run by DateWorkerLockedItems.ADescriptorLimitLeavesNothingUnlocked";
  const std::vector<FileItem> items = tree(QFile::decodeName(spec.left(spec.lastIndexOf('|'))), false);
  // A first run without a limit: whatever the process reads once (the zone) is read.
  RunResult r = run(modificationTo(items, at(2019, 1, 1)));
  ASSERT_TRUE(r.errors.isEmpty()) << str(r.errors.join(u'\n'));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const rlim_t first = rlim_t(noneToSpare());
  bool enough = false;
  for (rlim_t limit = first; limit < first + 64 && !enough; ++limit) {
    SCOPED_TRACE(testing::Message() << limit - first << " descriptors to spare");
    struct rlimit tight = before;
    tight.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    r = run(modificationTo(items, at(2020 + int64_t(limit - first), 3, 3)));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    // Too few to unlock an item: it keeps its date, and its line says so; once
    // unlocked, it is locked again through what the unlock held.
    for (const QString& line : r.errors) EXPECT_FALSE(line.contains(QLatin1String("lock the item again"))) << str(line);
    for (const FileItem& i : items) EXPECT_TRUE(immutable(i)) << str(i.nativePath());
    enough = r.errors.isEmpty();
  }
  EXPECT_TRUE(enough) << "the run never got through";
}

// A deep tree of locked folders and files, run with the descriptors the
// process may open a few above what it holds: no item is left unlocked at
// any limit, and the relock never fails for want of a descriptor.
TEST(DateWorkerLockedItems, ADescriptorLimitLeavesNothingUnlocked) {
  LockedItems folders;
  folders.items = tree(folders.dir.path(), true);
  if (!folders.lock()) GTEST_SKIP() << "cannot lock items here: " << str(folders.why);
  const ToolRun run = folders.runChild("RunEndChild.RunsUnderADescriptorLimit", kLimitChild);
  EXPECT_TRUE(run.exited && run.status == 0 && run.output.contains(QLatin1String("[  PASSED  ] 1 test")))
      << str(run.output);
  folders.expectLocked();
}

// A program that dies of a fault while an item it unlocked is unlocked locks
// the item again first, then ends as the signal would have ended it (or as
// the handler installed before decides). Each case runs in a child process of
// this binary that really receives the signal.
#include "platform/core/OpenedItem.h"
#include "support/RunTool.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;

namespace {

constexpr char kChildVariable[] = "TIDE_TEST_RELOCK_CHILD";

// What the child's earlier handler saw is written here, for the parent.
const char* markerPath = nullptr;
const char* itemPath = nullptr;
bool busy = false;  // another thread keeps unlocking and locking the item

bool immutable(const char* path) {
  struct statx sx {};
  return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
         (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

// A crash reporter's handler, installed before the relock: it must run after
// the item is locked again, and its own end is the program's.
void earlierHandler(int) {
  if (busy) {
    // A report takes a while, and the other threads run on meanwhile.
    const timespec pause{0, 200'000'000};
    ::nanosleep(&pause, nullptr);
  }
  const int fd = ::open(markerPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const char seen = immutable(itemPath) ? 'L' : 'U';
  if (fd >= 0) [[maybe_unused]]
    const ssize_t n = ::write(fd, &seen, 1);
  _exit(42);
}

void dieOf(int number) {
  if (number == SIGSEGV) {
    // A real fault, not a signal sent.
    volatile uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  } else if (number == SIGABRT) {
    std::abort();
  }
  ::raise(number);
}

}  // namespace

// The child: unlocks the item through the code the run uses, then dies.
TEST(CrashRelockChild, UnlockThenDie) {
  const QByteArray spec = qgetenv(kChildVariable);
  if (spec.isEmpty()) GTEST_SKIP() << "run by the CrashRelock tests";
  const QList<QByteArray> parts = spec.split('|');  // item|signal|marker or empty|busy or empty
  ASSERT_EQ(parts.size(), 4);
  static QByteArray item = parts[0], marker = parts[2];
  itemPath = item.constData();
  markerPath = marker.constData();
  const int number = parts[1].toInt();
  busy = parts[3] == "busy";
  const struct rlimit noCore { 0, 0 };
  ::setrlimit(RLIMIT_CORE, &noCore);
  // What was there before the relock handler: the default, or a handler of its own.
  struct sigaction before {};
  before.sa_handler = marker.isEmpty() ? SIG_DFL : earlierHandler;
  sigemptyset(&before.sa_mask);
  ::sigaction(number, &before, nullptr);

  const OpenedItem opened{FileItem(item)};
  ASSERT_TRUE(opened.setLocked(false));
  ASSERT_FALSE(immutable(itemPath));
  if (busy) {
    std::atomic<int> rounds{0};
    std::thread([&rounds] {
      for (;;) {
        const OpenedItem again{FileItem(QByteArray(itemPath))};
        again.setLocked(false);
        const timespec write{0, 2'000'000};  // the item's writes while it is unlocked
        ::nanosleep(&write, nullptr);
        again.setLocked(true);
        ++rounds;
      }
    }).detach();
    while (rounds < 10) std::this_thread::yield();
  }
  dieOf(number);
  _exit(3);  // not reached
}

TEST(CrashRelock, FatalSignalLocksTheUnlockedItemAgainFirst) {
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  struct Case {
    int number;
    bool earlierHandler;
    bool busy;  // another thread unlocks and locks the item again and again, also while the handler runs
  };
  const Case cases[] = {{SIGSEGV, false, false}, {SIGBUS, false, false}, {SIGILL, false, false}, {SIGFPE, false, false},
                        {SIGABRT, false, false}, {SIGSEGV, true, false}, {SIGABRT, true, false}, {SIGABRT, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.number) << (c.earlierHandler ? ", earlier handler" : "")
                                    << (c.busy ? ", busy" : ""));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray item = QFile::encodeName(dir.filePath("item"));
    const QByteArray marker = c.earlierHandler ? QFile::encodeName(dir.filePath("marker")) : QByteArray();
    ASSERT_EQ(::close(::open(item.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
    QString why;
    if (!FileItem(item).setLocked(true, &why)) GTEST_SKIP() << "cannot lock items here: " << why.toStdString();

    const test::ToolRun run =
        test::runToolWith(QFile::decodeName(self), {QStringLiteral("--gtest_filter=CrashRelockChild.UnlockThenDie")},
                          {{kChildVariable, item + '|' + QByteArray::number(c.number) + '|' + marker + '|' +
                                                QByteArray(c.busy ? "busy" : "")}});
    EXPECT_TRUE(immutable(item.constData())) << run.output.toStdString();
    if (c.earlierHandler) {
      EXPECT_TRUE(run.exited && run.status == 42) << run.output.toStdString();
      QFile seen(QFile::decodeName(marker));
      ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
      EXPECT_EQ(seen.readAll(), "L") << "the earlier handler ran before the relock";
    } else {
      EXPECT_EQ(run.signal, c.number) << run.output.toStdString();
    }
    FileItem(item).setLocked(false);
  }
}

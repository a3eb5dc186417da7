// A locked item the run unlocked is locked again however the run or the
// program ends while it is unlocked: a signal, exit(), a stack overflow in the
// worker, a failure inside the worker, a failure nothing catches (the crash
// report's own end), or too few descriptors left for the relock, also while
// the call that unlocks the item is still under way, however long the kernel
// holds it. The ends that take the program with them run in a child process
// of this binary, stopped in the middle of one item's write or of its unlock
// call. An exit() while the worker is on an item leaves it the caches it asks.
#include "DateWorkerSupport.h"

#include "crash/CrashHandler.h"
#include "platform/core/CrashRelock.h"
#include "platform/core/OpenedItem.h"
#include "support/QtPrinters.h"
#include "support/DeepFolders.h"
#include "support/RunTool.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tide;
using namespace tide::test;

namespace {

constexpr char kEndChild[] = "TIDE_TEST_RUN_END_CHILD";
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

std::atomic<bool> inTheWrite{false};

// f1's write stops here, with f1 unlocked, until the program ends.
void holdF1(const OpenedItem& item) {
  if (item.item().nameBytes() != "f1") return;
  inTheWrite.store(true);
  inTheWrite.notify_all();
  for (;;) ::pause();
}

volatile int bottom = -1;  // never reached: keeps the recursion from being seen as endless

[[gnu::noinline]] int deeper(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == bottom) return 0;
  return deeper(depth + 1) + frame[0];
}

// f1's write overflows the worker's stack.
void overflowInF1(const OpenedItem& item) {
  if (item.item().nameBytes() == "f1") deeper(0);
}

void failInF1(const OpenedItem& item) {
  if (item.item().nameBytes() == "f1") throw std::bad_alloc();
}

// Every catchable signal whose default action ends the program, sent to it.
const std::vector<int>& endingSignals() {
  static const std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTRAP,  SIGUSR1, SIGUSR2,   SIGPIPE,
                                           SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,  SIGXFSZ, SIGVTALRM, SIGPROF,
                                           SIGIO,   SIGPWR,  SIGSYS,    SIGRTMIN, SIGRTMAX};
  return numbers;
}

// The signal that ends a child told `how` (see endTheProgram), or 0 when it
// exits or overflows its stack.
int signalOf(const QByteArray& how) {
  if (how.toInt() > 0) return how.toInt();
  if (how.endsWith("segv")) return SIGSEGV;
  if (how == "abort") return SIGABRT;
  if (how == "worker signal") return SIGUSR1;
  return 0;
}

// The child's start: no core file, and the signal that is to end it (when one
// is) left to its default action and unblocked, whatever the caller left
// ignored or blocked and whatever a sanitizer installed.
void endBy(int number) {
  const struct rlimit noCore { 0, 0 };
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (number <= 0) return;
  ::signal(number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, number);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

[[gnu::noinline]] void faultHere() {
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

[[gnu::noinline]] void throwFailure() { throw std::runtime_error("a failure nothing catches"); }

// A failure that nothing catches ends the program as the program reports
// one: the crash report, then its own end (_Exit) with a failure status.
void failUncaught() {
  crash::InstallTerminateHandler([](std::exception_ptr) { std::fputs("crash report\n", stderr); });
  []() noexcept { throwFailure(); }();
}

// Ends the program from the calling thread as `how` says: a signal's number
// (sent to the process), a real fault ("segv", "abort"), exit() as Qt calls it
// when the X11 connection breaks, quick_exit(), a stack overflow, or a
// failure nothing catches ("uncaught").
void endTheProgram(const QByteArray& how) {
  if (const int number = how.toInt(); number > 0)
    ::kill(::getpid(), number);
  else if (how == "uncaught")
    failUncaught();
  else if (how == "exit")
    std::exit(1);
  else if (how == "quick_exit")
    std::quick_exit(1);
  else if (how == "main overflow")
    deeper(0);
  else if (how.endsWith("segv"))
    faultHere();
  else if (how == "abort")
    std::abort();
}

// What the parent tells a child in "folder|how": the files f0..f2 it made in
// the folder, and how the program is to end (see endTheProgram).
struct ChildOrder {
  std::vector<FileItem> items;
  QByteArray how;
};

void readChildOrder(const QByteArray& spec, ChildOrder& order) {
  const QList<QByteArray> parts = spec.split('|');  // folder|how
  ASSERT_EQ(parts.size(), 2);
  const QString folder = QFile::decodeName(parts[0]);
  order.how = parts[1];
  order.items = {FileItem::fromPath(folder + "/f0"), FileItem::fromPath(folder + "/f1"),
                 FileItem::fromPath(folder + "/f2")};
}

}  // namespace

// The child: a run over f0..f2 whose f1 write is held, then the program ends
// as the parent asked: a signal to the process, exit(), quick_exit(), a
// failure nothing catches, or a stack overflow in the worker or on the main
// thread.
TEST(RunEndChild, EndsDuringAWrite) {
  const QByteArray spec = qgetenv(kEndChild);
  if (spec.isEmpty()) GTEST_SKIP() << "run by DateWorkerEnds.Every*EndLeavesTheItemsLocked";
  ChildOrder child;
  ASSERT_NO_FATAL_FAILURE(readChildOrder(spec, child));
  const auto& [items, how] = child;
  endBy(signalOf(how));
  ScopedBeforeWrite step(how == "overflow" ? overflowInF1 : holdF1);
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(modificationTo(items, at(2020, 2, 2, 2, 2, 2)));
  if (how != "overflow") {
    inTheWrite.wait(false);
    endTheProgram(how);
  }
  rs.joinWorkers();
  FAIL() << "the program did not end";
}

namespace {

struct EndCase {
  QByteArray how;  // a signal's number, or what the child does
  int signal;      // the signal that must end the child, or 0
  int status;      // else its exit status, or -1: a stack overflow's end
};

// Each end in a child held in f1's write: the items are locked after it.
void expectEndsDuringAWriteLeaveTheItemsLocked(const std::vector<EndCase>& cases) {
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.signal ? QByteArray(strsignal(c.signal)).toStdString() : c.how.toStdString());
    LockedItems files;
    if (!lockedFiles(files)) GTEST_SKIP() << "cannot lock items here: " << str(files.why);
    const ToolRun run = files.runChild("RunEndChild.EndsDuringAWrite", kEndChild, c.how);
    if (c.signal) {
      EXPECT_EQ(run.signal, c.signal) << str(run.output);
    } else if (c.status >= 0) {
      EXPECT_TRUE(run.exited && run.status == c.status) << str(run.output);
      if (c.how == "uncaught") {
        EXPECT_TRUE(run.output.contains(QLatin1String("crash report"))) << str(run.output);
      }
    } else {
      // Without a sanitizer the fault's own end; a sanitizer reports the overflow and exits.
      EXPECT_TRUE(run.signal == SIGSEGV || run.output.contains(QLatin1String("stack-overflow"))) << str(run.output);
    }
    files.expectLocked();
    EXPECT_EQ(str(modified(files.items[2])), "2010-01-01 00:00:00") << "the run went on past the held write";
  }
}

}  // namespace

// The ends are split between two tests, each a child process per end, so
// that neither takes long on a busy machine.
TEST(DateWorkerEnds, EveryEndingSignalLeavesTheItemsLocked) {
  std::vector<EndCase> cases;
  for (int number : endingSignals()) cases.push_back({QByteArray::number(number), number, 0});
  expectEndsDuringAWriteLeaveTheItemsLocked(cases);
}

TEST(DateWorkerEnds, EveryOtherEndLeavesTheItemsLocked) {
  expectEndsDuringAWriteLeaveTheItemsLocked(
      {{"exit", 0, 1}, {"quick_exit", 0, 1}, {"uncaught", 0, 1}, {"overflow", 0, -1}, {"main overflow", 0, -1}});
}

namespace {

constexpr char kCallChild[] = "TIDE_TEST_RUN_CALL_CHILD";

struct stat f1Seen {};
bool endOnTheWorker = false;  // the end comes on the thread that makes f1's unlock call
int endOnTheWorkerBy = SIGUSR1;
std::atomic<bool> inTheCall{false};

// The clock the end's wait reads: a decade passes between two looks, so an
// end that waits for f1's unlock call waits far past any bound it could set.
constexpr int64_t kDecade = int64_t{10} * 365 * 24 * 3600 * 1'000'000'000;
constexpr int kLooksHeld = 5;
std::atomic<int> looks{0};
int64_t aDecadeALook() { return kDecade * looks.fetch_add(1); }

// The end on the thread that made the call has no call to wait for: a look
// at the wait's clock there is a wait for itself, which would never end.
constexpr int kWaitedForItself = 77;
int64_t noWaitForItself() {
  constexpr char said[] = "the end waited for its own unlock call\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
  ::_exit(kWaitedForItself);
}

// The kernel lets a process end only once a call in it has returned: an
// exit() or quick_exit() waits here, at its last step, after the relock's.
std::atomic<bool> atTheLastStep{false};
std::atomic<bool> unlockLanded{false};
void holdTheEndForTheCall() {
  atTheLastStep.store(true);
  while (!unlockLanded.load()) std::this_thread::yield();
}

// f1's unlock call as the kernel may carry it out when the volume is frozen
// or under load: it clears the flag only once the ending program has taken
// the item, so after any look the end could take at the flag, and only once
// the end has waited for it for decades by its clock, or has stopped waiting
// and reached its last step; then the worker stays (an exit() runs the
// program's destructors meanwhile). For an end on the worker itself, the end
// comes as soon as the flag is cleared, before the call has returned.
int unlockF1Late(int slot, int fd, int flags) {
  struct stat st {};
  const bool f1 = ::fstat(fd, &st) == 0 && st.st_dev == f1Seen.st_dev && st.st_ino == f1Seen.st_ino;
  if (!f1) return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
  if (endOnTheWorker) {
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    if (endOnTheWorkerBy == SIGSEGV) faultHere();
    ::pthread_kill(::pthread_self(), endOnTheWorkerBy);
    for (;;) ::pause();
  }
  inTheCall.store(true);
  inTheCall.notify_all();
  // Bounded, so that an end that never comes does not keep the child up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (crashrelock::stillHeld(slot, fd) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  while (looks.load() < kLooksHeld && !atTheLastStep.load()) std::this_thread::yield();
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  unlockLanded.store(true);
  crashrelock::callReturned(slot);
  for (;;) ::pause();
}

}  // namespace

// The child: a run over f0..f2 whose unlock call of f1 is under way when the
// program ends as the parent asked: from the main thread (as EndsDuringAWrite),
// or on the worker once the call has cleared the flag ("worker segv": a
// fault; "worker signal": SIGUSR1 sent to that thread).
TEST(RunEndChild, EndsDuringTheUnlockCall) {
  const QByteArray spec = qgetenv(kCallChild);
  if (spec.isEmpty()) GTEST_SKIP() << "run by DateWorkerEnds.*DuringTheUnlockCallLeavesTheItemLocked";
  ChildOrder child;
  ASSERT_NO_FATAL_FAILURE(readChildOrder(spec, child));
  const auto& [items, how] = child;
  ASSERT_EQ(::stat(items[1].nativePathBytes().constData(), &f1Seen), 0);
  endOnTheWorker = how.startsWith("worker");
  endOnTheWorkerBy = signalOf(how);
  endBy(signalOf(how));
  // Registered before the run's first unlock sets up the relock's own.
  if (how == "exit") std::atexit(holdTheEndForTheCall);
  if (how == "quick_exit") std::at_quick_exit(holdTheEndForTheCall);
  const ScopedUnlockCall call(unlockF1Late);
  const ScopedWaitClock clock(endOnTheWorker ? noWaitForItself : aDecadeALook);
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(modificationTo(items, at(2020, 2, 2, 2, 2, 2)));
  if (!endOnTheWorker) {
    inTheCall.wait(false);
    endTheProgram(how);
  }
  rs.joinWorkers();
  FAIL() << "the program did not end";
}

namespace {

// Each end in a child whose unlock call of f1 is under way: f1 is locked after it.
void expectEndsDuringTheUnlockCallLeaveTheItemLocked(const std::vector<QByteArray>& hows) {
  for (const QByteArray& how : hows) {
    SCOPED_TRACE(how.toInt() > 0 ? QByteArray(strsignal(how.toInt())).toStdString() : how.toStdString());
    LockedItems files;
    if (!lockedFiles(files)) GTEST_SKIP() << "cannot lock items here: " << str(files.why);
    const ToolRun run = files.runChild("RunEndChild.EndsDuringTheUnlockCall", kCallChild, how);
    if (const int number = signalOf(how))
      EXPECT_EQ(run.signal, number) << str(run.output);
    else
      EXPECT_TRUE(run.exited && run.status == 1) << str(run.output);
    if (how == "uncaught") {
      EXPECT_TRUE(run.output.contains(QLatin1String("crash report"))) << str(run.output);
    }
    files.expectLocked();
    EXPECT_EQ(str(modified(files.items[1])), "2010-01-01 00:00:00") << "f1 was written";
    EXPECT_EQ(str(modified(files.items[2])), "2010-01-01 00:00:00") << "the run went on past f1";
  }
}

}  // namespace

// An end that lands while an unlock call is still in the kernel leaves the
// item locked: the end waits for the call however long the kernel holds it
// (here for decades by the wait's own clock, and an exit() is held at its last
// step until the call returns, as the kernel holds it) and locks the item
// again; an end on the very thread that made the call waits for nothing. As
// RunEndChild.EndsDuringTheUnlockCall takes them: the signals sent, the
// faults' among them, in one test; real faults on the main thread, the
// program's own ends and the ends on the worker itself in the other.
TEST(DateWorkerEnds, AnEndingSignalDuringTheUnlockCallLeavesTheItemLocked) {
  std::vector<QByteArray> hows;
  for (int number : endingSignals()) hows.push_back(QByteArray::number(number));
  for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) hows.push_back(QByteArray::number(number));
  expectEndsDuringTheUnlockCallLeaveTheItemLocked(hows);
}

TEST(DateWorkerEnds, AnyOtherEndDuringTheUnlockCallLeavesTheItemLocked) {
  expectEndsDuringTheUnlockCallLeaveTheItemLocked(
      {"segv", "abort", "exit", "quick_exit", "uncaught", "worker segv", "worker signal"});
}

namespace {

constexpr char kCacheChild[] = "TIDE_TEST_RUN_CACHE_CHILD";

// Where the child's worker is: 1 held in f1's write, 2 let go on by the end
// of the program, 3 at f2's write.
std::atomic<int> workerAt{0};

// f1's write waits until the end of the program lets it go on; f2's write,
// which comes after the worker has asked the caches again, is as far as it
// goes. Waits by yielding: the library's own waiting may be gone by then.
void holdF1ThenStopAtF2(const OpenedItem& item) {
  const QByteArray name = item.item().nameBytes();
  if (name == "f1" && workerAt.load() == 0) {
    workerAt.store(1);
    while (workerAt.load() == 1) std::this_thread::yield();
  } else if (name == "f2") {
    workerAt.store(3);
    for (;;) ::pause();
  }
}

// Runs as exit() ends the process, after every exit handler and destructor
// registered since the program started, those of the static objects among
// them: the worker held in f1's write goes on to f2's, asking the caches
// again (the volume's type for f1's creation date, the local zone for f2's
// summer date), as a worker still on an item does while exit() ends the
// program.
[[gnu::destructor]] void letTheHeldWorkerGoOn() {
  int held = 1;
  if (!workerAt.compare_exchange_strong(held, 2)) return;
  while (workerAt.load() != 3) std::this_thread::yield();
}

}  // namespace

// The child: a run over f0..f2 whose worker is held in f1's write while the
// main thread calls exit(3).
TEST(RunEndChild, ExitsWhileTheWorkerIsOnAnItem) {
  const QByteArray spec = qgetenv(kCacheChild);
  if (spec.isEmpty()) GTEST_SKIP() << "run by DateWorkerEnds.TheCachesTheWorkerAsksOutliveExit";
  ChildOrder child;
  ASSERT_NO_FATAL_FAILURE(readChildOrder(spec, child));
  endBy(0);
  const ScopedBeforeWrite step(holdF1ThenStopAtF2);
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(modificationTo(child.items, at(2020, 2, 2, 2, 2, 2)));
  while (workerAt.load() == 0) std::this_thread::yield();
  std::exit(3);
}

// exit() runs the static objects' destructors while the worker may still be
// on an item (a lost display ends the program that way): the caches the
// worker asks then, the volumes' types and the local zone's intervals, are
// still there. Under the sanitizer a cache destroyed by then is a
// use-after-free report and a failed child.
TEST(DateWorkerEnds, TheCachesTheWorkerAsksOutliveExit) {
  LockedItems files;
  for (int i = 0; i < 3; ++i) files.items.push_back(makeFile(files.dir.path() + QStringLiteral("/f%1").arg(i)));
  setModified(files.items[0], at(2010, 1, 1));
  setModified(files.items[1], at(2010, 1, 1));
  setModified(files.items[2], at(1995, 7, 1, 12));  // a summer no date before it fell in
  // A zone with summer time, whatever the caller's: f2's date lies in an
  // interval of its own.
  const ToolRun run = runToolWith(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--gtest_filter=RunEndChild.ExitsWhileTheWorkerIsOnAnItem")},
      {{kCacheChild, QFile::encodeName(files.dir.path()) + "|exit"}, {"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}}, 300);
  EXPECT_TRUE(run.exited && run.status == 3) << str(run.output);
  EXPECT_FALSE(run.output.contains(QLatin1String("Sanitizer"))) << str(run.output);
}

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

// f1's write takes from the thread that writes it the right to change the
// immutable flag (capabilities belong to a thread; the run's worker ends with
// the run): the write itself still goes through, the relock that follows
// does not.
void relockFailsAfterF1(const OpenedItem& item) {
  if (item.item().nameBytes() != "f1") return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  data[CAP_TO_INDEX(CAP_LINUX_IMMUTABLE)].effective &= ~CAP_TO_MASK(CAP_LINUX_IMMUTABLE);
  ::syscall(SYS_capset, &header, data);
}

}  // namespace

// An item that cannot be locked again is not changed as far as the list
// goes: its line says it is no longer locked, its row is not counted as
// changed, and the run goes on with the next item.
TEST(DateWorkerLockedItems, AFailedRelockIsReportedAndTheRowNotCountedChanged) {
  LockedItems files;
  for (int i = 0; i < 3; ++i) {
    files.items.push_back(makeFile(files.dir.path() + QStringLiteral("/f%1").arg(i)));
    setModified(files.items.back(), at(2010, 1, 1));
  }
  const std::vector<FileItem> all = files.items;
  files.items.pop_back();  // f2 stays unlocked: its write needs no right the hook took
  if (!files.lock()) GTEST_SKIP() << "cannot lock items here: " << str(files.why);
  const ScopedBeforeWrite step(relockFailsAfterF1);
  const RunResult r = run(modificationTo(all, at(2020, 2, 2, 2, 2, 2)));
  EXPECT_EQ(r.state, StateDateRunFinished);
  EXPECT_EQ(r.errors, QStringList{lineFor(all[1], ": Unable to lock the item again. (Path: ")});
  std::vector<int64_t> changed;
  for (const ChangedRow& row : r.changed)
    if (row.changed) changed.push_back(row.row);
  EXPECT_EQ(changed, (std::vector<int64_t>{0, 2}));
  EXPECT_TRUE(immutable(all[0]));
  EXPECT_FALSE(immutable(all[1]));
  for (const FileItem& item : all) EXPECT_EQ(str(modified(item)), "2020-02-02 02:02:02") << str(item.nativePath());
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

// The number of descriptors the process may have open for none to be spare;
// the free numbers below it stay taken for the rest of the child.
int noneToSpare() {
  std::vector<int> fillers;
  return fillFreeDescriptors(fillers);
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

#include "platform/core/CrashRelock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <linux/fs.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tide::crashrelock {
namespace {

// Signals that come from a fault in the code itself (or from abort()): what
// was installed before us (a crash reporter, a sanitizer) ends the program,
// so the items are locked again before it runs.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Every other signal whose default action ends the program. One the program
// handles itself (the quitting signals end a run between items) is handed to
// that handler untouched; only one left to its default is caught here.
constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT,
                           SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGTRAP, SIGSYS};
constexpr int kSlots = 64;

// A slot is one word, which a handler reads and changes in one step: the
// descriptor plus one (0 in a free slot), the thread that registered it, and
// what has become of it. Once claimed, a slot is never given out again, so
// the run never closes a descriptor a handler is about to use and a handler
// never uses one the run has closed.
using Word = uint64_t;
static_assert(std::atomic<Word>::is_always_lock_free, "a signal handler cannot take a lock");
constexpr Word kDescriptor = 0xffff'ffffu;
constexpr int kThreadShift = 32;
constexpr Word kThread = Word(0xff'ffffu) << kThreadShift;  // thread ids stay below 2^22
// The unlock call may be in the kernel: from the registration until its
// caller has seen it return.
constexpr Word kInCall = Word(1) << 56;
// A handler has taken the item, to lock it again; then it has locked it.
constexpr Word kClaimed = Word(1) << 57;
constexpr Word kRelocked = Word(1) << 58;

std::atomic<Word> slots[kSlots];
std::atomic<bool> dying{false};
std::atomic<UnlockCall> unlockCall{nullptr};
std::atomic<WaitClock> waitClock{nullptr};
struct sigaction previous[NSIG];

// An end looks at an unlock call under way every millisecond at first, as a
// call that returns at all mostly returns within moments; one still under way
// after a second is held by the kernel (a volume frozen for a backup's
// snapshot, thawed seconds or hours later), and is looked at 20 times a second.
constexpr int64_t kBriefWaitNanoseconds = 1'000'000'000;
constexpr long kBriefPauseNanoseconds = 1'000'000;
constexpr long kLongPauseNanoseconds = 50'000'000;

Word ownThread() { return (Word(static_cast<uint32_t>(::gettid())) << kThreadShift) & kThread; }

int descriptorOf(Word word) { return static_cast<int>(static_cast<uint32_t>(word & kDescriptor) - 1u); }

bool isFault(int number) { return std::find(std::begin(kFaults), std::end(kFaults), number) != std::end(kFaults); }

void pauseFor(long nanoseconds) {
  const timespec pause{0, nanoseconds};
  ::nanosleep(&pause, nullptr);
}

void pauseBriefly() { pauseFor(kBriefPauseNanoseconds); }

int64_t waitNow() {
  if (const WaitClock clock = waitClock.load()) return clock();
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Async-signal-safe: until the unlock call of `slot` has returned, however
// long that takes. A call the kernel holds (on a frozen volume, until the
// thaw) is carried out after any look the end could take at the flag, which
// still shows the item locked; and the program cannot finish ending before
// the call returns anyway. An end that stopped waiting would leave the item
// to an unlock that lands with no code left to undo it.
void waitForTheCall(const std::atomic<Word>& slot) {
  const int64_t start = waitNow();
  while (slot.load() & kInCall)
    pauseFor(waitNow() - start < kBriefWaitNanoseconds ? kBriefPauseNanoseconds : kLongPauseNanoseconds);
}

// Async-signal-safe: claims every registration and locks its item, then waits
// for any other thread's handler still locking the items it claimed, so that
// no end of the program overtakes a relock under way.
void relockAll() {
  dying.store(true);
  // This thread is here, so no unlock call of its own is in the kernel: it
  // has returned, or it was never made.
  const Word self = ownThread();
  for (std::atomic<Word>& slot : slots) {
    Word held = slot.load();
    while ((held & kInCall) && (held & kThread) == self && !slot.compare_exchange_weak(held, held & ~kInCall)) {
    }
  }
  for (std::atomic<Word>& slot : slots) {
    // Free slots are claimed too: a registration that comes after this
    // handler has passed finds none.
    Word held = slot.load();
    while (!(held & kClaimed) && !slot.compare_exchange_weak(held, held | kClaimed)) {
    }
    if (held & kClaimed) continue;
    if (held != 0) {
      // The kernel may carry out an unlock under way after any look at the
      // flag: once it has returned, the item is locked again.
      if (held & kInCall) waitForTheCall(slot);
      lockThrough(descriptorOf(held));
    }
    slot.fetch_or(kRelocked);
  }
  for (std::atomic<Word>& slot : slots) {
    while ((slot.load() & (kClaimed | kRelocked)) == kClaimed) pauseBriefly();
  }
}

void endByDefault(int number) {
  // The signal ends the program as it would have without us. Raised while it
  // is blocked here, it arrives as this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(number, &fallback, nullptr);
  ::raise(number);
}

void callPrevious(int number, siginfo_t* info, void* context) {
  const struct sigaction& before = previous[number];
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
    before.sa_sigaction(number, info, context);
  } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(number);
  }
}

void onSignal(int number, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const struct sigaction& before = previous[number];
  const bool byDefault = !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_DFL;
  if (!byDefault && !isFault(number)) {
    // The program's own handler decides; should it end the program by
    // exit(), the exit handler locks the items again.
    callPrevious(number, info, context);
    errno = savedErrno;
    return;
  }
  // Other threads run on while this one reports: from here on none unlocks.
  relockAll();
  callPrevious(number, info, context);
  // The handler before returned (or there was none).
  endByDefault(number);
  errno = savedErrno;
}

// exit() (Qt calls it when the display connection breaks) and quick_exit()
// end the program with other threads still running: the item in hand is
// locked again first.
void onExit() { relockBeforeEnd(); }

void installOne(int number) {
  struct sigaction before {};
  if (::sigaction(number, nullptr, &before) != 0) return;
  // An ignored signal ends nothing, unless it comes from a fault, which the
  // kernel delivers whatever the program chose.
  if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN && !isFault(number)) return;
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  // Nothing interrupts a relock under way, which another signal's default
  // action would cut short.
  sigfillset(&action.sa_mask);
  // A stack overflow leaves no room on the thread's own stack. Calls the
  // program's own handler interrupts resume as they did before us.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | (before.sa_flags & SA_RESTART);
  previous[number] = before;
  ::sigaction(number, &action, nullptr);
}

void install() {
  for (int number : kFaults) installOne(number);
  for (int number : kEnding) installOne(number);
  // The real-time signals end the program by default too.
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) installOne(number);
  std::atexit(onExit);
  std::at_quick_exit(onExit);
}

// The alternate stack the handlers run on, one per thread that unlocks and
// one for the main thread: overflowing its own stack, a thread could run no
// handler at all. A thread that has one already (a sanitizer's) keeps it.
class AlternateStack {
public:
  AlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const long wanted = std::max<long>(::sysconf(_SC_SIGSTKSZ), 16384) * 4;
    mSize = static_cast<size_t>((wanted + page - 1) / page * page + page);
    void* memory = ::mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    // The lowest page stays unwritable: a handler that overflows this stack
    // faults instead of writing over whatever lies below.
    ::mprotect(memory, static_cast<size_t>(page), PROT_NONE);
    stack_t ours{};
    ours.ss_sp = memory;
    ours.ss_size = mSize;
    if (::sigaltstack(&ours, nullptr) != 0) {
      ::munmap(memory, mSize);
      return;
    }
    mMemory = memory;
  }
  ~AlternateStack() {
    if (!mMemory) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == mMemory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    }
    ::munmap(mMemory, mSize);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

private:
  void* mMemory = nullptr;
  size_t mSize = 0;
};

}  // namespace

int lockThrough(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return errno;
  if (flags & FS_IMMUTABLE_FL) return 0;
  flags |= FS_IMMUTABLE_FL;
  return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
}

void relockBeforeEnd() {
  // A signal's handler on this thread would wait for the relock it interrupted.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  relockAll();
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void useAlternateStack() { thread_local const AlternateStack stack; }

int hold(int fd) {
  static std::once_flag installed;
  std::call_once(installed, install);
  useAlternateStack();
  if (fd < 0 || dying.load()) return -1;
  // Under way from here: a handler that finds the registration waits for the call.
  const Word registration = (Word(static_cast<uint32_t>(fd)) + 1u) | ownThread() | kInCall;
  for (int i = 0; i < kSlots; ++i) {
    Word free = 0;
    if (slots[i].compare_exchange_strong(free, registration)) return i;
  }
  return -1;
}

int unlock(int slot, int fd, int flags) {
  if (slot < 0 || slot >= kSlots) return EINVAL;
  int error = 0;
  if (const UnlockCall call = unlockCall.load())
    error = call(slot, fd, flags);
  else if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
    error = errno;
  if (!callReturned(slot)) {
    // The handler locks the item again now; so does this thread, which may
    // be first.
    lockThrough(fd);
    return ECANCELED;
  }
  return error;
}

bool callReturned(int slot) {
  if (slot < 0 || slot >= kSlots) return false;
  // A handler waiting for the call may lock the item from here on.
  return !(slots[slot].fetch_and(~kInCall) & kClaimed);
}

bool stillHeld(int slot, int fd) {
  if (slot < 0 || slot >= kSlots) return false;
  const Word held = slots[slot].load();
  return held != 0 && !(held & kClaimed) && descriptorOf(held) == fd;
}

bool release(int slot, int fd) {
  if (slot < 0 || slot >= kSlots) return true;
  // Only a slot still holding `fd` goes back: one the handler claimed stays
  // claimed, so no later registration ever lands in it.
  Word held = slots[slot].load();
  while (held != 0 && !(held & kClaimed) && descriptorOf(held) == fd) {
    if (slots[slot].compare_exchange_weak(held, 0)) return true;
  }
  return false;
}

UnlockCall setUnlockCall(UnlockCall call) { return unlockCall.exchange(call); }

WaitClock setWaitClock(WaitClock clock) { return waitClock.exchange(clock); }

}  // namespace tide::crashrelock

#include "platform/core/CrashRelock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <linux/fs.h>
#include <sys/ioctl.h>

namespace tide::crashrelock {
namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSlots = 64;
// A slot holds its descriptor plus one (0: free), or kTaken once the handler
// has claimed it, so that the run never closes a descriptor the handler is
// about to use and the handler never uses one the run has closed.
constexpr int kTaken = -1;
std::atomic<int> slots[kSlots];
std::atomic<bool> dying{false};
struct sigaction previous[NSIG];

void relockAll() {
  for (std::atomic<int>& slot : slots) {
    const int held = slot.exchange(kTaken);
    if (held <= 0) continue;
    lockThrough(held - 1);
  }
}

void onFatal(int number, siginfo_t* info, void* context) {
  // Other threads run on while this one reports: from here on none unlocks.
  dying.store(true);
  relockAll();
  const struct sigaction& before = previous[number];
  if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
    before.sa_sigaction(number, info, context);
  } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(number);
  }
  // The handler before returned (or there was none): the signal ends the
  // program as it would have without us. Raised while it is blocked here, it
  // arrives as this handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(number, &fallback, nullptr);
  ::raise(number);
}

void install() {
  for (int number : kFatal) {
    struct sigaction action {};
    action.sa_sigaction = onFatal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(number, &action, &previous[number]);
  }
}

}  // namespace

int lockThrough(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return errno;
  if (flags & FS_IMMUTABLE_FL) return 0;
  flags |= FS_IMMUTABLE_FL;
  return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
}

int hold(int fd) {
  static std::once_flag installed;
  std::call_once(installed, install);
  if (fd < 0 || dying.load()) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (slots[i].compare_exchange_strong(free, fd + 1)) return i;
  }
  return -1;
}

bool stillHeld(int slot, int fd) { return slot >= 0 && slot < kSlots && slots[slot].load() == fd + 1; }

bool release(int slot, int fd) {
  if (slot < 0 || slot >= kSlots) return true;
  return slots[slot].exchange(0) == fd + 1;
}

}  // namespace tide::crashrelock

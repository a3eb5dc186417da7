#pragma once
// Runs a piece of a test as an unprivileged user although the tests run as
// root: a thread of its own drops to uid and gid 65534 (and no supplementary
// groups) with raw system calls, which change only the calling thread's
// credentials, runs the function and ends; the rest of the process stays root.
#include <functional>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace tide::test {

// False when the switch to the user failed; the function has not run then.
// A process that is not root already runs unprivileged: the function runs as is.
inline bool runAsNobody(const std::function<void()>& f) {
  if (geteuid() != 0) {
    f();
    return true;
  }
  bool switched = false;
  std::thread t([&] {
    if (syscall(SYS_setgroups, 0, nullptr) != 0) return;
    if (syscall(SYS_setresgid, 65534, 65534, 65534) != 0) return;
    if (syscall(SYS_setresuid, 65534, 65534, 65534) != 0) return;
    switched = true;
    f();
  });
  t.join();
  return switched;
}

}  // namespace tide::test

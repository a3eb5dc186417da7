#include "platform/core/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tide {
namespace {

int pipeEnds[2] = {-1, -1};

std::function<void()>& callback() {
  static std::function<void()> f;
  return f;
}

// Only async-signal-safe work here: one write, errno kept.
void onSignal(int number) {
  const int saved = errno;
  const char byte = static_cast<char>(number);
  [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
  errno = saved;
}

}  // namespace

void QuitSignals::install(std::function<void()> handler) {
  callback() = std::move(handler);
  if (pipeEnds[0] >= 0) return;
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char bytes[64];
    int received = 0;
    ssize_t n;
    while ((n = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) received += static_cast<int>(n);
    for (int i = 0; i < received; ++i)
      if (callback()) callback()();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    // Whoever started the program asked for an ignored one to be ignored
    // (nohup, trap '' TERM), and the relock leaves it so too.
    struct sigaction before {};
    if (::sigaction(number, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN)
      continue;
    ::sigaction(number, &action, nullptr);
  }
}

}  // namespace tide

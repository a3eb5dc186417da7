#pragma once
// SIGTERM, SIGINT and SIGHUP reach the program as an ordinary event on the
// main thread: the handler only writes the signal's number into a pipe, and a
// socket notifier on the pipe's other end calls the program back from the
// event loop, where it can stop the way closing its window does. One of them
// that is ignored when the program starts (nohup, trap '' TERM) stays ignored.
#include <functional>

namespace tide {

class QuitSignals {
public:
  // Installs the handlers (once per process; a later call replaces the
  // callback). `onSignal` runs on the main thread's event loop, once per
  // signal received. Needs the application object to exist.
  static void install(std::function<void()> onSignal);
};

}  // namespace tide

#include "crash/CrashHandler.h"

#include "crash/core/CrashReport.h"
#include "crash/core/SystemModule.h"
#include "crash/winErr.h"
#include "platform/ClipboardHandOver.h"
#include "platform/core/CrashRelock.h"
#include "platform/core/ThrowTrace.h"
#include "update/core/AboutModule.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace tide::crash {
namespace {

bool g_handling = false;
std::atomic<bool> g_reported{false};

QuitRequest& quitRequest() {
  static QuitRequest q = [] {
    if (QCoreApplication* app = QCoreApplication::instance())
      QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
  };
  return q;
}

std::function<void(std::exception_ptr)>& terminateTarget() {
  static std::function<void(std::exception_ptr)> target;
  return target;
}

template <typename T, typename F>
T guarded(F step, T fallback) {
  try {
    return step();
  } catch (...) {
    return fallback;
  }
}

QStringList frameNamesOf(const std::exception_ptr& e) { return throwtrace::frameNamesOf(throwtrace::framesOf(e)); }

// _Exit runs no exit handler, the one that locks again what a run has
// unlocked among them: that is done here first.
[[noreturn]] void endWithFailure() {
  crashrelock::relockBeforeEnd();
  std::_Exit(EXIT_FAILURE);
}

void reportAndEnd(const std::exception_ptr& e) {
  try {
    if (terminateTarget()) terminateTarget()(e);
  } catch (...) {
  }
  // The program ends here without its normal shut-down, which would hand a
  // copy of the report on the clipboard to the clipboard manager: that is
  // done first. A failure meanwhile is not reported again.
  g_handling = true;
  try {
    clipboard::handOver();
  } catch (...) {
  }
  endWithFailure();
}

[[noreturn]] void waitForever() {
  for (;;) pause();
}

// Takes the failure of another thread over to the main thread. The exception
// is handed over under a lock of our own and the call is queued by its name,
// so nothing of it is built on one thread and read on the other unguarded.
class TerminateRelay : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  static void pass(std::exception_ptr e) {
    {
      std::lock_guard lock(mutex());
      pending() = std::move(e);
    }
    QMetaObject::invokeMethod(instance, "report", Qt::QueuedConnection);
  }
  static inline QPointer<TerminateRelay> instance;

  Q_INVOKABLE void report() {
    std::exception_ptr e;
    {
      std::lock_guard lock(mutex());
      e = std::exchange(pending(), nullptr);
    }
    reportAndEnd(e);
  }

private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::exception_ptr& pending() {
    static std::exception_ptr e;
    return e;
  }
};

void onTerminate() {
  static std::atomic_flag entered = ATOMIC_FLAG_INIT;
  const std::exception_ptr e = std::current_exception();
  QCoreApplication* app = QCoreApplication::instance();
  if (!e || !app || !terminateTarget()) std::abort();
  const bool onMainThread = QThread::currentThread() == app->thread();
  if (entered.test_and_set()) {
    // A failure while the report of another is on its way: the first report stands.
    if (onMainThread) endWithFailure();
    waitForever();
  }
  if (onMainThread) reportAndEnd(e);
  // Windows live on the main thread: the report is made there, and this
  // thread waits for the program to end.
  if (!TerminateRelay::instance) std::abort();
  TerminateRelay::pass(e);
  waitForever();
}

}  // namespace

bool Handling() { return g_handling; }

bool Reported() { return g_reported.load(); }

bool HandleUnhandledException(const std::exception_ptr& e, const DateValue& buildDate) {
  if (g_handling) return false;
  g_handling = true;
  g_reported = true;
  struct Reset {
    ~Reset() { g_handling = false; }
  } reset;

  CrashReport::Facts facts;
  facts.date = guarded([] { return DateValue::now(); }, DateValue());
  facts.os = guarded([] { return SystemModule::SystemVersion(); }, QString());
  facts.exceptionType = guarded([&] { return throwtrace::typeNameOf(e); }, QString());
  facts.appVersion = guarded([] { return AboutModule::VersionString(AboutModule::CurrentVersion(), true); }, QString());
  facts.buildDate = buildDate;
  facts.systemId = guarded([] { return CrashReport::SystemId(); }, std::optional<QString>());
  const QStringList system = guarded([&] { return CrashReport::SystemLines(facts); }, QStringList{QString()});
  const QStringList stack =
      guarded([&] { return CrashReport::CallStackLines(frameNamesOf(e)); }, QStringList{QStringLiteral("Call Stack:")});
  try {
    winErr::instance()->ShowError(system, stack);
  } catch (...) {
    // The window failed: the quit below still ends the program.
  }
  try {
    if (quitRequest()) quitRequest()();
  } catch (...) {
  }
  return false;
}

void InstallTerminateHandler(std::function<void(std::exception_ptr)> handler) {
  throwtrace::install();
  if (!TerminateRelay::instance) TerminateRelay::instance = new TerminateRelay(QCoreApplication::instance());
  terminateTarget() = std::move(handler);
  std::set_terminate(onTerminate);
}

QuitRequest SetQuitRequest(QuitRequest quit) { return std::exchange(quitRequest(), std::move(quit)); }

}  // namespace tide::crash

#include "CrashHandler.moc"

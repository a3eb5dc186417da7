#pragma once
// The program's application object for benchmarks that drive the real main
// window: it times the events it hands out on the main thread.
#include "app/App.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace tide::bench {

// The program's application object, timing the events it hands out on the
// main thread: the window's timer ticks, and everything else (painting,
// resizing, posted calls) as one other figure. Nothing is changed on the way.
class TimedApp : public tide::App {
public:
  using tide::App::App;

  QObject* tickTimer = nullptr;
  bool recording = false;
  int ticks = 0;
  qint64 longestTickNs = 0;
  qint64 lastTickNs = 0;
  qint64 longestOtherNs = 0;
  QString longestOther;
  std::function<void()> afterTick;  // runs after each tick of tickTimer
  // Sees every event of the main thread before it is handled, nested ones too.
  std::function<void(QObject*, QEvent*)> onEvent;

  bool notify(QObject* receiver, QEvent* e) override {
    if (onEvent && QThread::currentThread() == thread()) onEvent(receiver, e);
    if (!recording || mDepth > 0 || QThread::currentThread() != thread()) return tide::App::notify(receiver, e);
    // Taken before: the event may delete its receiver (DeferredDelete).
    const char* receiverClass = receiver->metaObject()->className();
    const int type = static_cast<int>(e->type());
    const bool tick = receiver == tickTimer && type == QEvent::Timer;
    ++mDepth;
    QElapsedTimer t;
    t.start();
    const bool handled = tide::App::notify(receiver, e);
    const qint64 ns = t.nsecsElapsed();
    --mDepth;
    if (tick) {
      ++ticks;
      lastTickNs = ns;
      longestTickNs = std::max(longestTickNs, ns);
      if (afterTick) afterTick();
    } else if (ns > longestOtherNs) {
      longestOtherNs = ns;
      longestOther = QStringLiteral("event type %1 to %2").arg(type).arg(QString::fromLatin1(receiverClass));
    }
    return handled;
  }

private:
  int mDepth = 0;
};

}  // namespace tide::bench

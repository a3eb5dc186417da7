// How long the error log's text takes to answer while it is read: LINES
// lines, every thousandth of them a path of about 4,000 characters that wraps
// to many rows, in a text area of the log's designed size (560 x 302).
// Each figure is the time from sending the key, wheel or slider event until
// the text has been painted: Ctrl+End and Ctrl+Home, 2,000 Down steps from
// the top, 200 wheel notches down, 200 Page Down, and drags of the slider to
// twenty places. Printed per kind: the count, the longest and the mean.
//
//   bench_error_log [lines=1000000]
#include "run/TextLinesView.h"
#include "run/core/TextLines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace tide;

namespace {

struct Figure {
  int count = 0;
  double longestMs = 0;
  double totalMs = 0;
};

// Runs `step` and paints the text at once, as the event loop would next.
double timed(TextLinesView& view, const std::function<void()>& step) {
  QElapsedTimer t;
  t.start();
  step();
  // Painted into a picture of the area: offscreen, repaint() may paint nothing.
  view.viewport()->grab();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void add(Figure& f, double ms) {
  ++f.count;
  f.longestMs = std::max(f.longestMs, ms);
  f.totalMs += ms;
}

void print(const char* what, const Figure& f) {
  std::printf("%-28s %6d   longest %8.2f ms   mean %8.3f ms\n", what, f.count, f.longestMs,
              f.count ? f.totalMs / f.count : 0.0);
}

void key(TextLinesView& view, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, m);
  QApplication::sendEvent(&view, &press);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long count = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000;

  QString path = QStringLiteral("/srv");
  for (int i = 0; path.size() < 4000; ++i) path += QStringLiteral("/folder%1").arg(i, 4, 10, QChar(u'0'));
  TextLines lines;
  for (long i = 0; i < count; ++i) {
    if (i % 1000 == 500)
      lines.append(QStringLiteral("deep%1.txt: Unable to change Modification Date. (Path: %2)").arg(i).arg(path));
    else
      lines.append(QStringLiteral("item%1.txt: Unable to change Modification Date. (Path: /x/item%1.txt)").arg(i));
  }

  TextLinesView view;
  view.resize(560, 302);
  view.show();
  QElapsedTimer t;
  t.start();
  view.setLines(std::move(lines));
  view.viewport()->grab();
  std::printf("%ld lines, every 1,000th of %lld characters\n", count, static_cast<long long>(path.size()) + 60);
  std::printf("%-28s %6d   longest %8.2f ms\n", "set and first paint", 1, static_cast<double>(t.nsecsElapsed()) / 1e6);

  Figure ends, downs, wheels, pages, drags;
  add(ends, timed(view, [&] { key(view, Qt::Key_End, Qt::ControlModifier); }));
  add(ends, timed(view, [&] { key(view, Qt::Key_Home, Qt::ControlModifier); }));
  for (int i = 0; i < 2000; ++i) add(downs, timed(view, [&] { key(view, Qt::Key_Down); }));
  const QPointF centre(280, 150);
  for (int i = 0; i < 200; ++i)
    add(wheels, timed(view, [&] {
          QWheelEvent e(centre, view.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
          QApplication::sendEvent(view.viewport(), &e);
        }));
  for (int i = 0; i < 200; ++i) add(pages, timed(view, [&] { key(view, Qt::Key_PageDown); }));
  QScrollBar* bar = view.verticalScrollBar();
  for (int i = 1; i <= 20; ++i)
    add(drags, timed(view, [&] { bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * i / 21)); }));
  print("Ctrl+End, Ctrl+Home", ends);
  print("Down", downs);
  print("wheel notch (3 rows)", wheels);
  print("Page Down", pages);
  print("slider moved", drags);
  std::printf("top line at the end: %lld of %ld\n", static_cast<long long>(view.firstVisibleLine()), count);
  return 0;
}

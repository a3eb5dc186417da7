/*
 * Answers desktop questions (Shift key, screen areas, dark mode, opening a URL) from test
 * overrides when set, else from Qt, and works out the frame a window manager puts around a window.
 * The overrides sit in one function-local static that setOverrides swaps as a whole. frameOf
 * borrows margins from another framed window or assumes a thin frame, and roomOnScreen takes that
 * frame off the chosen screen's free area.
 */
#include "platform/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace tide::desktop {
namespace {
Overrides& current() {
  static Overrides o;
  return o;
}

bool gFramesAbsent = false;
}  // namespace

bool shiftKeyDown() {
  // A non-empty override function wins; an empty one falls through to Qt, here and in the three
  // functions below.
  if (current().shiftKeyDown) return current().shiftKeyDown();
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

QList<QRect> availableScreenAreas() {
  if (current().availableScreenAreas) return current().availableScreenAreas();
  QList<QRect> areas;
  for (QScreen* s : QGuiApplication::screens()) areas.append(s->availableGeometry());
  return areas;
}

bool darkMode() {
  if (current().darkMode) return current().darkMode();
  // Qt 6.4 has no colour-scheme query: a dark window background means dark mode.
  return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool openUrl(const QUrl& url) {
  if (current().openUrl) return current().openUrl(url);
  return QDesktopServices::openUrl(url);
}

bool frameKnown(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  // All-zero margins count as not framed yet; a window without a native handle is unknown too.
  return handle && !handle->frameMargins().isNull();
}

QMargins frameOf(const QWidget* window) {
  // The assumed thin frame, or none once noteFramesAbsent has been called (the flag is never
  // cleared here).
  QMargins m = gFramesAbsent ? QMargins() : QMargins(1, 20, 1, 1);
  const QWindow* known = nullptr;
  if (frameKnown(window)) {
    known = window->windowHandle();
  } else {
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w != window && w->isVisible() && !(w->windowFlags() & Qt::FramelessWindowHint) && frameKnown(w)) {
        known = w->windowHandle();
        break;
      }
  }
  if (!known) return m;
  m = known->frameMargins();
  const qreal scale = known->devicePixelRatio();
  // At a scale such as 1.5 each edge grows by one pixel, so known margins of 4,30,4,4 become
  // 5,31,5,5.
  if (scale != std::floor(scale)) m += QMargins(1, 1, 1, 1);
  return m;
}

void noteFramesAbsent() { gFramesAbsent = true; }

bool framesAbsent() { return gFramesAbsent; }

QRect roomOnScreen(const QWidget* window) {
  const QList<QRect> areas = availableScreenAreas();
  if (areas.isEmpty()) return {};
  // A placed window stays on the screen it is placed on; another opens on its own screen.
  QPoint on = window->screen() ? window->screen()->geometry().center() : areas.front().center();
  // WA_Moved marks an explicitly placed window, so its top-left corner picks the screen rather
  // than its screen's centre.
  if (window->testAttribute(Qt::WA_Moved)) on = window->geometry().topLeft();
  QRect area = areas.front();
  // When no area holds the point, the first area is used.
  for (const QRect& a : areas)
    if (a.contains(on)) {
      area = a;
      break;
    }
  // Example: an area of 1920x1040 at 0,0 less the thin frame gives 1918x1019 at 1,20.
  return area.marginsRemoved(frameOf(window));
}

Overrides setOverrides(const Overrides& o) {
  // The previous set is returned so ScopedOverrides can put it back.
  Overrides previous = current();
  current() = o;
  return previous;
}

}  // namespace tide::desktop

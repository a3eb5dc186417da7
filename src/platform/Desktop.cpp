#include "platform/Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace tide::desktop {
namespace {
Overrides& current() {
  static Overrides o;
  return o;
}
}  // namespace

bool shiftKeyDown() {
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

Overrides setOverrides(const Overrides& o) {
  Overrides previous = current();
  current() = o;
  return previous;
}

}  // namespace tide::desktop

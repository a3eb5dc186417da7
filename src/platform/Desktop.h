#pragma once
// Desktop facts the program reads (the Shift key at start, the screens and
// their available areas, dark mode) and the one way it opens a web page.
// Injectable for tests.
#include "platform/core/ScopedSetting.h"

#include <QList>
#include <QRect>
#include <QUrl>
#include <functional>

namespace tide::desktop {

bool shiftKeyDown();
QList<QRect> availableScreenAreas();
bool darkMode();  // decided from the palette's window colour
// Hands the address to the default browser; false when that failed.
bool openUrl(const QUrl& url);

struct Overrides {
  std::function<bool()> shiftKeyDown;
  std::function<QList<QRect>()> availableScreenAreas;
  std::function<bool()> darkMode;
  std::function<bool(const QUrl&)> openUrl;
};
// Replaces the given functions (empty ones keep the real behaviour); returns the previous set.
Overrides setOverrides(const Overrides& o);
// The given functions for as long as it lives, then the previous set again.
using ScopedOverrides = ScopedSetting<Overrides, &setOverrides>;

}  // namespace tide::desktop

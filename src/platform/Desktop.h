#pragma once
// Desktop facts the program reads: the Shift key at start, the screens and
// their available areas, dark mode. Injectable for tests.
#include <QList>
#include <QRect>
#include <functional>

namespace tide::desktop {

bool shiftKeyDown();
QList<QRect> availableScreenAreas();
bool darkMode();  // decided from the palette's window colour

struct Overrides {
  std::function<bool()> shiftKeyDown;
  std::function<QList<QRect>()> availableScreenAreas;
  std::function<bool()> darkMode;
};
Overrides setOverrides(const Overrides& o);

}  // namespace tide::desktop

#pragma once
// Desktop facts the program reads (the Shift key at start, the screens and
// their available areas, dark mode) and the one way it opens a web page.
// Injectable for tests.
#include "platform/core/ScopedSetting.h"

#include <QList>
#include <QMargins>
#include <QRect>
#include <QUrl>
#include <functional>

class QWidget;

namespace tide::desktop {

bool shiftKeyDown();
QList<QRect> availableScreenAreas();
bool darkMode();  // decided from the palette's window colour
// Hands the address to the default browser; false when that failed.
bool openUrl(const QUrl& url);

// Whether the window manager has framed the top-level window (on X11 it is
// not known before).
bool frameKnown(const QWidget* window);
// The frame the window manager puts around a top-level window. Before it has
// framed this one, another framed window of the program tells; before any, a
// thin one is assumed, unless frames are known to be absent. At a scale of a
// fraction each edge is a pixel more: the frame is told in whole pixels of
// the program's own, rounded.
QMargins frameOf(const QWidget* window);
// A window manager frames a window before it shows it: a window with a title
// bar that shows without a frame tells that none runs (or none frames), and
// from then on no frame is assumed or waited for.
void noteFramesAbsent();
bool framesAbsent();
// The room a top-level window has on the screen it is on (a placed window:
// where its top-left corner is): that screen's free area (without panels and
// docks), less the window's frame.
QRect roomOnScreen(const QWidget* window);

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

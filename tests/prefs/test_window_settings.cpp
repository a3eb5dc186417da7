// Window position records: applied within the screens and the window's size
// limits, taken back with the same geometry, stored as four integer keys.
#include "platform/Desktop.h"
#include "prefs/Preferences.h"

#include <QWidget>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace tide;

namespace {

// Makes the given rectangles the available screen areas through a desktop::ScopedOverrides member;
// the lambda holds its own copy of the list, so it stays valid after the constructor returns.
class ScreensOverride {
public:
  explicit ScreensOverride(QList<QRect> areas)
      : mOverride(desktop::Overrides{.availableScreenAreas = [areas] { return areas; }}) {}

private:
  desktop::ScopedOverrides mOverride;
};

// Its top-left corner is 0, 0, so the point -1, -1 lies outside it; only kLeftAbove, spanning x
// -1280 to -1 and y -1024 to -1, holds that point.
const QRect kMain(0, 0, 1920, 1080);
const QRect kLeftAbove(-1280, -1024, 1280, 1024);  // holds the point -1, -1

}  // namespace

// The expected rectangles follow two rules: a position outside every screen keeps the start
// position while the size still applies, and a dimension outside the limits falls back to its
// start value alone, e.g. width 199 becomes 300 while height 150 stays.
TEST(WindowSettings, ApplyTakesWhatScreensAndLimitsAllow) {
  const QRect start(50, 60, 300, 200);  // minimum 200 x 100, maximum 1000 x 800
  struct Case {
    const char* name;
    QList<QRect> screens;
    WindowSettings ws;  // Top, Left, Width, Height
    QRect expected;
  } cases[] = {
      {"nothing stored, one screen", {kMain}, {-1, -1, -1, -1}, start},
      {"nothing stored, screen left above", {kMain, kLeftAbove}, {-1, -1, -1, -1}, QRect(-1, -1, 300, 200)},
      {"left one past the right edge", {kMain}, {10, 1920, 400, 300}, QRect(50, 60, 400, 300)},
      {"left on the left edge", {kMain}, {10, 0, 400, 300}, QRect(0, 10, 400, 300)},
      {"top one past the bottom edge", {kMain}, {1080, 5, 400, 300}, QRect(50, 60, 400, 300)},
      {"second screen", {kMain, QRect(1920, 0, 1280, 1024)}, {20, 2000, 400, 300}, QRect(2000, 20, 400, 300)},
      {"minimum sizes", {kMain}, {10, 20, 200, 100}, QRect(20, 10, 200, 100)},
      {"maximum sizes", {kMain}, {10, 20, 1000, 800}, QRect(20, 10, 1000, 800)},
      {"width one below minimum, height fine", {kMain}, {10, 20, 199, 150}, QRect(20, 10, 300, 150)},
      {"height one above maximum", {kMain}, {10, 20, 500, 801}, QRect(20, 10, 500, 200)},
      {"no screen holds the point", {kMain}, {5000, 5000, 640, 480}, QRect(50, 60, 640, 480)},
      {"no screens at all", {}, {10, 20, 640, 480}, QRect(50, 60, 640, 480)},
      {"values beyond int", {kMain}, {INT64_MAX, INT64_MIN, int64_t{1} << 40, INT64_MIN}, start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreensOverride screens(c.screens);
    // Each case runs on a hidden and a shown widget, so the outcome must not depend on visibility.
    for (bool shown : {false, true}) {
      SCOPED_TRACE(shown ? "shown" : "hidden");
      QWidget w;
      w.setMinimumSize(200, 100);
      w.setMaximumSize(1000, 800);
      w.setGeometry(start);
      if (shown) w.show();
      Preferences::ApplyWindowSettings(c.ws, &w);
      EXPECT_EQ(w.geometry(), c.expected);
      // Taking the record back gives what was applied, so nothing drifts from run to run.
      const WindowSettings back = Preferences::CreateWindowSettings(&w);
      // WindowSettings lists Top before Left, so y comes before x here.
      EXPECT_EQ(back, (WindowSettings{c.expected.y(), c.expected.x(), c.expected.width(), c.expected.height()}));
      Preferences::ApplyWindowSettings(back, &w);
      EXPECT_EQ(w.geometry(), c.expected);
    }
  }
}

// A placement counts as the program's only when a position lands on a screen; otherwise
// Qt::WA_Moved stays clear and the window system picks the place.
TEST(WindowSettings, WithoutAStoredPositionThePlacementStaysThePlatforms) {
  struct Case {
    const char* name;
    WindowSettings ws;
    bool placed;
    QSize size;
  } cases[] = {
      {"nothing stored", {-1, -1, -1, -1}, false, QSize(300, 200)},
      {"a size only", {-1, -1, 400, 300}, false, QSize(400, 300)},
      {"a position off every screen", {5000, 5000, -1, -1}, false, QSize(300, 200)},
      {"a position", {10, 20, -1, -1}, true, QSize(300, 200)},
  };
  ScreensOverride screens({kMain});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget w;
    w.setMinimumSize(200, 100);
    w.resize(300, 200);
    Preferences::ApplyWindowSettings(c.ws, &w);
    // Qt sets WA_Moved only after an explicit move, so this tells whether ApplyWindowSettings
    // positioned the widget.
    EXPECT_EQ(w.testAttribute(Qt::WA_Moved), c.placed);
    EXPECT_EQ(w.size(), c.size);
  }
}

TEST(WindowSettings, StoredAsFourKeysWithTheHeightSpelling) {
  Preferences p;
  p.PutWin("Pref_WinMain", WindowSettings{1, 2, 3, 4});
  // The height key is spelled "Heigth", and the expected order is Left, Top, Width, Heigth.
  EXPECT_EQ(p.keys(),
            (QList<QString>{"Pref_WinMain_Left", "Pref_WinMain_Top", "Pref_WinMain_Width", "Pref_WinMain_Heigth"}));
  EXPECT_EQ(p.GetWin("Pref_WinMain"), (WindowSettings{1, 2, 3, 4}));

  // Read from a file every value is text; a "_Height" key is not the height.
  Preferences fromFile;
  fromFile.Put("W_Left", "758");
  fromFile.Put("W_Top", "-20");
  // Twenty digits exceed int64_t, and the expected record holds INT64_MAX for the width.
  fromFile.Put("W_Width", "99999999999999999999");
  // Not read as the height: the expected record keeps -1 there.
  fromFile.Put("W_Height", "600");
  EXPECT_EQ(fromFile.GetWin("W"), (WindowSettings{-20, 758, INT64_MAX, -1}));

  Preferences empty;
  EXPECT_EQ(empty.GetWin("Pref_WinHelp"), (WindowSettings{-1, -1, -1, -1}));
  // Reading the four absent keys stored each of them with -1, so the store now has four keys.
  EXPECT_EQ(empty.keys().size(), 4);  // absent keys are stored with -1, so the next write has them
  EXPECT_EQ(empty.Get("Pref_WinHelp_Heigth", "x"), PrefValue(int64_t{-1}));
}

// The picture button on a real, shown window: its looks, clicks, drags and
// the owner's hooks, with the event order the owner sees.
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ButtonCanvas.h"

using namespace tide;

namespace {

// Builds a one-colour ARGB image whose size defaults to 16 x 16, the button's size in the fixture,
// so a picture covers the button exactly.
QImage solid(QRgb c, int w = 16, int h = 16) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

// Released look (90, 180, 255) and what the filters make of it.
constexpr QRgb kReleased = 0xFF5AB4FF;
constexpr QRgb kPressed = 0xFF3E7DB2;          // darker: 62, 125, 178
constexpr QRgb kDisabled = 0xFFAFAFAF;         // greyscale: 525 / 3 = 175
constexpr QRgb kPressedDisabled = 0xFF7A7A7A;  // darker greyscale: 367 / 3 = 122
// Pure green serves as the mouse-over picture and the backdrop. Its darker look keeps the same
// step as the blue channel of the pressed look: 255 becomes 178 (0xB2) in both.
constexpr QRgb kOver = 0xFF00FF00;
constexpr QRgb kOverPressed = 0xFF00B200;  // darker of the over look

// A host window owns a group widget, which owns the button. Only the host is held by a unique_ptr,
// so destroying it tears down the other two. The group lets a test disable the button's parent
// without touching the button itself.
class ButtonCanvasTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(100, 100);
    group = new QWidget(host.get());
    group->setGeometry(0, 0, 100, 100);
    button = new ButtonCanvas(group);
    button->setGeometry(10, 10, 16, 16);
    button->ReleasedPicture = Picture(solid(kReleased));
    // Logs the value and the painted look at the moment the signal fires. The log therefore shows
    // whether the value and the painting change before or after the owner is told.
    QObject::connect(button, &ButtonCanvas::Action, [this] {
      log.push_back(std::string("Action:") + (button->Value() ? "down" : "up") + ":" + lookName());
    });
    // The coordinates are logged as given, so a release outside the button shows up with values
    // beyond 0..15 or below zero.
    QObject::connect(button, &ButtonCanvas::MouseUp, [this](qint64 x, qint64 y) {
      log.push_back("MouseUp:" + std::to_string(x) + "," + std::to_string(y));
    });
    host->show();
    // The looks are read from grab() of a shown widget. If the window is never exposed, the ASSERT
    // stops the test before any expectation runs on an unpainted button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }

  // What the button shows now, from its real painting.
  QRgb look() const { return button->grab().toImage().pixel(8, 8) | 0xFF000000u; }
  // Any colour outside the table becomes "other", so a wrong filter result fails as a name
  // mismatch instead of passing by accident.
  std::string lookName() const {
    const QRgb c = look();
    if (c == kReleased) return "released";
    if (c == kPressed) return "pressed";
    if (c == kDisabled) return "disabled";
    if (c == kPressedDisabled) return "pressed-disabled";
    if (c == kOver) return "over";
    if (c == kOverPressed) return "over-pressed";
    return "other";
  }
  // For a release no button is held any more, because it has just been let go. For a move the
  // triggering button is NoButton while the left button is held, as in a real drag. sendEvent
  // delivers the event synchronously to the button, so the look can be checked on the very next
  // line.
  void mouse(QEvent::Type type, QPoint pos) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button_ = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), QPointF(button->mapToGlobal(pos)), button_, held, Qt::NoModifier);
    QApplication::sendEvent(button, &e);
  }
  void press(QPoint p) { mouse(QEvent::MouseButtonPress, p); }
  void drag(QPoint p) { mouse(QEvent::MouseMove, p); }
  void release(QPoint p) { mouse(QEvent::MouseButtonRelease, p); }
  // The default point (5, 5) lies inside the 16 x 16 button.
  void click(QPoint p = {5, 5}) {
    press(p);
    release(p);
  }

  std::unique_ptr<QWidget> host;
  QWidget* group = nullptr;
  ButtonCanvas* button = nullptr;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(ButtonCanvasTest, PushButtonClickInside) {
  EXPECT_EQ(lookName(), "released");
  press({5, 5});
  EXPECT_EQ(lookName(), "pressed");
  EXPECT_TRUE(log.empty());
  release({5, 5});
  // Action comes before the release settles the value: the owner sees it down.
  EXPECT_EQ(log, (Log{"Action:down:pressed"}));
  // A push button returns to released and false once the release has been handled.
  EXPECT_EQ(lookName(), "released");
  EXPECT_FALSE(button->Value());
}

TEST_F(ButtonCanvasTest, PushButtonDragOutAndBackIn) {
  // The inside area is 0..15 on each axis: (15, 15) counts, while (16, 5) and (-1, 5) do not. The
  // look follows the pointer while it is held.
  press({5, 5});
  drag({30, 5});
  EXPECT_EQ(lookName(), "released");
  drag({15, 15});  // the last pixel inside
  EXPECT_EQ(lookName(), "pressed");
  drag({16, 5});  // one past the right edge
  EXPECT_EQ(lookName(), "released");
  // A release outside the button cancels the press. No Action is logged, even though the press
  // began inside.
  release({40, 40});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(lookName(), "released");

  press({5, 5});
  drag({-1, 5});
  drag({5, 5});
  EXPECT_EQ(lookName(), "pressed");
  release({5, 5});
  EXPECT_EQ(log, (Log{"Action:down:pressed"}));
}

TEST_F(ButtonCanvasTest, ToggleAndStayDown) {
  // Type 1 flips the value on each completed click.
  button->ButtonType = 1;
  click();
  EXPECT_EQ(log, (Log{"Action:down:pressed"}));
  EXPECT_TRUE(button->Value());
  EXPECT_EQ(lookName(), "pressed");
  // A press dragged outside shows the old state until it comes back inside.
  press({5, 5});
  // Pressing a button that is down shows the value the click would give. Outside it shows the
  // current value, and inside it shows the flipped value again.
  EXPECT_EQ(lookName(), "released");
  drag({50, 50});
  EXPECT_EQ(lookName(), "pressed");
  drag({5, 5});
  EXPECT_EQ(lookName(), "released");
  release({5, 5});
  EXPECT_FALSE(button->Value());
  EXPECT_EQ(log.back(), "Action:up:released");

  log.clear();
  // Type 2 only goes down: a second click keeps it down and still raises Action, so only
  // SetValue(false) brings it up.
  button->ButtonType = 2;
  click();
  click();
  EXPECT_EQ(log, (Log{"Action:down:pressed", "Action:down:pressed"}));
  EXPECT_TRUE(button->Value());
  EXPECT_EQ(lookName(), "pressed");
  button->SetValue(false);
  EXPECT_EQ(lookName(), "released");
}

TEST_F(ButtonCanvasTest, ValueTrueKeepsAPushButtonDown) {
  // A push button forced to true stays down through a click. Initialize resets both the value and
  // the look.
  button->SetValue(true);
  click();
  EXPECT_TRUE(button->Value());
  EXPECT_EQ(lookName(), "pressed");
  button->Initialize();
  EXPECT_FALSE(button->Value());
  EXPECT_EQ(lookName(), "released");
}

TEST_F(ButtonCanvasTest, ActionOnPress) {
  button->ActionOnPress = true;
  press({5, 5});
  EXPECT_EQ(log, (Log{"Action:down:pressed"}));  // after the press has set and painted the value
  drag({50, 50});
  EXPECT_EQ(lookName(), "pressed");  // drags change nothing
  // With ActionOnPress the press is the whole click: the drag is ignored, and the release restores
  // the look without a second Action.
  release({50, 50});                 // settles wherever it happens
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(lookName(), "released");
}

TEST_F(ButtonCanvasTest, OwnerTakesTheClick) {
  std::vector<std::pair<int64_t, int64_t>> downs;
  // A hook that returns true takes over the click. The button then neither changes its look nor
  // raises Action, and MouseUp reports the release point even outside the button, here (30, -7).
  button->MouseDown = [&](int64_t x, int64_t y) {
    downs.emplace_back(x, y);
    return true;
  };
  press({3, 4});
  EXPECT_EQ(lookName(), "released");
  drag({40, 40});
  drag({5, 5});
  EXPECT_EQ(lookName(), "released");
  release({30, -7});
  EXPECT_EQ(log, (Log{"MouseUp:30,-7"}));
  EXPECT_EQ(downs, (std::vector<std::pair<int64_t, int64_t>>{{3, 4}}));

  // Returning false hands the click back to the button; MouseUp is not raised.
  log.clear();
  button->MouseDown = [](int64_t, int64_t) { return false; };
  click();
  EXPECT_EQ(log, (Log{"Action:down:pressed"}));
}

TEST_F(ButtonCanvasTest, InactiveWindowAndDisabledParentShowTheDisabledLook) {
  // Deactivation only changes the look. The click still raises Action, painted with the
  // pressed-disabled look.
  button->Deactivate();
  EXPECT_EQ(lookName(), "disabled");
  click();  // activation plays no part in clicks
  EXPECT_EQ(log, (Log{"Action:down:pressed-disabled"}));
  button->SetValue(true);
  EXPECT_EQ(lookName(), "pressed-disabled");
  button->SetValue(false);
  button->Activate();
  EXPECT_EQ(lookName(), "released");

  log.clear();
  group->setEnabled(false);
  // The button stays visible while its parent is disabled. The disabled look comes from the
  // parent's state, and Push does nothing until the parent is enabled again.
  EXPECT_TRUE(button->testAttribute(Qt::WA_WState_Visible));
  EXPECT_EQ(lookName(), "disabled");
  button->Push();
  EXPECT_TRUE(log.empty());
  group->setEnabled(true);
  button->Push();
  EXPECT_EQ(log, (Log{"Action:down:pressed"}));
  EXPECT_EQ(lookName(), "released");

  // Activate leaves a hidden button hidden.
  button->hide();
  button->Activate();
  EXPECT_FALSE(button->isVisible());
}

TEST_F(ButtonCanvasTest, UniformLooksWithoutAPicture) {
  // Without a picture the looks are uniform greys. Style 0 keeps the enabled greys (51 and 35)
  // when disabled, while style 1 gives distinct disabled greys (150 and 143).
  struct Case {
    int64_t style;
    int released, pressed, disabled, pressedDisabled;
  };
  for (const Case& c : std::vector<Case>{{0, 51, 35, 51, 35}, {1, 51, 35, 150, 143}}) {
    SCOPED_TRACE(c.style);
    // Each pass clears the picture, sets the style and calls Initialize. It ends with Activate, so
    // the next case starts active and released.
    button->ReleasedPicture = Picture();
    button->DisabledStyle = c.style;
    button->Initialize();
    // Returns the channel when red, green and blue are equal and -1 otherwise, so a coloured
    // result can never match a grey level.
    auto grey = [&] { return qRed(look()) == qGreen(look()) && qGreen(look()) == qBlue(look()) ? qRed(look()) : -1; };
    EXPECT_EQ(button->currentLook().size(), QSize(16, 16));
    EXPECT_EQ(grey(), c.released);
    button->SetValue(true);
    EXPECT_EQ(grey(), c.pressed);
    button->Deactivate();
    EXPECT_EQ(grey(), c.pressedDisabled);
    button->SetValue(false);
    EXPECT_EQ(grey(), c.disabled);
    button->Activate();
  }
}

TEST_F(ButtonCanvasTest, BackdropBecomesTheReleasedLook) {
  // The backdrop is handled when the button is first shown. It moves into ReleasedPicture, the
  // Backdrop field is cleared, and Open is raised. Showing the button again after hide raises Open
  // no more.
  auto* b = new ButtonCanvas(host.get());
  b->setGeometry(40, 40, 16, 16);
  b->Backdrop = Picture(solid(kOver));
  QSignalSpy opened(b, &ButtonCanvas::Open);
  b->show();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(b->Backdrop.isNull());
  EXPECT_EQ(b->ReleasedPicture.image().pixel(0, 0), kOver);
  EXPECT_EQ(b->currentLook().pixel(8, 8), kOver);
  b->hide();
  b->show();
  EXPECT_EQ(opened.count(), 1);  // opens once
}

TEST_F(ButtonCanvasTest, MouseOverLooks) {
  // Without a mouse-over picture hovering changes nothing.
  QEvent leave(QEvent::Leave);
  // The enter event is placed at (5, 5), inside the button. Without a mouse-over picture it leaves
  // isMouseOver false.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(button->mapToGlobal(QPoint(5, 5))));
  QApplication::sendEvent(button, &enter);
  EXPECT_FALSE(button->isMouseOver());
  EXPECT_EQ(lookName(), "released");

  button->MouseOverPicture = Picture(solid(kOver));
  button->Initialize();
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(button->isMouseOver());
  EXPECT_EQ(lookName(), "over");
  press({5, 5});
  EXPECT_EQ(lookName(), "over-pressed");
  // Dragging out while pressed clears the mouse-over state and shows released. Coming back gives
  // the darker over look again.
  drag({30, 30});
  EXPECT_FALSE(button->isMouseOver());
  EXPECT_EQ(lookName(), "released");
  drag({5, 5});
  EXPECT_EQ(lookName(), "over-pressed");
  release({5, 5});
  EXPECT_EQ(lookName(), "over");
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(lookName(), "released");
}

TEST_F(ButtonCanvasTest, DerivedLooksUseTheRepresentationForTheScreen) {
  Picture pic =
      Picture::fromRepresentations({solid(kReleased, 48, 48), solid(kReleased, 16, 16), solid(kReleased, 32, 32)});
  // The picture's size is that of its 16-pixel representation, not of the first one in the list.
  EXPECT_EQ(pic.size(), QSize(16, 16));
  // The choice follows the needed pixels, size times scale: 16 gives 16, 32 gives 32, 24 rounds up
  // to 32, and 20 rounds up to 32. 64 is more than any representation holds, so the largest, 48,
  // is used.
  EXPECT_EQ(pic.bestRepresentation({16, 16}, 1).width(), 16);
  EXPECT_EQ(pic.bestRepresentation({16, 16}, 2).width(), 32);
  EXPECT_EQ(pic.bestRepresentation({16, 16}, 1.5).width(), 32);
  EXPECT_EQ(pic.bestRepresentation({16, 16}, 4).width(), 48);  // the largest there is
  EXPECT_EQ(pic.bestRepresentation({20, 20}, 1).width(), 32);
  // The filter's output has the size of the representation it read.
  button->resize(20, 20);
  // At 20 x 20 and scale 1 the 32-pixel representation is the one read, so the darker copy is 32 x
  // 32.
  EXPECT_EQ(button->MakeDarker(pic).size(), QSize(32, 32));
  // The button draws its pictures stretched over its whole area.
  button->resize(16, 16);
  // A 4 x 2 picture must fill the 16 x 16 button, so both opposite corners show the released
  // colour.
  button->ReleasedPicture = Picture(solid(kReleased, 4, 2));
  button->Initialize();
  const QImage shown = button->grab().toImage();
  EXPECT_EQ(shown.pixel(0, 0) | 0xFF000000u, kReleased);
  EXPECT_EQ(shown.pixel(15, 15) | 0xFF000000u, kReleased);
}

TEST_F(ButtonCanvasTest, OwnerMayDeleteTheButtonFromAction) {
  // Deletes the button from within its own Action and closes the host. QTRY_VERIFY runs the event
  // loop until the deferred delete clears the QPointer, so the test passes only if the click
  // handling survives the deletion.
  QObject::connect(button, &ButtonCanvas::Action, button, [this] {
    button->deleteLater();
    host->close();
  });
  QPointer<ButtonCanvas> watch(button);
  click();
  QTRY_VERIFY(watch.isNull());
}

}  // namespace

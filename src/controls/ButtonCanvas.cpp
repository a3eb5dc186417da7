/*
 * Draws a picture button and runs its press, drag and release logic. Open, on first show, derives
 * the pressed, mouse-over-pressed and disabled pictures from the given ones. Mouse events become
 * whole-pixel calls of the Event_ methods, which set the shown value and emit Action on press or
 * release. Every state change repaints at once through repaintNow. A guarded self pointer after
 * each emit or callback stops the code once a handler has deleted the button.
 */
#include "controls/ButtonCanvas.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "controls/core/TideColor.h"

namespace tide {

namespace {

// A mouse position in whole pixels; positions outside the control (while a
// click is dragged) may be negative.
int64_t pixel(qreal v) {
  // NaN and infinities become 0. floor makes -0.5 become -1, so a point just left of the control
  // counts as outside.
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::floor(std::clamp<qreal>(v, -1e9, 1e9)));
}

}  // namespace

// Not opaque, so transparent parts of the pictures show what lies beneath.
ButtonCanvas::ButtonCanvas(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void ButtonCanvas::SetValue(bool v) {
  mValue = v;
  mToggleState = v;
  repaintNow();
}

void ButtonCanvas::open() {
  // Runs Event_Open once, on the first show.
  if (mOpened) return;
  mOpened = true;
  Event_Open();
}

void ButtonCanvas::showEvent(QShowEvent* event) {
  open();
  QWidget::showEvent(event);
}

void ButtonCanvas::Event_Open() {
  // A backdrop given without a released picture becomes the released picture.
  if (ReleasedPicture.isNull() && !Backdrop.isNull()) ReleasedPicture = Backdrop;
  // Only the button's own pictures are drawn.
  Backdrop = Picture();
  Initialize();
  activated = true;
  emit Open();
}

void ButtonCanvas::Initialize() {
  mToggleState = false;
  mValue = false;
  if (!ReleasedPicture.isNull()) {
    mReleased = ReleasedPicture;
  } else {
    // With no released picture, a flat colour of the control's size, at least 1 by 1 pixel, stands
    // in.
    QImage plain(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32);
    plain.fill(argbFromTideColor(0x333333));
    mReleased = Picture(plain);
  }
  mPressed = !PressedPicture.isNull() ? PressedPicture : MakeDarker(mReleased);
  if (!MouseOverPicture.isNull())
    mMouseOverPressed = !MouseOverPicturePressed.isNull() ? MouseOverPicturePressed : MakeDarker(MouseOverPicture);
  else
    mMouseOverPressed = Picture();
  // DisabledStyle 0 uses grayscale pictures; any other value uses low contrast.
  mReleasedDisabled = DisabledStyle == 0 ? MakeGrayscale(mReleased) : MakeLowContrast(mReleased);
  if (DisabledStyle == 0)
    mPressedDisabled = !PressedPicture.isNull() ? MakeGrayscale(PressedPicture) : MakeDarkerGrayscale(mReleased);
  else
    mPressedDisabled = !PressedPicture.isNull() ? MakeLowContrast(PressedPicture) : MakeDarkerLowContrast(mReleased);
  repaintNow();
}

void ButtonCanvas::Activate() {
  // A repaint, not a hide and show: that would move the keyboard focus. An
  // invisible button stays invisible.
  activated = true;
  repaintNow();
}

void ButtonCanvas::Deactivate() {
  activated = false;
  repaintNow();
}

void ButtonCanvas::Push() {
  // A disabled button, or one inside a disabled container, ignores code clicks too.
  if (!isEnabled()) return;
  // Action handlers may delete the button, so release runs only if it still exists.
  QPointer<ButtonCanvas> self(this);
  PressButton();
  if (self) ReleaseButton();
}

bool ButtonCanvas::inside(int64_t x, int64_t y) const { return x >= 0 && x < width() && y >= 0 && y < height(); }

void ButtonCanvas::PressButton() {
  switch (ButtonType) {
    // Pressing shows the button down for types 0 and 2; type 1 shows the opposite of Value().
    // mDragValue keeps that look for the drag.
    case 0:
      mValue = true;
      break;
    case 1:
      mValue = !Value();
      break;
    case 2:
      mValue = true;
      break;
    default:
      break;
  }
  mDragValue = mValue;
  repaintNow();
  if (ActionOnPress) emit Action();
}

void ButtonCanvas::ReleaseButton() {
  QPointer<ButtonCanvas> self(this);
  if (!ActionOnPress) {
    emit Action();
    if (!self) return;  // the owner closed the window that held the button
  }
  switch (ButtonType) {
    // Type 1 flips the kept state and type 2 keeps it down, so after release type 0 shows its kept
    // state, normally up, and type 2 stays down.
    case 1:
      mToggleState = !mToggleState;
      break;
    case 2:
      mToggleState = true;
      break;
    default:
      break;
  }
  mValue = mToggleState;
  repaintNow();
}

bool ButtonCanvas::Event_MouseDown(int64_t x, int64_t y) {
  QPointer<ButtonCanvas> self(this);
  // A MouseDown callback that returns true takes the click: no press, drag is ignored, and the
  // release only emits MouseUp.
  const bool taken = MouseDown ? MouseDown(x, y) : false;
  if (!self) return true;
  mMouseDown = taken;
  if (!mMouseDown) PressButton();
  return true;  // the drag and the release of this click stay with the control
}

void ButtonCanvas::Event_MouseDrag(int64_t x, int64_t y) {
  // With ActionOnPress the look set by the press stays for the whole drag.
  if (mMouseDown || ActionOnPress) return;
  const bool in = inside(x, y);
  mMouseIsOver = in && !mMouseOverPressed.isNull();
  // Inside shows the pressed look, outside the look it had before, so dragging off and back on
  // gives feedback without acting.
  const bool show = in ? mDragValue : !mDragValue;
  if (mValue != show) {
    mValue = show;
    repaintNow();
  }
}

void ButtonCanvas::Event_MouseUp(int64_t x, int64_t y) {
  if (mMouseDown) {
    emit MouseUp(x, y);
    return;
  }
  // Without ActionOnPress, a release outside the control ends the click without Action.
  if (ActionOnPress || inside(x, y)) ReleaseButton();
}

void ButtonCanvas::Event_MouseEnter() {
  if (MouseOverPicture.isNull()) return;
  mMouseIsOver = true;
  repaintNow();
}

void ButtonCanvas::Event_MouseExit() {
  if (MouseOverPicture.isNull()) return;
  mMouseIsOver = false;
  repaintNow();
}

bool ButtonCanvas::showsDisabledLook() const {
  // isEnabled() is false when the button or any container around it is
  // disabled: a button that cannot be used never looks usable.
  return !activated || !isEnabled();
}

QImage ButtonCanvas::currentLook() const {
  const Picture* pic = nullptr;
  // A disabled look comes first, then the pressed or released look, each in its mouse-over form
  // when the pointer is over it.
  if (showsDisabledLook())
    pic = mValue ? &mPressedDisabled : &mReleasedDisabled;
  else if (mValue)
    pic = mMouseIsOver ? &mMouseOverPressed : &mPressed;
  else
    pic = mMouseIsOver ? &MouseOverPicture : &mReleased;
  // The representation best suited to the control's size on this screen's pixel ratio.
  return pic->bestRepresentation(size(), devicePixelRatioF());
}

void ButtonCanvas::Event_Paint(QPainter& painter) {
  const QImage img = currentLook();
  if (img.isNull()) return;
  // Whole picture stretched over the whole control, whatever its own size.
  painter.drawImage(QRectF(0, 0, width(), height()), img, QRectF(img.rect()));
}

void ButtonCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Event_Paint(painter);
}

void ButtonCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  // Moves and releases are handled only for a press this control has received.
  mPressInProgress = true;
  Event_MouseDown(pixel(e->position().x()), pixel(e->position().y()));
  e->accept();
}

void ButtonCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (!mPressInProgress || !(e->buttons() & Qt::LeftButton)) {
    e->ignore();
    return;
  }
  Event_MouseDrag(pixel(e->position().x()), pixel(e->position().y()));
  e->accept();
}

void ButtonCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !mPressInProgress) {
    e->ignore();
    return;
  }
  mPressInProgress = false;
  Event_MouseUp(pixel(e->position().x()), pixel(e->position().y()));
  e->accept();
}

void ButtonCanvas::enterEvent(QEnterEvent*) { Event_MouseEnter(); }

void ButtonCanvas::leaveEvent(QEvent*) { Event_MouseExit(); }

void ButtonCanvas::repaintNow() {
  // A hidden button is not painted; its state is still kept.
  if (isVisible()) repaint();
}

QImage ButtonCanvas::filterImage(const QImage& source, PixelFilter filter) {
  if (source.isNull()) return {};
  // Converted to ARGB32 so that each scan line can be read as QRgb values.
  const QImage src = source.convertToFormat(QImage::Format_ARGB32);
  const int w = src.width();
  const int h = src.height();
  QImage out(w, h, QImage::Format_ARGB32);
  out.setDevicePixelRatio(1);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      const QRgb p = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
      const Rgb c = applyPixelFilter(filter, qRed(p), qGreen(p), qBlue(p));
      // The source's own transparency is carried over pixel by pixel.
      reinterpret_cast<QRgb*>(out.scanLine(y))[x] = qRgba(c.r, c.g, c.b, qAlpha(p));
    }
  }
  return out;
}

Picture ButtonCanvas::filtered(const Picture& pic, PixelFilter filter) const {
  if (pic.isNull()) return {};
  // The representation that will be drawn for this button on its window's screen.
  const QWidget* win = window();
  // The window's pixel ratio, so the filtered picture matches the one drawn on that screen.
  const qreal scale = win ? win->devicePixelRatioF() : devicePixelRatioF();
  return Picture(filterImage(pic.bestRepresentation(size(), scale), filter));
}

Picture ButtonCanvas::MakeDarker(const Picture& pic) const { return filtered(pic, PixelFilter::Darker); }
Picture ButtonCanvas::MakeGrayscale(const Picture& pic) const { return filtered(pic, PixelFilter::Grayscale); }
Picture ButtonCanvas::MakeLowContrast(const Picture& pic) const { return filtered(pic, PixelFilter::LowContrast); }
Picture ButtonCanvas::MakeDarkerGrayscale(const Picture& pic) const {
  return filtered(pic, PixelFilter::DarkerGrayscale);
}
Picture ButtonCanvas::MakeDarkerLowContrast(const Picture& pic) const {
  return filtered(pic, PixelFilter::DarkerLowContrast);
}

}  // namespace tide

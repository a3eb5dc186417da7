#pragma once
// A button drawn entirely from pictures: released, pressed, mouse-over,
// mouse-over pressed, and disabled forms of the released and pressed looks,
// each stretched over the whole control. Missing looks are derived from the
// given pictures when the button is initialised. Push, toggle or stay-down;
// Action on release inside or on press; the owner can take whole clicks away
// through its MouseDown hook. It shows its disabled look while it (or a
// parent) is disabled and while its window is inactive (Deactivate).
#include <QWidget>
#include <cstdint>
#include <functional>

#include "controls/Picture.h"
#include "controls/core/PixelFilters.h"

namespace tide {

class ButtonCanvas : public QWidget {
  Q_OBJECT
public:
  explicit ButtonCanvas(QWidget* parent = nullptr);

  // Set by the owner before Initialize (call Initialize again after changing them).
  Picture ReleasedPicture;          // none: the backdrop at open, else a &h333333 square
  Picture PressedPicture;           // none: the released look darkened
  Picture MouseOverPicture;         // none: no mouse-over look at all
  Picture MouseOverPicturePressed;  // none: MouseOverPicture darkened
  Picture Backdrop;                 // taken as ReleasedPicture at open when that is none; never drawn
  int64_t ButtonType = 0;           // 0 push, 1 toggle, 2 stays down once pressed
  int64_t DisabledStyle = 0;        // 0 greyscale disabled looks, other values low contrast
  bool ActionOnPress = false;       // Action on press instead of on release inside

  bool Value() const { return mValue; }
  void SetValue(bool v);  // also sets the settled (toggle) state

  // Runs the opening once: backdrop -> ReleasedPicture, Initialize, active, Open.
  // Called automatically before the button is first shown; an owner may call it earlier.
  void open();
  bool isOpen() const { return mOpened; }

  virtual void Initialize();
  virtual void Activate();
  virtual void Deactivate();
  virtual void Push();  // a click made by code; nothing while the button or a parent is disabled

  // Canvas events (positions in pixels relative to the control).
  virtual bool Event_MouseDown(int64_t x, int64_t y);
  virtual void Event_MouseDrag(int64_t x, int64_t y);
  virtual void Event_MouseUp(int64_t x, int64_t y);
  virtual void Event_MouseEnter();
  virtual void Event_MouseExit();
  virtual void Event_Open();
  virtual void Event_Paint(QPainter& painter);

  // The owner's MouseDown: true takes the whole click (drag and release) away
  // from the button; its release is then reported through MouseUp.
  std::function<bool(int64_t x, int64_t y)> MouseDown;

  bool isActivated() const { return activated; }
  bool isMouseOver() const { return mMouseIsOver; }
  bool showsDisabledLook() const;
  // The prepared look that painting would draw now.
  QImage currentLook() const;

  // The derived looks: a new picture of the representation chosen for this
  // button's size and its window's scale factor, with the source's alpha.
  Picture MakeDarker(const Picture& pic) const;
  Picture MakeGrayscale(const Picture& pic) const;
  Picture MakeLowContrast(const Picture& pic) const;
  Picture MakeDarkerGrayscale(const Picture& pic) const;
  Picture MakeDarkerLowContrast(const Picture& pic) const;
  // The filter on one image: same size, Format_ARGB32, alpha kept.
  static QImage filterImage(const QImage& source, PixelFilter filter);

signals:
  void Action();
  void Open();
  void MouseUp(qint64 x, qint64 y);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void PressButton();
  void ReleaseButton();
  bool inside(int64_t x, int64_t y) const;
  Picture filtered(const Picture& pic, PixelFilter filter) const;
  void repaintNow();

  Picture mReleased;
  Picture mPressed;
  Picture mMouseOverPressed;
  Picture mReleasedDisabled;
  Picture mPressedDisabled;
  bool mValue = false;
  bool mToggleState = false;
  bool mDragValue = false;
  bool mMouseDown = false;
  bool mMouseIsOver = false;
  bool activated = false;
  bool mOpened = false;
  bool mPressInProgress = false;  // a press of ours is in progress (between press and release)
};

}  // namespace tide

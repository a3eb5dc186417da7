#include "controls/ControlTable.h"

#include <QEvent>

namespace tide {

QRect anchoredRect(const QRect& designed, unsigned anchors, QSize designedParent, QSize parentNow) {
  const int dx = parentNow.width() - designedParent.width();
  const int dy = parentNow.height() - designedParent.height();
  int x = designed.x(), y = designed.y(), w = designed.width(), h = designed.height();
  if ((anchors & AnchorLeft) && (anchors & AnchorRight))
    w += dx;
  else if (anchors & AnchorRight)
    x += dx;
  if ((anchors & AnchorTop) && (anchors & AnchorBottom))
    h += dy;
  else if (anchors & AnchorBottom)
    y += dy;
  return QRect(x, y, qMax(0, w), qMax(0, h));
}

AnchoredControls::AnchoredControls(QWidget* window) : QObject(window) { window->installEventFilter(this); }

void AnchoredControls::place(QWidget* control, const QRect& designed, unsigned anchors, QSize designedParent) {
  control->setGeometry(designed);
  if (anchors & (AnchorRight | AnchorBottom)) placed_.push_back({control, designed, anchors, designedParent});
}

void AnchoredControls::apply() const {
  for (const Placed& p : placed_) {
    if (!p.control) continue;
    QWidget* parent = p.control->parentWidget();
    p.control->setGeometry(anchoredRect(p.designed, p.anchors, p.designedParent, parent->size()));
  }
}

bool AnchoredControls::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && event->type() == QEvent::Resize) apply();
  return QObject::eventFilter(watched, event);
}

}  // namespace tide

/*
 * Paints two stacked bevelled halves, each with its arrow, and turns a left-button press into one
 * up() or down() signal. mPressed records the held half so that half is drawn sunken, until a
 * release or an enable change clears it.
 */
#include "mainwindow/UpDownArrows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace tide {

UpDownArrows::UpDownArrows(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void UpDownArrows::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // On an odd height the lower half takes the extra pixel: height 23 gives 11 and 12.
  const int half = height() / 2;
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton bevel;
    bevel.initFrom(this);
    bevel.rect = halves[i];
    if ((i == 0 && mPressed == 1) || (i == 1 && mPressed == -1))
      bevel.state |= QStyle::State_Sunken;
    else
      bevel.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &bevel, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = halves[i].adjusted(2, 2, -2, -2);
    style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
  }
}

void UpDownArrows::mousePressEvent(QMouseEvent* e) {
  // A disabled widget or another button leaves mPressed unchanged and emits nothing; each press
  // emits once, with no repeat while held.
  if (e->button() != Qt::LeftButton || !isEnabled()) return;
  mPressed = e->position().y() < height() / 2 ? 1 : -1;
  update();
  if (mPressed == 1)
    emit up();
  else
    emit down();
}

void UpDownArrows::mouseReleaseEvent(QMouseEvent*) {
  mPressed = 0;
  update();
}

void UpDownArrows::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    // Clearing here keeps a half disabled while held from staying drawn sunken.
    mPressed = 0;
    update();
  }
  QWidget::changeEvent(e);
}

}  // namespace tide

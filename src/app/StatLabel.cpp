/*
 * Builds a child label with the given font and wrapping, top-centred, plain text only, its text
 * colour forced to black.
 */
#include "app/StatLabel.h"

#include <QLabel>
#include <QPalette>

namespace tide {

QLabel* makeStatLabel(QWidget* parent, const QFont& font, bool wrap) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setWordWrap(wrap);
  label->setTextFormat(Qt::PlainText);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(p);
  return label;
}

}  // namespace tide

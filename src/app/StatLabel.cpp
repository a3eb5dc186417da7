#include "app/StatLabel.h"

#include <QLabel>
#include <QPalette>

namespace tide {

QLabel* makeStatLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font, bool wrap) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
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

#pragma once
// The characters of laid-out text in the order a reader sees them: row by
// row, and in each row from left to right, whatever order the bidirectional
// algorithm made of the order they are stored in, read from where Qt draws
// each of them. The direction marks and controls, which take no room, are
// left out.
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace tide::test {

inline QString visualOrder(const QTextLayout& layout) {
  const QString text = layout.text();
  const QRectF bounds = layout.boundingRect();
  QImage image(static_cast<int>(std::ceil(bounds.right())) + 2, static_cast<int>(std::ceil(bounds.bottom())) + 2,
               QImage::Format_RGB32);
  // Each character selected alone, drawn black on white where the rest of
  // the text is drawn white: the left edge of its cell on its row.
  QTextCharFormat black;
  black.setBackground(Qt::black);
  black.setForeground(Qt::black);
  std::vector<std::tuple<int, int, int>> seen;  // row, left edge, index
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i).isLowSurrogate() || text.at(i).category() == QChar::Other_Format) continue;
    const int length = text.at(i).isHighSurrogate() ? 2 : 1;
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setPen(Qt::white);
      layout.draw(&painter, QPointF(0, 0), {QTextLayout::FormatRange{i, length, black}});
    }
    for (int row = 0; row < layout.lineCount(); ++row) {
      const QTextLine line = layout.lineAt(row);
      const int y = static_cast<int>(line.y() + line.height() / 2);
      int x = 0;
      while (x < image.width() && image.pixel(x, y) != qRgb(0, 0, 0)) ++x;
      if (x < image.width()) {
        seen.emplace_back(row, x, i);
        break;
      }
    }
  }
  std::sort(seen.begin(), seen.end());
  QString out;
  for (const auto& [row, x, i] : seen) {
    out += text.at(i);
    if (text.at(i).isHighSurrogate() && i + 1 < text.size()) out += text.at(i + 1);
  }
  return out;
}

// One paragraph laid out on one row as wide as it needs, in the given base
// direction (Qt::LayoutDirectionAuto: its first strong letter's).
inline std::unique_ptr<QTextLayout> layOut(const QString& text, Qt::LayoutDirection direction) {
  auto layout = std::make_unique<QTextLayout>(text);
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  layout->createLine();
  layout->endLayout();
  return layout;
}

inline QString visualOrder(const QString& text, Qt::LayoutDirection direction) {
  return visualOrder(*layOut(text, direction));
}

// A name as it shows on its own, in the direction of its first strong letter.
inline QString nameAsShown(const QString& name) {
  return visualOrder(name, name.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace tide::test

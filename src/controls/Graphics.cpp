#include "controls/Graphics.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "controls/core/TideColor.h"

namespace tide {

PainterGraphics::PainterGraphics(QPainter& painter, int width, int height)
    : mP(painter), mWidth(width), mHeight(height) {
  mP.setRenderHint(QPainter::Antialiasing, false);
  mP.setRenderHint(QPainter::TextAntialiasing, true);
  mP.setRenderHint(QPainter::SmoothPixmapTransform, false);
  applyFont();
}

void PainterGraphics::setForeColor(uint32_t rrggbb) { mColor = QColor::fromRgba(argbFromTideColor(rrggbb)); }

void PainterGraphics::setTextFont(const QString& family) {
  mFamily = family;
  applyFont();
}

void PainterGraphics::setTextSize(double size) {
  mSize = size;
  applyFont();
}

void PainterGraphics::setBold(bool bold) {
  mBold = bold;
  applyFont();
}

QFont PainterGraphics::fontFor(const QString& family, double size, bool bold) {
  QFont f = QApplication::font();
  if (!family.isEmpty() && family.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0) f.setFamily(family);
  // Sizes are the drawing's own pixel sizes: a calendar laid out in pixels
  // must not grow with the screen's dots per inch.
  const int px = std::isfinite(size) ? static_cast<int>(std::lround(std::clamp(size, 1.0, 512.0))) : 12;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void PainterGraphics::applyFont() { mP.setFont(fontFor(mFamily, mSize, mBold)); }

void PainterGraphics::fillRect(double x, double y, double w, double h) {
  if (!(w > 0) || !(h > 0)) return;
  mP.fillRect(QRectF(x, y, w, h), mColor);
}

void PainterGraphics::drawRect(double x, double y, double w, double h) {
  if (!(w > 0) || !(h > 0)) return;
  // The outline's pixels lie inside the rectangle: columns x .. x+w-1, rows y .. y+h-1.
  mP.setPen(QPen(mColor, 0));
  mP.setBrush(Qt::NoBrush);
  mP.drawRect(QRectF(x, y, w - 1, h - 1));
}

void PainterGraphics::drawLine(double x1, double y1, double x2, double y2) {
  mP.setPen(QPen(mColor, 0));
  mP.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  // A cosmetic aliased line may leave out its last pixel; set both ends.
  mP.drawPoint(QPointF(x2, y2));
}

void PainterGraphics::drawText(const QString& text, double x, double baseline) {
  mP.setPen(QPen(mColor, 0));
  mP.drawText(QPointF(x, baseline), text);
}

double PainterGraphics::textWidth(const QString& text) { return QFontMetricsF(mP.font()).horizontalAdvance(text); }

void PainterGraphics::drawPicture(const QImage& pic, double x, double y) {
  if (pic.isNull()) return;
  mP.drawImage(QPointF(x, y), pic);
}

void PainterGraphics::drawPicture(const QImage& pic, double dx, double dy, double dw, double dh, double sx, double sy,
                                  double sw, double sh) {
  if (pic.isNull() || !(dw > 0) || !(dh > 0) || !(sw > 0) || !(sh > 0)) return;
  mP.drawImage(QRectF(dx, dy, dw, dh), pic, QRectF(sx, sy, sw, sh));
}

void PainterGraphics::fillPolygon(const std::vector<int64_t>& points) {
  QPolygon poly;
  for (size_t i = 1; i + 1 < points.size(); i += 2)
    poly << QPoint(static_cast<int>(std::clamp<int64_t>(points[i], -1000000, 1000000)),
                   static_cast<int>(std::clamp<int64_t>(points[i + 1], -1000000, 1000000)));
  if (poly.size() < 3) return;
  // Like the outline and the lines, the polygon's edge pixels belong to it.
  mP.setPen(QPen(mColor, 0));
  mP.setBrush(mColor);
  mP.drawPolygon(poly);
  // An aliased outline may leave out a corner pixel; the corners belong to the polygon.
  for (const QPoint& pt : poly) mP.drawPoint(pt);
  mP.setBrush(Qt::NoBrush);
}

}  // namespace tide

#pragma once
// A recording layer in front of the real drawing: every operation is kept
// (with the colour, text size and bold in force) and passed on to a
// PainterGraphics on a QImage. Text widths come from a fixed stub (6 px per
// character) so positions do not depend on the fonts installed.
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "controls/Graphics.h"

namespace tide::test {

struct DrawOp {
  std::string kind;  // fillRect, drawRect, drawLine, drawText, drawPicture, fillPolygon
  uint32_t color = 0;
  double size = 0;
  bool bold = false;
  QString text;
  double x = 0, y = 0, w = 0, h = 0;  // line: x, y to w, h
  QSize picture;                      // drawPicture: the picture's size
  std::vector<int64_t> points;
};

class RecordingGraphics : public Graphics {
public:
  static constexpr double kCharWidth = 6;

  RecordingGraphics(int w, int h) : mImage(w, h, QImage::Format_ARGB32) {
    mImage.fill(0xFFFF00FFu);  // magenta: anything left shows
    mPainter = std::make_unique<QPainter>(&mImage);
    mReal = std::make_unique<PainterGraphics>(*mPainter, w, h);
  }
  const QImage& image() {
    if (mPainter->isActive()) mPainter->end();
    return mImage;
  }
  uint32_t pixel(int x, int y) { return image().pixel(x, y) & 0xFFFFFFu; }

  std::vector<DrawOp> ops;
  std::vector<const DrawOp*> find(const std::string& kind, const QString& text = {}) const {
    std::vector<const DrawOp*> r;
    for (const DrawOp& op : ops)
      if (op.kind == kind && (text.isNull() || op.text == text)) r.push_back(&op);
    return r;
  }

  int width() const override { return mReal->width(); }
  int height() const override { return mReal->height(); }
  void setForeColor(uint32_t c) override {
    mColor = c;
    mReal->setForeColor(c);
  }
  void setTextFont(const QString& f) override { mReal->setTextFont(f); }
  void setTextSize(double s) override {
    mSize = s;
    mReal->setTextSize(s);
  }
  void setBold(bool b) override {
    mBold = b;
    mReal->setBold(b);
  }
  void fillRect(double x, double y, double w, double h) override {
    add("fillRect", x, y, w, h);
    mReal->fillRect(x, y, w, h);
  }
  void drawRect(double x, double y, double w, double h) override {
    add("drawRect", x, y, w, h);
    mReal->drawRect(x, y, w, h);
  }
  void drawLine(double x1, double y1, double x2, double y2) override {
    add("drawLine", x1, y1, x2, y2);
    mReal->drawLine(x1, y1, x2, y2);
  }
  void drawText(const QString& t, double x, double baseline) override {
    add("drawText", x, baseline, 0, 0).text = t;
    mReal->drawText(t, x, baseline);
  }
  double textWidth(const QString& t) override { return kCharWidth * double(t.size()); }
  void drawPicture(const QImage& pic, double x, double y) override {
    add("drawPicture", x, y, pic.width(), pic.height()).picture = pic.size();
    mReal->drawPicture(pic, x, y);
  }
  void drawPicture(const QImage& pic, double dx, double dy, double dw, double dh, double sx, double sy, double sw,
                   double sh) override {
    add("drawPicture", dx, dy, dw, dh).picture = pic.size();
    mReal->drawPicture(pic, dx, dy, dw, dh, sx, sy, sw, sh);
  }
  void fillPolygon(const std::vector<int64_t>& points) override {
    add("fillPolygon", 0, 0, 0, 0).points = points;
    mReal->fillPolygon(points);
  }

private:
  DrawOp& add(const char* kind, double x, double y, double w, double h) {
    DrawOp op;
    op.kind = kind;
    op.color = mColor;
    op.size = mSize;
    op.bold = mBold;
    op.x = x, op.y = y, op.w = w, op.h = h;
    ops.push_back(op);
    return ops.back();
  }
  QImage mImage;
  std::unique_ptr<QPainter> mPainter;
  std::unique_ptr<PainterGraphics> mReal;
  uint32_t mColor = 0;
  double mSize = 0;
  bool mBold = false;
};

}  // namespace tide::test

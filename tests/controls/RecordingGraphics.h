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

  RecordingGraphics(int w, int h) : image_(w, h, QImage::Format_ARGB32) {
    image_.fill(0xFFFF00FFu);  // magenta: anything left shows
    painter_ = std::make_unique<QPainter>(&image_);
    real_ = std::make_unique<PainterGraphics>(*painter_, w, h);
  }
  const QImage& image() {
    if (painter_->isActive()) painter_->end();
    return image_;
  }
  uint32_t pixel(int x, int y) { return image().pixel(x, y) & 0xFFFFFFu; }

  std::vector<DrawOp> ops;
  std::vector<const DrawOp*> find(const std::string& kind, const QString& text = {}) const {
    std::vector<const DrawOp*> r;
    for (const DrawOp& op : ops)
      if (op.kind == kind && (text.isNull() || op.text == text)) r.push_back(&op);
    return r;
  }

  int width() const override { return real_->width(); }
  int height() const override { return real_->height(); }
  void setForeColor(uint32_t c) override {
    color_ = c;
    real_->setForeColor(c);
  }
  void setTextFont(const QString& f) override { real_->setTextFont(f); }
  void setTextSize(double s) override {
    size_ = s;
    real_->setTextSize(s);
  }
  void setBold(bool b) override {
    bold_ = b;
    real_->setBold(b);
  }
  void fillRect(double x, double y, double w, double h) override {
    add("fillRect", x, y, w, h);
    real_->fillRect(x, y, w, h);
  }
  void drawRect(double x, double y, double w, double h) override {
    add("drawRect", x, y, w, h);
    real_->drawRect(x, y, w, h);
  }
  void drawLine(double x1, double y1, double x2, double y2) override {
    add("drawLine", x1, y1, x2, y2);
    real_->drawLine(x1, y1, x2, y2);
  }
  void drawText(const QString& t, double x, double baseline) override {
    add("drawText", x, baseline, 0, 0).text = t;
    real_->drawText(t, x, baseline);
  }
  double textWidth(const QString& t) override { return kCharWidth * double(t.size()); }
  void drawPicture(const QImage& pic, double x, double y) override {
    add("drawPicture", x, y, pic.width(), pic.height()).picture = pic.size();
    real_->drawPicture(pic, x, y);
  }
  void drawPicture(const QImage& pic, double dx, double dy, double dw, double dh, double sx, double sy, double sw,
                   double sh) override {
    add("drawPicture", dx, dy, dw, dh).picture = pic.size();
    real_->drawPicture(pic, dx, dy, dw, dh, sx, sy, sw, sh);
  }
  void fillPolygon(const std::vector<int64_t>& points) override {
    add("fillPolygon", 0, 0, 0, 0).points = points;
    real_->fillPolygon(points);
  }

private:
  DrawOp& add(const char* kind, double x, double y, double w, double h) {
    DrawOp op;
    op.kind = kind;
    op.color = color_;
    op.size = size_;
    op.bold = bold_;
    op.x = x, op.y = y, op.w = w, op.h = h;
    ops.push_back(op);
    return ops.back();
  }
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<PainterGraphics> real_;
  uint32_t color_ = 0;
  double size_ = 0;
  bool bold_ = false;
};

}  // namespace tide::test

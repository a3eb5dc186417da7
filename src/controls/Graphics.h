#pragma once
// The drawing operations the self-drawn controls use, with the conventions
// they are written for: positions are doubles in pixels, a filled rectangle
// covers [x, x+w) x [y, y+h), a line covers both end pixels, an outline lies
// inside its rectangle, text is placed by its left x and baseline y, and a
// polygon comes as an integer array (entry 0 unused, then x, y per corner).
// PainterGraphics draws with a QPainter (no antialiasing); tests put a
// recording layer in front of it.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <vector>

namespace tide {

class Graphics {
public:
  virtual ~Graphics() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;

  virtual void setForeColor(uint32_t rrggbb) = 0;       // &hRRGGBB, opaque
  virtual void setTextFont(const QString& family) = 0;  // "System": the user-interface font
  virtual void setTextSize(double size) = 0;
  virtual void setBold(bool bold) = 0;

  virtual void fillRect(double x, double y, double w, double h) = 0;
  virtual void drawRect(double x, double y, double w, double h) = 0;
  virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
  virtual void drawText(const QString& text, double x, double baseline) = 0;
  virtual double textWidth(const QString& text) = 0;
  // Whole picture at its natural size with its top-left corner at (x, y).
  virtual void drawPicture(const QImage& pic, double x, double y) = 0;
  // Source rectangle of the picture scaled into the destination rectangle.
  virtual void drawPicture(const QImage& pic, double dx, double dy, double dw, double dh, double sx, double sy,
                           double sw, double sh) = 0;
  // points[0] unused, then x1, y1, x2, y2, ...
  virtual void fillPolygon(const std::vector<int64_t>& points) = 0;
};

class PainterGraphics : public Graphics {
public:
  // Draws into `painter`, whose device is width x height logical pixels.
  PainterGraphics(QPainter& painter, int width, int height);

  int width() const override { return mWidth; }
  int height() const override { return mHeight; }
  void setForeColor(uint32_t rrggbb) override;
  void setTextFont(const QString& family) override;
  void setTextSize(double size) override;
  void setBold(bool bold) override;
  void fillRect(double x, double y, double w, double h) override;
  void drawRect(double x, double y, double w, double h) override;
  void drawLine(double x1, double y1, double x2, double y2) override;
  void drawText(const QString& text, double x, double baseline) override;
  double textWidth(const QString& text) override;
  void drawPicture(const QImage& pic, double x, double y) override;
  void drawPicture(const QImage& pic, double dx, double dy, double dw, double dh, double sx, double sy, double sw,
                   double sh) override;
  void fillPolygon(const std::vector<int64_t>& points) override;

  // The font that `family` stands for ("System" and an empty name: the application font).
  static QFont fontFor(const QString& family, double size, bool bold);

private:
  void applyFont();
  QPainter& mP;
  int mWidth;
  int mHeight;
  QColor mColor{Qt::black};
  QString mFamily;
  double mSize = 12;
  bool mBold = false;
};

}  // namespace tide

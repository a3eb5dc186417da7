#pragma once
// A picture with one or more representations of the same image at different
// resolutions (1x, 2x, 3x from "name.png", "name@2x.png", "name@3x.png"), or
// none. Copies share their pixels (QImage is implicitly shared).
#include <QImage>
#include <QList>
#include <QSize>

namespace tide {

class Picture {
public:
  Picture() = default;                     // none
  explicit Picture(const QImage& single);  // one representation; a null image gives none
  // Representations in any order; null images are dropped. The smallest one
  // gives the picture's own (1x) size.
  static Picture fromRepresentations(const QList<QImage>& images);

  bool isNull() const { return mReps.isEmpty(); }
  explicit operator bool() const { return !isNull(); }
  int width() const;  // of the 1x representation; 0 for none
  int height() const;
  QSize size() const { return {width(), height()}; }
  const QList<QImage>& representations() const { return mReps; }
  // The representation to draw at `size` logical pixels on a display with
  // `scale` device pixels per logical pixel: the smallest one at least that
  // large in both directions, else the largest. Null for none.
  QImage bestRepresentation(QSize size, qreal scale) const;
  // The 1x representation (null for none).
  QImage image() const { return mReps.isEmpty() ? QImage() : mReps.first(); }

  friend bool operator==(const Picture& a, const Picture& b) { return a.mReps == b.mReps; }

private:
  QList<QImage> mReps;  // ordered by pixel width, smallest first
};

}  // namespace tide

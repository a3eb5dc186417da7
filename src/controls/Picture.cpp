/*
 * Holds one picture as a list of same-subject images of different pixel sizes, kept sorted by
 * width. The first image gives the picture's own size, and bestRepresentation picks among the
 * images for a display scale.
 */
#include "controls/Picture.h"

#include <algorithm>
#include <cmath>

namespace tide {

Picture::Picture(const QImage& single) {
  if (!single.isNull()) mReps.append(single);
}

Picture Picture::fromRepresentations(const QList<QImage>& images) {
  Picture p;
  for (const QImage& img : images)
    if (!img.isNull()) p.mReps.append(img);
  // The sort is stable, so images of equal width keep the order they were passed in.
  std::stable_sort(p.mReps.begin(), p.mReps.end(),
                   [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
  return p;
}

int Picture::width() const { return mReps.isEmpty() ? 0 : mReps.first().width(); }
int Picture::height() const { return mReps.isEmpty() ? 0 : mReps.first().height(); }

QImage Picture::bestRepresentation(QSize size, qreal scale) const {
  if (mReps.isEmpty()) return {};
  // A zero, negative, NaN or infinite scale counts as 1.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const double needW = size.width() * scale;
  const double needH = size.height() * scale;
  for (const QImage& img : mReps)
    if (img.width() >= needW && img.height() >= needH) return img;
  return mReps.last();
}

}  // namespace tide

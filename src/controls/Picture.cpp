#include "controls/Picture.h"

#include <algorithm>
#include <cmath>

namespace tide {

Picture::Picture(const QImage& single) {
  if (!single.isNull()) reps_.append(single);
}

Picture Picture::fromRepresentations(const QList<QImage>& images) {
  Picture p;
  for (const QImage& img : images)
    if (!img.isNull()) p.reps_.append(img);
  std::stable_sort(p.reps_.begin(), p.reps_.end(),
                   [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
  return p;
}

int Picture::width() const { return reps_.isEmpty() ? 0 : reps_.first().width(); }
int Picture::height() const { return reps_.isEmpty() ? 0 : reps_.first().height(); }

QImage Picture::bestRepresentation(QSize size, qreal scale) const {
  if (reps_.isEmpty()) return {};
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const double needW = size.width() * scale;
  const double needH = size.height() * scale;
  for (const QImage& img : reps_)
    if (img.width() >= needW && img.height() >= needH) return img;
  return reps_.last();
}

}  // namespace tide

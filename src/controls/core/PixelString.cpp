#include "controls/core/PixelString.h"

namespace tide {

namespace {

// A decimal field of the header: digits only, at most 4 of them.
bool readSize(QStringView field, int& out) {
  if (field.isEmpty() || field.size() > 4) return false;
  int v = 0;
  for (QChar c : field) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c.unicode() - u'0');
  }
  out = v;
  return true;
}

// Three decimal digits (leading zeros are plain decimal, never octal), 0..255.
bool readChannel(QStringView digits, uint32_t& out) {
  uint32_t v = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + uint32_t(c.unicode() - u'0');
  }
  if (v > 255) return false;
  out = v;
  return true;
}

constexpr int kMaxSide = 4096;

}  // namespace

PixelGrid decodePixelString(QStringView text) {
  PixelGrid grid;
  const qsizetype bar1 = text.indexOf(u'|');
  if (bar1 < 0) return {};
  const qsizetype bar2 = text.indexOf(u'|', bar1 + 1);
  if (bar2 < 0) return {};
  int w = 0;
  int h = 0;
  if (!readSize(text.first(bar1), w) || !readSize(text.sliced(bar1 + 1, bar2 - bar1 - 1), h)) return {};
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return {};
  // Fields after the pixel list are not read.
  QStringView list = text.sliced(bar2 + 1);
  const qsizetype bar3 = list.indexOf(u'|');
  if (bar3 >= 0) list = list.first(bar3);

  const size_t count = size_t(w) * size_t(h);
  grid.rgb.reserve(count);
  qsizetype pos = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pos > list.size()) return {};
    qsizetype comma = list.indexOf(u',', pos);
    if (comma < 0) comma = list.size();
    const QStringView entry = list.sliced(pos, comma - pos);
    if (entry.size() != 9) return {};
    uint32_t r = 0, g = 0, b = 0;
    if (!readChannel(entry.first(3), r) || !readChannel(entry.sliced(3, 3), g) || !readChannel(entry.last(3), b))
      return {};
    grid.rgb.push_back((r << 16) | (g << 8) | b);
    pos = comma + 1;
  }
  // Entries after the first W * H are not read.
  grid.width = w;
  grid.height = h;
  return grid;
}

}  // namespace tide

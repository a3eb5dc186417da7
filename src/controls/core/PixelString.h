#pragma once
// Small pictures kept in the program as text: "W|H|RRRGGGBBB,RRRGGGBBB,..."
// with W*H nine-digit entries in row-major order. Decoding needs no widgets.
#include <QStringView>
#include <cstdint>
#include <vector>

namespace tide {

struct PixelGrid {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, row-major, width * height entries
  bool isValid() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * size_t(height); }
};

// Decodes a pixel string. A malformed string (bad size, missing or short
// entries, digits out of range, a picture larger than 4096 x 4096) gives an
// invalid grid instead of a partly decoded one.
PixelGrid decodePixelString(QStringView text);

}  // namespace tide

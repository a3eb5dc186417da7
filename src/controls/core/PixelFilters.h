#pragma once
// The per-pixel colour formulas of the picture button's derived looks. They
// work in IEEE double exactly as written (90 * 0.7 is 62.999..., hence 62);
// integer shortcuts such as c * 7 / 10 give different pictures.
#include <cstdint>

namespace tide {

enum class PixelFilter { Darker, Grayscale, LowContrast, DarkerGrayscale, DarkerLowContrast };

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Channels are 0..255; the result is 0..255 for every filter.
Rgb applyPixelFilter(PixelFilter filter, int r, int g, int b);

}  // namespace tide

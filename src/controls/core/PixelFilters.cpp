/*
 * Applies one of five colour formulas to an RGB triple whose channels are first clamped to 0..255,
 * computing in double and truncating. For example, LowContrast maps 0 to 127 and 255 to 244.
 */
#include "controls/core/PixelFilters.h"

#include <cstdint>

namespace tide {

namespace {

// Double to integer by truncation toward zero; the inputs here are 0..255.
int T(double v) { return static_cast<int>(v); }

// The double nearest to 117/255: maps 0..255 onto 127..244.
const double kLowContrast = 117.0 / 255.0;

int clampChannel(int c) { return c < 0 ? 0 : c > 255 ? 255 : c; }

}  // namespace

Rgb applyPixelFilter(PixelFilter filter, int r, int g, int b) {
  r = clampChannel(r);
  g = clampChannel(g);
  b = clampChannel(b);
  switch (filter) {
    case PixelFilter::Darker:
      return {T(r * 0.7), T(g * 0.7), T(b * 0.7)};
    case PixelFilter::Grayscale: {
      // Example: (255, 0, 0) gives 85 in each channel.
      const int64_t s = int64_t(r) + g + b;
      const int v = static_cast<int>(s / 3);
      return {v, v, v};
    }
    case PixelFilter::LowContrast:
      return {T(r * kLowContrast + 127), T(g * kLowContrast + 127), T(b * kLowContrast + 127)};
    case PixelFilter::DarkerGrayscale: {
      // The 0.7 is applied to the channel sum before dividing. For white, 765 * 0.7 truncates to
      // 535, and 535 / 3 gives 178.
      const int32_t s = static_cast<int32_t>(T(static_cast<double>(r + g + b) * 0.7));
      const int v = s / 3;
      return {v, v, v};
    }
    case PixelFilter::DarkerLowContrast:
      // Black gives 127 and white gives 208 in each channel.
      return {T((kLowContrast * r) * 0.7 + 127), T((kLowContrast * g) * 0.7 + 127), T((kLowContrast * b) * 0.7 + 127)};
  }
  // Reached only for a value outside the five named filters; the clamped channels are returned
  // unchanged.
  return {r, g, b};
}

}  // namespace tide

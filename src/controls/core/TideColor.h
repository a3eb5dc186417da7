#pragma once
// Colours as the program writes them: &hRRGGBB plus an alpha byte in which 0
// means fully opaque. Qt's alpha is the other way round (255 opaque); every
// place that turns one of our colours into a Qt pixel goes through here.
#include <cstdint>

namespace tide {

// Our alpha (0 opaque .. 255 transparent) to Qt's (255 opaque .. 0 transparent).
constexpr int qtAlpha(int tideAlpha) { return 255 - (tideAlpha < 0 ? 0 : tideAlpha > 255 ? 255 : tideAlpha); }

// &hRRGGBB with our alpha -> a 0xAARRGGBB pixel in Qt's convention (QRgb).
constexpr uint32_t argbFromTideColor(uint32_t rrggbb, int tideAlpha = 0) {
  return (static_cast<uint32_t>(qtAlpha(tideAlpha)) << 24) | (rrggbb & 0xFFFFFFu);
}

}  // namespace tide

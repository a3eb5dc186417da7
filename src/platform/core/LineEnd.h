#pragma once

namespace tide {
// The platform's line end inside the texts we show (message boxes, notices).
#ifdef _WIN32
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif
}  // namespace tide

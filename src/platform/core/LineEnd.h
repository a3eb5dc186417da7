#pragma once

namespace tide {
// The platform's line end inside the texts we show (message boxes, notices).
inline constexpr char kLineEnd[] = "\n";
}  // namespace tide

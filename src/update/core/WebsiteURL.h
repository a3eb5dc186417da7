#pragma once
// The maker's website, a setting of the build (CMake TIDE_WEBSITE_URL): scheme
// and host without a trailing slash. The update check asks below it for the
// version files, and Help > Visit Website opens it.
#include "TideWebAddresses.h"

namespace tide {

inline constexpr char WebsiteURL[] = TIDE_WEBSITE_URL;

}  // namespace tide

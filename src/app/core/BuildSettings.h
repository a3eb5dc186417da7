#pragma once
// Fixed settings of the build (CMake TIDE_WEBSITE_URL, TIDE_DONATION_PAGE_URL,
// TIDE_DONATION_ACCOUNT): addresses the Help menu and the update check use.
// Never shown as settings and never stored in the preferences.
#include "TideWebAddresses.h"
#include "update/core/WebsiteURL.h"

#include <QString>

namespace tide {

inline constexpr char DonationPageURL[] = TIDE_DONATION_PAGE_URL;
inline constexpr char DonationAccount[] = TIDE_DONATION_ACCOUNT;

// The donation page with its query: the account, the language and the item
// named after the product.
inline QString DonationAddress() {
  return QString::fromLatin1(DonationPageURL) + QStringLiteral("?cmd=_donations&business=") +
         QString::fromLatin1(DonationAccount) + QStringLiteral("&lc=US&item_name=") +
         QStringLiteral("Tidemarker").replace(u' ', QStringLiteral("%20")) +
         QStringLiteral("%20Development&currency_code=USD");
}

}  // namespace tide

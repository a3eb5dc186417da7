#pragma once
// Fixed settings of the build: addresses the Help menu and the update check
// use. Never shown as settings and never stored in the preferences.
#include <QString>

namespace tide {

inline constexpr char WebsiteURL[] = "https://www.orvanel.example/";
inline constexpr char DonationPageURL[] = "https://www.paypal.com/cgi-bin/webscr";
inline constexpr char DonationAccount[] = "donations@orvanel.example";

// The donation page with its query: the account, the language and the item
// named after the product.
inline QString DonationAddress() {
  return QString::fromLatin1(DonationPageURL) + QStringLiteral("?cmd=_donations&business=") +
         QString::fromLatin1(DonationAccount) + QStringLiteral("&lc=US&item_name=") +
         QStringLiteral("Tidemarker").replace(u' ', QStringLiteral("%20")) +
         QStringLiteral("%20Development&currency_code=USD");
}

}  // namespace tide

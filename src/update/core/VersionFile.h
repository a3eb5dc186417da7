#pragma once
// What the update check asks the web server for and how it reads the answer:
// the version-file addresses, the version file's text, the outcome to report
// and the proxy's authorisation value. No widgets, no network.
#include "platform/core/ScopedSetting.h"
#include "update/core/AboutModule.h"

#include <QByteArray>
#include <QString>

namespace tide::AboutModule {

// The site the version files live below: WebsiteURL, unless a test has
// pointed the check at its own server.
QString UpdateSiteURL();
// Test-only hook: points the check (and the website its dialog opens) at
// another site, e.g. "http://127.0.0.1:41234"; an empty text restores
// WebsiteURL. Reachable from code only. Returns the previous override.
QString SetUpdateSiteForTests(const QString& site);
// Another site for as long as it lives, then the previous one again.
using ScopedUpdateSite = ScopedSetting<QString, &SetUpdateSiteForTests>;

// UpdateSiteURL() + "/version/Tidemarker.ver", or "/version/dev/Tidemarker.ver"
// for the development channel.
QString VersionFileURL(bool developmentChannel);

// The largest version file the check reads; a longer answer is ignored.
inline constexpr qsizetype kMaxVersionFileBytes = 4096;

// Reads a version file: a UTF-8 byte-order mark at its start and blanks,
// tabs and line ends around the text are ignored; it must split at "." into
// exactly six parts, each a plain decimal number ("-" allowed in front,
// blanks and tabs around it), saturating at the int64 limits. False (parts
// untouched) for anything else.
bool ReadVersionFile(const QByteArray& body, VersionParts& parts);

// What to tell the user after comparing the online version with the running one.
struct UpdateReport {
  bool show = false;  // false: stay silent
  QString message;
  QString explanation;        // lines joined by the platform's line end
  bool offerWebsite = false;  // the "Visit Website" button
  QString websiteAddress;     // what "Visit Website" opens
};
// reportNewOnly: only a newer online version is reported.
UpdateReport ReportFor(const VersionParts& online, const VersionParts& running, bool reportNewOnly);

// "Basic " + Base64(user ":" password) as one unbroken token.
QByteArray ProxyAuthorization(const QString& user, const QByteArray& password);

}  // namespace tide::AboutModule

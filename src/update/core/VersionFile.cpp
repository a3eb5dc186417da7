/*
 * Locates the version file on the update site, checks that a reply body is a version file and
 * reads its six numbers, then decides what to tell the user by comparing them with the running
 * version. The site address comes from WebsiteURL unless a test has set an override, and a mutex
 * keeps reads and swaps of that override from overlapping. ReadVersionFile either fills parts
 * completely or leaves them as they were.
 */
#include "update/core/VersionFile.h"

#include "platform/core/LineEnd.h"
#include "platform/core/TextNumber.h"
#include "update/core/WebsiteURL.h"

#include <QByteArrayView>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace tide::AboutModule {
namespace {
std::mutex& siteMutex() {
  static std::mutex m;
  return m;
}
QString& siteOverride() {
  static QString s;
  return s;
}
}  // namespace

QString UpdateSiteURL() {
  std::lock_guard lock(siteMutex());
  // An empty override means none, so setting "" restores WebsiteURL.
  if (!siteOverride().isEmpty()) return siteOverride();
  return QString::fromLatin1(WebsiteURL);
}

QString SetUpdateSiteForTests(const QString& site) {
  std::lock_guard lock(siteMutex());
  // The previous value is returned so a test can put it back afterwards.
  QString previous = siteOverride();
  siteOverride() = site;
  return previous;
}

QString VersionFileURL(bool developmentChannel) {
  // The development channel gives the site followed by "/version/dev/Tidemarker.ver"; the other
  // channel drops "dev/".
  return UpdateSiteURL() + (developmentChannel ? QStringLiteral("/version/dev/") : QStringLiteral("/version/")) +
         QStringLiteral("Tidemarker") + QStringLiteral(".ver");
}

bool ReadVersionFile(const QByteArray& body, VersionParts& parts) {
  // Size is checked before any scanning.
  if (body.size() > kMaxVersionFileBytes) return false;
  // A version text saved by an editor that marks UTF-8 begins with the mark.
  QByteArrayView text(body);
  if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
  // Only blanks, tabs and line ends count as the white space around the text.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.isEmpty() && blank(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && blank(text.back())) text.chop(1);
  // A page that is not a version file, such as a captive portal's "2019
  // portal. Please. sign. in. now. thanks", may still split into six parts:
  // each must be a plain decimal number, or the reply is not a version.
  VersionParts read;
  qsizetype from = 0;
  for (int i = 0; i < 6; ++i) {
    const qsizetype dot = text.indexOf('.', from);
    // The first five fields must end at a dot and the sixth must not, so "1.2.3.4.5" and
    // "1.2.3.4.5.6.7" are both rejected.
    if ((dot < 0) != (i == 5)) return false;
    QByteArrayView field = text.sliced(from, (dot < 0 ? text.size() : dot) - from);
    // After the sixth field dot is -1, so from becomes 0, but the loop ends there.
    from = dot + 1;
    while (!field.isEmpty() && (field.front() == ' ' || field.front() == '\t')) field = field.sliced(1);
    while (!field.isEmpty() && (field.back() == ' ' || field.back() == '\t')) field.chop(1);
    // One leading minus is allowed: "-" alone and "+3" are rejected.
    const QByteArrayView digits = field.startsWith('-') ? field.sliced(1) : field;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    read.push_back(valInt(QString::fromLatin1(field)));
  }
  // parts is written only after all six fields pass.
  parts = std::move(read);
  return true;
}

UpdateReport ReportFor(const VersionParts& online, const VersionParts& running, bool reportNewOnly) {
  const int64_t onlineNumber = VersionNumber(online);
  const int64_t runningNumber = VersionNumber(running);
  const QString onlineText = VersionString(online, false);
  const QString runningText = VersionString(running, false);
  const QString lineEnd = QString::fromLatin1(kLineEnd);
  UpdateReport r;
  // A strictly newer online version is shown whatever reportNewOnly says, and it always offers the
  // website.
  if (onlineNumber > runningNumber) {
    r.show = true;
    r.message = QStringLiteral("A new version is available online.");
    r.explanation =
        QStringLiteral("Your version: ") + runningText + lineEnd + QStringLiteral("New version: ") + onlineText;
    r.offerWebsite = true;
    const bool final = online.size() == 6 && online[3] == 3;
    // A final release (stage 3) links to "#Tidemarker"; any other stage links to "#development".
    r.websiteAddress = UpdateSiteURL() + (final ? QStringLiteral("#Tidemarker") : QStringLiteral("#development"));
    return r;
  }
  // An equal or older online version stays silent when reportNewOnly is set.
  if (reportNewOnly) return r;
  r.show = true;
  if (onlineNumber == runningNumber) {
    r.message = QStringLiteral("Your version is up to date.");
    r.explanation = QStringLiteral("Version: ") + runningText;
  } else {
    r.message = QStringLiteral("Your version is newer than the online version.");
    r.explanation =
        QStringLiteral("Your version: ") + runningText + lineEnd + QStringLiteral("Online version: ") + onlineText;
  }
  return r;
}

QByteArray ProxyAuthorization(const QString& user, const QByteArray& password) {
  // This is the Basic scheme: base64 of the UTF-8 user name, ':', and the password bytes as given.
  return QByteArrayLiteral("Basic ") + (user.toUtf8() + ':' + password).toBase64();
}

}  // namespace tide::AboutModule

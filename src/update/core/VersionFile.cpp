#include "update/core/VersionFile.h"

#include "platform/core/LineEnd.h"
#include "platform/core/TextNumber.h"
#include "update/core/WebsiteURL.h"

#include <QStringList>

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
  if (!siteOverride().isEmpty()) return siteOverride();
  return QString::fromLatin1(WebsiteURL);
}

QString SetUpdateSiteForTests(const QString& site) {
  std::lock_guard lock(siteMutex());
  QString previous = siteOverride();
  siteOverride() = site;
  return previous;
}

QString VersionFileURL(bool developmentChannel) {
  return UpdateSiteURL() + (developmentChannel ? QStringLiteral("/version/dev/") : QStringLiteral("/version/")) +
         QStringLiteral("Tidemarker") + QStringLiteral(".ver");
}

bool ReadVersionFile(const QByteArray& body, VersionParts& parts) {
  if (body.size() > kMaxVersionFileBytes) return false;
  // Only blanks, tabs and line ends count as the white space around the text.
  qsizetype begin = 0, end = body.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (begin < end && blank(body[begin])) ++begin;
  while (end > begin && blank(body[end - 1])) --end;
  const QStringList fields = QString::fromLatin1(body.mid(begin, end - begin)).split(u'.');
  if (fields.size() != 6) return false;
  VersionParts read;
  for (const QString& field : fields) read.push_back(valInt(field));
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
  if (onlineNumber > runningNumber) {
    r.show = true;
    r.message = QStringLiteral("A new version is available online.");
    r.explanation =
        QStringLiteral("Your version: ") + runningText + lineEnd + QStringLiteral("New version: ") + onlineText;
    r.offerWebsite = true;
    const bool final = online.size() == 6 && online[3] == 3;
    r.websiteAddress = UpdateSiteURL() + (final ? QStringLiteral("#Tidemarker") : QStringLiteral("#development"));
    return r;
  }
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
  return QByteArrayLiteral("Basic ") + (user.toUtf8() + ':' + password).toBase64();
}

}  // namespace tide::AboutModule

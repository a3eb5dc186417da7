#include "update/core/AboutModule.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Environment.h"
#include "platform/core/TextNumber.h"

#include <QDir>

#include <ctime>

namespace tide::AboutModule {

VersionParts CurrentVersion() {
  // The fifth element is the literal 1, so the running version's stage number is always 1.
  return {kAppVersion.MajorVersion,     kAppVersion.MinorVersion, kAppVersion.BugVersion, kAppVersion.StageCode, 1,
          kAppVersion.NonReleaseVersion};
}

int64_t VersionNumber(const VersionParts& parts) {
  if (parts.size() != 6) return 0;
  int64_t n = 0;
  // Saturates instead of overflowing, so absurd numbers from a version file
  // still compare as "very large" rather than wrapping around.
  for (int64_t part : parts) n = saturatingAdd(saturatingMul(n, 1000), part);
  return n;
}

QString VersionString(const VersionParts& parts, bool longForm) {
  if (parts.size() != 6) return QStringLiteral("Invalid Version");
  QString s = QString::number(parts[0]) + u'.' + QString::number(parts[1]) + u'.' + QString::number(parts[2]);
  // Stage 3 and any unknown stage add no suffix, so {1,3,1,3,1,87} gives "1.3.1 (Build 87)".
  switch (parts[3]) {
    case 0:
      s += QStringLiteral(" Dev") + QString::number(parts[4]);
      break;
    case 1:
      s += u'a' + QString::number(parts[4]);
      break;
    case 2:
      s += u'b' + QString::number(parts[4]);
      break;
    default:
      break;  // final release, and any unknown stage
  }
  s += QStringLiteral(" (Build ") + QString::number(parts[5]) + u')';
  // The pointer size of the build picks the label.
  if (longForm) s += sizeof(void*) == 8 ? QStringLiteral(", 64-bit") : QStringLiteral(", 32-bit");
  return s;
}

QString ShortVersionString() {
  QStringList numbers;
  for (int64_t part : CurrentVersion()) numbers << QString::number(part);
  return numbers.join(u'.');
}

QString CopyrightString() {
  int64_t seconds = 0, nanoseconds = 0;
  env::wallClock(seconds, nanoseconds);
  const time_t t = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&t, &local);
  // tm_year counts years from 1900.
  const int64_t year = int64_t{local.tm_year} + 1900;
  QString years;
  // From a later year on, the text is a range starting at 2009, such as "2009 - 2030".
  if (year > 2009)
    years = QStringLiteral("2009 - ") + QString::number(year);
  else if (year == 2009)
    years = QStringLiteral("2009");
  else
    years = QString::number(year);  // a clock set before the first release
  return QStringLiteral("Copyright ") + QChar(0x00A9) + u' ' + years + QStringLiteral(" Orvanel") +
         QString::fromLatin1(kLineEnd) + QStringLiteral("All rights reserved.");
}

void WriteVersionFile() {
#ifndef NDEBUG
  // Development builds only: the file is what the update server offers.
  int err = 0;
  writeFileAtomically(QDir(env::executableFolder()).filePath(QStringLiteral("Tidemarker.ver")),
                      ShortVersionString().toLatin1(), err);
#endif
}

}  // namespace tide::AboutModule

/*
 * Builds the text pieces of a crash report as string lists. SystemLines formats the Facts,
 * CallStackLines cleans frame names through StackCleaner, and ReportText joins both for the crash
 * window. SystemId picks a hardware address and ContactLines picks the lines for a send option.
 * ClipboardText joins everything with CR LF and appends the HTTP codes and the reply page.
 */
#include "crash/core/CrashReport.h"

#include "crash/core/StackCleaner.h"

#include <QNetworkInterface>
#include <QRegularExpression>

namespace tide::CrashReport {

QStringList SystemLines(const Facts& facts) {
  QStringList lines;
  lines << QStringLiteral("Date: ") + facts.date.sqlDateTime();
  lines << QStringLiteral("Exception Type: ") + facts.exceptionType;
  lines << QStringLiteral("OS: ") + facts.os;
  lines << QStringLiteral("App Name: Tidemarker");
  lines << QStringLiteral("App Version: ") + facts.appVersion;
  lines << QStringLiteral("App Build Date: ") + facts.buildDate.sqlDateTime();
  if (facts.systemId) lines << QStringLiteral("System ID: ") + *facts.systemId;
  lines << QString();
  return lines;
}

QStringList CallStackLines(const QStringList& frameNames) {
  return QStringList{QStringLiteral("Call Stack:")} + StackCleaner::CleanStack(frameNames);
}

QString ReportText(const QStringList& systemLines, const QStringList& callStack, const QString& lineEnd) {
  // Because SystemLines ends with an empty element, the join leaves a blank line before "Call
  // Stack:". For example, {"A", ""} joined by "\n" gives "A\n", plus "\n", plus "Call Stack:…".
  return systemLines.join(lineEnd) + lineEnd + callStack.join(lineEnd);
}

std::optional<QString> SystemId() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) continue;
    const QString address = i.hardwareAddress();
    // Skips an address with no digit 1–9 or letter A–F, so one made only of zeros and separators
    // is passed over.
    if (address.isEmpty() || !address.contains(QRegularExpression(QStringLiteral("[1-9A-Fa-f]")))) continue;
    return address;
  }
  return std::nullopt;
}

QStringList ContactLines(int option, const QString& email, const QString& comment) {
  if (option == SendWithFeedback)
    return {QStringLiteral("Email: ") + email, QStringLiteral("Comments:") + comment, QString()};
  if (option == SendReport) return {QStringLiteral("Email: ") + email, QString()};
  return {};
}

QString ClipboardText(const QStringList& contact, const QStringList& system, const QStringList& callStack,
                      int errorCode, int statusCode, const QString& reply) {
  const QString crlf = QStringLiteral("\r\n");
  QString page = reply;
  // "\r\n" is tried first, so a CR LF pair becomes one CR LF rather than two.
  page.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), crlf);
  // The doubled crlf after the call stack leaves an empty line before the HTTP codes.
  return contact.join(crlf) + crlf + system.join(crlf) + crlf + callStack.join(crlf) + crlf + crlf +
         QStringLiteral("HTTPErrorCode: ") + QString::number(errorCode) + crlf + QStringLiteral("HTTPStatusCode: ") +
         QString::number(statusCode) + crlf + page;
}

}  // namespace tide::CrashReport

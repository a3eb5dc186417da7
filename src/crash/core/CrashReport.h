#pragma once
// The texts of a crash report: the system lines, the call-stack lines, the
// report as the crash window shows it, the contact lines of a send and the
// copy for the clipboard.
#include "platform/core/DateValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tide::CrashReport {

// What the system lines tell.
struct Facts {
  DateValue date;                   // when the failure was handled
  QString exceptionType;            // the exception's class name
  QString os;                       // the system's name
  QString appVersion;               // the long display version
  DateValue buildDate;              // the program's build moment
  std::optional<QString> systemId;  // the hardware address; no line without one
};

// "Date: ", "Exception Type: ", "OS: ", "App Name: Tidemarker", "App Version: ",
// "App Build Date: ", "System ID: " (only with an address), then an empty line.
QStringList SystemLines(const Facts& facts);
// "Call Stack:" and one cleaned line per reported frame name.
QStringList CallStackLines(const QStringList& frameNames);
// The system lines and the call-stack lines joined by `lineEnd`, no line end at the end.
QString ReportText(const QStringList& systemLines, const QStringList& callStack, const QString& lineEnd);

// The hardware address of the first network interface that is not the
// loopback and has one; none when there is no such interface.
std::optional<QString> SystemId();

// The send options of the crash window.
enum SendOption { DontSend = 0, SendReport = 1, SendWithFeedback = 2 };
// Option 2: "Email: <email>", "Comments:<comment>", ""; option 1: "Email: <email>", "";
// else nothing. The comment stays one element, line breaks and all.
QStringList ContactLines(int option, const QString& email, const QString& comment);
// The copy of a report that could not be sent: the three blocks, the HTTP
// error and status codes and the reply page, every line end CR LF.
QString ClipboardText(const QStringList& contact, const QStringList& system, const QStringList& callStack,
                      int errorCode, int statusCode, const QString& reply);

}  // namespace tide::CrashReport

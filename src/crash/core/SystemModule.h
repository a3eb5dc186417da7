#pragma once
// The system's name for the crash report, and the post of a report to the
// maker's form-mail endpoint.
#include "platform/core/ScopedSetting.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QUrl>

#include <utility>

class QNetworkReply;

namespace tide {

// The text the endpoint's reply page holds when it accepted a form.
inline constexpr char kFeedbackTitle[] = "Tidemarker - Feeback submitted successfully";

// The HTTP client of one form post. It waits for the reply with the event
// loop running, so the window stays live, and gives up after a stall, after
// a time limit on the whole post, or when stopped.
class FormPostClient {
public:
  // Posts `body` as "application/x-www-form-urlencoded" and returns the
  // reply's body (empty when none arrived). Gives up when nothing moves for
  // `stallMilliseconds` or when the whole post has taken
  // `timeLimitMilliseconds`, however steadily bytes still arrive. Redirects
  // are not followed.
  QString post(const QUrl& url, const QByteArray& body, int stallMilliseconds, int timeLimitMilliseconds);
  // Ends a post that is waiting, from an event handled during its wait; it
  // then returns as a failed post does. Nothing happens when none waits.
  void stop();
  // The last request's error (0 none; the network library's numbering) and
  // its HTTP status (0 when no reply arrived).
  int errorCode() const { return mErrorCode; }
  int httpStatusCode() const { return mHttpStatusCode; }

private:
  int mErrorCode = 0;
  int mHttpStatusCode = 0;
  QPointer<QNetworkReply> mWaiting;
};

namespace SystemModule {

// The system the program runs on, in one line: the distribution's name as
// its os-release file gives it, then the kernel's type and release
// ("Debian GNU/Linux 12 (bookworm), linux 6.1.0-18-amd64"); the kernel alone
// where the distribution has no name.
QString SystemVersion();

// The named fields of a feedback post, in order: the six fixed fields, then
// every line of the three lists under its number ("000", "001", ...), each
// value followed by one blank. Of the third list only the first 101 and the
// last 100 lines go when it is longer than 201 lines; numbers stay by position.
using FormFields = QList<std::pair<QString, QString>>;
FormFields FeedbackFields(const QString& subject, const QStringList& first, const QStringList& second,
                          const QStringList& third);
// "name=value" pairs joined by "&", names and values percent-encoded.
QByteArray FormBody(const FormFields& fields);

// Posts the lists to the feedback endpoint; `reply` receives the reply page.
// True only when the endpoint answered with a 2xx status and a page holding
// the title text. With no client given it makes its own for this call.
bool SendFeedback(const QString& subject, const QStringList& first, const QStringList& second, const QStringList& third,
                  QString& reply, FormPostClient* client = nullptr);

// Build settings of the post: the endpoint and the recipient address.
QString FeedbackFormURL();
QString FeedbackRecipient();

// Tests point the post at a local server and shorten its time-outs.
// Empty / 0 fields keep the build's values. Returns the previous overrides.
struct FeedbackOverrides {
  QString formUrl;
  int stallMilliseconds = 0;
  int timeLimitMilliseconds = 0;
};
FeedbackOverrides setFeedbackOverrides(FeedbackOverrides overrides);
// The overrides in force for as long as it lives.
using ScopedFeedbackOverrides = ScopedSetting<FeedbackOverrides, &setFeedbackOverrides>;

// The stall time-out of the post: 10 seconds unless overridden.
int FeedbackStallMilliseconds();
// The longest the whole post may take: 30 seconds unless overridden.
int FeedbackTimeLimitMilliseconds();

}  // namespace SystemModule
}  // namespace tide

#include "crash/core/SystemModule.h"

#include "TideWebAddresses.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace tide {

QString FormPostClient::post(const QUrl& url, const QByteArray& body, int stallMilliseconds,
                             int timeLimitMilliseconds) {
  mErrorCode = 0;
  mHttpStatusCode = 0;
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Aborts the request once no data has moved for this long; any progress restarts it.
  request.setTransferTimeout(stallMilliseconds);
  QNetworkReply* reply = manager.post(request, body);
  // A server that sends a byte now and then keeps the stall time-out from
  // ever expiring, and the user waits with the crash window's OK disabled:
  // this bounds the whole post.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
  deadline.start(timeLimitMilliseconds);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  mWaiting = reply;
  if (!reply->isFinished()) loop.exec();
  mWaiting = nullptr;
  deadline.stop();
  mErrorCode = static_cast<int>(reply->error());
  mHttpStatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString text = reply->isOpen() ? QString::fromUtf8(reply->readAll()) : QString();
  delete reply;
  return text;
}

void FormPostClient::stop() {
  if (mWaiting && !mWaiting->isFinished()) mWaiting->abort();
}

namespace SystemModule {
namespace {

FeedbackOverrides& overrides() {
  static FeedbackOverrides o;
  return o;
}

QString lineNumber(int64_t n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

}  // namespace

QString SystemVersion() {
  const QString kernel = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
  const QString product = QSysInfo::prettyProductName();
  // Without an os-release file Qt names the kernel itself: it is not said twice.
  if (product.isEmpty() || product.contains(QSysInfo::kernelVersion())) return kernel;
  return product + QStringLiteral(", ") + kernel;
}

FormFields FeedbackFields(const QString& subject, const QStringList& first, const QStringList& second,
                          const QStringList& third) {
  FormFields fields;
  fields.append({QStringLiteral("recipient"), FeedbackRecipient()});
  fields.append({QStringLiteral("subject"), subject});
  fields.append({QStringLiteral("email"), FeedbackRecipient()});
  fields.append({QStringLiteral("realname"), QStringLiteral("Tidemarker Feedback")});
  fields.append({QStringLiteral("title"), QString::fromLatin1(kFeedbackTitle)});
  fields.append({QStringLiteral("sort"), QStringLiteral("alphabetic")});
  int64_t n = 0;
  for (const QStringList* list : {&first, &second})
    for (const QString& line : *list) fields.append({lineNumber(n++), line + u' '});
  // A long stack keeps its first and its last lines; the numbers stay those
  // of the lines' positions, so the gap shows.
  const int64_t last = third.size() - 1;
  constexpr int64_t kKeep = 100;
  for (int64_t i = 0; i <= std::min(last - kKeep, kKeep); ++i)
    fields.append({lineNumber(n + i), third[static_cast<qsizetype>(i)] + u' '});
  for (int64_t i = std::max<int64_t>(0, last - kKeep + 1); i <= last; ++i)
    fields.append({lineNumber(n + i), third[static_cast<qsizetype>(i)] + u' '});
  return fields;
}

QByteArray FormBody(const FormFields& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    // Every sign but the unreserved ones is encoded: a "+" left alone would
    // arrive as a blank, an "&" or "=" would split the field.
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

bool SendFeedback(const QString& subject, const QStringList& first, const QStringList& second, const QStringList& third,
                  QString& reply, FormPostClient* client) {
  FormPostClient own;
  if (!client) client = &own;
  const QByteArray body = FormBody(FeedbackFields(subject, first, second, third));
  reply = client->post(QUrl(FeedbackFormURL()), body, FeedbackStallMilliseconds(), FeedbackTimeLimitMilliseconds());
  // An error page may echo the form's title: only an accepted request counts.
  const int status = client->httpStatusCode();
  return status >= 200 && status <= 299 && reply.contains(QLatin1String(kFeedbackTitle));
}

QString FeedbackFormURL() {
  return overrides().formUrl.isEmpty() ? QStringLiteral(TIDE_FEEDBACK_FORM_URL) : overrides().formUrl;
}

QString FeedbackRecipient() { return QStringLiteral(TIDE_FEEDBACK_RECIPIENT); }

FeedbackOverrides setFeedbackOverrides(FeedbackOverrides o) { return std::exchange(overrides(), std::move(o)); }

int FeedbackStallMilliseconds() { return overrides().stallMilliseconds > 0 ? overrides().stallMilliseconds : 10000; }

int FeedbackTimeLimitMilliseconds() {
  return overrides().timeLimitMilliseconds > 0 ? overrides().timeLimitMilliseconds : 30000;
}

}  // namespace SystemModule
}  // namespace tide

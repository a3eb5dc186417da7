#include "crash/core/SystemModule.h"

#include "platform/core/TextNumber.h"
#include "TideWebAddresses.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>

#include <algorithm>
#include <cstring>

namespace tide {

QString FormPostClient::post(const QUrl& url, const QByteArray& body, int stallMilliseconds) {
  errorCode_ = 0;
  httpStatusCode_ = 0;
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Aborts the request once no data has moved for this long; any progress restarts it.
  request.setTransferTimeout(stallMilliseconds);
  QNetworkReply* reply = manager.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  errorCode_ = static_cast<int>(reply->error());
  httpStatusCode_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString text = reply->isOpen() ? QString::fromUtf8(reply->readAll()) : QString();
  delete reply;
  return text;
}

namespace SystemModule {
namespace {

FeedbackOverrides& overrides() {
  static FeedbackOverrides o;
  return o;
}

uint32_t readU32(const QByteArray& record, qsizetype offset) {
  if (record.size() < offset + 4) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(record.constData() + offset);
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

QString lineNumber(int64_t n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

}  // namespace

QString WindowsVersionName(int64_t major, int64_t minor, int64_t build, const QString& servicePack) {
  const int64_t v = saturatingAdd(saturatingMul(major, 100), minor);
  QString name = QStringLiteral("Windows");
  if (v >= 300 && v <= 399)
    name = QStringLiteral("Windows NT 3.51");
  else if (v == 400)
    name = QStringLiteral("Windows 95/NT 4.0");
  else if (v == 410)
    name = QStringLiteral("Windows 98");
  else if (v == 490)
    name = QStringLiteral("Windows Me");
  else if (v == 500)
    name = QStringLiteral("Windows 2000");
  else if (v == 501)
    name = QStringLiteral("Windows XP");
  else if (v == 502)
    name = QStringLiteral("Windows Server 2003");
  else if (v == 600)
    name = QStringLiteral("Windows Vista");
  else if (v == 601)
    name = QStringLiteral("Windows 7");
  else if (v == 602)
    name = QStringLiteral("Windows 8");
  return name + QStringLiteral(" Build ") + QString::number(build) + u' ' + servicePack.trimmed();
}

VersionRecord ParseVersionRecord(const QByteArray& record, bool wide) {
  VersionRecord r;
  r.major = readU32(record, 4);
  r.minor = readU32(record, 8);
  r.build = readU32(record, 12);
  constexpr qsizetype kText = 20;
  if (wide) {
    QString text;
    for (qsizetype i = kText; i + 1 < record.size() && i < kText + 256; i += 2) {
      const char16_t c =
          static_cast<char16_t>(static_cast<unsigned char>(record[i]) | static_cast<unsigned char>(record[i + 1]) << 8);
      if (c == 0) break;
      text += QChar(c);
    }
    r.servicePack = text.trimmed();
  } else {
    const QByteArray bytes = record.mid(kText, 128);
    const qsizetype end = bytes.indexOf('\0');
    r.servicePack = QString::fromLocal8Bit(end < 0 ? bytes : bytes.left(end)).trimmed();
  }
  return r;
}

QString SystemVersion() {
  // Only Windows has the version record; elsewhere the line says truthfully
  // which system it is instead of naming a Windows that is not there.
  const QString kernel = QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion();
  const QString product = QSysInfo::prettyProductName();
  if (product.isEmpty() || product.contains(QSysInfo::kernelVersion())) return product.isEmpty() ? kernel : product;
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
  reply = client->post(QUrl(FeedbackFormURL()), body, FeedbackStallMilliseconds());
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

}  // namespace SystemModule
}  // namespace tide

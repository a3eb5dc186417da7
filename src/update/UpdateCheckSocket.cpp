#include "update/UpdateCheckSocket.h"

#include "platform/Desktop.h"
#include "platform/MessageService.h"
#include "update/core/VersionFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace tide {

UpdateCheckSocket::UpdateCheckSocket(QObject* parent) : QObject(parent) {}

UpdateCheckSocket::~UpdateCheckSocket() {
  // Deleting the manager aborts a request still under way; its end is no
  // answer. It goes here, before the rest of the check it would report to.
  if (reply_) reply_->disconnect(this);
  delete manager_;
}

void UpdateCheckSocket::CheckUpdate(bool reportNewOnly, bool developmentChannel) {
  mReportNewOnly = reportNewOnly;
  const QUrl url(AboutModule::VersionFileURL(developmentChannel));
  const bool viaProxy = proxy_.UseProxy;
  const bool withCredentials = viaProxy && proxy_.UseProxyAuthentication;
  // A port that does not fit would wrap around to some other port.
  if ((viaProxy && !IsValidProxyPort(proxy_.ProxyPort)) || !url.isValid()) {
    Finish();
    return;
  }
  manager_ = new QNetworkAccessManager(this);
  const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  // Never the system's or the environment's proxy: only the one the user set.
  QNetworkProxy proxy(QNetworkProxy::NoProxy);
  if (viaProxy) {
    proxy = QNetworkProxy(QNetworkProxy::HttpProxy, proxy_.ProxyIP, static_cast<quint16>(proxy_.ProxyPort));
    // The tunnel's CONNECT carries them, in UTF-8: Qt's own answer to a
    // challenge would send Latin-1 and turn what it cannot hold into "?".
    if (withCredentials && https)
      proxy.setRawHeader("Proxy-Authorization",
                         AboutModule::ProxyAuthorization(proxy_.ProxyUsername, proxy_.ProxyPassword));
  }
  manager_->setProxy(proxy);

  QNetworkRequest request(url);
  // A redirection is an answer like any other that is not the file: it ends the check.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  if (withCredentials && !https) {
    // Plain http talks to the proxy itself, so the header stops there.
    request.setRawHeader("Proxy-Authorization",
                         AboutModule::ProxyAuthorization(proxy_.ProxyUsername, proxy_.ProxyPassword));
  }
  reply_ = manager_->get(request);
  QNetworkReply* reply = reply_;
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    if (reply != reply_ || tooLarge_) return;
    if (received > AboutModule::kMaxVersionFileBytes || total > AboutModule::kMaxVersionFileBytes) {
      tooLarge_ = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { ReplyFinished(reply); });
  // A server that sends a byte now and then would keep a per-transfer time-out
  // from ever expiring: this one bounds the whole check.
  deadline_ = new QTimer(this);
  deadline_->setSingleShot(true);
  connect(deadline_, &QTimer::timeout, this, [this, reply] {
    if (reply == reply_) reply->abort();
  });
  deadline_->start(timeLimit_);
}

void UpdateCheckSocket::ReplyFinished(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply != reply_) return;
  reply_ = nullptr;
  if (deadline_) deadline_->stop();
  // Only a whole answer counts: one cut short, timed out or refused (even with
  // a status and part of a body already read) ends the check without a word.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!released_ && !tooLarge_ && reply->error() == QNetworkReply::NoError && status.isValid()) {
    const QByteArray content = reply->read(AboutModule::kMaxVersionFileBytes + 1);
    if (content.size() <= AboutModule::kMaxVersionFileBytes)
      Event_PageReceived(reply->url().toString(), status.toInt(), reply->rawHeaderPairs(), content);
  }
  Finish();
}

void UpdateCheckSocket::Event_PageReceived(const QString&, int httpStatus, const HeaderList&,
                                           const QByteArray& content) {
  if (httpStatus != 200) return;
  VersionParts online;
  if (!AboutModule::ReadVersionFile(content, online)) return;
  const AboutModule::UpdateReport report =
      AboutModule::ReportFor(online, AboutModule::CurrentVersion(), mReportNewOnly);
  if (!report.show) return;

  MessageRequest box;
  box.title = QStringLiteral("Tidemarker");
  box.icon = MessageIcon::Note;
  box.text = report.message;
  box.explanation = report.explanation;
  box.buttons = {QStringLiteral("OK")};
  if (report.offerWebsite) box.buttons << QStringLiteral("Visit Website");
  box.defaultButton = 0;
  // Escape and the window's close button leave it as "OK" does.
  box.cancelButton = 0;
  dialogOpen_ = true;
  const int pressed = MessageService::show(box);
  dialogOpen_ = false;
  if (report.offerWebsite && pressed == 1) desktop::openUrl(QUrl(report.websiteAddress));
}

void UpdateCheckSocket::Finish() {
  if (manager_) {
    manager_->deleteLater();
    manager_ = nullptr;
  }
  done_ = true;
  emit Done();
  if (released_) deleteLater();
}

void UpdateCheckSocket::Release() {
  released_ = true;
  if (reply_) {
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->abort();
    reply->deleteLater();
  }
  // Its own dialog is still open further up the stack: it goes when that closes.
  if (!dialogOpen_) deleteLater();
}

}  // namespace tide

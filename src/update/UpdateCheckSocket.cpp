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
  if (mReply) mReply->disconnect(this);
  delete mManager;
}

void UpdateCheckSocket::CheckUpdate(bool reportNewOnly, bool developmentChannel) {
  mReportNewOnly = reportNewOnly;
  const QUrl url(AboutModule::VersionFileURL(developmentChannel));
  const bool viaProxy = mProxy.UseProxy;
  const bool withCredentials = viaProxy && mProxy.UseProxyAuthentication;
  // A port that does not fit would wrap around to some other port.
  if ((viaProxy && !IsValidProxyPort(mProxy.ProxyPort)) || !url.isValid()) {
    Finish();
    return;
  }
  mManager = new QNetworkAccessManager(this);
  const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  // Never the system's or the environment's proxy: only the one the user set.
  QNetworkProxy proxy(QNetworkProxy::NoProxy);
  if (viaProxy) {
    proxy = QNetworkProxy(QNetworkProxy::HttpProxy, mProxy.ProxyIP, static_cast<quint16>(mProxy.ProxyPort));
    // The tunnel's CONNECT carries them, in UTF-8: Qt's own answer to a
    // challenge would send Latin-1 and turn what it cannot hold into "?".
    if (withCredentials && https)
      proxy.setRawHeader("Proxy-Authorization",
                         AboutModule::ProxyAuthorization(mProxy.ProxyUsername, mProxy.ProxyPassword));
  }
  mManager->setProxy(proxy);

  QNetworkRequest request(url);
  // A redirection is an answer like any other that is not the file: it ends the check.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  if (withCredentials && !https) {
    // Plain http talks to the proxy itself, so the header stops there.
    request.setRawHeader("Proxy-Authorization",
                         AboutModule::ProxyAuthorization(mProxy.ProxyUsername, mProxy.ProxyPassword));
  }
  mReply = mManager->get(request);
  QNetworkReply* reply = mReply;
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    if (reply != mReply || mTooLarge) return;
    if (received > AboutModule::kMaxVersionFileBytes || total > AboutModule::kMaxVersionFileBytes) {
      mTooLarge = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { ReplyFinished(reply); });
  // A server that sends a byte now and then would keep a per-transfer time-out
  // from ever expiring: this one bounds the whole check.
  mDeadline = new QTimer(this);
  mDeadline->setSingleShot(true);
  connect(mDeadline, &QTimer::timeout, this, [this, reply] {
    if (reply == mReply) reply->abort();
  });
  mDeadline->start(mTimeLimit);
}

void UpdateCheckSocket::ReplyFinished(QNetworkReply* reply) {
  reply->deleteLater();
  if (reply != mReply) return;
  mReply = nullptr;
  if (mDeadline) mDeadline->stop();
  // Only a whole answer counts: one cut short, timed out or refused (even with
  // a status and part of a body already read) ends the check without a word.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!mReleased && !mTooLarge && reply->error() == QNetworkReply::NoError && status.isValid()) {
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
  mDialogOpen = true;
  const int pressed = MessageService::show(box);
  mDialogOpen = false;
  if (report.offerWebsite && pressed == 1) desktop::openUrl(QUrl(report.websiteAddress));
}

void UpdateCheckSocket::Finish() {
  if (mManager) {
    mManager->deleteLater();
    mManager = nullptr;
  }
  mDone = true;
  emit Done();
  if (mReleased) deleteLater();
}

void UpdateCheckSocket::Release() {
  mReleased = true;
  if (mReply) {
    QNetworkReply* reply = mReply;
    mReply = nullptr;
    reply->abort();
    reply->deleteLater();
  }
  // Its own dialog is still open further up the stack: it goes when that closes.
  if (!mDialogOpen) deleteLater();
}

}  // namespace tide

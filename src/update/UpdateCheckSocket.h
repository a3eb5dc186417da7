#pragma once
// One update check: asks for the version file with the settings it was given,
// and answers when the reply arrives through the event loop.
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <cstdint>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace tide {

class UpdateCheckSocket : public QObject {
  Q_OBJECT
public:
  using HeaderList = QList<QPair<QByteArray, QByteArray>>;

  explicit UpdateCheckSocket(QObject* parent = nullptr);
  ~UpdateCheckSocket() override;

  // Goes through the HTTP proxy at address:port. A port outside 1-65535 makes
  // the check end without asking anything, rather than reach another port.
  void SetProxy(const QString& address, int64_t port);
  // Goes straight to the web server (the default): address "" and port 0.
  void SetNoProxy();
  // Credentials for the proxy, sent with the first request as "Proxy-Authorization"
  // (UTF-8 of user ":" password): on the request itself for a plain http address,
  // on the tunnel's CONNECT for https, so the web server never sees them. A proxy
  // that still asks has refused them, and the check ends.
  void SetProxyCredentials(const QString& user, const QByteArray& password);
  // How long the whole check may take, from the request to the last byte of the
  // answer, however slowly the bytes arrive. kTimeLimit unless set before CheckUpdate.
  void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
  static constexpr std::chrono::milliseconds kTimeLimit{30000};

  // Stores reportNewOnly and starts the GET of the version file (the
  // development channel's when developmentChannel); returns at once.
  virtual void CheckUpdate(bool reportNewOnly, bool developmentChannel);
  // A page arrived: compares its version with the running one and shows the
  // outcome (only a newer version when mReportNewOnly).
  virtual void Event_PageReceived(const QString& url, int httpStatus, const HeaderList& headers,
                                  const QByteArray& content);

  // Replaced by a newer check: stops listening and goes away, but not before
  // its own dialog (if one is open) has closed.
  void Release();
  bool DialogOpen() const { return dialogOpen_; }
  // True once the check has ended, whatever the outcome.
  bool IsDone() const { return done_; }

  bool mReportNewOnly = false;

signals:
  // The check has ended: answered, silent or failed.
  void Done();

private:
  void ReplyFinished(QNetworkReply* reply);
  void Finish();

  QNetworkAccessManager* manager_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  bool viaProxy_ = false;
  QString proxyAddress_;
  int64_t proxyPort_ = 0;
  bool useProxyCredentials_ = false;
  QString proxyUser_;
  QByteArray proxyPassword_;
  std::chrono::milliseconds timeLimit_ = kTimeLimit;
  QTimer* deadline_ = nullptr;
  bool tooLarge_ = false;
  bool dialogOpen_ = false;
  bool released_ = false;
  bool done_ = false;
};

}  // namespace tide

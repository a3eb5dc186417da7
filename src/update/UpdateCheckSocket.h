#pragma once
// One update check: asks for the version file with the settings it was given,
// and answers when the reply arrives through the event loop.
#include "prefs/core/AppPrefs.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>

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

  // Keeps the proxy settings of options. With UseProxy the check goes through
  // the HTTP proxy at ProxyIP:ProxyPort; a port outside 1-65535 makes it end
  // without asking anything, rather than reach another port. With
  // UseProxyAuthentication as well, the first request carries the credentials
  // as "Proxy-Authorization" (UTF-8 of user ":" password): on the request itself
  // for a plain http address, on the tunnel's CONNECT for https, so the web
  // server never sees them. A proxy that still asks has refused them, and the
  // check ends.
  void SetProxy(const UpdateCheckOptions& options) { mProxy = options; }
  // Goes straight to the web server (the default).
  void SetNoProxy() { mProxy = {}; }
  // How long the whole check may take, from the request to the last byte of the
  // answer, however slowly the bytes arrive. kTimeLimit unless set before CheckUpdate.
  void SetTimeLimit(std::chrono::milliseconds limit) { mTimeLimit = limit; }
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
  bool DialogOpen() const { return mDialogOpen; }
  // True once the check has ended, whatever the outcome.
  bool IsDone() const { return mDone; }

  bool mReportNewOnly = false;

signals:
  // The check has ended: answered, silent or failed.
  void Done();

private:
  void ReplyFinished(QNetworkReply* reply);
  void Finish();

  QNetworkAccessManager* mManager = nullptr;
  QNetworkReply* mReply = nullptr;
  UpdateCheckOptions mProxy;
  std::chrono::milliseconds mTimeLimit = kTimeLimit;
  QTimer* mDeadline = nullptr;
  bool mTooLarge = false;
  bool mDialogOpen = false;
  bool mReleased = false;
  bool mDone = false;
};

}  // namespace tide

#include "update/UpdateCheck.h"

#include "prefs/core/AppPrefs.h"
#include "update/UpdateCheckSocket.h"

#include <QCoreApplication>
#include <QPointer>

namespace tide::AboutModule {
namespace {
// mUpdateCheckSocket: keeps the latest check alive while its answer is awaited.
QPointer<UpdateCheckSocket>& mUpdateCheckSocket() {
  static QPointer<UpdateCheckSocket> socket;
  return socket;
}
}  // namespace

void CheckUpdate(bool reportNewOnly) {
  // The application object carries the preference properties.
  const auto* prefs = dynamic_cast<const AppPrefs*>(QCoreApplication::instance());
  if (!prefs) return;

  auto* socket = new UpdateCheckSocket;
  if (UpdateCheckSocket* previous = mUpdateCheckSocket()) previous->Release();
  mUpdateCheckSocket() = socket;
  // Everything the check needs is copied now: a caller may change the
  // preferences right after this returns without touching the check.
  if (prefs->Pref_UseProxy) {
    socket->SetProxy(prefs->Pref_ProxyIP, prefs->Pref_ProxyPort);
    if (prefs->Pref_UseProxyAuthentication)
      socket->SetProxyCredentials(prefs->Pref_ProxyUsername, prefs->Pref_ProxyPassword);
  } else {
    socket->SetNoProxy();
  }
  socket->CheckUpdate(reportNewOnly, prefs->Pref_UpdateCheckBeta);
}

UpdateCheckSocket* CurrentUpdateCheckSocket() { return mUpdateCheckSocket(); }

}  // namespace tide::AboutModule

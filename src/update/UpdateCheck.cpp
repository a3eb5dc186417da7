#include "update/UpdateCheck.h"

#include "update/UpdateCheckSocket.h"

#include <QPointer>

namespace tide::AboutModule {
namespace {
// mUpdateCheckSocket: keeps the latest check alive while its answer is awaited.
QPointer<UpdateCheckSocket>& mUpdateCheckSocket() {
  static QPointer<UpdateCheckSocket> socket;
  return socket;
}
}  // namespace

void CheckUpdate(bool reportNewOnly, const UpdateCheckOptions& options) {
  auto* socket = new UpdateCheckSocket;
  if (UpdateCheckSocket* previous = mUpdateCheckSocket()) previous->Release();
  mUpdateCheckSocket() = socket;
  // The socket copies what it needs: the caller's options may change right
  // after this returns without touching the check.
  socket->SetProxy(options);
  socket->CheckUpdate(reportNewOnly, options.UpdateCheckBeta);
}

UpdateCheckSocket* CurrentUpdateCheckSocket() { return mUpdateCheckSocket(); }

}  // namespace tide::AboutModule

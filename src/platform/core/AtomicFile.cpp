#include "platform/core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

namespace tide {

namespace {

int errnoOr(int fallback) { return errno ? errno : fallback; }

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, int& err, const AtomicWriteOptions& options) {
  err = 0;
  if (options.makeFolder) {
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
      err = errnoOr(ENOENT);
      return false;
    }
  }
  QSaveFile file(path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    err = errnoOr(EACCES);
    return false;
  }
  if (options.permissions != QFileDevice::Permissions{} && !file.setPermissions(options.permissions)) {
    err = errnoOr(EPERM);
    file.cancelWriting();
    return false;
  }
  errno = 0;
  // write() only fills Qt's buffer; the disk answers at flush(), and commit()
  // would rename a short temporary over the good file if we did not ask first.
  if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
    err = errnoOr(EIO);
    file.cancelWriting();
    return false;
  }
  errno = 0;
  if (!file.commit()) {
    err = errnoOr(EIO);
    return false;
  }
  return true;
}

}  // namespace tide

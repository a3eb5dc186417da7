/*
 * Reads a small regular file whole, opened by path, relative to an open folder, or after a walk to
 * the name; every route ends in readOpened, which judges the descriptor actually opened with
 * fstat, reads at most cap bytes and closes the descriptor on every return.
 */
#include "platform/core/SmallFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide {
namespace {

// Reads the file `fd` was opened on (-1: the open failed, errno says why) and closes it.
bool readOpened(int fd, qint64 cap, QByteArray& bytes, int& err) {
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st {};
  // If fstat fails, st stays zeroed, so the error is EFBIG; a fifo or a file of cap+1 bytes also
  // gets EFBIG.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EFBIG;
    ::close(fd);
    return false;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    err = EIO;
    return false;
  }
  // One byte past cap is asked for so a file grown since fstat shows: with cap 10, 11 bytes read
  // gives EIO.
  bytes = file.read(cap + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > cap) {
    err = EIO;
    return false;
  }
  return true;
}

}  // namespace

bool readSmallFile(const QString& path, qint64 cap, QByteArray& bytes, int& err) {
  return readSmallFile(QFile::encodeName(path), cap, bytes, err);
}

bool readSmallFile(const QByteArray& native, qint64 cap, QByteArray& bytes, int& err) {
  return readOpened(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), cap, bytes, err);
}

bool readSmallFileAt(int folder, const QByteArray& name, qint64 cap, QByteArray& bytes, int& err) {
  return readOpened(::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW), cap,
                    bytes, err);
}

bool readSmallFileChecked(const QString& path, LastName last, qint64 cap, QByteArray& bytes, int& err,
                          bool& foreignLink) {
  CheckedName file;
  if (const int e = walkToName(path, last, file)) {
    foreignLink = file.foreignLink;
    // Any other walk failure reads as ENOENT, whatever e says.
    err = foreignLink ? e : ENOENT;
    return false;
  }
  foreignLink = false;
  if (!file.exists) {
    err = ENOENT;
    return false;
  }
  return readSmallFileAt(file.folder.get(), file.name, cap, bytes, err);
}

QString foreignLinkReason() { return QStringLiteral("a link on the way to it belongs to another user"); }

}  // namespace tide

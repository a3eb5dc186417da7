#pragma once
// A tmpfs of a few pages mounted on a temporary folder for as long as it
// lives, so a test can fill it up and see what a write does on a full disk.
// Mounting needs root; ready() is false (with the reason in why()) otherwise.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tide::test {

// Makes the file `path` take all the room left on its volume.
inline void fillVolumeWith(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const char block[4096] = {};
  while (::write(fd, block, sizeof block) > 0) {
  }
  while (::write(fd, block, 1) > 0) {
  }
  ::close(fd);
}

class TinyVolume {
public:
  explicit TinyVolume(int kib = 64) {
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(mDir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
      mWhy = QStringLiteral("cannot mount a tmpfs here: ") + QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    mMounted = true;
  }
  ~TinyVolume() {
    if (mMounted) ::umount2(QFile::encodeName(mDir.path()).constData(), MNT_DETACH);
  }
  TinyVolume(const TinyVolume&) = delete;
  TinyVolume& operator=(const TinyVolume&) = delete;

  bool ready() const { return mMounted; }
  QString why() const { return mWhy; }
  QString path() const { return mDir.path(); }
  QString file(const QString& name) const { return mDir.filePath(name); }

  // Fills what is left of the volume with one file, so the next write of any
  // size fails for want of space.
  void fill() const { fillVolumeWith(file(QStringLiteral(".filler"))); }

private:
  QTemporaryDir mDir;
  bool mMounted = false;
  QString mWhy;
};

}  // namespace tide::test

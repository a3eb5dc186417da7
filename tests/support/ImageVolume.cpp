#include "support/ImageVolume.h"

#include "support/RunTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tide::test {
namespace {

// Descriptors of the processes that hold `file` open (a FUSE volume's
// daemon holds its image), taken while they run so that their ends can be
// waited for without a pid that may be given to another process.
std::vector<int> holdersOf(const QString& file) {
  const QByteArray target = QFile::encodeName(QFileInfo(file).canonicalFilePath());
  std::vector<int> holders;
  DIR* proc = ::opendir("/proc");
  if (!proc) return holders;
  while (const dirent* e = ::readdir(proc)) {
    const QByteArray pid(e->d_name);
    bool numeric = false;
    const int id = pid.toInt(&numeric);
    if (!numeric || id == ::getpid()) continue;
    const QByteArray fdFolder = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdFolder.constData());
    if (!fds) continue;
    bool holds = false;
    while (const dirent* f = ::readdir(fds)) {
      char link[PATH_MAX];
      const QByteArray at = fdFolder + '/' + f->d_name;
      const ssize_t n = ::readlink(at.constData(), link, sizeof link);
      if (n > 0 && QByteArray(link, n) == target) {
        holds = true;
        break;
      }
    }
    ::closedir(fds);
    if (!holds) continue;
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, id, 0));
    if (pidFd >= 0) holders.push_back(pidFd);
  }
  ::closedir(proc);
  return holders;
}

// Waits until the process ends (its descriptor becomes readable) and closes it.
bool waitForEnd(int pidFd) {
  pollfd p{pidFd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, 120 * 1000);  // only a hung daemon takes that long
  } while (rc < 0 && errno == EINTR);
  ::close(pidFd);
  return rc > 0;
}

}  // namespace

QString ImageVolume::make(const Recipe& recipe) {
  const QString format = findSystemTool(recipe.formatTool);
  const QString mount = findSystemTool(recipe.mountTool);
  if (format.isEmpty())
    return QString::fromLatin1(recipe.formatTool) + QStringLiteral(" is not installed") + recipe.formatMissing;
  if (mount.isEmpty()) return QString::fromLatin1(recipe.mountTool) + QStringLiteral(" is not installed");
  if (!mDir.isValid()) return QStringLiteral("no temporary folder");
  const QString mountPoint = path();
  {
    QFile f(image());
    if (!f.open(QIODevice::WriteOnly) || !f.resize(recipe.imageBytes)) return QStringLiteral("image not created");
  }
  if (!QDir().mkpath(mountPoint)) return QStringLiteral("mount point not created");
  QString output;
  if (!runTool(format, recipe.formatArgs + QStringList{image()}, &output))
    return QString::fromLatin1(recipe.formatTool) + QStringLiteral(" failed: ") + output;
  mRecipe = recipe;
  return mountImage();
}

QString ImageVolume::mountImage() {
  const QString mount = findSystemTool(mRecipe.mountTool);
  QString output;
  // A FUSE mount (ntfs-3g) stays behind as the volume's daemon; the wait ends
  // once the tool itself has exited.
  if (!runTool(mount, mRecipe.mountArgs + QStringList{image(), path()}, &output))
    return QString::fromLatin1(mRecipe.mountTool) + QStringLiteral(" failed: ") + output;
  mMounted = isMountPoint(path());
  if (!mMounted) return QString::fromLatin1(mRecipe.mountTool) + QStringLiteral(" did not mount the image");
  return {};
}

void ImageVolume::unmount() {
  if (!mMounted) return;
  const QString mountPoint = path();
  for (const QStringList& t : mRecipe.unmountTries) {
    const QString tool = findSystemTool(t.first().toLatin1().constData());
    if (tool.isEmpty()) continue;
    QString ignored;
    runTool(tool, t.mid(1) + QStringList{mountPoint}, &ignored);
    if (!isMountPoint(mountPoint)) break;
  }
  mMounted = isMountPoint(mountPoint);
}

QString ImageVolume::remount() {
  if (!mMounted) return QStringLiteral("not mounted");
  // ntfs-3g writes out what it holds as its daemon ends, after umount has
  // returned: a mount before that would read the image half written.
  std::vector<int> holders = holdersOf(image());
  unmount();
  bool ended = true;
  for (const int holder : holders) ended = waitForEnd(holder) && ended;
  if (mMounted) return QStringLiteral("the volume could not be unmounted");
  if (!ended) return QStringLiteral("the volume's daemon did not end");
  return mountImage();
}

ImageVolume::~ImageVolume() {
  unmount();
  // QTemporaryDir removes the image and the empty mount point.
}

QString ImageVolume::path() const { return mDir.filePath(QStringLiteral("mnt")); }

QString ImageVolume::image() const { return mDir.filePath(QStringLiteral("volume.img")); }

}  // namespace tide::test

#include "support/ImageVolume.h"

#include "support/RunTool.h"

#include <QDir>
#include <QFile>

namespace tide::test {

QString ImageVolume::make(const Recipe& recipe) {
  const QString format = findSystemTool(recipe.formatTool);
  const QString mount = findSystemTool(recipe.mountTool);
  if (format.isEmpty())
    return QString::fromLatin1(recipe.formatTool) + QStringLiteral(" is not installed") + recipe.formatMissing;
  if (mount.isEmpty()) return QString::fromLatin1(recipe.mountTool) + QStringLiteral(" is not installed");
  if (!mDir.isValid()) return QStringLiteral("no temporary folder");
  const QString image = mDir.filePath(QStringLiteral("volume.img"));
  const QString mountPoint = path();
  {
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(recipe.imageBytes)) return QStringLiteral("image not created");
  }
  if (!QDir().mkpath(mountPoint)) return QStringLiteral("mount point not created");
  QString output;
  if (!runTool(format, recipe.formatArgs + QStringList{image}, &output))
    return QString::fromLatin1(recipe.formatTool) + QStringLiteral(" failed: ") + output;
  // A FUSE mount (ntfs-3g) stays behind as the volume's daemon; the wait ends
  // once the tool itself has exited.
  if (!runTool(mount, recipe.mountArgs + QStringList{image, mountPoint}, &output))
    return QString::fromLatin1(recipe.mountTool) + QStringLiteral(" failed: ") + output;
  mMounted = isMountPoint(mountPoint);
  if (!mMounted) return QString::fromLatin1(recipe.mountTool) + QStringLiteral(" did not mount the image");
  mUnmountTries = recipe.unmountTries;
  return {};
}

ImageVolume::~ImageVolume() {
  if (!mMounted) return;
  const QString mountPoint = path();
  for (const QStringList& t : mUnmountTries) {
    const QString tool = findSystemTool(t.first().toLatin1().constData());
    if (tool.isEmpty()) continue;
    QString ignored;
    runTool(tool, t.mid(1) + QStringList{mountPoint}, &ignored);
    if (!isMountPoint(mountPoint)) break;
  }
  // QTemporaryDir removes the image and the empty mount point.
}

QString ImageVolume::path() const { return mDir.filePath(QStringLiteral("mnt")); }

}  // namespace tide::test

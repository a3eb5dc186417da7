#include "support/Ext4Volume.h"

#include "support/RunTool.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace tide::test {

std::unique_ptr<Ext4Volume> Ext4Volume::mount(QString* whySkipped) {
  auto fail = [&](const QString& why) {
    if (whySkipped) *whySkipped = QStringLiteral("No ext4 volume: ") + why;
    return std::unique_ptr<Ext4Volume>();
  };
  if (geteuid() != 0) return fail(QStringLiteral("mounting an image needs root"));
  if (access("/dev/loop-control", R_OK | W_OK) != 0)
    return fail(QStringLiteral("/dev/loop-control is missing or not usable (no loop devices)"));
  const QString mkfs = findSystemTool("mkfs.ext4");
  const QString mountTool = findSystemTool("mount");
  if (mkfs.isEmpty()) return fail(QStringLiteral("mkfs.ext4 is not installed (e2fsprogs)"));
  if (mountTool.isEmpty()) return fail(QStringLiteral("mount is not installed"));

  std::unique_ptr<Ext4Volume> volume(new Ext4Volume);
  if (!volume->mDir.isValid()) return fail(QStringLiteral("no temporary folder"));
  const QString image = volume->mDir.filePath(QStringLiteral("volume.img"));
  const QString mountPoint = volume->path();
  {
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(16 * 1024 * 1024)) return fail(QStringLiteral("image not created"));
  }
  if (!QDir().mkpath(mountPoint)) return fail(QStringLiteral("mount point not created"));
  QString output;
  // 256-byte inodes hold the nanoseconds and the years up to 2446 that the
  // tests reason about; a small image would otherwise get 128-byte ones on
  // older mke2fs configurations.
  if (!runTool(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("256"), image},
               &output))
    return fail(QStringLiteral("mkfs.ext4 failed: ") + output);
  if (!runTool(mountTool,
               {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"), QStringLiteral("loop"), image,
                mountPoint},
               &output))
    return fail(QStringLiteral("mount failed: ") + output);
  volume->mMounted = isMountPoint(mountPoint);
  if (!volume->mMounted) return fail(QStringLiteral("mount did not mount the image"));
  return volume;
}

Ext4Volume::~Ext4Volume() {
  if (!mMounted) return;
  // umount lets go of the loop device that "-o loop" set up.
  const QString umount = findSystemTool("umount");
  QString ignored;
  if (!umount.isEmpty() && !runTool(umount, {path()}, &ignored))
    runTool(umount, {QStringLiteral("-l"), path()}, &ignored);
  // QTemporaryDir removes the image and the empty mount point.
}

QString Ext4Volume::path() const { return mDir.filePath(QStringLiteral("mnt")); }

}  // namespace tide::test

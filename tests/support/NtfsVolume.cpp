#include "support/NtfsVolume.h"

#include "support/RunTool.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace tide::test {
namespace {

// Runs a tool and waits for it; the tool's own words when it fails.
bool run(const QString& program, const QStringList& args, QString* error) {
  QString output;
  // ntfs-3g stays behind as the volume's daemon; the wait ends once the tool itself has exited.
  if (runTool(program, args, &output)) return true;
  if (error) *error = program + QStringLiteral(" failed: ") + output;
  return false;
}

}  // namespace

std::unique_ptr<NtfsVolume> NtfsVolume::mount(QString* whySkipped) {
  auto fail = [&](const QString& why) {
    if (whySkipped) *whySkipped = QStringLiteral("No NTFS volume: ") + why;
    return std::unique_ptr<NtfsVolume>();
  };
  if (access("/dev/fuse", R_OK | W_OK) != 0) return fail(QStringLiteral("/dev/fuse is missing or not usable"));
  const QString mkntfs = findSystemTool("mkntfs");
  const QString ntfs3g = findSystemTool("ntfs-3g");
  if (mkntfs.isEmpty()) return fail(QStringLiteral("mkntfs is not installed"));
  if (ntfs3g.isEmpty()) return fail(QStringLiteral("ntfs-3g is not installed"));

  std::unique_ptr<NtfsVolume> volume(new NtfsVolume);
  if (!volume->mDir.isValid()) return fail(QStringLiteral("no temporary folder"));
  const QString image = volume->mDir.filePath(QStringLiteral("volume.img"));
  const QString mountPoint = volume->mDir.filePath(QStringLiteral("mnt"));
  {
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(8 * 1024 * 1024)) return fail(QStringLiteral("image not created"));
  }
  if (!QDir().mkpath(mountPoint)) return fail(QStringLiteral("mount point not created"));
  QString error;
  if (!run(mkntfs, {QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-q"), image}, &error))
    return fail(error);
  if (!run(ntfs3g, {image, mountPoint}, &error)) return fail(error);
  volume->mMounted = isMountPoint(mountPoint);
  if (!volume->mMounted) return fail(QStringLiteral("ntfs-3g did not mount the image"));
  return volume;
}

NtfsVolume::~NtfsVolume() {
  if (!mMounted) return;
  const QString mountPoint = path();
  // umount works for root; fusermount for a user who mounted through FUSE.
  const QStringList tries[] = {
      {findSystemTool("umount"), mountPoint},
      {findSystemTool("fusermount3"), QStringLiteral("-u"), mountPoint},
      {findSystemTool("fusermount"), QStringLiteral("-u"), mountPoint},
      {findSystemTool("umount"), QStringLiteral("-l"), mountPoint},
  };
  for (const QStringList& t : tries) {
    if (t.first().isEmpty()) continue;
    run(t.first(), t.mid(1), nullptr);
    if (!isMountPoint(mountPoint)) break;
  }
  // QTemporaryDir removes the image and the empty mount point.
}

QString NtfsVolume::path() const { return mDir.filePath(QStringLiteral("mnt")); }

}  // namespace tide::test

#include "support/Ext4Volume.h"

#include <unistd.h>

namespace tide::test {

std::unique_ptr<Ext4Volume> Ext4Volume::mount(QString* whySkipped) {
  std::unique_ptr<Ext4Volume> volume(new Ext4Volume);
  QString why;
  if (geteuid() != 0)
    why = QStringLiteral("mounting an image needs root");
  else if (access("/dev/loop-control", R_OK | W_OK) != 0)
    why = QStringLiteral("/dev/loop-control is missing or not usable (no loop devices)");
  else
    why = volume->make({
        .imageBytes = 16 * 1024 * 1024,
        .formatTool = "mkfs.ext4",
        .formatMissing = QStringLiteral(" (e2fsprogs)"),
        // 256-byte inodes hold the nanoseconds and the years up to 2446 that
        // the tests reason about; a small image would otherwise get 128-byte
        // ones on older mke2fs configurations.
        .formatArgs = {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("256")},
        .mountTool = "mount",
        .mountArgs = {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"), QStringLiteral("loop")},
        // umount lets go of the loop device that "-o loop" set up.
        .unmountTries = {{QStringLiteral("umount")}, {QStringLiteral("umount"), QStringLiteral("-l")}},
    });
  if (why.isEmpty()) return volume;
  if (whySkipped) *whySkipped = QStringLiteral("No ext4 volume: ") + why;
  return nullptr;
}

}  // namespace tide::test

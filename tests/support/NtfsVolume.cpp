/*
 * Makes the NTFS volume for a test: it checks /dev/fuse, then gives ImageVolume::make a recipe for
 * an 8 MiB image formatted by mkntfs and mounted by ntfs-3g, and turns any reason it returns into
 * the skip message.
 */
#include "support/NtfsVolume.h"

#include <unistd.h>

namespace tide::test {

std::unique_ptr<NtfsVolume> NtfsVolume::mount(QString* whySkipped, const QStringList& options) {
  std::unique_ptr<NtfsVolume> volume(new NtfsVolume);
  QString why;
  // Without /dev/fuse ntfs-3g cannot mount, so make is not tried; otherwise the options join into
  // one -o argument, e.g. {"a","b"} gives -o a,b.
  if (access("/dev/fuse", R_OK | W_OK) != 0)
    why = QStringLiteral("/dev/fuse is missing or not usable");
  else
    why = volume->make({
        .imageBytes = 8 * 1024 * 1024,
        .formatTool = "mkntfs",
        .formatArgs = {QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-q")},
        .mountTool = "ntfs-3g",
        .mountArgs = options.isEmpty() ? QStringList() : QStringList{QStringLiteral("-o"), options.join(u',')},
        // umount works for root; fusermount for a user who mounted through FUSE.
        .unmountTries = {{QStringLiteral("umount")},
                         {QStringLiteral("fusermount3"), QStringLiteral("-u")},
                         {QStringLiteral("fusermount"), QStringLiteral("-u")},
                         {QStringLiteral("umount"), QStringLiteral("-l")}},
    });
  if (why.isEmpty()) return volume;
  if (whySkipped) *whySkipped = QStringLiteral("No NTFS volume: ") + why;
  return nullptr;
}

}  // namespace tide::test

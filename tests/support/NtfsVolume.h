#pragma once
// A small NTFS volume for tests: an image made with mkntfs and mounted with
// ntfs-3g in a temporary folder, unmounted and removed again when the object
// goes. Where the machine lacks /dev/fuse, ntfs-3g or mkntfs, or the mount is
// refused, mount() returns null and says why, so the test can skip:
//
//   QString why;
//   auto volume = tide::test::NtfsVolume::mount(&why);
//   if (!volume) GTEST_SKIP() << why.toStdString();
#include "support/ImageVolume.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace tide::test {

class NtfsVolume : public ImageVolume {
public:
  // `options` are ntfs-3g's mount options (-o), none by default.
  static std::unique_ptr<NtfsVolume> mount(QString* whySkipped, const QStringList& options = {});

private:
  NtfsVolume() = default;
};

}  // namespace tide::test

#pragma once
// A small NTFS volume for tests: an image made with mkntfs and mounted with
// ntfs-3g in a temporary folder, unmounted and removed again when the object
// goes. Where the machine lacks /dev/fuse, ntfs-3g or mkntfs, or the mount is
// refused, mount() returns null and says why, so the test can skip:
//
//   QString why;
//   auto volume = tide::test::NtfsVolume::mount(&why);
//   if (!volume) GTEST_SKIP() << why.toStdString();
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace tide::test {

class NtfsVolume {
public:
  static std::unique_ptr<NtfsVolume> mount(QString* whySkipped);
  ~NtfsVolume();
  NtfsVolume(const NtfsVolume&) = delete;
  NtfsVolume& operator=(const NtfsVolume&) = delete;

  // The mounted volume's root folder.
  QString path() const;

private:
  NtfsVolume() = default;
  QTemporaryDir mDir;  // holds the image and the mount point
  bool mMounted = false;
};

}  // namespace tide::test

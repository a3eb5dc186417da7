#pragma once
// A small ext4 volume for tests: an image made with mkfs.ext4 and mounted
// through a loop device in a temporary folder, unmounted (the loop device let
// go with it) and removed again when the object goes. The folder a test gets
// from the system may be on any file system (overlay, tmpfs, btrfs), so a
// test that needs ext4's own limits makes one. Where the machine has no loop
// devices, lacks the tools, or refuses the mount (not root), mount() returns
// null and says why, so the test can skip:
//
//   QString why;
//   auto volume = tide::test::Ext4Volume::mount(&why);
//   if (!volume) GTEST_SKIP() << why.toStdString();
#include "support/ImageVolume.h"

#include <QString>
#include <memory>

namespace tide::test {

class Ext4Volume : public ImageVolume {
public:
  static std::unique_ptr<Ext4Volume> mount(QString* whySkipped);

private:
  Ext4Volume() = default;
};

}  // namespace tide::test

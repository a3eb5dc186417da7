#pragma once
// What the tests' mounted volumes share: an image file made in a temporary
// folder, formatted and mounted on a folder beside it for as long as the
// object lives, then unmounted and removed with the folder. Each kind
// (Ext4Volume, NtfsVolume) checks what it needs of the machine first and
// says how its image is formatted, mounted and let go.
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tide::test {

class ImageVolume {
public:
  ~ImageVolume();
  ImageVolume(const ImageVolume&) = delete;
  ImageVolume& operator=(const ImageVolume&) = delete;

  // The mounted volume's root folder.
  QString path() const;

  // Unmounts the volume and mounts its image again, once whatever served it
  // (ntfs-3g's daemon, which writes out what it holds only as it ends) has
  // ended: what the volume shows after is what reached the image. Empty when
  // mounted again, else why not.
  QString remount();

protected:
  struct Recipe {
    qint64 imageBytes;
    const char* formatTool;
    QString formatMissing;   // added to "<tool> is not installed": where to get it, if worth saying
    QStringList formatArgs;  // the image follows them
    const char* mountTool;
    QStringList mountArgs;  // the image and the mount point follow them
    // Tools with their arguments, the mount point following, tried in order
    // until nothing is mounted there any more.
    QList<QStringList> unmountTries;
  };

  ImageVolume() = default;
  // Makes, formats and mounts the image; empty when mounted, else why not.
  QString make(const Recipe& recipe);

private:
  QString image() const;
  QString mountImage();  // empty when mounted, else why not
  void unmount();

  QTemporaryDir mDir;  // holds the image and the mount point
  bool mMounted = false;
  Recipe mRecipe{};
};

}  // namespace tide::test

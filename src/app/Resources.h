#pragma once
// The program's pictures and help text, read from the resources folder beside
// the executable ("<executable name> Resources", else "Resources") the first
// time something asks for them.
//
// A picture is kept once it has loaded. While its files are missing the
// accessor gives a null picture and tries the disk again at most once a second
// (on the injectable clock), so a list painting thousands of rows never reads
// the disk per row. The help text is read once per run.
//
// Main thread only.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;

namespace tide {

// One image at up to three scales (1x, 2x, 3x).
class Picture {
public:
  bool isNull() const;
  // Size in device-independent pixels.
  QSize size() const;
  // The representation at a scale factor 1, 2 or 3; null when that file was missing.
  QImage representation(int scale) const;
  // The representation that suits a display scale, tagged with its own pixel
  // ratio so that drawing it covers size() device-independent pixels.
  QImage best(qreal devicePixelRatio) const;
  QPixmap pixmap(qreal devicePixelRatio) const { return QPixmap::fromImage(best(devicePixelRatio)); }
  QIcon icon() const;
  // Draws at its own size with its top-left corner at `topLeft`; nothing when null.
  void draw(QPainter* painter, const QPoint& topLeft) const;

  static Picture load(const QString& folder, const QString& name);

private:
  QImage reps_[3];
};

namespace resources {
// The folder the resources are read from (it need not exist).
QString folderPath();
// A picture by file name stem, cached as described above.
const Picture& picture(const QString& name);
// Forgets every cached picture and the help text (tests).
void forgetAll();
}  // namespace resources

// The help text ("Help Text.txt"), read once; empty when it could not be read.
QString HelpText();

const Picture& AboutIcon();
const Picture& SplashIcon();
const Picture& calendar_edit();
const Picture& folder_add();
const Picture& page_white_add();
const Picture& cross();
const Picture& folder();
const Picture& folder_alias();
const Picture& page_white();
const Picture& page_white_alias();

}  // namespace tide

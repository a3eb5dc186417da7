/*
 * Loads the program's pictures from PNG files in the resources folder and reads the help text
 * file, keeping both in one function-local static Cache. picture() keeps a loaded picture for the
 * rest of the run. While loading fails, it retries at most once per kRetryMicros; forgetAll()
 * resets everything. pixmapFor and draw pick the representation for a device pixel ratio and show
 * it at the picture's 1x size. ProgramIcon merges two pictures' representations into a QIcon.
 */
#include "controls/Resources.h"

#include "platform/core/Environment.h"
#include "platform/core/SmallFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <map>

namespace tide {

namespace {

constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
constexpr int kMaxPictureSide = 4096;  // pixels
constexpr qint64 kMaxHelpBytes = 4 * 1024 * 1024;
// One second between disk attempts for a picture that has not loaded.
constexpr int64_t kRetryMicros = 1'000'000;

// Reads a file only when it is a regular file of a sane size.
bool readChecked(const QString& path, qint64 cap, QByteArray* out) {
  // The error code is dropped; callers see only success or failure.
  int err = 0;
  return readSmallFile(path, cap, *out, err);
}

// loaded becomes true only for a non-null picture; tried and lastTry throttle the retries of one
// that failed.
struct Slot {
  Picture picture;
  bool loaded = false;
  bool tried = false;
  int64_t lastTry = 0;
};

// helpTooLarge is meaningful only once helpRead is set.
struct Cache {
  std::map<QString, Slot> pictures;
  bool helpRead = false;
  bool helpTooLarge = false;
  QString help;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

namespace resources {

Picture loadPicture(const QString& folder, const QString& name) {
  // Index i holds the (i + 1)x representation.
  static const char* const suffixes[3] = {".png", "@2x.png", "@3x.png"};
  QImage reps[3];
  for (int i = 0; i < 3; ++i) {
    QByteArray bytes;
    if (!readChecked(folder + QLatin1Char('/') + name + QLatin1String(suffixes[i]), kMaxPictureBytes, &bytes)) continue;
    // The size is read from the header before anything is decoded: a small
    // file can unpack into gigabytes, and no picture of ours is that large.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    // An unreadable header gives an invalid size and skips this file like an oversized one.
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) continue;
    QImage img;
    // A failed decode leaves reps[i] null.
    if (reader.read(&img)) reps[i] = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  if (reps[0].isNull()) {
    for (int i = 1; i < 3; ++i) {
      if (reps[i].isNull()) continue;
      // The 1x image is made from the smallest larger file that loaded. A 32x32 @2x or a 48x48 @3x
      // gives 16x16; max(1, ...) keeps a tiny source from scaling to zero.
      reps[0] = reps[i].scaled(std::max(1, reps[i].width() / (i + 1)), std::max(1, reps[i].height() / (i + 1)),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      break;
    }
  }
  // Null entries are dropped here, so no loaded file gives a null picture.
  return Picture::fromRepresentations({reps[0], reps[1], reps[2]});
}

QPixmap pixmapFor(const Picture& picture, qreal devicePixelRatio) {
  if (picture.isNull()) return {};
  const QImage img = picture.bestRepresentation(picture.size(), devicePixelRatio);
  QPixmap pm = QPixmap::fromImage(img);
  // Example: a 16-wide picture whose 32-wide image was chosen gets ratio 2, so the pixmap covers
  // 16 logical pixels.
  pm.setDevicePixelRatio(picture.width() > 0 ? static_cast<qreal>(img.width()) / picture.width() : 1.0);
  return pm;
}

void draw(QPainter* painter, const Picture& picture, const QPoint& topLeft) {
  if (!painter || picture.isNull()) return;
  // A painter without a device is treated as ratio 1.
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  painter->drawImage(QRect(topLeft, picture.size()), picture.bestRepresentation(picture.size(), dpr));
}

QString folderPath() {
  const QString exe = env::executablePath();
  QFileInfo info(exe);
  QString base = info.fileName();
  // "app.exe" and "app" both look for "app Resources".
  if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) base.chop(4);
  const QDir dir = info.absoluteDir();
  const QString named = dir.filePath(base + QStringLiteral(" Resources"));
  if (QFileInfo(named).isDir()) return named;
  const QString plain = dir.filePath(QStringLiteral("Resources"));
  if (QFileInfo(plain).isDir()) return plain;
  // When neither folder exists the named path is still returned; reads from it then simply fail.
  return named;
}

const Picture& picture(const QString& name) {
  // operator[] inserts an empty slot for a new name. std::map keeps the returned reference valid
  // across later inserts, but forgetAll clears it.
  Slot& slot = cache().pictures[name];
  if (slot.loaded) return slot.picture;
  const int64_t now = env::microseconds();
  // The now >= lastTry test makes a clock that went backwards retry at once instead of waiting.
  if (slot.tried && now - slot.lastTry < kRetryMicros && now >= slot.lastTry) return slot.picture;
  slot.tried = true;
  slot.lastTry = now;
  slot.picture = loadPicture(folderPath(), name);
  // A failed load stays unloaded, so later calls retry after the interval.
  slot.loaded = !slot.picture.isNull();
  return slot.picture;
}

void forgetAll() {
  cache().pictures.clear();
  cache().helpRead = false;
  cache().helpTooLarge = false;
  cache().help.clear();
}

}  // namespace resources

QString HelpText() {
  Cache& c = cache();
  if (!c.helpRead) {
    // The flag is set before reading, so a failed read is not repeated until forgetAll.
    c.helpRead = true;
    QByteArray bytes;
    const QString path = HelpTextPath();
    if (readChecked(path, kMaxHelpBytes, &bytes)) {
      c.help = QString::fromUtf8(bytes);
    } else {
      const QFileInfo info(path);
      // Only an existing file over the cap counts as too large; a missing or unreadable file
      // leaves it false.
      c.helpTooLarge = info.isFile() && info.size() > kMaxHelpBytes;
    }
  }
  return c.help;
}

QString HelpTextPath() { return resources::folderPath() + QStringLiteral("/Help Text.txt"); }

bool HelpTextTooLarge() {
  // Forces the read so that helpTooLarge is set.
  HelpText();
  return cache().helpTooLarge;
}

qint64 MaxHelpTextBytes() { return kMaxHelpBytes; }

QIcon ProgramIcon() {
  QIcon icon;
  QList<int> sizes;
  for (const Picture* picture : {&AboutIcon(), &SplashIcon()}) {
    for (const QImage& img : picture->representations()) {
      // AboutIcon is visited first, so where both pictures have an image of the same width, the
      // About icon's is the one added.
      if (sizes.contains(img.width())) continue;
      sizes.append(img.width());
      icon.addPixmap(QPixmap::fromImage(img));
    }
  }
  return icon;
}

const Picture& AboutIcon() { return resources::picture(QStringLiteral("AboutIcon")); }
const Picture& SplashIcon() { return resources::picture(QStringLiteral("SplashIcon")); }
const Picture& calendar_edit() { return resources::picture(QStringLiteral("calendar_edit")); }
const Picture& folder_add() { return resources::picture(QStringLiteral("folder_add")); }
const Picture& page_white_add() { return resources::picture(QStringLiteral("page_white_add")); }
const Picture& cross() { return resources::picture(QStringLiteral("cross")); }
const Picture& folder() { return resources::picture(QStringLiteral("folder")); }
const Picture& folder_alias() { return resources::picture(QStringLiteral("folder_alias")); }
const Picture& page_white() { return resources::picture(QStringLiteral("page_white")); }
const Picture& page_white_alias() { return resources::picture(QStringLiteral("page_white_alias")); }

}  // namespace tide

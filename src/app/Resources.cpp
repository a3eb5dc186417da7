/*
 * Loads PNG images at up to three scales, and the help text, from the resources folder, reading a
 * file only when it is a regular file within a size cap. A file-local cache keyed by name keeps
 * each loaded picture for the run; a picture whose files are all missing is read again only once
 * the retry interval has passed since the last try. Picture picks the representation that suits a
 * display's pixel ratio when it draws or makes pixmaps and icons.
 */
#include "app/Resources.h"

#include "platform/core/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <map>

namespace tide {

namespace {

constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxHelpBytes = 4 * 1024 * 1024;
// One second, on the microsecond clock env::microseconds gives.
constexpr int64_t kRetryMicros = 1'000'000;

// Reads a file only when it is a regular file of a sane size.
bool readChecked(const QString& path, qint64 cap, QByteArray* out) {
  QFileInfo info(path);
  if (!info.exists() || !info.isFile() || info.size() > cap) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.read(cap + 1);
  return out->size() <= cap;
}

struct Slot {
  Picture picture;
  bool loaded = false;
  // tried and lastTry time the retries; loaded stays false while every file of the picture is
  // missing.
  bool tried = false;
  int64_t lastTry = 0;
};

struct Cache {
  std::map<QString, Slot> pictures;
  bool helpRead = false;
  QString help;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

bool Picture::isNull() const { return reps_[0].isNull() && reps_[1].isNull() && reps_[2].isNull(); }

QSize Picture::size() const {
  for (int i = 0; i < 3; ++i)
    if (!reps_[i].isNull()) return reps_[i].size() / (i + 1);
  return {};
}

QImage Picture::representation(int scale) const {
  if (scale < 1 || scale > 3) return {};
  return reps_[scale - 1];
}

QImage Picture::best(qreal devicePixelRatio) const {
  // The smallest representation at least as fine as the display, else the finest there is.
  int chosen = -1;
  for (int i = 0; i < 3; ++i) {
    if (reps_[i].isNull()) continue;
    // With all three scales present, ratio 1.5 skips 1x (1 < 1.5) and takes 2x; ratio 4 never
    // breaks, so the finest, 3x, is kept.
    if (i + 1 >= devicePixelRatio) {
      chosen = i;
      break;
    }
    chosen = i;
  }
  if (chosen < 0) return {};
  QImage img = reps_[chosen];
  img.setDevicePixelRatio(chosen + 1);
  return img;
}

QIcon Picture::icon() const {
  QIcon icon;
  for (int i = 0; i < 3; ++i) {
    if (reps_[i].isNull()) continue;
    QPixmap pm = QPixmap::fromImage(reps_[i]);
    pm.setDevicePixelRatio(i + 1);
    icon.addPixmap(pm);
  }
  return icon;
}

void Picture::draw(QPainter* painter, const QPoint& topLeft) const {
  if (isNull() || !painter) return;
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  QImage img = best(dpr);
  // Drawing into a rectangle of size() scales any representation to the same device-independent
  // area.
  painter->drawImage(QRect(topLeft, size()), img);
}

Picture Picture::load(const QString& folder, const QString& name) {
  Picture p;
  static const char* const suffixes[3] = {".png", "@2x.png", "@3x.png"};
  for (int i = 0; i < 3; ++i) {
    QByteArray bytes;
    if (!readChecked(folder + QLatin1Char('/') + name + QLatin1String(suffixes[i]), kMaxPictureBytes, &bytes))
      continue;
    QImage img;
    // A file that fails to decode leaves that scale null, as a missing one does.
    if (img.loadFromData(bytes, "PNG")) p.reps_[i] = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return p;
}

namespace resources {

QString folderPath() {
  const QString exe = env::executablePath();
  QFileInfo info(exe);
  QString base = info.fileName();
  // So "app.exe" looks for "app Resources", as "app" does.
  if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) base.chop(4);
  const QDir dir = info.absoluteDir();
  const QString named = dir.filePath(base + QStringLiteral(" Resources"));
  if (QFileInfo(named).isDir()) return named;
  const QString plain = dir.filePath(QStringLiteral("Resources"));
  if (QFileInfo(plain).isDir()) return plain;
  // When neither folder exists, the named one is returned, so later reads fail instead of
  // guessing.
  return named;
}

const Picture& picture(const QString& name) {
  // operator[] adds an empty slot on first use; map nodes do not move, so the returned reference
  // holds until forgetAll clears the map.
  Slot& slot = cache().pictures[name];
  if (slot.loaded) return slot.picture;
  const int64_t now = env::microseconds();
  // A clock that went backwards (now < lastTry) allows a retry at once instead of waiting.
  if (slot.tried && now - slot.lastTry < kRetryMicros && now >= slot.lastTry) return slot.picture;
  slot.tried = true;
  slot.lastTry = now;
  slot.picture = Picture::load(folderPath(), name);
  slot.loaded = !slot.picture.isNull();
  return slot.picture;
}

void forgetAll() {
  cache().pictures.clear();
  cache().helpRead = false;
  cache().help.clear();
}

}  // namespace resources

QString HelpText() {
  Cache& c = cache();
  if (!c.helpRead) {
    // Set before the read, so a failed read leaves the help empty until forgetAll.
    c.helpRead = true;
    QByteArray bytes;
    if (readChecked(resources::folderPath() + QStringLiteral("/Help Text.txt"), kMaxHelpBytes, &bytes))
      c.help = QString::fromUtf8(bytes);
  }
  return c.help;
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

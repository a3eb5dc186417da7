#include "platform/core/FileItem.h"

#include "platform/core/OpenedItem.h"

#include <QFile>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide {
namespace {

// One statx of a path of any length; the link itself unless `follow`.
bool statItem(const QByteArray& path, struct statx& sx, bool follow = false) {
  if (path.isEmpty()) return false;
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
  if (path.size() < PATH_MAX)
    return statx(AT_FDCWD, path.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  const int fd = openPath(path, O_PATH | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  const bool ok = statx(fd, "", flags | AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  close(fd);
  return ok;
}

// Removes trailing slashes; the root folder stays "/".
QByteArray trimmed(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// Lexical clean-up of "." and ".." for a path that may name nothing that exists.
QByteArray cleanPath(const QByteArray& path) {
  const bool absolute = path.startsWith('/');
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty() && parts.last() != "..")
        parts.removeLast();
      else if (!absolute)
        parts.append(part);
      continue;
    }
    parts.append(part);
  }
  QByteArray out = parts.join('/');
  if (absolute) out.prepend('/');
  return out.isEmpty() ? QByteArray(".") : out;
}

}  // namespace

FileItem::FileItem(const QByteArray& nativePath) : path_(trimmed(nativePath)) {}

FileItem::FileItem(const QByteArray& nativePath, const FileIdentity& identity)
    : path_(trimmed(nativePath)), identity_(identity) {}

FileItem FileItem::fromPath(const QString& path) { return FileItem(QFile::encodeName(path)); }

FileItem FileItem::fromLocalUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // Fully encoded, the path keeps bytes that are not valid UTF-8 as %XX.
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
    path.prepend("//" + QFile::encodeName(host));
  return FileItem(path);
}

QString FileItem::nativePath() const { return QFile::decodeName(path_); }

QString FileItem::name() const {
  if (path_ == "/") return QStringLiteral("/");
  const qsizetype slash = path_.lastIndexOf('/');
  return QFile::decodeName(slash < 0 ? path_ : path_.mid(slash + 1));
}

QString FileItem::displayName() const { return name(); }

FileItem FileItem::parent() const {
  if (path_.isEmpty() || path_ == "/") return {};
  const qsizetype slash = path_.lastIndexOf('/');
  if (slash < 0) return {};
  if (slash == 0) return FileItem(QByteArray("/"));
  return FileItem(path_.left(slash));
}

FileStat FileItem::stat() const {
  if (path_.isEmpty()) return {};
  return statAt(AT_FDCWD, path_);
}

bool FileItem::exists() const {
  struct statx sx {};
  return statItem(path_, sx);
}

bool FileItem::isDirectory() const {
  struct statx sx {};
  return statItem(path_, sx) && S_ISDIR(sx.stx_mode);
}

bool FileItem::isAlias() const {
  struct statx sx {};
  return statItem(path_, sx) && S_ISLNK(sx.stx_mode);
}

bool FileItem::visible() const {
  if (isNull()) return false;
  if (path_ == "/") return true;
  // Told from the bytes, as decoding would, without decoding (this runs once
  // per child in a folder pass): the decoder drops a leading byte-order mark.
  const QByteArrayView name = QByteArrayView(path_).sliced(path_.lastIndexOf('/') + 1);
  const QByteArrayView text = name.startsWith("\xEF\xBB\xBF") ? name.sliced(3) : name;
  return !text.startsWith('.');
}

bool FileItem::locked() const {
  struct statx sx {};
  return statItem(path_, sx) && (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
         (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

bool FileItem::setLocked(bool lock, QString* why) const { return OpenedItem(*this).setLocked(lock, why); }

FileItem FileItem::trueItem() const {
  struct statx sx {};
  if (!statItem(path_, sx) || !S_ISLNK(sx.stx_mode)) return *this;
  if (char* resolved = realpath(path_.constData(), nullptr)) {
    FileItem item{QByteArray(resolved)};
    free(resolved);
    return item;
  }
  // A dangling link or a loop: follow the chain by hand as far as it goes.
  QByteArray current = path_;
  for (int hop = 0; hop < 40; ++hop) {
    struct statx cur {};
    if (!statItem(current, cur) || !S_ISLNK(cur.stx_mode)) break;
    QByteArray target(static_cast<qsizetype>(cur.stx_size > 0 ? cur.stx_size + 1 : 4096), '\0');
    const ssize_t n = readlink(current.constData(), target.data(), static_cast<size_t>(target.size()));
    if (n <= 0 || n >= target.size()) break;
    target.truncate(n);
    if (target.startsWith('/')) {
      current = cleanPath(target);
    } else {
      const qsizetype slash = current.lastIndexOf('/');
      current = cleanPath(slash < 0 ? target : current.left(slash + 1) + target);
    }
  }
  return FileItem(current);
}

bool FileItem::targetIsDirectory() const {
  struct statx sx {};
  return statItem(path_, sx, true) && S_ISDIR(sx.stx_mode);
}

std::vector<FileItem> FileItem::children(bool* ok) const {
  std::vector<FileItem> out;
  if (ok) *ok = false;
  const int fd = openPath(path_, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return out;
  int error = 0;
  const std::vector<QByteArray> names = readFolderNames(fd, &error);
  close(fd);
  out.reserve(names.size());
  for (const QByteArray& n : names) out.emplace_back(joinPath(path_, n));
  if (ok) *ok = error == 0;
  return out;
}

int64_t FileItem::count() const { return static_cast<int64_t>(children().size()); }

FileItem FileItem::child(int64_t index) const {
  if (index < 1) return {};
  const std::vector<FileItem> all = children();
  if (index > static_cast<int64_t>(all.size())) return {};
  return all[static_cast<size_t>(index - 1)];
}

std::optional<DateValue> FileItem::creationDate() const {
  const FileStat st = stat();
  if (!st.exists || !st.hasCreation) return std::nullopt;
  return st.creation;
}

std::optional<DateValue> FileItem::modificationDate() const {
  const FileStat st = stat();
  if (!st.exists) return std::nullopt;
  return st.modification;
}

bool FileItem::setModificationDate(const DateValue& date, QString* why) const {
  return OpenedItem(*this).setModificationDate(date, why);
}

bool FileItem::setCreationDate(const DateValue& date, QString* why) const {
  return OpenedItem(*this).setCreationDate(date, why);
}

}  // namespace tide

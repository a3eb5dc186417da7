#include "platform/core/FileItem.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tide {
namespace {

constexpr unsigned long kFuseMagic = 0x65735546;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
#ifdef STATX_MNT_ID_UNIQUE
constexpr unsigned kStatxUniqueMountId = STATX_MNT_ID_UNIQUE;
#else
constexpr unsigned kStatxUniqueMountId = 0x00004000U;  // older headers; the kernel says whether it knows it
#endif
constexpr const char* kNtfsCreationAttr = "system.ntfs_crtime";
constexpr const char* kCifsCreationAttr = "user.cifs.creationtime";
// 100-nanosecond steps between 1601-01-01 (the NTFS epoch) and 1970-01-01.
constexpr int64_t kFileTimeUnixOffset = 116444736000000000;

QString errnoText(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, not necessarily in the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return QString::fromLocal8Bit(text) + QLatin1Char('.');
}

void setWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

bool statItem(const QByteArray& path, struct statx& sx, bool follow = false) {
  if (path.isEmpty()) return false;
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
  return statx(AT_FDCWD, path.constData(), flags, STATX_BASIC_STATS | STATX_BTIME | kStatxUniqueMountId, &sx) == 0;
}

// The file-system type of each mount seen, by the mount's unique id (kernel
// 6.8 and later), which is never given to another mount, unlike device numbers
// and plain mount ids: the type behind an id can never change, so it is asked
// once per mount instead of with an open and fstatfs per item. Without such
// ids every item's volume is asked directly.
class MountTypes {
public:
  // False once a statx has shown that this kernel gives no unique mount ids.
  bool available() const { return available_.load(std::memory_order_relaxed); }

  bool find(const struct statx& sx, unsigned long& type) {
    if (!(sx.stx_mask & kStatxUniqueMountId)) {
      available_.store(false, std::memory_order_relaxed);
      return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = types_.find(sx.stx_mnt_id);
    if (it == types_.end()) return false;
    type = it->second;
    return true;
  }
  void learn(uint64_t mountId, unsigned long type) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (types_.size() >= 4096) types_.clear();  // only after thousands of mounts
    types_[mountId] = type;
  }

private:
  std::atomic<bool> available_{true};
  std::mutex mutex_;
  std::unordered_map<uint64_t, unsigned long> types_;
};

MountTypes& mountTypes() {
  static MountTypes types;
  return types;
}

// The volume an item lives on; a link is asked about, never its target.
bool volumeType(const QByteArray& path, unsigned long& type) {
  const int fd = open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct statfs sf{};
  const bool ok = fstatfs(fd, &sf) == 0;
  if (ok) {
    type = static_cast<unsigned long>(sf.f_type);
    // The mount of this very descriptor, so the pair is consistent even if
    // the path has been swapped meanwhile.
    struct statx sx{};
    if (mountTypes().available() &&
        statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatxUniqueMountId, &sx) == 0 &&
        (sx.stx_mask & kStatxUniqueMountId))
      mountTypes().learn(sx.stx_mnt_id, type);
  }
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

// The volume type of an item whose statx is at hand: from the mount's known
// type, else asked directly.
bool volumeType(const QByteArray& path, const struct statx& sx, unsigned long& type) {
  return mountTypes().find(sx, type) || volumeType(path, type);
}

std::array<char, 8> littleEndian(uint64_t v) {
  std::array<char, 8> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return bytes;
}

// NTFS keeps creation times as 100 ns steps since 1601 (UTC); ntfs-3g shows
// them as this attribute. Read only on FUSE volumes, where it means ntfs-3g.
std::optional<uint64_t> ntfsCreationTime(const QByteArray& path, unsigned long volume) {
  if (volume != kFuseMagic) return std::nullopt;
  unsigned char bytes[8];
  if (lgetxattr(path.constData(), kNtfsCreationAttr, bytes, sizeof bytes) != sizeof bytes) return std::nullopt;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
  return v;
}

DateValue fromFileTime(uint64_t fileTime) {
  // Unsigned to signed without overflow: the NTFS range ends in year 30828.
  const int64_t steps = static_cast<int64_t>(fileTime & 0x7FFFFFFFFFFFFFFFULL) - kFileTimeUnixOffset;
  int64_t seconds = steps / 10000000;
  int64_t rest = steps % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return DateValue::fromUnix(seconds, rest * 100);
}

bool toFileTime(int64_t seconds, int64_t nanoseconds, uint64_t& fileTime) {
  // 1601 .. 30828 fits; anything a DateValue holds (years 1..9999) may still lie before 1601.
  constexpr int64_t minSeconds = -kFileTimeUnixOffset / 10000000;
  constexpr int64_t maxSeconds = (INT64_MAX - kFileTimeUnixOffset) / 10000000 - 1;
  if (seconds < minSeconds || seconds > maxSeconds) return false;
  fileTime = static_cast<uint64_t>(seconds * 10000000 + nanoseconds / 100 + kFileTimeUnixOffset);
  return true;
}

FileStat toFileStat(const QByteArray& path, const struct statx& sx) {
  FileStat st;
  st.exists = true;
  st.isDirectory = S_ISDIR(sx.stx_mode);
  st.isAlias = S_ISLNK(sx.stx_mode);
  st.isLocked = (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
  st.modification = DateValue::fromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  if (sx.stx_mask & STATX_BTIME) {
    st.hasCreation = true;
    st.creation = DateValue::fromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  } else if (unsigned long type = 0; volumeType(path, sx, type)) {
    if (auto ft = ntfsCreationTime(path, type)) {
      st.hasCreation = true;
      st.creation = fromFileTime(*ft);
    }
  }
  st.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  st.inode = sx.stx_ino;
  return st;
}

QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
  if (folder.endsWith('/')) return folder + name;
  return folder + '/' + name;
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
      if (!parts.isEmpty() && parts.last() != "..") parts.removeLast();
      else if (!absolute) parts.append(part);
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

FileItem FileItem::fromPath(const QString& path) { return FileItem(QFile::encodeName(path)); }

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
  struct statx sx{};
  if (!statItem(path_, sx)) return {};
  return toFileStat(path_, sx);
}

bool FileItem::exists() const {
  struct statx sx{};
  return statItem(path_, sx);
}

bool FileItem::isDirectory() const {
  struct statx sx{};
  return statItem(path_, sx) && S_ISDIR(sx.stx_mode);
}

bool FileItem::isAlias() const {
  struct statx sx{};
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
  struct statx sx{};
  return statItem(path_, sx) && (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
         (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

bool FileItem::setLocked(bool lock, QString* why) const {
  struct statx sx{};
  if (!statItem(path_, sx)) {
    setWhy(why, errnoText(errno));
    return false;
  }
  if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode)) {
    setWhy(why, QStringLiteral("Only files and folders can be locked."));
    return false;
  }
  // Non-blocking and without following links: should the item have been
  // replaced by a FIFO or device since the check, opening it neither waits
  // nor reaches a driver, and the check after opening refuses it.
  const int fd = open(path_.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    setWhy(why, errnoText(errno));
    return false;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    close(fd);
    setWhy(why, QStringLiteral("Only files and folders can be locked."));
    return false;
  }
  bool ok = true;
  int error = 0;
  int flags = 0;
  if (ok && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) {
    const int wanted = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (wanted != flags && ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) {
      ok = false;
      error = errno;
    }
  }
  close(fd);
  if (!ok) {
    if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL)
      setWhy(why, QStringLiteral("This volume cannot lock items."));
    else
      setWhy(why, errnoText(error));
  }
  return ok;
}

FileItem FileItem::trueItem() const {
  struct statx sx{};
  if (!statItem(path_, sx) || !S_ISLNK(sx.stx_mode)) return *this;
  if (char* resolved = realpath(path_.constData(), nullptr)) {
    FileItem item{QByteArray(resolved)};
    free(resolved);
    return item;
  }
  // A dangling link or a loop: follow the chain by hand as far as it goes.
  QByteArray current = path_;
  for (int hop = 0; hop < 40; ++hop) {
    struct statx cur{};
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
  struct statx sx{};
  return statItem(path_, sx, true) && S_ISDIR(sx.stx_mode);
}

void sortChildNames(std::vector<QByteArray>& names) {
  struct Keyed {
    QString folded;
    QByteArray raw;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (QByteArray& n : names) keyed.push_back({QFile::decodeName(n).toCaseFolded(), std::move(n)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int c = a.folded.compare(b.folded);
    if (c != 0) return c < 0;
    return a.raw < b.raw;
  });
  names.clear();
  for (Keyed& k : keyed) names.push_back(std::move(k.raw));
}

std::vector<FileItem> FileItem::children(bool* ok) const {
  std::vector<FileItem> out;
  if (ok) *ok = false;
  if (path_.isEmpty()) return out;
  const int fd = open(path_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return out;
  }
  std::vector<QByteArray> names;
  bool readOk = true;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(dir);
    if (!e) {
      readOk = errno == 0;
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  sortChildNames(names);
  out.reserve(names.size());
  for (const QByteArray& n : names) out.emplace_back(joinPath(path_, n));
  if (ok) *ok = readOk;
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
  int64_t seconds = 0, nanoseconds = 0;
  if (!date.toUnix(seconds, nanoseconds)) {
    setWhy(why, QStringLiteral("The date is out of range."));
    return false;
  }
  if (path_.isEmpty()) {
    setWhy(why, errnoText(ENOENT));
    return false;
  }
  // The access time stays; the link itself is changed, never its target.
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (utimensat(AT_FDCWD, path_.constData(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    setWhy(why, errnoText(errno));
    return false;
  }
  return true;
}

bool FileItem::setCreationDate(const DateValue& date, QString* why) const {
  int64_t seconds = 0, nanoseconds = 0;
  if (!date.toUnix(seconds, nanoseconds)) {
    setWhy(why, QStringLiteral("The date is out of range."));
    return false;
  }
  // Where the kernel gives unique mount ids, a statx tells the item's own
  // mount (a link is asked about, not its target), whose type is known after
  // the first item on it.
  unsigned long type = 0;
  bool known = false;
  if (mountTypes().available()) {
    struct statx sx{};
    if (!statItem(path_, sx)) {
      setWhy(why, errnoText(path_.isEmpty() ? ENOENT : errno));
      return false;
    }
    known = mountTypes().find(sx, type);
  }
  if (!known && !volumeType(path_, type)) {
    setWhy(why, errnoText(errno));
    return false;
  }
  // Only volumes known to keep a creation date are written to; on others an
  // extended attribute of that name would be stored as a stray attribute and
  // mean nothing.
  const char* attribute = nullptr;
  if (type == kCifsMagic || type == kSmb2Magic) {
    attribute = kCifsCreationAttr;
  } else if (ntfsCreationTime(path_, type)) {
    attribute = kNtfsCreationAttr;
  }
  if (!attribute) {
    setWhy(why, QStringLiteral("This volume cannot store creation dates."));
    return false;
  }
  uint64_t fileTime = 0;
  if (!toFileTime(seconds, nanoseconds, fileTime)) {
    setWhy(why, QStringLiteral("This volume cannot store dates before 1601."));
    return false;
  }
  const auto bytes = littleEndian(fileTime);
  if (lsetxattr(path_.constData(), attribute, bytes.data(), bytes.size(), 0) != 0) {
    setWhy(why, errnoText(errno));
    return false;
  }
  return true;
}

}  // namespace tide

#include "platform/core/FileSystem.h"

#include "platform/core/Volumes.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide {

DateValue FileStat::creation() const {
  if (!exists || !hasCreation) return {};
  return DateValue::fromUnix(creationTime.seconds, creationTime.nanoseconds);
}

DateValue FileStat::modification() const {
  if (!exists) return {};
  return DateValue::fromUnix(modificationTime.seconds, modificationTime.nanoseconds);
}

FileStat fileStatFrom(const struct statx& sx) {
  FileStat st;
  st.exists = true;
  st.isDirectory = S_ISDIR(sx.stx_mode);
  st.isAlias = S_ISLNK(sx.stx_mode);
  st.isLocked = (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
  st.modificationTime = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  if (sx.stx_mask & STATX_BTIME) {
    st.hasCreation = true;
    st.creationTime = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    st.hasBirth = true;
    st.birth = st.creationTime;
  }
  st.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  st.inode = sx.stx_ino;
  if (sx.stx_mask & volumes::kStatxMountId) {
    st.hasMountId = true;
    st.mountId = sx.stx_mnt_id;
  }
  return st;
}

namespace {

// A path too long for one system call: the folder that holds its last part,
// opened piece by piece, and that part's name. -1 with errno on failure.
int openParentPiecewise(const QByteArray& path, QByteArray& last) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) {
    last = path;
    return ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  last = path.mid(slash + 1);
  const QByteArray folder = slash == 0 ? QByteArray("/") : path.left(slash);
  return openPath(folder, O_PATH | O_DIRECTORY);
}

}  // namespace

FileIdentity identityOf(int fd) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return {};
  return fileStatFrom(sx).identity();
}

bool sameIdentity(const FileIdentity& listed, const FileIdentity& now, int fd) {
  if (listed.device != now.device || listed.inode != now.inode) return false;
  if (!listed.hasBirth() || !now.hasBirth() || listed == now) return true;
  return fd >= 0 && volumes::creationAttribute(fd) != nullptr;
}

FileStat statAt(int dirFd, const QByteArray& name) {
  // No name: the item behind the descriptor itself.
  const bool itself = name.isEmpty();
  if (itself && dirFd == AT_FDCWD) {
    errno = ENOENT;
    return {};
  }
  int folder = dirFd;
  QByteArray last = name;
  int own = -1;
  if (dirFd == AT_FDCWD && name.size() >= PATH_MAX) {
    own = openParentPiecewise(name, last);
    if (own < 0) return {};
    folder = own;
  }
  struct statx sx {};
  FileStat st;
  if (::statx(folder, last.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (itself ? AT_EMPTY_PATH : 0),
              STATX_BASIC_STATS | STATX_BTIME | volumes::kStatxMountId, &sx) == 0) {
    st = fileStatFrom(sx);
    if (!st.hasCreation) {
      // Volumes that keep the creation date outside statx are asked through
      // the item itself, never through a link's target. The modification
      // date comes from there too: it is the one the volume will keep.
      const int fd = itself ? folder : ::openat(folder, last.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        if (auto dates = volumes::attributeDates(fd, &st)) {
          st.hasCreation = true;
          st.creationTime = dates->creation;
          st.modificationTime = dates->modification;
          st.datesInAttribute = true;
        }
        if (!itself) ::close(fd);
      }
    }
  }
  const int error = errno;
  if (own >= 0) ::close(own);
  errno = error;
  return st;
}

QByteArray joinPath(const QByteArray& folder, const QByteArray& name) {
  QByteArray p;
  p.reserve(folder.size() + 1 + name.size());
  p += folder;
  if (!p.endsWith('/')) p += '/';
  p += name;
  return p;
}

int forEachFolderEntry(int dirFd, const std::function<void(const char* name, unsigned char type)>& entry,
                       const std::atomic<bool>* stop) {
  // A descriptor of its own: the listing moves its position and closes it.
  const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
  if (!dir) {
    const int error = errno ? errno : EIO;
    if (own >= 0) ::close(own);
    return error;
  }
  int error = 0;
  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      error = ECANCELED;
      break;
    }
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      error = errno;
      break;
    }
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    entry(n, e->d_type);
  }
  ::closedir(dir);
  return error;
}

namespace {

// A name's place in the order, made once per name so that comparing two
// costs no decoding and no allocation. The key is the name's case-folded
// text (as QFile::decodeName and QString::toCaseFolded make it), each UTF-16
// code unit written as the UTF-8 of its value, a surrogate as three bytes of
// its own: byte order of such keys is the code-unit order QString::compare
// uses, and a name of plain ASCII is its own key once A-Z are lowered. The
// first eight bytes, as one big-endian number, decide most comparisons.
struct SortKey {
  uint64_t head = 0;
  size_t offset = 0;  // of the whole key in the folder's key bytes
  uint32_t size = 0;
  uint32_t index = 0;  // of the name
};

bool isAscii(const QByteArray& name) {
  unsigned char any = 0;
  for (const char c : name) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

void appendFoldedKey(const QByteArray& name, std::string& keys) {
  if (isAscii(name)) {
    const size_t from = keys.size();
    keys.append(name.constData(), static_cast<size_t>(name.size()));
    for (size_t i = from; i < keys.size(); ++i)
      if (keys[i] >= 'A' && keys[i] <= 'Z') keys[i] = static_cast<char>(keys[i] - 'A' + 'a');
    return;
  }
  const QString folded = QFile::decodeName(name).toCaseFolded();
  for (const QChar qc : folded) {
    const char16_t u = qc.unicode();
    if (u < 0x80) {
      keys.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      keys.push_back(static_cast<char>(0xC0 | (u >> 6)));
      keys.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      keys.push_back(static_cast<char>(0xE0 | (u >> 12)));
      keys.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      keys.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
}

// From this many names on, the heads are ordered by a radix sort: below it
// its tables cost more than the comparisons they save.
constexpr size_t kRadixFrom = 4096;

// Orders the keys by their heads (stable), sixteen bits at a time from the
// lowest; a digit that is the same in every head (names that share a start)
// takes no pass.
void sortByHead(std::vector<SortKey>& keys) {
  constexpr int kDigits = 4;
  constexpr size_t kValues = size_t(1) << 16;
  std::vector<uint32_t> counts(kDigits * kValues, 0);
  for (const SortKey& k : keys)
    for (int d = 0; d < kDigits; ++d) ++counts[size_t(d) * kValues + ((k.head >> (16 * d)) & 0xFFFF)];
  std::vector<SortKey> other(keys.size());
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* count = counts.data() + size_t(d) * kValues;
    if (count[(keys.front().head >> (16 * d)) & 0xFFFF] == keys.size()) continue;
    uint32_t next = 0;
    for (size_t v = 0; v < kValues; ++v) next += std::exchange(count[v], next);
    for (const SortKey& k : keys) other[count[(k.head >> (16 * d)) & 0xFFFF]++] = k;
    keys.swap(other);
  }
}

}  // namespace

void sortChildNames(std::vector<QByteArray>& names) {
  if (names.size() < 2) return;
  std::string bytes;
  size_t total = 0;
  for (const QByteArray& n : names) total += static_cast<size_t>(n.size());
  bytes.reserve(total);
  std::vector<SortKey> keys(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SortKey& k = keys[i];
    k.offset = bytes.size();
    appendFoldedKey(names[i], bytes);
    k.size = static_cast<uint32_t>(bytes.size() - k.offset);
    k.index = static_cast<uint32_t>(i);
  }
  // Filled once every key is in place: the bytes no longer move.
  const char* base = bytes.data();
  for (SortKey& k : keys) {
    unsigned char head[8] = {};
    std::memcpy(head, base + k.offset, std::min<size_t>(k.size, sizeof head));
    for (const unsigned char b : head) k.head = (k.head << 8) | b;
  }
  const auto before = [base, &names](const SortKey& a, const SortKey& b) {
    if (a.head != b.head) return a.head < b.head;
    // Equal heads: the first eight bytes (or all of the shorter key) agree.
    const uint32_t common = std::min(a.size, b.size);
    if (common > 8) {
      const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
      if (c != 0) return c < 0;
    }
    if (a.size != b.size) return a.size < b.size;
    return names[a.index] < names[b.index];
  };
  if (keys.size() < kRadixFrom) {
    std::sort(keys.begin(), keys.end(), before);
  } else {
    // A big folder: ordered by the heads first, in a few linear passes, so
    // the comparisons are left to names whose first eight bytes agree.
    // Volumes that list a folder in the order its children were made (or
    // the reverse, as tmpfs does) often give their order already.
    const auto headBefore = [](const SortKey& a, const SortKey& b) { return a.head < b.head; };
    const auto headAfter = [](const SortKey& a, const SortKey& b) { return a.head > b.head; };
    if (std::is_sorted(keys.begin(), keys.end(), headAfter))
      std::reverse(keys.begin(), keys.end());
    else if (!std::is_sorted(keys.begin(), keys.end(), headBefore))
      sortByHead(keys);
    for (auto from = keys.begin(); from != keys.end();) {
      auto to = from + 1;
      while (to != keys.end() && to->head == from->head) ++to;
      if (to - from > 1) std::sort(from, to, before);
      from = to;
    }
  }
  std::vector<QByteArray> sorted;
  sorted.reserve(names.size());
  for (const SortKey& k : keys) sorted.push_back(std::move(names[k.index]));
  names.swap(sorted);
}

std::vector<QByteArray> readFolderNames(int dirFd, int* errorCode) {
  std::vector<QByteArray> names;
  const int error = forEachFolderEntry(dirFd, [&](const char* name, unsigned char) { names.emplace_back(name); });
  if (errorCode) *errorCode = error;
  sortChildNames(names);
  return names;
}

int openPath(const QByteArray& path, int flags) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  if (path.size() < PATH_MAX) return ::open(path.constData(), flags | O_CLOEXEC);
  // Pieces shorter than the limit, cut at slashes; each folder on the way is
  // opened relative to the one before, as one long lookup would.
  int at = path.startsWith('/') ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
  if (path.startsWith('/') && at < 0) return -1;
  qsizetype from = 0;
  while (from < path.size() && path.at(from) == '/') ++from;
  for (;;) {
    const qsizetype rest = path.size() - from;
    if (rest < PATH_MAX) {
      const int fd = ::openat(at, path.constData() + from, flags | O_CLOEXEC);
      const int error = errno;
      if (at != AT_FDCWD) ::close(at);
      errno = error;
      return fd;
    }
    const qsizetype cut = path.lastIndexOf('/', from + PATH_MAX - 2);
    if (cut <= from) {  // one name longer than any name can be
      if (at != AT_FDCWD) ::close(at);
      errno = ENAMETOOLONG;
      return -1;
    }
    const QByteArray piece = path.mid(from, cut - from);
    const int next = ::openat(at, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    if (at != AT_FDCWD) ::close(at);
    if (next < 0) {
      errno = error;
      return -1;
    }
    at = next;
    from = cut + 1;
    while (from < path.size() && path.at(from) == '/') ++from;
  }
}

}  // namespace tide

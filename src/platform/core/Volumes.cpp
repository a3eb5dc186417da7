#include "platform/core/Volumes.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tide::volumes {
namespace {

constexpr unsigned long kFuseMagic = 0x65735546;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
constexpr const char* kNtfsCreationAttr = "system.ntfs_crtime";
constexpr const char* kCifsCreationAttr = "user.cifs.creationtime";
// 100-nanosecond steps between 1601-01-01 (the NTFS epoch) and 1970-01-01.
constexpr int64_t kFileTimeUnixOffset = 116444736000000000;

// The file-system type of each mount seen, by the mount's unique id (kernel
// 6.8 and later), which is never given to another mount, unlike device numbers
// and plain mount ids: the type behind an id can never change, so it is asked
// once per mount instead of with an fstatfs per item.
class MountTypes {
public:
  bool find(const struct statx& sx, unsigned long& type) {
    if (!(sx.stx_mask & kStatxMountId)) return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mTypes.find(sx.stx_mnt_id);
    if (it == mTypes.end()) return false;
    type = it->second;
    return true;
  }
  void learn(uint64_t mountId, unsigned long type) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mTypes.size() >= 4096) mTypes.clear();  // only after thousands of mounts
    mTypes[mountId] = type;
  }

private:
  std::mutex mMutex;
  std::unordered_map<uint64_t, unsigned long> mTypes;
};

MountTypes& mountTypes() {
  static MountTypes types;
  return types;
}

std::optional<uint64_t> ntfsCreationTime(int fd) {
  unsigned char bytes[8];
  if (::getxattr(descriptorPath(fd).constData(), kNtfsCreationAttr, bytes, sizeof bytes) != sizeof bytes)
    return std::nullopt;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
  return v;
}

UnixTime fromFileTime(uint64_t fileTime) {
  // Unsigned to signed without overflow: the NTFS range ends in year 30828.
  const int64_t steps = static_cast<int64_t>(fileTime & 0x7FFFFFFFFFFFFFFFULL) - kFileTimeUnixOffset;
  int64_t seconds = steps / 10000000;
  int64_t rest = steps % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return {seconds, rest * 100};
}

}  // namespace

QByteArray descriptorPath(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

bool typeOf(int fd, const struct statx* sx, unsigned long& type) {
  if (sx && mountTypes().find(*sx, type)) return true;
  struct statfs sf {};
  if (::fstatfs(fd, &sf) != 0) return false;
  type = static_cast<unsigned long>(sf.f_type);
  // The mount of this very descriptor, so the pair is consistent even if a
  // path has been swapped meanwhile.
  struct statx own {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kStatxMountId, &own) == 0 && (own.stx_mask & kStatxMountId))
    mountTypes().learn(own.stx_mnt_id, type);
  return true;
}

const char* creationAttribute(int fd, const struct statx* sx) {
  unsigned long type = 0;
  if (!typeOf(fd, sx, type)) return nullptr;
  if (type == kCifsMagic || type == kSmb2Magic) return kCifsCreationAttr;
  // A FUSE volume keeps creation dates only when it is ntfs-3g, which shows
  // them as this attribute; on others a stray attribute would mean nothing.
  if (type == kFuseMagic && ntfsCreationTime(fd)) return kNtfsCreationAttr;
  return nullptr;
}

std::optional<UnixTime> attributeCreationDate(int fd, const struct statx* sx) {
  unsigned long type = 0;
  if (!typeOf(fd, sx, type) || type != kFuseMagic) return std::nullopt;
  if (auto ft = ntfsCreationTime(fd)) return fromFileTime(*ft);
  return std::nullopt;
}

bool writeAttributeCreationDate(int fd, const char* attribute, int64_t seconds, int64_t nanoseconds) {
  // 1601 .. 30828 fits; anything a DateValue holds (years 1..9999) may still lie before 1601.
  constexpr int64_t minSeconds = -kFileTimeUnixOffset / 10000000;
  constexpr int64_t maxSeconds = (INT64_MAX - kFileTimeUnixOffset) / 10000000 - 1;
  if (seconds < minSeconds || seconds > maxSeconds) {
    errno = ERANGE;
    return false;
  }
  const uint64_t fileTime = static_cast<uint64_t>(seconds * 10000000 + nanoseconds / 100 + kFileTimeUnixOffset);
  std::array<char, 8> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((fileTime >> (8 * i)) & 0xFF);
  return ::setxattr(descriptorPath(fd).constData(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

}  // namespace tide::volumes

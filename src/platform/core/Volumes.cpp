#include "platform/core/Volumes.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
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
// ntfs-3g's record of an item's dates: four little-endian 64-bit NTFS times,
// creation, last modification, last access and last change (which ntfs-3g
// sets itself on every write). Writing all of them at once is the one way
// found to set a creation date that does not stop a modification date
// written next from reaching the disk: after a write of system.ntfs_crtime,
// or of this attribute, ntfs-3g keeps later utimensat calls on the item in
// memory only, and they are lost at unmount.
constexpr const char* kNtfsTimesAttr = "system.ntfs_times";
constexpr size_t kNtfsTimesSize = 32;
constexpr int kNtfsCreationField = 0;
constexpr int kNtfsModificationField = 1;
constexpr const char* kCifsCreationAttr = "user.cifs.creationtime";
// 100-nanosecond steps between 1601-01-01 (the NTFS epoch) and 1970-01-01.
constexpr int64_t kFileTimeUnixOffset = 116444736000000000;

// The file-system type of each mount seen, by the mount's unique id (kernel
// 6.8 and later), which is never given to another mount, unlike device numbers
// and plain mount ids: the type behind an id can never change, so it is asked
// once per mount instead of with an fstatfs per item.
class MountTypes {
public:
  bool find(const FileStat& st, unsigned long& type) {
    if (!st.hasMountId) return false;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto it = mTypes.find(st.mountId);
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

using NtfsTimes = std::array<int64_t, 4>;

std::optional<NtfsTimes> ntfsTimes(int fd) {
  unsigned char bytes[kNtfsTimesSize];
  if (::getxattr(descriptorPath(fd).constData(), kNtfsTimesAttr, bytes, sizeof bytes) != sizeof bytes)
    return std::nullopt;
  NtfsTimes times{};
  for (size_t field = 0; field < times.size(); ++field) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[8 * field + static_cast<size_t>(i)];
    times[field] = static_cast<int64_t>(v);  // NTFS times are signed: before 1601 is negative
  }
  return times;
}

bool writeNtfsTimes(int fd, const NtfsTimes& times) {
  std::array<char, kNtfsTimesSize> bytes{};
  for (size_t field = 0; field < times.size(); ++field)
    for (size_t i = 0; i < 8; ++i)
      bytes[8 * field + i] = static_cast<char>((static_cast<uint64_t>(times[field]) >> (8 * i)) & 0xFF);
  return ::setxattr(descriptorPath(fd).constData(), kNtfsTimesAttr, bytes.data(), bytes.size(), 0) == 0;
}

// One field of the record replaced, the others written back as read.
bool writeNtfsField(int fd, int field, int64_t fileTime) {
  std::optional<NtfsTimes> times = ntfsTimes(fd);
  if (!times) return false;
  (*times)[static_cast<size_t>(field)] = fileTime;
  return writeNtfsTimes(fd, *times);
}

UnixTime fromFileTime(int64_t fileTime) {
  // The earliest NTFS times lie further from 1970 than a 64-bit count of
  // steps can reach once the offset is taken off.
  const int64_t steps = fileTime < INT64_MIN + kFileTimeUnixOffset ? INT64_MIN : fileTime - kFileTimeUnixOffset;
  int64_t seconds = steps / 10000000;
  int64_t rest = steps % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return {seconds, rest * 100};
}

// An instant as an NTFS time, when one can hold it.
std::optional<int64_t> toFileTime(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t minSeconds = (INT64_MIN + kFileTimeUnixOffset) / 10000000 + 1;
  constexpr int64_t maxSeconds = (INT64_MAX - kFileTimeUnixOffset) / 10000000 - 1;
  if (seconds < minSeconds || seconds > maxSeconds) return std::nullopt;
  return seconds * 10000000 + nanoseconds / 100 + kFileTimeUnixOffset;
}

}  // namespace

QByteArray descriptorPath(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

bool typeOf(int fd, const FileStat* st, unsigned long& type) {
  if (st && mountTypes().find(*st, type)) return true;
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

const char* creationAttribute(int fd, const FileStat* st) {
  // The look read its dates from ntfs-3g's attribute: asking the volume again
  // is a round trip through the FUSE daemon for the same answer.
  if (st && st->datesInAttribute) return kNtfsTimesAttr;
  unsigned long type = 0;
  if (!typeOf(fd, st, type)) return nullptr;
  if (type == kCifsMagic || type == kSmb2Magic) return kCifsCreationAttr;
  // A FUSE volume keeps creation dates only when it is ntfs-3g, which shows
  // them as this attribute; on others a stray attribute would mean nothing.
  if (type == kFuseMagic && ntfsTimes(fd)) return kNtfsTimesAttr;
  return nullptr;
}

std::optional<AttributeDates> attributeDates(int fd, const FileStat* st) {
  unsigned long type = 0;
  if (!typeOf(fd, st, type) || type != kFuseMagic) return std::nullopt;
  const std::optional<NtfsTimes> times = ntfsTimes(fd);
  if (!times) return std::nullopt;
  return AttributeDates{fromFileTime((*times)[kNtfsCreationField]), fromFileTime((*times)[kNtfsModificationField])};
}

bool writeAttributeCreationDate(int fd, const char* attribute, int64_t seconds, int64_t nanoseconds) {
  // NTFS times hold 1601 .. 30828 as positive counts; a creation date
  // before 1601 (which a DateValue, years 1 to 9999, can name) is refused.
  const std::optional<int64_t> fileTime = toFileTime(seconds, nanoseconds);
  if (!fileTime || *fileTime < 0) {
    errno = ERANGE;
    return false;
  }
  if (std::strcmp(attribute, kNtfsTimesAttr) == 0) return writeNtfsField(fd, kNtfsCreationField, *fileTime);
  std::array<char, 8> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((static_cast<uint64_t>(*fileTime) >> (8 * i)) & 0xFF);
  return ::setxattr(descriptorPath(fd).constData(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

bool writeAttributeModificationDate(int fd, int64_t seconds, int64_t nanoseconds) {
  // ntfs-3g keeps modification dates before 1601 as negative times, as utimensat would.
  const std::optional<int64_t> fileTime = toFileTime(seconds, nanoseconds);
  if (!fileTime) {
    errno = ERANGE;
    return false;
  }
  return writeNtfsField(fd, kNtfsModificationField, *fileTime);
}

}  // namespace tide::volumes

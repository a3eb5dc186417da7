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
// sets itself on every write). It is what ntfs-3g writes out, and the one
// way to set a creation date. Once it (or system.ntfs_crtime) has been
// written, ntfs-3g keeps every later change of the item's dates, by
// utimensat or by a write to the file, in memory only for as long as it
// holds the item in its cache of open items (until some sixty other items
// have been looked at, or the volume is unmounted); an fsync of the item or
// of the volume, the order of the calls and a utimensat after the record
// change nothing of that. So the record is written only where a creation
// date is, and a modification date alone goes through utimensat.
constexpr const char* kNtfsTimesAttr = "system.ntfs_times";
constexpr size_t kNtfsTimesSize = 32;
constexpr size_t kNtfsCreationField = 0;
constexpr size_t kNtfsModificationField = 1;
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

// Never destroyed: exit() runs the static destructors while a worker may
// still be asking about a volume.
MountTypes& mountTypes() {
  static MountTypes* types = new MountTypes;
  return *types;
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

// The given fields of the record replaced, the others written back as read,
// in one read and one write.
bool writeNtfsFields(int fd, const std::optional<int64_t>& creation, const std::optional<int64_t>& modification) {
  std::optional<NtfsTimes> times = ntfsTimes(fd);
  if (!times) return false;
  if (creation) (*times)[kNtfsCreationField] = *creation;
  if (modification) (*times)[kNtfsModificationField] = *modification;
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

// An instant as an NTFS time, when one can hold it: NTFS times count
// 100-nanosecond steps from 1601 on, and ntfs-3g would store an earlier
// instant as a negative count, which no other system reads as that date.
// Else errno is ERANGE (before 1601) or EOVERFLOW (after 30828).
std::optional<int64_t> toFileTime(const UnixTime& time) {
  constexpr int64_t maxSeconds = (INT64_MAX - kFileTimeUnixOffset) / 10000000 - 1;
  if (time.nanoseconds < 0 || time.nanoseconds >= 1000000000) {
    errno = EINVAL;
    return std::nullopt;
  }
  if (time.seconds > maxSeconds) {
    errno = EOVERFLOW;
    return std::nullopt;
  }
  if (time.seconds < -(kFileTimeUnixOffset / 10000000)) {
    errno = ERANGE;
    return std::nullopt;
  }
  return time.seconds * 10000000 + time.nanoseconds / 100 + kFileTimeUnixOffset;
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
  const std::optional<int64_t> fileTime = toFileTime({seconds, nanoseconds});
  if (!fileTime) return false;
  if (std::strcmp(attribute, kNtfsTimesAttr) == 0) return writeNtfsFields(fd, *fileTime, std::nullopt);
  std::array<char, 8> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((static_cast<uint64_t>(*fileTime) >> (8 * i)) & 0xFF);
  return ::setxattr(descriptorPath(fd).constData(), attribute, bytes.data(), bytes.size(), 0) == 0;
}

bool writeAttributeDates(int fd, const std::optional<UnixTime>& creation, const std::optional<UnixTime>& modification) {
  std::optional<int64_t> c, m;
  if (creation && !(c = toFileTime(*creation))) return false;
  if (modification && !(m = toFileTime(*modification))) return false;
  return writeNtfsFields(fd, c, m);
}

bool attributeCanHold(const UnixTime& time) { return toFileTime(time).has_value(); }

bool isDateRecord(const char* attribute) { return std::strcmp(attribute, kNtfsTimesAttr) == 0; }

bool settleModificationDate(int fd, const UnixTime& time, bool* wroteRecord) {
  if (wroteRecord) *wroteRecord = false;
  const std::optional<int64_t> wanted = toFileTime(time);
  if (!wanted) return false;
  std::optional<NtfsTimes> times = ntfsTimes(fd);
  if (!times) return false;
  if ((*times)[kNtfsModificationField] == *wanted) return true;
  // The record misses the date for one of two reasons: ntfs-3g holds the item
  // with a record written in this mount, and then what it shows is the date
  // given; or another program changed the date since the utimensat, and what
  // it shows is that program's. The record then must stay as it is: written,
  // it would hold the item in that state, and that program's later edits
  // would lose their dates too. Asked of ntfs-3g, not of the kernel's copy.
  struct statx live {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_MTIME, &live) != 0) return false;
  if (!(live.stx_mask & STATX_MTIME)) {
    errno = EIO;
    return false;
  }
  const std::optional<int64_t> shown = toFileTime({live.stx_mtime.tv_sec, live.stx_mtime.tv_nsec});
  if (!shown || *shown != *wanted) return true;
  (*times)[kNtfsModificationField] = *wanted;
  if (!writeNtfsTimes(fd, *times)) return false;
  if (wroteRecord) *wroteRecord = true;
  return true;
}

}  // namespace tide::volumes

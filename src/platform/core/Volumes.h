#pragma once
// What a volume can keep: which kind of volume an open item lives on, and
// the creation date that ntfs-3g and CIFS keep in an extended attribute
// instead of statx. Everything here works on an open descriptor (O_PATH is
// enough), so it concerns exactly the item that was opened.
#include "platform/core/FileSystem.h"

#include <cstdint>
#include <optional>

namespace tide::volumes {

// The statx mask bit of the mount's unique id (kernel 6.8 and later); the
// kernel says in its answer whether it knows it.
#ifdef STATX_MNT_ID_UNIQUE
inline constexpr unsigned kStatxMountId = STATX_MNT_ID_UNIQUE;
#else
inline constexpr unsigned kStatxMountId = 0x00004000U;
#endif

// The file-system type (statfs f_type) of the volume that holds `fd`; `st`,
// when given, is a statx of the same item that may name its mount, whose type
// is then remembered, so the items of one mount ask the system once. False
// with errno when it cannot be told.
bool typeOf(int fd, const FileStat* st, unsigned long& type);

// The extended attribute in which the volume of `fd` keeps creation dates,
// or nullptr when it keeps none (ext4, tmpfs, btrfs keep it in statx, where
// it cannot be written). On ntfs-3g it is system.ntfs_times, which holds the
// modification date too (see attributeDates).
const char* creationAttribute(int fd, const FileStat* st = nullptr);

// The two dates as the volume will store them, where it keeps them in an
// extended attribute of their own (ntfs-3g). ntfs-3g answers stat from what
// it holds in memory, which is not always what it writes out: once a date
// has been written into system.ntfs_times of an item, a later utimensat (or
// a write to the file) changes what stat shows for as long as ntfs-3g holds
// the item in memory, and is then lost. system.ntfs_times shows the record
// that is written out.
struct AttributeDates {
  UnixTime creation;
  UnixTime modification;
};
std::optional<AttributeDates> attributeDates(int fd, const FileStat* st = nullptr);

// Writes the creation date into the attribute `attribute` of `fd`; false with
// errno (ERANGE: a date NTFS cannot hold, before 1601; EOVERFLOW: after its
// last year). On ntfs-3g the modification date in the record is written back
// as read, in the same write.
bool writeAttributeCreationDate(int fd, const char* attribute, int64_t seconds, int64_t nanoseconds);

// Writes the dates given into ntfs-3g's record of the item's dates
// (system.ntfs_times) in one read and one write of it, the others written
// back as read: the item never holds one new date and one old, whenever the
// program ends, and what ntfs-3g writes out is the record. Once a date has
// been written there, ntfs-3g writes out no later change of the item's dates
// (a utimensat, a write to the file) for as long as it holds the item in
// memory. False with errno as above; nothing is written then.
bool writeAttributeDates(int fd, const std::optional<UnixTime>& creation, const std::optional<UnixTime>& modification);

// Whether an NTFS time can hold the instant (1601 to 30828); false with errno as above.
bool attributeCanHold(const UnixTime& time);

// For an item on ntfs-3g that utimensat has just given `time` as its
// modification date: ntfs-3g writes that out, unless a date was written into
// its record of the item while it still holds the item in memory; the record
// then keeps the old date, and `time` is written into it, in one read and one
// write of the record. Only where ntfs-3g shows `time` itself: another
// program's date, set since, is left to stand, and the record is not written.
// `wroteRecord` tells whether it was. False with errno when the record or the
// date shown cannot be read, or the record cannot be written.
bool settleModificationDate(int fd, const UnixTime& time, bool* wroteRecord = nullptr);

// Whether `attribute` (from creationAttribute) is ntfs-3g's record of the
// dates, after whose write ntfs-3g keeps no later change of the item's dates
// while it holds the item in memory.
bool isDateRecord(const char* attribute);

// "/proc/self/fd/N": the path under which the kernel reaches the very item
// behind an open descriptor, a link included.
QByteArray descriptorPath(int fd);

}  // namespace tide::volumes

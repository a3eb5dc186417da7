#pragma once
// What a volume can keep: which kind of volume an open item lives on, and
// the creation date that ntfs-3g and CIFS keep in an extended attribute
// instead of statx. Everything here works on an open descriptor (O_PATH is
// enough), so it concerns exactly the item that was opened.
#include "platform/core/FileSystem.h"

#include <cstdint>
#include <optional>

struct statx;

namespace tide::volumes {

// The statx mask bit of the mount's unique id (kernel 6.8 and later); the
// kernel says in its answer whether it knows it.
#ifdef STATX_MNT_ID_UNIQUE
inline constexpr unsigned kStatxMountId = STATX_MNT_ID_UNIQUE;
#else
inline constexpr unsigned kStatxMountId = 0x00004000U;
#endif

// The file-system type (statfs f_type) of the volume that holds `fd`; `sx`,
// when given, is a statx of the same item that may name its mount, whose type
// is then remembered. False with errno when it cannot be told.
bool typeOf(int fd, const struct statx* sx, unsigned long& type);

// The extended attribute in which the volume of `fd` keeps creation dates,
// or nullptr when it keeps none (ext4, tmpfs, btrfs keep it in statx, where
// it cannot be written).
const char* creationAttribute(int fd, const struct statx* sx = nullptr);

// The creation date kept in that attribute, when the volume keeps one there.
std::optional<UnixTime> attributeCreationDate(int fd, const struct statx* sx = nullptr);

// Writes the creation date into the attribute `attribute` of `fd`; false with
// errno (ERANGE: a date the volume cannot hold, before 1601).
bool writeAttributeCreationDate(int fd, const char* attribute, int64_t seconds, int64_t nanoseconds);

// "/proc/self/fd/N": the path under which the kernel reaches the very item
// behind an open descriptor, a link included.
QByteArray descriptorPath(int fd);

}  // namespace tide::volumes

#pragma once
// The few file-system steps that the file item, the opened item, the folder
// walk and the folder kinds share: one statx and its conversion, one way of
// joining a name to a folder, one loop over a folder's entries, and opening a
// path of any length.
//
// Linux: a symlink is never followed at the end of a path; a dot-name is
// hidden; "locked" is the immutable flag.
#include "platform/core/DateValue.h"

#include <QByteArray>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

struct statx;

namespace tide {

// Which item on which volume: device and inode as one statx reports them,
// and the birth time where the volume reports one. An inode number is given
// to the next item created once its item is deleted (ext4 does so at once),
// so device and inode alone cannot tell a listed item from a newcomer; the
// birth time is set by the kernel when the item is made and cannot be given
// to another. Zero device and inode mean not known.
struct FileIdentity {
  static constexpr uint32_t kNoBirth = UINT32_MAX;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t birthSeconds = 0;
  uint32_t birthNanoseconds = kNoBirth;  // kNoBirth: the volume reports none
  bool known() const { return device != 0 || inode != 0; }
  bool hasBirth() const { return birthNanoseconds != kNoBirth; }
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Whether `now`, the identity of the item behind the open descriptor `fd`, is
// the item listed as `listed`: the same device and inode, and the same birth
// time where both know one. On a volume whose creation date this program
// writes (CIFS reports it as the birth time) the birth time can be one this
// program gave the item since, so there it is not compared.
bool sameIdentity(const FileIdentity& listed, const FileIdentity& now, int fd);

// An instant as the file system keeps it: seconds and nanoseconds since
// 1970-01-01 UTC. Kept beside the dates so that an item's own dates can be
// written back exactly, also where they lie outside the years a date holds.
struct UnixTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  friend bool operator==(const UnixTime&, const UnixTime&) = default;
};

// Everything one statx call tells about an item.
struct FileStat {
  bool exists = false;
  bool isDirectory = false;  // a real folder (not a link to one)
  bool isAlias = false;      // a symlink
  bool isLocked = false;     // immutable flag
  bool hasCreation = false;
  UnixTime creationTime;  // the two dates, exactly as read
  UnixTime modificationTime;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool hasBirth = false;  // the birth time statx reports (never one kept elsewhere)
  // Both dates were read from the volume's own record of them (ntfs-3g),
  // which is what it writes out; its stat may show a date it will not keep.
  // Dates of such an item are written into that record.
  bool datesInAttribute = false;
  UnixTime birth;
  // The mount that holds the item, by the unique id statx gives (kernel 6.8
  // and later; hasMountId false before): the key under which its volume's
  // type is remembered.
  bool hasMountId = false;
  uint64_t mountId = 0;
  // The two dates as local wall-clock readings (1904-01-01 00:00:00 when the
  // item has none), converted on each call: the date worker compares and
  // writes the instants and converts only what it shows or computes from.
  DateValue creation() const;
  DateValue modification() const;
  FileIdentity identity() const {
    return {device, inode, hasBirth ? birth.seconds : 0,
            hasBirth ? static_cast<uint32_t>(birth.nanoseconds) : FileIdentity::kNoBirth};
  }
};

// Kinds, lock, identity and dates of a statx result. The creation date only
// when statx gives one (volumes that keep the dates elsewhere are asked by statAt).
FileStat fileStatFrom(const struct statx& sx);

// One statx of `name` in the folder `dirFd` (AT_FDCWD: `name` is a path of
// any length), the link itself when it is one; with both dates from where the
// volume keeps them outside statx (ntfs-3g) when it does. exists is false, with
// errno set, when the item cannot be looked at.
FileStat statAt(int dirFd, const QByteArray& name);
// The identity of the item behind an open descriptor; unknown when it cannot be looked at.
FileIdentity identityOf(int fd);

// `name` in `folder`, with exactly one slash between them.
QByteArray joinPath(const QByteArray& folder, const QByteArray& name);

// Calls `entry` for every entry of the open folder `dirFd` except "." and
// "..", with its name and the kind readdir reports (DT_UNKNOWN when it reports
// none). The descriptor stays open and is not moved. Returns 0, or the errno
// that stopped the listing (what was read has been handed on); ECANCELED when
// `stop` was set, which is looked at before every entry.
int forEachFolderEntry(int dirFd, const std::function<void(const char* name, unsigned char type)>& entry,
                       const std::atomic<bool>* stop = nullptr);

// Orders the names of a folder's children: case-insensitively by name, ties
// in byte order. Every listing of children sorts with it, so all list
// siblings in the same order.
void sortChildNames(std::vector<QByteArray>& names);

// The sorted child names of the open folder `dirFd`; errorCode as above.
std::vector<QByteArray> readFolderNames(int dirFd, int* errorCode);

// open(2) of a path of any length: a path too long for one call is opened
// piece by piece, each folder relative to the one before. `flags` apply to
// the last part only (O_CLOEXEC is always added). -1 with errno on failure.
int openPath(const QByteArray& path, int flags);

}  // namespace tide

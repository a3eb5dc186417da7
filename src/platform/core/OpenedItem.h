#pragma once
// A listed item held by a descriptor while it is changed. The item is opened
// without following a link at its end (O_PATH | O_NOFOLLOW); when its
// identity from the listing is known, the descriptor must show the same
// device, inode and birth time, or nothing is done. Every look, unlock, write and
// read-back then goes through the descriptor, so swapping a folder on the
// item's path for a link, or the item for another, between the check and a
// write cannot redirect the write.
#include "platform/core/FileItem.h"
#include "platform/core/FolderChain.h"
#include "platform/core/NameBlocks.h"
#include "platform/core/ScopedSetting.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>
#include <vector>

namespace tide {

class OpenedItem {
public:
  enum class Status {
    Open,      // the listed item itself
    Vanished,  // nothing (or nothing reachable) at its path any more
    Replaced,  // something else is at its path now
  };

  explicit OpenedItem(const FileItem& item);
  // The same, opened relative to its folder held by `folders`: a pass over
  // many items of one tree opens each without walking its whole path.
  OpenedItem(const FileItem& item, FolderChain& folders);
  ~OpenedItem();
  OpenedItem(const OpenedItem&) = delete;
  OpenedItem& operator=(const OpenedItem&) = delete;

  Status status() const { return mStatus; }
  bool isOpen() const { return mStatus == Status::Open; }
  const FileItem& item() const { return mItem; }
  // For the error lines.
  QString name() const { return mItem.name(); }
  FileItem parent() const { return mItem.parent(); }
  QString nativePath() const { return mItem.nativePath(); }

  // What the one look at the item when it was opened found: its identity,
  // kinds and dates (exists is false when not open). stat() looks again.
  const FileStat& openedStat() const { return mOpened; }
  FileStat stat() const;  // exists is false when not open
  bool locked() const;
  // Only regular files and folders can be locked; false when the flag could not be changed.
  // While this object holds an item it unlocked, any end of the program locks
  // it again (see CrashRelock) until it is locked again or this object goes;
  // locking it again goes through the descriptor the unlock used, so it needs
  // no new descriptor and no path.
  bool setLocked(bool locked, QString* why = nullptr) const;
  // False with a reason when the write did not happen; callers verify by reading back.
  bool setModificationDate(const DateValue& date, QString* why = nullptr) const;
  bool setCreationDate(const DateValue& date, QString* why = nullptr) const;
  // The same with an instant as the file system keeps it (an item's own date written back).
  bool setModificationTime(const UnixTime& time, QString* why = nullptr) const;
  bool setCreationTime(const UnixTime& time, QString* why = nullptr) const;
  // The dates given, a date not given left as it is. Where the volume keeps
  // both in one record (writesDatesTogether: ntfs-3g) a creation date goes in
  // one write of it with the modification date, so the item is never left
  // with one date new and the other old; a modification date alone goes
  // through utimensat, after which ntfs-3g keeps later changes of it too.
  // Elsewhere each is written on its own, the modification date first when
  // `modificationFirst`, each tried whatever became of the other; false with
  // the first reason when one failed. NTFS holds no date before 1601: such a
  // date is refused, and on ntfs-3g nothing is written then.
  bool setTimes(const std::optional<UnixTime>& creation, const std::optional<UnixTime>& modification,
                bool modificationFirst, QString* why = nullptr) const;
  bool writesDatesTogether() const;
  // Whether a write through this object went into ntfs-3g's record of the
  // item's dates, after which ntfs-3g loses the dates of later edits of the
  // item for as long as it holds the item in memory (see NtfsRelease).
  bool wroteDateRecord() const { return mWroteRecord; }
  // Whether the item's volume can store a creation date at all (ntfs-3g, CIFS).
  bool canStoreCreation() const;

  // A step taken before every date write, for tests that need a known moment
  // inside a run (a write made slow, failing, or the program ended there);
  // the program sets none. Returns the previous one.
  using BeforeWrite = void (*)(const OpenedItem& item);
  static BeforeWrite setBeforeWrite(BeforeWrite step);
  // A step taken on ntfs-3g between a modification date's utimensat and the
  // look at the record of the dates that follows it, for tests that change
  // the date from elsewhere in that moment; the program sets none.
  using BeforeSettle = void (*)(const OpenedItem& item);
  static BeforeSettle setBeforeSettle(BeforeSettle step);

  // A folder's children, read through the descriptor: sorted names, and one
  // look at a child by its name in this very folder.
  std::vector<QByteArray> childNames(bool* ok = nullptr) const;
  // The same names in the order the folder gives them, read until `stop` is
  // set (ok is then false): for a pass that needs no order, over a folder
  // that may hold a million children. Their bytes are kept packed, so they go
  // back in a few frees when the pass ends or stops.
  struct UnsortedNames {
    NameBlocks bytes;
    std::vector<QByteArray> names;  // raw data in `bytes` (QByteArray::fromRawData): valid while it lives
  };
  UnsortedNames childNamesUnsorted(const std::atomic<bool>& stop, bool* ok = nullptr) const;
  FileStat childStat(const QByteArray& name) const;

private:
  // The date as seconds since 1970; false with the reason when it names no instant.
  bool writable(const DateValue& date, UnixTime& time, QString* why) const;
  // The modification date through utimensat (and, where that does not reach
  // ntfs-3g's record of the dates, into the record).
  bool writeModificationTime(const UnixTime& time, QString* why) const;
  // A descriptor that can read and take ioctls, for the very item held;
  // -1 when it cannot be had (a link, a FIFO, no permission).
  int reopenForFlags() const;
  // Takes `fd` (-1: the item could not be opened) as the item held when it is the one listed.
  void adopt(int fd, bool replaced);
  void releaseRelock() const;

  FileItem mItem;
  FileStat mOpened;
  int mFd = -1;
  Status mStatus = Status::Vanished;
  mutable int mRelockFd = -1;  // the unlocked item, for a relock by a fatal signal's handler
  mutable int mRelockSlot = -1;
  mutable bool mWroteRecord = false;
};

using ScopedBeforeWrite = ScopedSetting<OpenedItem::BeforeWrite, &OpenedItem::setBeforeWrite>;
using ScopedBeforeSettle = ScopedSetting<OpenedItem::BeforeSettle, &OpenedItem::setBeforeSettle>;

}  // namespace tide

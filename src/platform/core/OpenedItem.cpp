#include "platform/core/OpenedItem.h"

#include "platform/core/CrashRelock.h"
#include "platform/core/Volumes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide {
namespace {

QString errnoText(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, not necessarily in the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return QString::fromLocal8Bit(text) + QLatin1Char('.');
}

void setWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

std::atomic<OpenedItem::BeforeWrite> beforeWrite{nullptr};

void stepBeforeWrite(const OpenedItem& item) {
  if (const OpenedItem::BeforeWrite step = beforeWrite.load(std::memory_order_acquire)) step(item);
}

std::atomic<OpenedItem::BeforeSettle> beforeSettle{nullptr};

// Why a date could not be written: the dates NTFS cannot hold, or the system's words.
QString dateRangeText(int error) {
  if (error == ERANGE) return QStringLiteral("This volume cannot store dates before 1601.");
  if (error == EOVERFLOW) return QStringLiteral("The date is out of range.");
  return errnoText(error);
}

void lockFailure(int error, QString* why) {
  if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL)
    setWhy(why, QStringLiteral("This volume cannot lock items."));
  else
    setWhy(why, errnoText(error));
}

bool sameItem(const struct stat& a, const FileStat& b) {
  return static_cast<uint64_t>(a.st_ino) == b.inode &&
         ((uint64_t(major(a.st_dev)) << 32) | minor(a.st_dev)) == b.device;
}

}  // namespace

OpenedItem::BeforeWrite OpenedItem::setBeforeWrite(BeforeWrite step) { return beforeWrite.exchange(step); }

OpenedItem::BeforeSettle OpenedItem::setBeforeSettle(BeforeSettle step) { return beforeSettle.exchange(step); }

OpenedItem::OpenedItem(const FileItem& item) : mItem(item) {
  if (item.isNull()) return;
  adopt(openPath(item.nativePathBytes(), O_PATH | O_NOFOLLOW), false);
}

OpenedItem::OpenedItem(const FileItem& item, FolderChain& folders) : mItem(item) {
  if (item.isNull()) return;
  bool replaced = false;
  const int fd = folders.open(item, O_PATH, &replaced);
  adopt(fd, replaced);
}

void OpenedItem::adopt(int fd, bool replaced) {
  if (fd < 0) {
    if (replaced) mStatus = Status::Replaced;
    return;
  }
  mFd = fd;
  // One look tells both who the item is and what its dates are.
  mOpened = statAt(mFd, {});
  const FileIdentity wanted = mItem.identity();
  if (!mOpened.exists || (wanted.known() && !sameIdentity(wanted, mOpened.identity(), mFd))) {
    ::close(mFd);
    mFd = -1;
    mOpened = {};
    mStatus = Status::Replaced;
    return;
  }
  mStatus = Status::Open;
}

OpenedItem::~OpenedItem() {
  releaseRelock();
  if (mFd >= 0) ::close(mFd);
}

void OpenedItem::releaseRelock() const {
  if (mRelockFd < 0) return;
  if (crashrelock::release(mRelockSlot, mRelockFd)) ::close(mRelockFd);
  mRelockFd = -1;
  mRelockSlot = -1;
}

FileStat OpenedItem::stat() const {
  if (mFd < 0) return {};
  return statAt(mFd, {});
}

bool OpenedItem::locked() const { return stat().isLocked; }

int OpenedItem::reopenForFlags() const {
  const FileStat st = stat();
  if (!st.exists || st.isAlias) {
    errno = EINVAL;
    return -1;
  }
  // Non-blocking and without a controlling terminal: should the item be a
  // FIFO or device, opening it neither waits nor reaches a driver, and the
  // check below refuses it.
  int fd = ::open(volumes::descriptorPath(mFd).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // No /proc: the path again, taken only when it still leads to this very item.
    fd = openPath(mItem.nativePathBytes(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  }
  if (fd < 0) return -1;
  struct stat own {};
  if (::fstat(fd, &own) != 0 || !sameItem(own, st) || !(S_ISREG(own.st_mode) || S_ISDIR(own.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool OpenedItem::setLocked(bool lock, QString* why) const {
  if (lock && mRelockFd >= 0) {
    // Locked again through the descriptor the unlock used: no open that could
    // fail near the descriptor limit, no path that a rename could have moved.
    const int error = crashrelock::lockThrough(mRelockFd);
    releaseRelock();
    if (error != 0) lockFailure(error, why);
    return error == 0;
  }
  if (mFd < 0) {
    setWhy(why, errnoText(ENOENT));
    return false;
  }
  struct statx sx {};
  if (::statx(mFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0 ||
      !(S_ISREG(sx.stx_mode) || S_ISDIR(sx.stx_mode))) {
    setWhy(why, QStringLiteral("Only files and folders can be locked."));
    return false;
  }
  const int fd = reopenForFlags();
  if (fd < 0) {
    setWhy(why, errno == EINVAL ? QStringLiteral("Only files and folders can be locked.") : errnoText(errno));
    return false;
  }
  bool ok = true;
  int error = 0;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ok = false;
    error = errno;
  }
  bool kept = false;
  if (ok) {
    const int wanted = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // An unlock is registered, with its call under way, before the call is
    // made: an end at any point after that finds the item in the handler's
    // hands, which waits for the call to return (see CrashRelock).
    const bool unlocking = !lock && wanted != flags && mRelockFd < 0;
    const int slot = unlocking ? crashrelock::hold(fd) : -1;
    if (unlocking && slot < 0) {
      ok = false;
      error = ECANCELED;
    } else if (unlocking) {
      // ECANCELED: the program began to end meanwhile, and the item is locked again.
      error = crashrelock::unlock(slot, fd, wanted);
      if (error == 0) {
        // Held until the item is locked again, so a fault meanwhile can relock it.
        mRelockFd = fd;
        mRelockSlot = slot;
        kept = true;
      } else {
        ok = false;
      }
    } else if (wanted != flags && ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) {
      ok = false;
      error = errno;
    }
    if (unlocking && !kept && !crashrelock::release(slot, fd)) kept = true;  // the handler's now
  }
  if (!kept) ::close(fd);
  if (!ok) lockFailure(error, why);
  return ok;
}

bool OpenedItem::writable(const DateValue& date, UnixTime& time, QString* why) const {
  if (!date.toUnix(time.seconds, time.nanoseconds)) {
    setWhy(why, QStringLiteral("The date is out of range."));
    return false;
  }
  return true;
}

bool OpenedItem::setModificationDate(const DateValue& date, QString* why) const {
  UnixTime time;
  return writable(date, time, why) && setModificationTime(time, why);
}

bool OpenedItem::setModificationTime(const UnixTime& time, QString* why) const {
  return setTimes(std::nullopt, time, false, why);
}

bool OpenedItem::writeModificationTime(const UnixTime& time, QString* why) const {
  // ntfs-3g would keep a date before 1601 as a negative time, which no other
  // system reads as that date.
  if (mOpened.datesInAttribute && !volumes::attributeCanHold(time)) {
    setWhy(why, dateRangeText(errno));
    return false;
  }
  // The access time stays; a link itself is changed, never its target.
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
  int rc = ::utimensat(mFd, "", times, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
  if (rc != 0 && errno == EINVAL)  // kernels before 5.8 take no empty path here
    rc = ::utimensat(AT_FDCWD, volumes::descriptorPath(mFd).constData(), times, 0);
  if (rc != 0) {
    setWhy(why, errnoText(errno));
    return false;
  }
  // Through utimensat ntfs-3g keeps later changes of the date (another
  // program's write to the file) too; its record of the dates is written
  // only where that did not reach it, as after a creation date was written
  // to the item in this mount.
  if (!mOpened.datesInAttribute) return true;
  if (const BeforeSettle step = beforeSettle.load(std::memory_order_acquire)) step(*this);
  bool wrote = false;
  const bool settled = volumes::settleModificationDate(mFd, time, &wrote);
  mWroteRecord = mWroteRecord || wrote;
  if (!settled) {
    setWhy(why, errnoText(errno));
    return false;
  }
  return true;
}

// The look that opened the item names its mount, which a descriptor never
// leaves: the volume's type is then known without asking the system again.
bool OpenedItem::canStoreCreation() const { return mFd >= 0 && volumes::creationAttribute(mFd, &mOpened) != nullptr; }

bool OpenedItem::setCreationDate(const DateValue& date, QString* why) const {
  UnixTime time;
  return writable(date, time, why) && setCreationTime(time, why);
}

bool OpenedItem::setCreationTime(const UnixTime& time, QString* why) const {
  return setTimes(time, std::nullopt, false, why);
}

bool OpenedItem::writesDatesTogether() const { return mFd >= 0 && mOpened.datesInAttribute; }

bool OpenedItem::setTimes(const std::optional<UnixTime>& creation, const std::optional<UnixTime>& modification,
                          bool modificationFirst, QString* why) const {
  if (mFd < 0) {
    setWhy(why, errnoText(ENOENT));
    return false;
  }
  if (!creation && !modification) return true;
  if (creation && mOpened.datesInAttribute) {
    // ntfs-3g keeps both dates in one record: written in one step, the item
    // holds both new dates or both old ones, whenever the program ends.
    stepBeforeWrite(*this);
    if (!volumes::writeAttributeDates(mFd, creation, modification)) {
      setWhy(why, dateRangeText(errno));
      return false;
    }
    mWroteRecord = true;
    return true;
  }
  QString reason;  // the first failure's
  const auto failed = [&](const QString& text) {
    if (reason.isEmpty()) reason = text;
    return false;
  };
  const auto writeCreation = [&]() -> bool {
    // Only volumes known to keep a creation date are written to; on others
    // an extended attribute of that name would be stored as a stray
    // attribute and mean nothing.
    const char* attribute = volumes::creationAttribute(mFd, &mOpened);
    if (!attribute) return failed(QStringLiteral("This volume cannot store creation dates."));
    stepBeforeWrite(*this);
    if (!volumes::writeAttributeCreationDate(mFd, attribute, creation->seconds, creation->nanoseconds))
      return failed(dateRangeText(errno));
    mWroteRecord = mWroteRecord || volumes::isDateRecord(attribute);
    return true;
  };
  const auto writeModification = [&]() -> bool {
    stepBeforeWrite(*this);
    QString text;
    return writeModificationTime(*modification, &text) || failed(text);
  };
  // Each is tried whatever became of the other: a volume that keeps no
  // creation date still takes the modification date.
  bool ok = true;
  if (modification && modificationFirst) ok = writeModification();
  if (creation) ok = writeCreation() && ok;
  if (modification && !modificationFirst) ok = writeModification() && ok;
  if (!ok) setWhy(why, reason);
  return ok;
}

std::vector<QByteArray> OpenedItem::childNames(bool* ok) const {
  if (ok) *ok = false;
  if (mFd < 0) return {};
  int error = 0;
  std::vector<QByteArray> names = readFolderNames(mFd, &error);
  if (ok) *ok = error == 0;
  return names;
}

OpenedItem::UnsortedNames OpenedItem::childNamesUnsorted(const std::atomic<bool>& stop, bool* ok) const {
  if (ok) *ok = false;
  if (mFd < 0) return {};
  UnsortedNames out;
  const int error = forEachFolderEntry(
      mFd,
      [&](const char* name, unsigned char) {
        const QByteArrayView kept = out.bytes.keep(QByteArrayView(name, qsizetype(std::strlen(name))));
        out.names.push_back(QByteArray::fromRawData(kept.data(), kept.size()));
      },
      &stop);
  if (ok) *ok = error == 0;
  return out;
}

FileStat OpenedItem::childStat(const QByteArray& name) const {
  if (mFd < 0 || name.isEmpty() || name.contains('/')) return {};
  return statAt(mFd, name);
}

}  // namespace tide

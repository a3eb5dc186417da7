#include "run/core/DateWorker.h"

#include "platform/core/BidiIsolate.h"
#include "platform/core/FolderChain.h"
#include "platform/core/FolderKinds.h"
#include "platform/core/NtfsRelease.h"
#include "platform/core/OpenedItem.h"
#include "platform/core/SlicedWork.h"
#include "platform/core/TextNumber.h"
#include "run/core/RunModeTable.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

#include <sys/resource.h>

namespace tide {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 3600;

// Rows of the newest/oldest scan one thread looks at in a go: enough to make
// taking a slice and a folder chain cheap beside the looks, few enough that
// the threads end together.
constexpr std::size_t kScanSlice = 512;

std::atomic<ScanStep> scanStep{nullptr};

// Threads of their own the scan may take beside the worker's. Each holds a
// folder chain of its own, up to FolderChain::kOpenFolders descriptors in a
// deep tree: a thread is taken only where the descriptor limit leaves room
// for every chain beside the run's own, or a chain that ran out would pass
// over its items and the base date would come from the others alone.
int scanThreads(std::size_t slices) {
  if (slices < 2) return 0;
  int threads = slicedWorkThreads();
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t perChain = FolderChain::kOpenFolders + 8;
    const rlim_t reserve = 4 * perChain;  // the run's own chain and item, and the rest of the program
    const rlim_t room = limit.rlim_cur > reserve ? (limit.rlim_cur - reserve) / perChain : 0;
    threads = static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(threads), room > 0 ? room - 1 : 0));
  }
  return threads;
}

// The error-line kinds; each is the item's name, a fixed text and the folder
// that holds the item.
enum class Failure { Both, Creation, Modification, EmptyFolder, Relock };

// A name or path as a line shows it: what decoding it for display and
// encoding it again as UTF-8 gives (the bytes themselves when they are UTF-8
// already, a byte-order mark at the start excepted, which decoding drops; the
// round trip otherwise), kept apart from the line's words around it.
void appendName(QByteArray& out, const QByteArray& bytes) {
  const bool asItIs = QByteArrayView(bytes).isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF");
  appendMarkedName(out, asItIs ? QByteArrayView(bytes) : QByteArrayView(QFile::decodeName(bytes).toUtf8()));
}

// The error lines (UTF-8, the names marked), each the item's name, a fixed text and the folder
// that holds the item; the root folder has none and names itself. A run whose
// every item fails (creation dates where the volume keeps none) makes one for
// each, so they are put together from the items' bytes, and the items of one
// folder share its text.
class FailureLines {
public:
  QByteArray line(const FileItem& item, Failure kind) {
    const char* text = "";
    switch (kind) {
      case Failure::Both:
        text = ": Unable to change Creation and Modification Dates. (Path: ";
        break;
      case Failure::Creation:
        text = ": Unable to change Creation Date. (Path: ";
        break;
      case Failure::Modification:
      case Failure::EmptyFolder:
        text = ": Unable to change Modification Date. (Path: ";
        break;
      case Failure::Relock:
        text = ": Unable to lock the item again. (Path: ";
        break;
    }
    const QByteArray name = item.nameBytes();
    const QByteArray& folder = folderText(item);
    QByteArray out;
    out.reserve(name.size() + qsizetype(std::strlen(text)) + folder.size() + 40);
    appendName(out, name);
    out += text;
    out += folder;
    out += kind == Failure::EmptyFolder ? "). The folder is empty." : ")";
    return out;
  }

private:
  const QByteArray& folderText(const FileItem& item) {
    FileItem folder = item.parent();
    if (folder.isNull()) folder = item;
    if (mFolderText.isNull() || !(folder == mFolder)) {
      mFolderText = QByteArray("");
      appendName(mFolderText, folder.nativePathBytes());
      mFolder = std::move(folder);
    }
    return mFolderText;
  }

  FileItem mFolder;
  QByteArray mFolderText;  // null until the first line
};

// The instant a date names: seconds and nanoseconds since 1970 in UTC. Dates
// are ordered and compared by it, not by their wall-clock fields, which repeat
// in the hour the clocks go back.
struct Instant {
  bool ok = false;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

// A date as read from an item names exactly the instant the file system keeps
// (the date is made from it), so that instant is taken as it is instead of
// being converted back from the wall clock; a date outside the years a date
// can hold names none, as a converted one would.
Instant readInstant(const DateValue& date, const UnixTime& time) {
  return {date.isValid(), time.seconds, time.nanoseconds};
}

// a lies strictly before b; false when either names no instant.
bool before(const Instant& x, const Instant& y) {
  if (!x.ok || !y.ok) return false;
  return x.seconds < y.seconds || (x.seconds == y.seconds && x.nanoseconds < y.nanoseconds);
}

// A date counts as written when the value read back names the same whole
// second as the value that was to be written; fractions are ignored.
bool sameSecond(const Instant& read, const Instant& wanted) {
  return read.ok && wanted.ok && read.seconds == wanted.seconds;
}

UnixTime unixTime(const Instant& i) { return {i.seconds, i.nanoseconds}; }

// The last wall-clock reading turned into an instant: a run that gives every
// item the same date converts it once instead of once per item.
class Conversions {
public:
  // The instant the wall-clock fields of `v` name (DateValue::toUnix).
  Instant instant(const DateValue& v, DateValue::Repeated repeated) {
    if (!v.isValid()) return {};
    // Only a date that names its own instant prefers an offset; for any
    // other the reading alone decides.
    const bool own = repeated == DateValue::Repeated::OwnOffset && v.hasOwnOffset();
    const double offset = own ? v.gmtOffset() : 0.0;
    if (!(mKnown && mWall == v.wholeSeconds() && mNanos == v.nanoseconds() && mOwn == own &&
          (!own || mOffset == offset))) {
      mKnown = true;
      mWall = v.wholeSeconds();
      mNanos = v.nanoseconds();
      mOwn = own;
      mOffset = offset;
      mAt = {};
      mAt.ok = v.toUnix(mAt.seconds, mAt.nanoseconds, repeated);
    }
    return mAt;
  }

private:
  bool mKnown = false;
  int64_t mWall = 0;
  int64_t mNanos = 0;
  bool mOwn = false;
  double mOffset = 0.0;
  Instant mAt;
};

// The local readings of the last few instants read from items or about to be
// written. An item's dates are looked at several times (the new dates start
// from them, they are compared, read back and shown in its row), a new date is
// looked at once to see that it lies within the years a date holds and again
// when it is read back, and a run that gives every item the same date reads
// that one back each time: each is converted once.
class Readings {
public:
  DateValue of(const UnixTime& time) {
    Entry* oldest = &mEntries[0];
    for (Entry& e : mEntries) {
      if (e.used != 0 && e.time == time) {
        e.used = ++mClock;
        return e.date;
      }
      if (e.used < oldest->used) oldest = &e;
    }
    *oldest = {time, DateValue::fromUnix(time.seconds, time.nanoseconds), ++mClock};
    return oldest->date;
  }

private:
  struct Entry {
    UnixTime time;
    DateValue date;
    uint64_t used = 0;  // when last asked for; 0: empty
  };
  // An item's two dates as it was opened and the two it was given, which an
  // absolute run gives every item alike.
  Entry mEntries[4];
  uint64_t mClock = 0;
};

// What the mode's work on one item leaves for the frame.
struct ItemOutcome {
  bool success = false;  // every date it verifies was written
  bool endRun = false;   // the run stops after this item (folders-to-newest only)
  bool refresh = false;  // not a success, yet one date was written: the row shows the read-back
  FileStat readBack;     // the dates read back by the verification (valid on success and refresh)
};

class DateRun {
public:
  DateRun(const DateRunSnapshot& s, RunState& out) : mS(s), mOut(out) {
    // Time offset: the sign of ddSign times the hours, minutes and seconds of dd.
    const int64_t sign = mS.choices.dates.ddSign > 0 ? 1 : (mS.choices.dates.ddSign < 0 ? -1 : 0);
    mTimeOffset =
        sign * (mS.choices.dates.dd.hour() * 3600 + mS.choices.dates.dd.minute() * 60 + mS.choices.dates.dd.second());
    mDayOffset = saturatingMul(mS.choices.dates.dDay, kSecondsPerDay);
    // The chosen time of day, taken apart once for every item.
    mChosenTime = {mS.choices.dates.d.hour(), mS.choices.dates.d.minute(), mS.choices.dates.d.second()};
    mNowTime = {mS.dNow.hour(), mS.dNow.minute(), mS.dNow.second()};
    mSeenTakes = mOut.takes();
  }

  // Hands what the run gathered to the window: the changed rows and error
  // lines wait in the worker and go over in batches, one lock for many items
  // and no clock read per item. A batch goes as soon as the window has taken
  // rows since the last one (so a slow volume still shows each row at the
  // timer's next tick), when it is large, and at the end of the run.
  void publish() {
    mSeenTakes = mOut.takes();
    mOut.appendBatch(mRows, mLines);
  }

  void run() {
    const std::optional<std::vector<int64_t>> order = rowOrder();
    if (!order) return;

    if (mS.RunMode == RunModeUpDateAll || mS.RunMode == RunModeBackDateAll || mS.RunMode == RunModeSequentialDates) {
      // Without a base date there is nothing sound to write: the run ends
      // before the first item, and row 0's line tells why.
      if (!findBaseDate()) return;
    }

    const int64_t last = std::ssize(*order) - 1;
    mOut.setProgressMax(last);
    for (int64_t i = 0; i <= last; ++i) {
      mOut.setProgressValue(i);
      const bool goOn = changeRow((*order)[i], i);
      publishWhenDue();
      if (!goOn) break;
    }
    if (mRelease.pending()) {
      // ntfs-3g would lose the dates of later edits of the items it still
      // holds; a cancelled run's items too, so a stop request does not cut
      // this short: it is a few hundred looks at most. The window has the
      // rows meanwhile.
      publish();
      mRelease.letGo(mFolders, mS.FolderItemList, *order);
    }
  }

private:
  static constexpr std::size_t kBatch = 1024;

  void publishWhenDue() {
    if (mRows.size() + mLines.size() >= kBatch || mOut.takes() != mSeenTakes) publish();
  }
  void appendError(QByteArray line) {
    mLines.push_back(std::move(line));
    if (mLines.size() >= kBatch) publish();
  }
  void appendFailure(const FileItem& item, Failure kind) { appendError(mFailureLines.line(item, kind)); }
  void appendFailure(const OpenedItem& item, Failure kind) { appendFailure(item.item(), kind); }

  // ---- the order of the rows ---------------------------------------------

  // The rows in the order they are worked on; none when a stop request came
  // while they were being ordered.
  std::optional<std::vector<int64_t>> rowOrder() {
    if (mS.RunMode == RunModeFoldersToNewest) return foldersLastFirst();
    std::vector<int64_t> order(mS.FolderItemList.size());
    std::iota(order.begin(), order.end(), int64_t{0});
    return order;
  }

  // Last row first: as the list is filled folder before contents, every
  // sub-folder is done before the folders that hold it, so a folder can
  // take the date its sub-folder has just been given. Only the folders are
  // worked on; a row without an item gets its line here.
  std::optional<std::vector<int64_t>> foldersLastFirst() {
    const int64_t rows = std::ssize(mS.FolderItemList);
    // Which rows are folders, in row order so a folder's listing answers
    // for the rows of its contents that follow it.
    std::vector<char> isFolder(mS.FolderItemList.size(), 0);
    FolderKinds kinds(&mOut.Cancel);
    for (int64_t r = 0; r < rows; ++r) {
      if (cancelled()) return std::nullopt;
      const FileItem& item = mS.FolderItemList[r];
      if (!item.isNull()) isFolder[r] = kinds.isDirectory(item) ? 1 : 0;
    }
    std::vector<int64_t> order;
    for (int64_t r = rows - 1; r >= 0; --r) {
      if (cancelled()) return std::nullopt;
      const FileItem& item = mS.FolderItemList[r];
      if (item.isNull())
        appendError(missingLine(r));
      else if (isFolder[r])
        order.push_back(r);
    }
    return order;
  }

  // ---- one item ------------------------------------------------------------

  // The whole work on one row, `position` being its place in the run: the
  // item opened as it was listed, unlocked when locked, the mode's writes
  // with their verification (and the restoring of its dates when that
  // fails), locked again, and its row queued with the dates read back.
  // False when the run ends after this row.
  bool changeRow(int64_t row, int64_t position) {
    const FileItem& item = mS.FolderItemList[row];
    if (item.isNull()) {
      appendError(missingLine(row));
      return true;  // the stop request is not tested after such a row
    }

    // The item itself, as it was listed, held by a descriptor from here on:
    // an item replaced or moved since (a folder on its path swapped for a
    // link) gets its line and nothing is written.
    const OpenedItem opened(item, mFolders);
    if (!opened.isOpen()) {
      appendFailure(item, modeFailure());
      return !cancelled();
    }
    const FileStat& st = opened.openedStat();
    const bool wasLocked = st.exists && st.isLocked;
    if (wasLocked) opened.setLocked(false);  // not checked: the verification shows what failed

    ItemOutcome outcome;
    try {
      outcome = work(opened, st, position);
    } catch (...) {
      // Whatever ends the run here, the item must not stay unprotected.
      if (wasLocked) opened.setLocked(true);
      throw;
    }

    if (wasLocked) {
      opened.setLocked(true);
      // A row is only reported as changed when the item is as protected as before.
      if (!opened.locked()) {
        appendFailure(item, Failure::Relock);
        outcome.success = false;
      }
    }
    if (outcome.success || outcome.refresh) queueRow(row, outcome);
    mRelease.note(opened);
    return !outcome.endRun && !cancelled();
  }

  void queueRow(int64_t row, const ItemOutcome& outcome) {
    ChangedRow changed;
    changed.row = row;
    changed.changed = outcome.success;
    changed.hasCreation = outcome.readBack.hasCreation;
    changed.creation = localCreation(outcome.readBack);
    changed.modification = localModification(outcome.readBack);
    mRows.push_back(changed);
  }

  bool cancelled() const { return mOut.Cancel.load(std::memory_order_relaxed); }

  // An item's dates as local readings; the defaults of a date the item does not have.
  DateValue localModification(const FileStat& st) {
    return st.exists ? mReadings.of(st.modificationTime) : DateValue();
  }
  DateValue localCreation(const FileStat& st) {
    return st.exists && st.hasCreation ? mReadings.of(st.creationTime) : DateValue();
  }
  Instant modificationOf(const FileStat& st) { return readInstant(localModification(st), st.modificationTime); }
  Instant creationOf(const FileStat& st) { return readInstant(localCreation(st), st.creationTime); }
  // Whether the instant, shown as a date, lies within the years a date holds;
  // its reading is the one its read-back after the write will ask for.
  bool holds(const Instant& at) { return at.ok && mReadings.of(unixTime(at)).isValid(); }

  QByteArray missingLine(int64_t row) const {
    const QString name = row < mS.FileNames.size() ? mS.FileNames.at(row) : mS.FolderItemList[row].displayName();
    QByteArray line;
    appendMarkedName(line, name);
    line += ": item is NIL";
    return line;
  }

  // The line a mode gives an item whose date could not be changed.
  Failure modeFailure() const {
    if (const SpecialRun* special = specialRun(mS.RunMode))
      return special->changes == SpecialDate::Creation ? Failure::Creation : Failure::Modification;
    if (mS.choices.creationDate && mS.choices.modificationDate) return Failure::Both;
    return mS.choices.creationDate ? Failure::Creation : Failure::Modification;
  }

  ItemOutcome fail(const OpenedItem& item) {
    appendFailure(item, modeFailure());
    return {};
  }

  // A verification found a date that is not what was asked: every date of the
  // item that does not hold what was asked and verified goes back to what it
  // was before this run touched the item, through the same descriptor, and is
  // checked, so that a date the volume could not hold (and clamped) or a
  // preparatory write never replaces the original. The line says when even
  // that failed. `now` is the read-back; it becomes what the item holds after.
  void failAndRestore(const OpenedItem& item, const FileStat& original, Failure kind, bool keepCreation,
                      bool keepModification, FileStat& now) {
    std::optional<UnixTime> creation, modification;
    if (now.exists && !keepModification && now.modificationTime != original.modificationTime)
      modification = original.modificationTime;
    if (now.exists && !keepCreation && original.hasCreation &&
        (!now.hasCreation || now.creationTime != original.creationTime))
      creation = original.creationTime;
    if (creation || modification) {
      // Both in one step where the volume allows, as they were written.
      item.setTimes(creation, modification, true);
      now = item.stat();
    }
    const bool restored =
        now.exists && (keepModification || now.modificationTime == original.modificationTime) &&
        (keepCreation || !original.hasCreation || (now.hasCreation && now.creationTime == original.creationTime));
    QByteArray line = mFailureLines.line(item.item(), kind);
    // The user must know that the item is no longer as it was.
    if (!restored) line += ". The original dates could not be restored.";
    appendError(std::move(line));
  }

  // Reads the item back after its writes; `written` tells from the read-back
  // whether the one date the mode changes holds what was asked, and when it
  // does not the item's dates go back as they were and get the `kind` line.
  template <typename Written>
  ItemOutcome verify(const OpenedItem& item, const FileStat& st, Failure kind, Written written) {
    ItemOutcome outcome;
    outcome.readBack = item.stat();
    if (outcome.readBack.exists && written(outcome.readBack))
      outcome.success = true;
    else
      failAndRestore(item, st, kind, false, false, outcome.readBack);
    return outcome;
  }

  ItemOutcome work(const OpenedItem& item, const FileStat& st, int64_t position) {
    // An item that vanished after it was listed: nothing to write.
    if (!st.exists) return fail(item);
    switch (mS.RunMode) {
      case RunModeNormal:
        return normal(item, st);
      case RunModeFoldersToNewest:
        return foldersToNewest(item, st);
      case RunModeUpDateAll:
      case RunModeBackDateAll:
        return toBase(item, st);
      case RunModeSetModificationToCreation:
        return modificationToCreation(item, st);
      case RunModeSetCreationToModification:
        return creationToModification(item, st);
      case RunModeSequentialDates:
        return sequential(item, st, position);
    }
    // Only a cast could make a mode outside the list: the item is left as
    // it was, and its line says so.
    return fail(item);
  }

  // ---- normal mode -------------------------------------------------------

  // Day, month and year steps and a chosen calendar day move the wall clock
  // reading and keep the time of day.
  void applyDatePart(DateValue& v) const {
    switch (mS.choices.dateMode) {
      case DateModeAbsolute:
        v.setCalendarDate(mS.choices.dates.d);
        break;
      case DateModeOffset:
        // A step of no months or years leaves the reading as it is; only its
        // calendar fields would be taken apart and put together again.
        v.addSeconds(mDayOffset);
        if (v.isValid() && mS.choices.dates.dMonth != 0) v.setMonth(saturatingAdd(v.month(), mS.choices.dates.dMonth));
        if (v.isValid() && mS.choices.dates.dYear != 0) v.setYear(saturatingAdd(v.year(), mS.choices.dates.dYear));
        break;
      case DateModeCurrent:
        v.setCalendarDate(mS.dNow);
        break;
      case DateModeNone:  // a run's snapshot always names a member
        break;
    }
  }

  // The new date for one of the item's dates. The date part and a chosen time
  // of day make a local date and time, which is resolved with the offset in
  // force on that day: a time the clocks skip moves forward past the gap, and
  // in the hour they go back it is the first occurrence, whatever offset the
  // chosen date carried from when the window opened. A chosen time is whole
  // seconds. A date that names its own instant keeps it: the item's reading
  // left as it was, and the reading of the current moment or of a dropped date
  // when the new date is exactly that reading. A time offset is elapsed time:
  // it moves the instant, so items keep their order and spacing across a
  // change of the clocks.
  Instant newDate(const DateValue& own) {
    DateValue v = own;
    if (mS.choices.date) applyDatePart(v);
    DateValue::Repeated repeated = DateValue::Repeated::First;
    if (v.wholeSeconds() == own.wholeSeconds()) {
      // Steps that cancel out (31 days on and a month back) bring the reading
      // back to the item's own, though its fields moved on the way: it is the
      // item's own instant again, also in the hour the clocks go back.
      if (own.hasOwnOffset()) v.setGmtOffset(own.gmtOffset());
      repeated = DateValue::Repeated::OwnOffset;
    }
    const DateValue* source = nullptr;  // where the new reading comes from, when not from the item
    if (mS.choices.time && (mS.choices.timeMode == TimeModeAbsolute || mS.choices.timeMode == TimeModeCurrent)) {
      source = mS.choices.timeMode == TimeModeAbsolute ? &mS.choices.dates.d : &mS.dNow;
      const TimeOfDay& time = mS.choices.timeMode == TimeModeAbsolute ? mChosenTime : mNowTime;
      v.setHour(time.hour);
      v.setMinute(time.minute);
      v.setSecond(time.second);
      v.setNanoseconds(0);
      repeated = DateValue::Repeated::First;
    } else if (mS.choices.date && repeated == DateValue::Repeated::First) {
      if (mS.choices.dateMode == DateModeAbsolute) source = &mS.choices.dates.d;
      if (mS.choices.dateMode == DateModeCurrent) source = &mS.dNow;
    }
    if (source && source->hasOwnOffset() && v.wholeSeconds() == source->wholeSeconds()) {
      v.setGmtOffset(source->gmtOffset());
      repeated = DateValue::Repeated::OwnOffset;
    }
    Instant at = mConversions.instant(v, repeated);
    if (!at.ok) return {};
    if (mS.choices.time && mS.choices.timeMode == TimeModeOffset) at.seconds = saturatingAdd(at.seconds, mTimeOffset);
    // A date pushed out of range (a huge offset) is never written.
    at.ok = holds(at);
    return at;
  }

  ItemOutcome normal(const OpenedItem& item, const FileStat& st) {
    // Where the file system keeps no creation date the working creation date
    // starts from the modification date; its write fails and is reported.
    const DateValue ownModification = localModification(st);
    Instant wc = newDate(st.hasCreation ? localCreation(st) : ownModification);
    const Instant wm = newDate(ownModification);
    if (!wc.ok || !wm.ok) return fail(item);

    const Instant curC = creationOf(st);
    const Instant curM = modificationOf(st);
    ItemOutcome outcome;
    if (mS.choices.creationDate && mS.choices.modificationDate) {
      if (before(wm, wc)) wc = wm;  // never a creation date later than the new modification date
      // Where the two are written one after the other, creation <= modification
      // holds between the writes; where they go in one step there is no between.
      if (!item.writesDatesTogether() && st.hasCreation && before(curM, curC))
        item.setCreationTime(st.modificationTime);
      item.setTimes(unixTime(wc), unixTime(wm), before(curM, wc));
      outcome.readBack = item.stat();
      FileStat& v = outcome.readBack;
      const bool cOk = v.exists && v.hasCreation && sameSecond(creationOf(v), wc);
      const bool mOk = v.exists && sameSecond(modificationOf(v), wm);
      if (cOk && mOk) {
        outcome.success = true;
      } else {
        const Failure kind = !cOk && !mOk ? Failure::Both : (!cOk ? Failure::Creation : Failure::Modification);
        // A volume that keeps no creation date at all still takes the
        // modification date: that one stays, and the row shows it.
        failAndRestore(item, st, kind, cOk, mOk, v);
        // One of the two was written: the row must not go on showing the old one.
        outcome.refresh = cOk != mOk;
      }
    } else if (mS.choices.creationDate) {
      // A volume that keeps no creation date must not lose the modification
      // date to the preparatory write below.
      if (!item.canStoreCreation()) return fail(item);
      // A modification date that would lie before the new creation date moves with it.
      item.setTimes(unixTime(wc), before(curM, wc) ? std::optional(unixTime(wc)) : std::nullopt, true);
      return verify(item, st, Failure::Creation,
                    [&](const FileStat& v) { return v.hasCreation && sameSecond(creationOf(v), wc); });
    } else if (mS.choices.modificationDate) {
      // The creation date changes only where it would lie after the new
      // modification date; otherwise the modification date is the one write.
      item.setTimes(st.hasCreation && before(wm, curC) ? std::optional(unixTime(wm)) : std::nullopt, unixTime(wm),
                    false);
      return verify(item, st, Failure::Modification,
                    [&](const FileStat& v) { return sameSecond(modificationOf(v), wm); });
    }
    return outcome;
  }

  // ---- the Special menu runs ----------------------------------------------

  // Writes the instant `date` as the modification date and verifies it.
  ItemOutcome writeModification(const OpenedItem& item, const FileStat& st, const Instant& date) {
    if (!date.ok) return fail(item);
    item.setModificationTime(unixTime(date));
    return verify(item, st, Failure::Modification,
                  [&](const FileStat& v) { return sameSecond(modificationOf(v), date); });
  }

  bool findBaseDate() {
    const int64_t rows = std::ssize(mS.FolderItemList);
    if (rows == 0) return false;
    const FileItem& first = mS.FolderItemList.front();
    if (first.isNull()) {
      appendError(missingLine(0));
      return false;
    }
    const FileStat st0 = OpenedItem(first, mFolders).openedStat();
    if (!st0.exists || !localModification(st0).isValid()) {
      appendFailure(first, Failure::Modification);
      return false;
    }
    mBase = modificationOf(st0);
    if (mS.RunMode == RunModeSequentialDates) return true;
    return scanForBase(mS.RunMode == RunModeUpDateAll);
  }

  // What one thread needs to look at rows: the folders it holds open and the
  // readings it made. Each is used by one thread at a time.
  struct Scanner {
    FolderChain folders;
    Readings readings;
  };

  // What the scan found in one slice of rows.
  struct ScanSlice {
    Instant best;           // the newest (oldest) date that can be written; none when no row had one
    int64_t scannedTo = 0;  // the first row not looked at: the slice's end unless a stop request came
  };

  // The rows after the first, each looked at once for the newest (oldest)
  // modification date. Every look waits on the kernel and no row depends on
  // another, so a few threads share the rows in slices, each with its own
  // folder chain (a chain is one thread's) and its own newest (oldest) date,
  // put together at the end. A row without an item gets its line in row
  // order, as far as the rows were looked at; a stop request during the scan
  // ends the run before any item is written.
  bool scanForBase(bool newest) {
    const int64_t rows = std::ssize(mS.FolderItemList);
    const std::size_t count = static_cast<std::size_t>(rows - 1);
    std::vector<ScanSlice> slices((count + kScanSlice - 1) / kScanSlice);
    std::mutex spareMutex;
    std::vector<std::unique_ptr<Scanner>> spare;  // under spareMutex
    std::exception_ptr failure;                   // under spareMutex
    {
      WorkerThreads helpers(scanThreads(slices.size()));
      SlicedWork work(helpers, count, kScanSlice, [&](std::size_t from, std::size_t to) {
        std::unique_ptr<Scanner> scanner;
        {
          std::lock_guard<std::mutex> lock(spareMutex);
          if (!spare.empty()) {
            scanner = std::move(spare.back());
            spare.pop_back();
          }
        }
        ScanSlice& slice = slices[from / kScanSlice];
        slice.scannedTo = static_cast<int64_t>(from) + 1;  // nothing yet, should the look fail
        try {
          if (!scanner) scanner = std::make_unique<Scanner>();
          slice.scannedTo =
              scanRows(*scanner, static_cast<int64_t>(from) + 1, static_cast<int64_t>(to) + 1, newest, slice.best);
        } catch (...) {
          // An exception must not end a helper thread: it ends the run
          // on the worker's own thread, as it did before the rows were shared.
          mScanFailed.store(true, std::memory_order_relaxed);
          std::lock_guard<std::mutex> lock(spareMutex);
          if (!failure) failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(spareMutex);
        if (scanner) spare.push_back(std::move(scanner));
      });
      work.finish();
    }

    // The rows looked at from the first on, without a gap.
    int64_t reached = 1;
    for (const ScanSlice& slice : slices) {
      const int64_t end = std::min<int64_t>(reached + static_cast<int64_t>(kScanSlice), rows);
      reached = slice.scannedTo;
      if (reached < end) break;
    }
    for (int64_t r = 1; r < reached; ++r) {
      if (mS.FolderItemList[r].isNull()) appendError(missingLine(r));
    }
    if (failure) std::rethrow_exception(failure);
    if (reached < rows) return false;
    for (const ScanSlice& slice : slices) {
      if (slice.best.ok && (newest ? before(mBase, slice.best) : before(slice.best, mBase))) mBase = slice.best;
    }
    return true;
  }

  // Looks at rows [from, to) for the newest (oldest) date into `best`; the
  // first row not looked at (`to` unless a stop request came). Runs on any of
  // the scan's threads: touches only the snapshot, `scanner` and `best`.
  int64_t scanRows(Scanner& scanner, int64_t from, int64_t to, bool newest, Instant& best) const {
    const ScanStep step = scanStep.load(std::memory_order_acquire);
    for (int64_t r = from; r < to; ++r) {
      if (step) step(r);
      if (cancelled() || mScanFailed.load(std::memory_order_relaxed)) return r;
      const FileItem& item = mS.FolderItemList[r];
      if (item.isNull()) continue;  // its line comes in row order once the scan is done
      const FileStat st = scanStat(item, scanner.folders);
      if (!st.exists) continue;  // gets its line when its turn comes
      // A date beyond the years a date can hold would become a base that no
      // item can be given; the item itself still gets the base in its turn.
      if (!scanner.readings.of(st.modificationTime).isValid()) continue;
      const Instant m{true, st.modificationTime.seconds, st.modificationTime.nanoseconds};
      if (!best.ok || (newest ? before(best, m) : before(m, best))) best = m;
    }
    return to;
  }

  // The item's dates for the scan: one look by its name in its folder, which
  // the chain holds open, when it shows the listed identity at once; where
  // that takes more than the look (a birth time that differs, which on some
  // volumes is a date this program writes), through opening the item as the
  // write pass does. exists is false for an item that is not the listed one.
  static FileStat scanStat(const FileItem& item, FolderChain& folders) {
    const FileStat st = folders.stat(item);
    if (!st.exists) return st;
    const FileIdentity& listed = item.identity();
    if (!listed.known() || sameIdentity(listed, st.identity(), -1)) return st;
    return OpenedItem(item, folders).openedStat();
  }

  ItemOutcome toBase(const OpenedItem& item, const FileStat& st) {
    if (mS.RunMode == RunModeBackDateAll && st.hasCreation && before(mBase, creationOf(st))) {
      // The creation date is not verified; both go in one step where the volume allows.
      item.setTimes(unixTime(mBase), unixTime(mBase), false);
      return verify(item, st, Failure::Modification,
                    [&](const FileStat& v) { return sameSecond(modificationOf(v), mBase); });
    }
    return writeModification(item, st, mBase);
  }

  ItemOutcome modificationToCreation(const OpenedItem& item, const FileStat& st) {
    if (!st.hasCreation) return fail(item);
    // A date outside the years a date holds is not written; the check below reports it.
    if (localCreation(st).isValid()) item.setModificationTime(st.creationTime);
    return verify(item, st, Failure::Modification,
                  [&](const FileStat& v) { return v.hasCreation && sameSecond(modificationOf(v), creationOf(v)); });
  }

  ItemOutcome creationToModification(const OpenedItem& item, const FileStat& st) {
    if (localModification(st).isValid()) item.setCreationTime(st.modificationTime);
    return verify(item, st, Failure::Creation,
                  [&](const FileStat& v) { return v.hasCreation && sameSecond(creationOf(v), modificationOf(v)); });
  }

  ItemOutcome sequential(const OpenedItem& item, const FileStat& st, int64_t position) {
    // Counted from the instant of the base date, so row 0 gets its own date
    // back and each row after it one real second more, across a change of
    // the clocks too.
    if (!mBase.ok) return fail(item);
    Instant date = mBase;
    date.seconds = saturatingAdd(mBase.seconds, position);
    date.ok = holds(date);
    return writeModification(item, st, date);
  }

  ItemOutcome foldersToNewest(const OpenedItem& item, const FileStat& st) {
    if (!st.isDirectory) return {};  // no longer a folder: nothing to do
    // The children of this very folder, looked at through its descriptor, in
    // the order the folder gives them: a stop request ends the listing of a
    // folder of a million children at once, and no time goes into sorting.
    bool readable = true;
    const OpenedItem::UnsortedNames listed = item.childNamesUnsorted(mOut.Cancel, &readable);
    const std::vector<QByteArray>& children = listed.names;
    if (cancelled()) {
      ItemOutcome outcome;
      outcome.endRun = true;  // the folder keeps its date
      return outcome;
    }
    if (!readable) return fail(item);
    if (children.empty()) {
      appendFailure(item, Failure::EmptyFolder);
      ItemOutcome outcome;
      outcome.endRun = true;
      return outcome;
    }
    const QByteArray* best = nullptr;
    Instant bestDate;
    const DateValue origin;  // 1904-01-01 00:00:00
    for (const QByteArray& child : children) {
      if (cancelled()) break;
      if (!FileItem::visibleName(child)) continue;
      const FileStat cst = item.childStat(child);
      if (!cst.exists || cst.isAlias) continue;
      // Only a strictly newer date wins, and a date before 1904 never does.
      // Children that tie hold the very same instant, so which of them is
      // kept does not change the date the folder gets: the folder's own
      // order will do.
      const DateValue m = cst.modification();
      if (m.isValid() && m > origin) {
        const Instant at = readInstant(m, cst.modificationTime);
        if (!best || before(bestDate, at)) {
          best = &child;
          bestDate = at;
        }
      }
    }
    if (cancelled()) {
      ItemOutcome outcome;
      outcome.endRun = true;  // the folder keeps its date
      return outcome;
    }
    // Children, but none that counts (all hidden or aliases): no date to take.
    if (!best) return fail(item);
    const FileStat bst = item.childStat(*best);
    if (!bst.exists || bst.isAlias) return fail(item);
    return writeModification(item, st, modificationOf(bst));
  }

  const DateRunSnapshot& mS;
  RunState& mOut;
  FolderChain mFolders;  // the folders of the items, kept open from one row to the next
  NtfsRelease mRelease;  // the volumes whose ntfs-3g must let go of the items at the end
  int64_t mTimeOffset = 0;
  int64_t mDayOffset = 0;
  Instant mBase;
  std::atomic<bool> mScanFailed{false};  // a thread of the scan failed: the others stop
  struct TimeOfDay {
    int64_t hour = 0, minute = 0, second = 0;
  };
  TimeOfDay mChosenTime;
  TimeOfDay mNowTime;
  Conversions mConversions;
  Readings mReadings;
  std::vector<ChangedRow> mRows;   // changed rows not yet handed to the window
  std::vector<QByteArray> mLines;  // error lines (UTF-8) not yet handed over
  FailureLines mFailureLines;
  uint64_t mSeenTakes = 0;
};

}  // namespace

ScanStep setScanStep(ScanStep step) { return scanStep.exchange(step); }

void runDateChange(const DateRunSnapshot& snapshot, RunState& out) {
  DateRun run(snapshot, out);
  try {
    run.run();
  } catch (...) {
    run.publish();  // what was done before the failure still reaches the window
    throw;
  }
  run.publish();
}

}  // namespace tide

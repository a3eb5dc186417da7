#include "run/core/DateWorker.h"

#include "platform/core/FolderKinds.h"
#include "platform/core/OpenedItem.h"
#include "platform/core/TextNumber.h"

#include <numeric>
#include <optional>

namespace tide {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 3600;

// The error-line kinds; each is the item's name, a fixed text and the folder
// that holds the item.
enum class Failure { Both, Creation, Modification, EmptyFolder, Relock };

// The folder that holds the item; the root folder has none and names itself.
QString parentPath(const FileItem& item) {
  const FileItem parent = item.parent();
  return parent.isNull() ? item.nativePath() : parent.nativePath();
}

QString failureLine(const FileItem& item, Failure kind) {
  const QString path = parentPath(item);
  switch (kind) {
    case Failure::Both:
      return item.name() + QStringLiteral(": Unable to change Creation and Modification Dates. (Path: ") + path + u')';
    case Failure::Creation:
      return item.name() + QStringLiteral(": Unable to change Creation Date. (Path: ") + path + u')';
    case Failure::Modification:
      return item.name() + QStringLiteral(": Unable to change Modification Date. (Path: ") + path + u')';
    case Failure::EmptyFolder:
      return item.name() + QStringLiteral(": Unable to change Modification Date. (Path: ") + path +
             QStringLiteral("). The folder is empty.");
    case Failure::Relock:
      return item.name() + QStringLiteral(": Unable to lock the item again. (Path: ") + path + u')';
  }
  return {};
}

QString failureLine(const OpenedItem& item, Failure kind) { return failureLine(item.item(), kind); }

// The line of an item whose own dates could not be put back after a failed
// write either: the user must know that it is no longer as it was.
QString unrestoredLine(const OpenedItem& item, Failure kind) {
  return failureLine(item, kind) + QStringLiteral(". The original dates could not be restored.");
}

// The instant a date names: seconds and nanoseconds since 1970 in UTC. Dates
// are ordered and compared by it, not by their wall-clock fields, which repeat
// in the hour the clocks go back.
struct Instant {
  bool ok = false;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

Instant instantOf(const DateValue& v) {
  Instant i;
  i.ok = v.isValid() && v.toUnix(i.seconds, i.nanoseconds);
  return i;
}

// a lies strictly before b; false when either names no instant.
bool before(const DateValue& a, const DateValue& b) {
  const Instant x = instantOf(a), y = instantOf(b);
  if (!x.ok || !y.ok) return false;
  return x.seconds < y.seconds || (x.seconds == y.seconds && x.nanoseconds < y.nanoseconds);
}

DateValue invalidDate() {
  DateValue bad;
  bad.setYear(0);
  return bad;
}

// What the system makes of a date when it is written: a wall-clock time the
// clocks skip becomes the time they show at that instant (02:30 on the night
// clocks go forward is 03:30). Writing and verifying this value, not the one
// asked for, keeps a date that was written from being reported as failed.
DateValue normalised(const DateValue& v) {
  const Instant i = instantOf(v);
  if (!i.ok) return invalidDate();
  return DateValue::fromUnix(i.seconds, i.nanoseconds);
}

// A date counts as written when the value read back names the same whole
// second as the value that was to be written; fractions are ignored.
bool sameSecond(const DateValue& read, const DateValue& wanted) {
  const Instant r = instantOf(read), w = instantOf(wanted);
  return r.ok && w.ok && r.seconds == w.seconds;
}

// What the mode's work on one item leaves for the frame.
struct ItemOutcome {
  bool success = false;  // every date it verifies was written
  bool endRun = false;   // the run stops after this item (folders-to-newest only)
  bool refresh = false;  // not a success, yet one date was written: the row shows the read-back
  FileStat readBack;     // the dates read back by the verification (valid on success and refresh)
};

class DateRun {
public:
  DateRun(const DateRunSnapshot& s, RunState& out) : s_(s), out_(out) {
    // Time offset: the sign of ddSign times the hours, minutes and seconds of dd.
    const int64_t sign = s_.choices.dates.ddSign > 0 ? 1 : (s_.choices.dates.ddSign < 0 ? -1 : 0);
    timeOffset_ =
        sign * (s_.choices.dates.dd.hour() * 3600 + s_.choices.dates.dd.minute() * 60 + s_.choices.dates.dd.second());
    dayOffset_ = saturatingMul(s_.choices.dates.dDay, kSecondsPerDay);
  }

  void run() {
    const std::optional<std::vector<int64_t>> order = rowOrder();
    if (!order) return;

    if (s_.RunMode == RunModeUpDateAll || s_.RunMode == RunModeBackDateAll || s_.RunMode == RunModeSequentialDates) {
      // Without a base date there is nothing sound to write: the run ends
      // before the first item, and row 0's line tells why.
      if (!findBaseDate()) return;
    }

    const int64_t last = std::ssize(*order) - 1;
    out_.setProgressMax(last);
    for (int64_t i = 0; i <= last; ++i) {
      out_.setProgressValue(i);
      if (!changeRow((*order)[i], i)) return;
    }
  }

private:
  // ---- the order of the rows ---------------------------------------------

  // The rows in the order they are worked on; none when a stop request came
  // while they were being ordered.
  std::optional<std::vector<int64_t>> rowOrder() {
    if (s_.RunMode == RunModeFoldersToNewest) return foldersLastFirst();
    std::vector<int64_t> order(s_.FolderItemList.size());
    std::iota(order.begin(), order.end(), int64_t{0});
    return order;
  }

  // Last row first: as the list is filled folder before contents, every
  // sub-folder is done before the folders that hold it, so a folder can
  // take the date its sub-folder has just been given. Only the folders are
  // worked on; a row without an item gets its line here.
  std::optional<std::vector<int64_t>> foldersLastFirst() {
    const int64_t rows = std::ssize(s_.FolderItemList);
    // Which rows are folders, in row order so a folder's listing answers
    // for the rows of its contents that follow it.
    std::vector<char> isFolder(s_.FolderItemList.size(), 0);
    FolderKinds kinds;
    for (int64_t r = 0; r < rows; ++r) {
      if (cancelled()) return std::nullopt;
      const FileItem& item = s_.FolderItemList[r];
      if (!item.isNull()) isFolder[r] = kinds.isDirectory(item) ? 1 : 0;
    }
    std::vector<int64_t> order;
    for (int64_t r = rows - 1; r >= 0; --r) {
      if (cancelled()) return std::nullopt;
      const FileItem& item = s_.FolderItemList[r];
      if (item.isNull())
        out_.appendError(missingLine(r));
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
    const FileItem& item = s_.FolderItemList[row];
    if (item.isNull()) {
      out_.appendError(missingLine(row));
      return true;  // the stop request is not tested after such a row
    }

    // The item itself, as it was listed, held by a descriptor from here on:
    // an item replaced or moved since (a folder on its path swapped for a
    // link) gets its line and nothing is written.
    const OpenedItem opened(item);
    if (!opened.isOpen()) {
      out_.appendError(failureLine(item, modeFailure()));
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
        out_.appendError(failureLine(item, Failure::Relock));
        outcome.success = false;
      }
    }
    if (outcome.success || outcome.refresh) queueRow(row, outcome);
    return !outcome.endRun && !cancelled();
  }

  void queueRow(int64_t row, const ItemOutcome& outcome) {
    ChangedRow changed;
    changed.row = row;
    changed.changed = outcome.success;
    changed.hasCreation = outcome.readBack.hasCreation;
    changed.creation = outcome.readBack.creation;
    changed.modification = outcome.readBack.modification;
    out_.appendChanged(changed);
  }

  bool cancelled() const { return out_.Cancel.load(std::memory_order_relaxed); }

  QString missingLine(int64_t row) const {
    const QString name = row < s_.FileNames.size() ? s_.FileNames.at(row) : s_.FolderItemList[row].displayName();
    return name + QStringLiteral(": item is NIL");
  }

  // The line a mode gives an item whose date could not be changed.
  Failure modeFailure() const {
    switch (s_.RunMode) {
      case RunModeNormal:
        if (s_.choices.creationDate && s_.choices.modificationDate) return Failure::Both;
        return s_.choices.creationDate ? Failure::Creation : Failure::Modification;
      case RunModeSetCreationToModification:
        return Failure::Creation;
      default:
        return Failure::Modification;
    }
  }

  ItemOutcome fail(const OpenedItem& item) {
    out_.appendError(failureLine(item, modeFailure()));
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
    bool wrote = false;
    if (now.exists && !keepModification && now.modificationTime != original.modificationTime) {
      item.setModificationTime(original.modificationTime);
      wrote = true;
    }
    if (now.exists && !keepCreation && original.hasCreation &&
        (!now.hasCreation || now.creationTime != original.creationTime)) {
      item.setCreationTime(original.creationTime);
      wrote = true;
    }
    if (wrote) now = item.stat();
    const bool restored =
        now.exists && (keepModification || now.modificationTime == original.modificationTime) &&
        (keepCreation || !original.hasCreation || (now.hasCreation && now.creationTime == original.creationTime));
    out_.appendError(restored ? failureLine(item, kind) : unrestoredLine(item, kind));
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
    if (s_.RunMode == RunModeFoldersToNewest) return foldersToNewest(item, st);
    // An item that vanished after it was listed: nothing to write.
    if (!st.exists) return fail(item);
    switch (s_.RunMode) {
      case RunModeNormal:
        return normal(item, st);
      case RunModeUpDateAll:
      case RunModeBackDateAll:
        return toBase(item, st);
      case RunModeSetModificationToCreation:
        return modificationToCreation(item, st);
      case RunModeSetCreationToModification:
        return creationToModification(item, st);
      case RunModeSequentialDates:
        return sequential(item, st, position);
      default:
        return {};
    }
  }

  // ---- normal mode -------------------------------------------------------

  // Day, month and year steps and a chosen calendar day move the wall clock
  // reading and keep the time of day.
  void applyDatePart(DateValue& v) const {
    switch (s_.choices.dateMode) {
      case DateModeAbsolute:
        v.setCalendarDate(s_.choices.dates.d);
        break;
      case DateModeOffset:
        v.addSeconds(dayOffset_);
        if (v.isValid()) v.setMonth(saturatingAdd(v.month(), s_.choices.dates.dMonth));
        if (v.isValid()) v.setYear(saturatingAdd(v.year(), s_.choices.dates.dYear));
        break;
      case DateModeCurrent:
        v.setCalendarDate(s_.dNow);
        break;
      default:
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
  DateValue newDate(const DateValue& own) const {
    DateValue v = own;
    if (s_.choices.date) applyDatePart(v);
    DateValue::Repeated repeated =
        v.wholeSeconds() == own.wholeSeconds() ? DateValue::Repeated::OwnOffset : DateValue::Repeated::First;
    const DateValue* source = nullptr;  // where the new reading comes from, when not from the item
    if (s_.choices.time && (s_.choices.timeMode == TimeModeAbsolute || s_.choices.timeMode == TimeModeCurrent)) {
      source = s_.choices.timeMode == TimeModeAbsolute ? &s_.choices.dates.d : &s_.dNow;
      v.setHour(source->hour());
      v.setMinute(source->minute());
      v.setSecond(source->second());
      v.setNanoseconds(0);
      repeated = DateValue::Repeated::First;
    } else if (s_.choices.date && repeated == DateValue::Repeated::First) {
      if (s_.choices.dateMode == DateModeAbsolute) source = &s_.choices.dates.d;
      if (s_.choices.dateMode == DateModeCurrent) source = &s_.dNow;
    }
    if (source && source->hasOwnOffset() && v.wholeSeconds() == source->wholeSeconds()) {
      v.setGmtOffset(source->gmtOffset());
      repeated = DateValue::Repeated::OwnOffset;
    }
    Instant at;
    at.ok = v.isValid() && v.toUnix(at.seconds, at.nanoseconds, repeated);
    if (!at.ok) return invalidDate();
    if (s_.choices.time && s_.choices.timeMode == TimeModeOffset) at.seconds = saturatingAdd(at.seconds, timeOffset_);
    return DateValue::fromUnix(at.seconds, at.nanoseconds);
  }

  ItemOutcome normal(const OpenedItem& item, const FileStat& st) {
    // Where the file system keeps no creation date the working creation date
    // starts from the modification date; its write fails and is reported.
    DateValue wc = newDate(st.hasCreation ? st.creation : st.modification);
    DateValue wm = newDate(st.modification);
    // A date pushed out of range (a huge offset) is never written.
    if (!wc.isValid() || !wm.isValid()) return fail(item);

    const DateValue& curC = st.creation;
    const DateValue& curM = st.modification;
    ItemOutcome outcome;
    if (s_.choices.creationDate && s_.choices.modificationDate) {
      if (before(wm, wc)) wc = wm;  // never a creation date later than the new modification date
      if (st.hasCreation && before(curM, curC)) item.setCreationDate(curM);
      // Keep creation <= modification between the two writes.
      if (before(curM, wc)) {
        item.setModificationDate(wm);
        item.setCreationDate(wc);
      } else {
        item.setCreationDate(wc);
        item.setModificationDate(wm);
      }
      outcome.readBack = item.stat();
      FileStat& v = outcome.readBack;
      const bool cOk = v.exists && v.hasCreation && sameSecond(v.creation, wc);
      const bool mOk = v.exists && sameSecond(v.modification, wm);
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
    } else if (s_.choices.creationDate) {
      // A volume that keeps no creation date must not lose the modification
      // date to the preparatory write below.
      if (!item.canStoreCreation()) return fail(item);
      if (before(curM, wc)) item.setModificationDate(wc);
      item.setCreationDate(wc);
      return verify(item, st, Failure::Creation,
                    [&](const FileStat& v) { return v.hasCreation && sameSecond(v.creation, wc); });
    } else if (s_.choices.modificationDate) {
      if (st.hasCreation && before(wm, curC)) item.setCreationDate(wm);
      item.setModificationDate(wm);
      return verify(item, st, Failure::Modification, [&](const FileStat& v) { return sameSecond(v.modification, wm); });
    }
    return outcome;
  }

  // ---- the Special menu runs ----------------------------------------------

  // Writes `date` as the modification date and verifies it.
  ItemOutcome writeModification(const OpenedItem& item, const FileStat& st, const DateValue& wanted) {
    const DateValue date = normalised(wanted);
    if (!date.isValid()) return fail(item);
    item.setModificationDate(date);
    return verify(item, st, Failure::Modification, [&](const FileStat& v) { return sameSecond(v.modification, date); });
  }

  bool findBaseDate() {
    const int64_t rows = std::ssize(s_.FolderItemList);
    if (rows == 0) return false;
    const FileItem& first = s_.FolderItemList.front();
    if (first.isNull()) {
      out_.appendError(missingLine(0));
      return false;
    }
    const FileStat st0 = OpenedItem(first).openedStat();
    if (!st0.exists || !st0.modification.isValid()) {
      out_.appendError(failureLine(first, Failure::Modification));
      return false;
    }
    base_ = st0.modification;
    if (s_.RunMode == RunModeSequentialDates) return true;

    const bool newest = s_.RunMode == RunModeUpDateAll;
    for (int64_t r = 1; r < rows; ++r) {
      // A stop request during the scan ends the run before any item is written.
      if (cancelled()) return false;
      const FileItem& item = s_.FolderItemList[r];
      if (item.isNull()) {
        out_.appendError(missingLine(r));
        continue;
      }
      const FileStat st = OpenedItem(item).openedStat();
      if (!st.exists) continue;  // gets its line when its turn comes
      // A date beyond the years a date can hold would become a base that no
      // item can be given; the item itself still gets the base in its turn.
      if (!st.modification.isValid()) continue;
      if (newest ? before(base_, st.modification) : before(st.modification, base_)) base_ = st.modification;
    }
    return true;
  }

  ItemOutcome toBase(const OpenedItem& item, const FileStat& st) {
    if (s_.RunMode == RunModeBackDateAll && st.hasCreation && before(base_, st.creation))
      item.setCreationDate(base_);  // not verified
    return writeModification(item, st, base_);
  }

  ItemOutcome modificationToCreation(const OpenedItem& item, const FileStat& st) {
    if (!st.hasCreation) return fail(item);
    item.setModificationDate(st.creation);
    return verify(item, st, Failure::Modification,
                  [](const FileStat& v) { return v.hasCreation && sameSecond(v.modification, v.creation); });
  }

  ItemOutcome creationToModification(const OpenedItem& item, const FileStat& st) {
    item.setCreationDate(st.modification);
    return verify(item, st, Failure::Creation,
                  [](const FileStat& v) { return v.hasCreation && sameSecond(v.creation, v.modification); });
  }

  ItemOutcome sequential(const OpenedItem& item, const FileStat& st, int64_t position) {
    // Counted from the instant of the base date, so row 0 gets its own date
    // back and each row after it one real second more, across a change of
    // the clocks too.
    const Instant base = instantOf(base_);
    if (!base.ok) return fail(item);
    const DateValue date = DateValue::fromUnix(saturatingAdd(base.seconds, position), base.nanoseconds);
    if (!date.isValid()) return fail(item);
    return writeModification(item, st, date);
  }

  ItemOutcome foldersToNewest(const OpenedItem& item, const FileStat& st) {
    if (!st.exists) return fail(item);  // vanished since it was listed
    if (!st.isDirectory) return {};     // no longer a folder: nothing to do
    // The children of this very folder, looked at through its descriptor.
    bool readable = true;
    const std::vector<QByteArray> children = item.childNames(&readable);
    if (!readable) return fail(item);
    if (children.empty()) {
      out_.appendError(failureLine(item, Failure::EmptyFolder));
      ItemOutcome outcome;
      outcome.endRun = true;
      return outcome;
    }
    const QByteArray* best = nullptr;
    DateValue bestDate;
    const DateValue origin;  // 1904-01-01 00:00:00
    for (const QByteArray& child : children) {
      if (!FileItem(child).visible()) continue;
      const FileStat cst = item.childStat(child);
      if (!cst.exists || cst.isAlias) continue;
      // Only a strictly newer date wins: ties go to the first child, and a
      // date before 1904 never does.
      if (cst.modification.isValid() && cst.modification > origin && (!best || before(bestDate, cst.modification))) {
        best = &child;
        bestDate = cst.modification;
      }
      if (cancelled()) break;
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
    return writeModification(item, st, bst.modification);
  }

  const DateRunSnapshot& s_;
  RunState& out_;
  int64_t timeOffset_ = 0;
  int64_t dayOffset_ = 0;
  DateValue base_;
};

}  // namespace

void runDateChange(const DateRunSnapshot& snapshot, RunState& out) { DateRun(snapshot, out).run(); }

}  // namespace tide

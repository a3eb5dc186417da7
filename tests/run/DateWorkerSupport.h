#pragma once
// Helpers for the date-worker tests: real files in a folder, dates set and
// read through the file item, and one whole run on the real worker thread.
#include "platform/core/BidiIsolate.h"
#include "platform/core/FileItem.h"
#include "run/core/RunState.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tide::test {

inline DateValue at(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
  return DateValue::fromFields(y, mo, d, h, mi, s);
}

// "YYYY-MM-DD HH:MM:SS" of a date, or "invalid" (for readable assertion messages).
inline QString text(const DateValue& v) { return v.isValid() ? v.sqlDateTime() : QStringLiteral("invalid"); }
inline std::string str(const QString& s) { return s.toStdString(); }

inline FileItem makeFile(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << str(path);
  return FileItem::fromPath(path);
}

inline FileItem makeFolder(const QString& path) {
  EXPECT_TRUE(QDir().mkpath(path)) << str(path);
  return FileItem::fromPath(path);
}

inline void setModified(const FileItem& item, const DateValue& v) {
  QString why;
  ASSERT_TRUE(item.setModificationDate(v, &why)) << str(item.nativePath()) << ": " << str(why);
}

inline void setCreated(const FileItem& item, const DateValue& v) {
  QString why;
  ASSERT_TRUE(item.setCreationDate(v, &why)) << str(item.nativePath()) << ": " << str(why);
}

inline QString modified(const FileItem& item) {
  const FileStat st = item.stat();
  return st.exists ? text(st.modification()) : QStringLiteral("missing");
}

inline QString created(const FileItem& item) {
  const FileStat st = item.stat();
  return st.exists && st.hasCreation ? text(st.creation()) : QStringLiteral("none");
}

inline std::shared_ptr<DateRunSnapshot> snapshotOf(RunMode mode, const std::vector<FileItem>& items) {
  auto s = std::make_shared<DateRunSnapshot>();
  s->RunMode = mode;
  s->FolderItemList = items;
  for (const FileItem& item : items) s->FileNames.append(item.isNull() ? QStringLiteral("?") : item.name());
  return s;
}

struct RunResult {
  State state = StateIdle;
  RunState::Progress progress;
  QStringList errors;
  std::vector<ChangedRow> changed;
  std::vector<int64_t> rows() const {
    std::vector<int64_t> r;
    for (const ChangedRow& c : changed) r.push_back(c.row);
    return r;
  }
};

// A Go run that gives every item's modification date and time the absolute `when`.
inline std::shared_ptr<DateRunSnapshot> modificationTo(const std::vector<FileItem>& items, const DateValue& when) {
  auto s = snapshotOf(RunModeNormal, items);
  s->choices.date = true;
  s->choices.time = true;
  s->choices.modificationDate = true;
  s->choices.dateMode = DateModeAbsolute;
  s->choices.timeMode = TimeModeAbsolute;
  s->choices.dates.d = when;
  return s;
}

// A Go run that gives both dates of every item the calendar day of `day`,
// each date keeping its own time of day.
inline std::shared_ptr<DateRunSnapshot> bothDatesOn(const std::vector<FileItem>& items, const DateValue& day) {
  auto s = snapshotOf(RunModeNormal, items);
  s->choices.date = true;
  s->choices.creationDate = true;
  s->choices.modificationDate = true;
  s->choices.dateMode = DateModeAbsolute;
  s->choices.dates.d = day;
  return s;
}

// Unlocks what a test locked, so the temporary folder can be removed.
struct Unlocker {
  std::vector<FileItem> items;
  ~Unlocker() {
    for (const FileItem& i : items) i.setLocked(false);
  }
};

// One whole run on the worker thread, as the timer starts it.
inline RunResult runOn(RunState& rs, std::shared_ptr<const DateRunSnapshot> snapshot) {
  rs.setState(StateDateRunning);
  rs.startDateRun(std::move(snapshot));
  rs.joinWorkers();
  RunResult r;
  r.state = rs.state();
  r.progress = rs.progress();
  r.errors = rs.errorLog();
  r.changed = rs.takeAllChanged();
  EXPECT_FALSE(rs.dateWorkerRunning());
  EXPECT_FALSE(rs.takeDateWorkerException());
  return r;
}

inline RunResult run(std::shared_ptr<const DateRunSnapshot> snapshot) {
  RunState rs;
  return runOn(rs, std::move(snapshot));
}

// Lines as the worker writes them: the name and the folder isolated from the words.
inline QString lineFor(const FileItem& item, const char* middle) {
  return isolated(item.name()) + QString::fromLatin1(middle) + isolated(item.parent().nativePath()) + u')';
}
inline QString missingLine(const QString& name) { return isolated(name) + QStringLiteral(": item is NIL"); }
inline QString creationLine(const FileItem& i) { return lineFor(i, ": Unable to change Creation Date. (Path: "); }
inline QString modificationLine(const FileItem& i) {
  return lineFor(i, ": Unable to change Modification Date. (Path: ");
}
inline QString bothLine(const FileItem& i) {
  return lineFor(i, ": Unable to change Creation and Modification Dates. (Path: ");
}

}  // namespace tide::test

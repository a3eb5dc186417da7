// The run flow with the real file list: an add through the list's own steps
// and the folder reader, then date runs over the rows it listed.
#include "platform/core/FileItem.h"
#include "run/RunController.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "support/QtPrinters.h"
#include "support/MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tide;

namespace {

// The window as far as the run flow sees it, over the real list widget.
class ListWindow : public RunView {
public:
  FileListView list;
  FileListController* files = nullptr;
  RunChoices c;
  bool busy = false;
  QStringList errors;

  RunChoices choices() const override { return c; }
  QString goCaption() const override { return busy ? QStringLiteral("Cancel") : QStringLiteral("Go"); }
  int64_t rowCount() const override { return list.fileModel()->size(); }
  void appendRowItems(int64_t first, int64_t count, std::vector<FileItem>& items) const override {
    for (int64_t r = first; r < first + count; ++r) items.push_back(list.fileModel()->row(r).item);
  }
  QString rowName(int64_t row) const override { return list.fileModel()->row(row).displayName(); }
  bool parseDateField(bool) override { return true; }
  void setBusyLook(bool b) override { busy = b; }
  void setProgress(int, int) override {}
  void deselectAllRows() override { list.startRunSelection(); }
  void refreshRows(const std::vector<ChangedRow>& rows) override { list.refreshRows(rows); }
  void scrollRowToTop(int64_t row) override { list.scrollRowToTop(row); }
  int64_t beginRemovingSelectedRows() override {
    const int64_t toLook = files->beginRemovingSelected();
    if (onRemovalStep) onRemovalStep();
    return toLook;
  }
  std::size_t prepareRowRemoval(std::size_t most) override {
    const std::size_t looked = files->prepareRemoval(most);
    if (onRemovalStep) onRemovalStep();
    return looked;
  }
  std::size_t removeSelectedRows() override { return files->finishRemoval(); }
  std::size_t freeRemovedRows(std::size_t most) override { return files->freeRemoved(most); }
  std::size_t discardRowRemoval() override { return files->discardRemoval(); }
  // Runs once the removal of the run's rows is begun and after each step of its preparation.
  std::function<void()> onRemovalStep;
  void applyEnableStates(const EnableStates&) override {}
  void showErrorLog(TextLines lines) override { errors += lines.toStringList(); }
  void repaintWindow() override {}
  QWidget* messageParent() override { return nullptr; }

  QStringList rows() const {
    QStringList out;
    const FileListModel* m = list.fileModel();
    for (int64_t r = 0; r < m->size(); ++r)
      out << QStringLiteral("%1:%2").arg(m->row(r).level).arg(m->row(r).displayName());
    return out;
  }
  int64_t selectedCount() const { return list.selectedRowCount(); }
};

// What the list controller asks of that window: its filters, the one folder
// every chooser returns, busy as the run state says.
class ListAnswers : public FileListWindow {
public:
  ListAnswers(const ListWindow& window, const RunState& state, QString folder)
      : mWindow(window), mState(state), mFolder(std::move(folder)) {}
  WalkFilters listFilters() const override { return mWindow.c.filters; }
  QStringList chooseItems(bool) override { return {mFolder}; }
  bool busy() const override { return mState.state() != StateIdle || mState.anyWorkerRunning(); }

private:
  const ListWindow& mWindow;
  const RunState& mState;
  QString mFolder;
};

// The window, the run flow and the list's own controller, wired as the main
// window wires them, over one chosen folder; no confirmation box.
struct ListFlow {
  explicit ListFlow(const QString& folder) : answers(window, state, folder) {
    prefs.Pref_ShowWarning = false;
    QObject::connect(&files, &FileListController::timerStartRequested, &timerGUI, qOverload<>(&QTimer::start));
    QObject::connect(&files, &FileListController::guiUpdateRequested, &flow, &RunController::updateGui);
    window.files = &files;
    QObject::connect(&flow, &RunController::addReaderRequested, &files, &FileListController::startReader);
    QObject::connect(&flow, &RunController::addFoundRequested, &files, &FileListController::appendFound);
    QObject::connect(&flow, &RunController::addFinishing, &files, &FileListController::finishAdd);
    QObject::connect(&flow, &RunController::addEnded, &files, &FileListController::reportUnreadable);
  }

  // The choices of a run that gives every item one new modification date and
  // leaves creation dates alone.
  void chooseNewModificationDate(bool clearList) {
    window.c.creationDate = false;
    window.c.dateMode = DateModeAbsolute;
    window.c.timeMode = TimeModeAbsolute;
    window.c.dates.d = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
    window.c.clearList = clearList;
  }

  AppPrefs prefs;
  RunState state;
  QTimer timerGUI;
  ListWindow window;
  RunController flow{window, prefs, state, &timerGUI};
  ListAnswers answers;
  FileListController files{&window.list, state, answers};
};

}  // namespace

// However small a tick's share, a run over scattered changed rows ends as it
// does when each tick takes its whole share: the same rows refreshed and
// selected, the same removal, the same error log, shown once every row is
// in. No worker runs before the snapshot of the rows is whole, and a Cancel
// pressed while it is taken stops the run.
TEST(RunFlowWithFileList, BoundedTicksEndTheRunAsWholeSharesDo) {
  struct Outcome {
    QStringList rows;
    std::vector<std::pair<int64_t, int64_t>> selected;
    QStringList modifiedDates;
    QStringList errors;
  };
  enum class Ticks { Whole, TwoRowsEach, TwoRowsEachCancelled };
  // QTRY_COMPARE leaves a lambda with a bare return: the outcome comes back through `out`.
  auto runOver = [](Ticks ticks, bool clearList, Outcome& out) {
    QTemporaryDir dir;
    for (int i = 0; i < 8; ++i) {
      QFile f(dir.path() + QStringLiteral("/f%1.txt").arg(i));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    test::MessageRecorder boxes;
    ListFlow lf(dir.path());
    lf.files.DoAdd(true);
    QTRY_COMPARE(lf.state.state(), StateIdle);
    EXPECT_EQ(lf.window.list.fileModel()->size(), 9);
    // Every second file goes: rows 2, 4, 6 and 8 fail, the others change.
    for (int i = 1; i < 8; i += 2) EXPECT_TRUE(QFile::remove(dir.path() + QStringLiteral("/f%1.txt").arg(i)));
    lf.chooseNewModificationDate(clearList);
    lf.window.list.selectRows({2});
    if (ticks == Ticks::Whole) {
      lf.flow.run(RunModeNormal);
      QTRY_COMPARE(lf.state.state(), StateIdle);
    } else {
      // The ticks are the test's own: nothing here lets the timer fire.
      lf.flow.setTickLimits({.rowsPerStep = 2, .workNs = 0});
      lf.flow.run(RunModeNormal);
      int snapshotTicks = 0;
      while (lf.state.state() == StateDateRunRequested) {
        EXPECT_FALSE(lf.state.dateWorkerRunning());
        lf.flow.tick();
        if (ticks == Ticks::TwoRowsEachCancelled && snapshotTicks == 1) lf.flow.goPressed();
        ++snapshotTicks;
      }
      EXPECT_EQ(snapshotTicks, 5);  // 9 rows, 2 per tick
      EXPECT_EQ(lf.window.selectedCount(), 0);
      lf.state.joinWorkers();  // every changed row is queued now
      EXPECT_EQ(lf.state.state(), StateDateRunFinished);
      // Before each tick of the end: the rows selected and listed so far.
      QStringList endTicks;
      while (lf.state.state() != StateIdle) {
        endTicks << QStringLiteral("%1 of %2").arg(lf.window.selectedCount()).arg(lf.window.list.fileModel()->size());
        EXPECT_TRUE(lf.window.busy);
        EXPECT_TRUE(lf.window.errors.isEmpty());
        EXPECT_TRUE(lf.timerGUI.isActive());
        lf.flow.tick();
      }
      // 5 changed rows come in 2 a tick; the removal takes a tick of its
      // own, its 5 items are freed 2 a tick, and the idle look and the
      // error log come in a tick of their own.
      if (ticks == Ticks::TwoRowsEachCancelled)
        EXPECT_EQ(endTicks, (QStringList{"0 of 9", "1 of 9"}));  // the one row changed before the stop
      else if (clearList)
        EXPECT_EQ(endTicks,
                  (QStringList{"0 of 9", "2 of 9", "4 of 9", "5 of 9", "0 of 4", "0 of 4", "0 of 4", "0 of 4"}));
      else
        EXPECT_EQ(endTicks, (QStringList{"0 of 9", "2 of 9", "4 of 9", "5 of 9"}));
      EXPECT_FALSE(lf.timerGUI.isActive());
    }
    EXPECT_TRUE(boxes.shown.empty());
    // The folder's own name and the lines that name it differ from one fixture to the next.
    const QString top = QFileInfo(dir.path()).fileName();
    for (const QString& row : lf.window.rows()) out.rows << QString(row).replace(top, QStringLiteral("top"));
    out.selected = lf.window.list.selectedRowRanges();
    // A row the run did not change shows the moment its file was made.
    for (const FileListRow& row : lf.window.list.fileModel()->rows()) {
      const QString date = FileListRow::formatDate(row.modification);
      out.modifiedDates << (date == QStringLiteral("2001-02-03 04:05:06") ? date : QStringLiteral("as listed"));
    }
    for (const QString& line : lf.window.errors) out.errors << QString(line).replace(dir.path(), QStringLiteral("…"));
  };
  for (bool clearList : {false, true}) {
    SCOPED_TRACE(clearList ? "Clear List after Processing" : "list kept");
    Outcome whole, split;
    runOver(Ticks::Whole, clearList, whole);
    EXPECT_EQ(whole.errors.size(), 4);
    if (clearList)
      EXPECT_EQ(whole.rows, (QStringList{"1:f1.txt", "1:f3.txt", "1:f5.txt", "1:f7.txt"}));
    else
      EXPECT_EQ(whole.selected, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {3, 3}, {5, 5}, {7, 7}}));
    runOver(Ticks::TwoRowsEach, clearList, split);
    EXPECT_EQ(split.rows, whole.rows);
    EXPECT_EQ(split.selected, whole.selected);
    EXPECT_EQ(split.modifiedDates, whole.modifiedDates);
    EXPECT_EQ(split.errors, whole.errors);
  }
  // The stop comes after the run's first item: only that row changed.
  Outcome cancelled;
  runOver(Ticks::TwoRowsEachCancelled, false, cancelled);
  EXPECT_EQ(cancelled.selected.size(), 1u);
  EXPECT_EQ(cancelled.modifiedDates.count(QStringLiteral("2001-02-03 04:05:06")), 1);
}

// Clear List after Processing over scattered changed rows gathers the rows it
// keeps over as many ticks as its steps need: until the one tick that removes
// the changed rows the list shows every row as it stood, and from then on
// only the rows left, never a removed one. Whatever the step, the rows left
// are exactly the unchanged ones in their order, nothing selected, the count
// shown, and the error log comes last. A removal of a few ranges (the run's
// rows at the top and one block) has nothing to gather and goes whole.
TEST(RunFlowWithFileList, ClearListInStepsLeavesExactlyTheUnchangedRows) {
  constexpr int kFiles = 150;
  struct Case {
    const char* name;
    bool (*deleted)(int);  // the files deleted before Go: their rows stay
    bool gathered;         // scattered enough to be gathered in steps
  };
  const Case cases[] = {
      {"every second deleted", [](int i) { return i % 2 == 1; }, true},
      {"every third deleted", [](int i) { return i % 3 == 0; }, true},
      {"scattered runs deleted", [](int i) { return (i * 7) % 11 < 4; }, true},
      {"the first half deleted", [](int i) { return i < kFiles / 2; }, false},
  };
  for (const Case& c : cases) {
    for (std::size_t rowsPerStep : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      SCOPED_TRACE(QStringLiteral("%1, %2 rows a step").arg(QLatin1String(c.name)).arg(rowsPerStep).toStdString());
      QTemporaryDir dir;
      QStringList kept;  // the rows the run cannot change, in list order
      for (int i = 0; i < kFiles; ++i) {
        QFile f(dir.path() + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      }
      test::MessageRecorder boxes;
      ListFlow lf(dir.path());
      lf.files.DoAdd(true);
      QTRY_COMPARE_WITH_TIMEOUT(lf.state.state(), StateIdle, 60000);
      const QStringList all = lf.window.rows();
      ASSERT_EQ(all.size(), kFiles + 1);  // the folder's own row first
      int changed = 1;
      for (int i = 0; i < kFiles; ++i) {
        if (c.deleted(i)) {
          ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
          kept << all[i + 1];
        } else {
          ++changed;
        }
      }
      lf.chooseNewModificationDate(true);
      // The ticks are the test's own: nothing here lets the timer fire.
      lf.flow.setTickLimits({.rowsPerStep = rowsPerStep, .workNs = 0});
      lf.flow.run(RunModeNormal);
      while (lf.state.state() == StateDateRunRequested) lf.flow.tick();
      lf.state.joinWorkers();
      int ticksAllSelected = 0;  // ticks that began with every changed row selected and listed
      bool removed = false;
      while (lf.state.state() != StateIdle) {
        const QStringList shown = lf.window.rows();
        if (!removed && shown.size() == kFiles + 1) {
          ASSERT_EQ(shown, all);
          if (lf.window.selectedCount() == changed) ++ticksAllSelected;
        } else {
          removed = true;
          ASSERT_EQ(shown, kept);
          ASSERT_EQ(lf.window.selectedCount(), 0);
        }
        EXPECT_TRUE(lf.window.busy);
        EXPECT_TRUE(lf.window.errors.isEmpty());
        lf.flow.tick();
      }
      EXPECT_EQ(lf.window.rows(), kept);
      EXPECT_EQ(lf.window.list.fileModel()->rowCount(), kept.size());
      EXPECT_EQ(lf.window.list.fileModel()->heading(), QStringLiteral("%1 Items").arg(kept.size()));
      EXPECT_EQ(lf.window.selectedCount(), 0);
      EXPECT_EQ(lf.window.errors.size(), kept.size());
      EXPECT_FALSE(lf.window.busy);
      EXPECT_TRUE(boxes.shown.empty());
      // The rows are gathered a step a tick before the tick that removes;
      // a few ranges go in the tick that finds them.
      if (!c.gathered) {
        EXPECT_EQ(ticksAllSelected, 1);
      } else if (rowsPerStep < std::size_t{kFiles}) {
        EXPECT_GT(ticksAllSelected, kFiles / static_cast<int>(rowsPerStep));
      }
    }
  }
}

// A removal of scattered rows belongs to the run that prepared it. With the
// window's timer ticking: "Clear List after Processing" unchecked at any step
// of the preparation (right after it began, after each part looked at, after
// the last) keeps every row of that run, says nothing, and leaves nothing
// behind; a later run with the box checked, in which only the folder's row
// changes, then removes that row alone.
TEST(RunFlowWithFileList, ClearListUncheckedWhileItsRemovalIsPreparedKeepsTheRowsOfEveryRun) {
  constexpr int kFiles = 150;
  constexpr std::size_t kRowsPerStep = 16;
  const auto fileName = [](int i) { return QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')); };
  // `uncheckAt`: the step after which the box is unchecked, 0 for never
  // (then there is no second run). `steps`: the steps the first run's
  // removal took (QTRY_COMPARE leaves the lambda with a bare return).
  const auto runTwice = [&](int uncheckAt, int& steps) {
    SCOPED_TRACE(QStringLiteral("unchecked at step %1").arg(uncheckAt).toStdString());
    QTemporaryDir dir;
    for (int i = 0; i < kFiles; ++i) {
      QFile f(dir.path() + fileName(i));
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    }
    test::MessageRecorder boxes;
    ListFlow lf(dir.path());
    lf.files.DoAdd(true);
    QTRY_COMPARE_WITH_TIMEOUT(lf.state.state(), StateIdle, 60000);
    const QStringList all = lf.window.rows();
    EXPECT_EQ(all.size(), kFiles + 1);  // the folder's own row first
    QStringList oddRows;
    for (int i = 1; i < kFiles; i += 2) {
      EXPECT_TRUE(QFile::remove(dir.path() + fileName(i)));
      oddRows << all.value(i + 1);
    }
    lf.chooseNewModificationDate(true);
    // One step a tick, so that the preparation spans many ticks.
    lf.flow.setTickLimits({.rowsPerStep = kRowsPerStep, .workNs = 0});
    steps = 0;
    lf.window.onRemovalStep = [&] {
      if (++steps == uncheckAt) lf.window.c.clearList = false;
    };
    lf.flow.run(RunModeNormal);
    QTRY_COMPARE_WITH_TIMEOUT(lf.state.state(), StateIdle, 60000);
    EXPECT_EQ(lf.window.errors.size(), kFiles / 2);
    EXPECT_EQ(lf.window.list.fileModel()->retiredRows(), 0u);
    EXPECT_TRUE(boxes.shown.empty());
    if (uncheckAt == 0) {
      EXPECT_EQ(lf.window.rows(), oddRows);
      return;
    }
    EXPECT_EQ(steps, uncheckAt) << "the preparation went on after the box was unchecked";
    EXPECT_EQ(lf.window.rows(), all);
    EXPECT_EQ(lf.window.selectedCount(), 1 + kFiles / 2);  // as a run without the box leaves them

    // The second run: every file gone, only the folder's date changes.
    const QStringList before = lf.window.rows();
    for (int i = 0; i < kFiles; i += 2) EXPECT_TRUE(QFile::remove(dir.path() + fileName(i)));
    lf.window.onRemovalStep = {};
    lf.window.errors.clear();
    lf.window.c.clearList = true;
    lf.flow.run(RunModeNormal);
    QTRY_COMPARE_WITH_TIMEOUT(lf.state.state(), StateIdle, 60000);
    EXPECT_EQ(lf.window.errors.size(), before.size() - 1);
    EXPECT_EQ(lf.window.rows(), before.mid(1));
    EXPECT_EQ(lf.window.list.fileModel()->heading(), QStringLiteral("%1 Items").arg(before.size() - 1));
    EXPECT_EQ(lf.window.list.fileModel()->retiredRows(), 0u);
    EXPECT_TRUE(boxes.shown.empty());
  };
  // With the box left checked the removal is begun, then its 151 rows are
  // looked at 16 a step, and the failed items' rows are what is left.
  int steps = 0;
  runTwice(0, steps);
  EXPECT_EQ(steps, 1 + (kFiles + static_cast<int>(kRowsPerStep)) / static_cast<int>(kRowsPerStep));
  for (int uncheckAt = 1; uncheckAt <= steps; ++uncheckAt) {
    int taken = 0;
    runTwice(uncheckAt, taken);
  }
}

// However small a tick's share, an add ends as it does when each tick takes
// its whole share: the same rows in the same order and levels, the same
// count, and the count and the idle look only once every found item is a
// row. A Cancel pressed while the rows come in stops the reader, and what it
// found is listed whole.
TEST(RunFlowWithFileList, BoundedTicksEndTheAddAsWholeSharesDo) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("sub/deeper"));
  for (const char* name : {"a0.txt", "a1.txt", "a2.txt", "a3.txt", "a4.txt", "sub/b0.txt", "sub/b1.txt", "sub/b2.txt",
                           "sub/b3.txt", "sub/deeper/c0.txt"}) {
    QFile f(dir.path() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  struct Outcome {
    QStringList rows;
    QString heading;
    QStringList endTicks;  // before each tick of state 13: rows listed, heading, busy look
  };
  enum class Ticks { Whole, TwoRowsEach, CancelledAtStart, CancelledWhileListing };
  // QTRY_COMPARE leaves a lambda with a bare return: the outcome comes back through `out`.
  const auto addOver = [&dir](Ticks ticks, Outcome& out) {
    test::MessageRecorder boxes;
    ListFlow lf(dir.path());
    const QString before = lf.window.list.fileModel()->heading();
    lf.files.DoAdd(true);
    if (ticks == Ticks::Whole) {
      QTRY_COMPARE_WITH_TIMEOUT(lf.state.state(), StateIdle, 60000);
    } else {
      // The ticks are the test's own: nothing here lets the timer fire.
      lf.flow.setTickLimits({.rowsPerStep = 2, .workNs = 0});
      EXPECT_EQ(lf.state.state(), StateAddRequested);
      lf.flow.tick();  // the reader starts
      if (ticks == Ticks::CancelledAtStart) lf.flow.goPressed();
      lf.state.joinWorkers();  // everything found is queued now
      EXPECT_EQ(lf.state.state(), StateAddFinished);
      while (lf.state.state() != StateIdle) {
        out.endTicks << QStringLiteral("%1, %2, %3")
                            .arg(lf.window.list.fileModel()->size())
                            .arg(lf.window.list.fileModel()->heading() == before ? QStringLiteral("no count")
                                                                                 : QStringLiteral("count"))
                            .arg(lf.window.busy ? QStringLiteral("busy") : QStringLiteral("idle"));
        EXPECT_TRUE(lf.timerGUI.isActive());
        if (ticks == Ticks::CancelledWhileListing && out.endTicks.size() == 2) lf.flow.goPressed();
        lf.flow.tick();
      }
      EXPECT_FALSE(lf.timerGUI.isActive());
    }
    EXPECT_FALSE(lf.window.busy);
    EXPECT_TRUE(boxes.shown.empty());
    const QString top = QFileInfo(dir.path()).fileName();
    for (const QString& row : lf.window.rows()) out.rows << QString(row).replace(top, QStringLiteral("top"));
    out.heading = lf.window.list.fileModel()->heading();
  };
  const auto addWith = [&addOver](Ticks ticks) {
    Outcome out;
    addOver(ticks, out);
    return out;
  };
  const Outcome whole = addWith(Ticks::Whole);
  EXPECT_EQ(whole.rows, (QStringList{"0:top", "1:a0.txt", "1:a1.txt", "1:a2.txt", "1:a3.txt", "1:a4.txt", "1:sub",
                                     "2:b0.txt", "2:b1.txt", "2:b2.txt", "2:b3.txt", "2:deeper", "3:c0.txt"}));
  EXPECT_EQ(whole.heading, QStringLiteral("13 Items"));
  // 13 found items come in 2 a tick; the count and the idle look come in a tick of their own.
  const QStringList listing{"0, no count, busy", "2, no count, busy",  "4, no count, busy",  "6, no count, busy",
                            "8, no count, busy", "10, no count, busy", "12, no count, busy", "13, no count, busy"};
  for (Ticks ticks : {Ticks::TwoRowsEach, Ticks::CancelledWhileListing}) {
    SCOPED_TRACE(ticks == Ticks::TwoRowsEach ? "two rows a tick" : "cancelled while listing");
    const Outcome split = addWith(ticks);
    EXPECT_EQ(split.endTicks, listing);
    EXPECT_EQ(split.rows, whole.rows);
    EXPECT_EQ(split.heading, whole.heading);
  }
  // However far the reader got before it saw the Cancel, what it found is the
  // head of the whole add, listed and counted.
  const Outcome cancelled = addWith(Ticks::CancelledAtStart);
  EXPECT_EQ(cancelled.rows, whole.rows.mid(0, cancelled.rows.size()));
  EXPECT_EQ(cancelled.heading, cancelled.rows.size() == 1 ? QStringLiteral("1 Item")
                                                          : QStringLiteral("%1 Items").arg(cancelled.rows.size()));
}

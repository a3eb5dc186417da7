// The run flow with the real file list: an add through the list's own steps
// and the folder reader, then date runs over the rows it listed.
#include "platform/core/FileItem.h"
#include "run/RunController.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "support/MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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
  std::vector<FileItem> removeSelectedRows() override {
    std::vector<FileItem> removed;
    files->DeleteItem(false, &removed);
    return removed;
  }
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
    lf.window.c.creationDate = false;
    lf.window.c.dateMode = DateModeAbsolute;
    lf.window.c.timeMode = TimeModeAbsolute;
    lf.window.c.dates.d = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
    lf.window.c.clearList = clearList;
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

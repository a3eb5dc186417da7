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
  std::vector<FileItem> rowItems() const override {
    std::vector<FileItem> items;
    for (const FileListRow& r : list.fileModel()->rows()) items.push_back(r.item);
    return items;
  }
  QString rowName(int64_t row) const override { return list.fileModel()->row(row).displayName(); }
  bool parseDateField(bool) override { return true; }
  void setBusyLook(bool b) override { busy = b; }
  void setProgress(int, int) override {}
  void deselectAllRows() override { list.startRunSelection(); }
  void refreshRows(const std::vector<ChangedRow>& rows) override { list.refreshRows(rows); }
  void scrollRowToTop(int64_t row) override { list.scrollRowToTop(row); }
  void removeSelectedRows() override { files->DeleteItem(false); }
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

QString modified(const FileItem& item) { return item.stat().modification().sqlDateTime(); }

}  // namespace

TEST(RunFlowWithFileList, AddThenRunThenClear) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("sub"));
  for (const char* name : {"c.txt", "sub/a.txt", "sub/b.txt"}) {
    QFile f(dir.path() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  test::MessageRecorder boxes;
  AppPrefs prefs;
  prefs.Pref_ShowWarning = false;
  RunState state;
  QTimer timerGUI;
  ListWindow window;
  RunController flow(window, prefs, state, &timerGUI);
  ListAnswers answers(window, state, dir.path());
  FileListController files(&window.list, state, answers);
  QObject::connect(&files, &FileListController::timerStartRequested, &timerGUI, qOverload<>(&QTimer::start));
  QObject::connect(&files, &FileListController::guiUpdateRequested, &flow, &RunController::updateGui);
  window.files = &files;
  QObject::connect(&flow, &RunController::addReaderRequested, &files, &FileListController::startReader);
  QObject::connect(&flow, &RunController::addFoundRequested, &files, &FileListController::appendFound);
  QObject::connect(&flow, &RunController::addFinishing, &files, &FileListController::finishAdd);
  QObject::connect(&flow, &RunController::addEnded, &files, &FileListController::reportUnreadable);

  files.DoAdd(true);
  EXPECT_EQ(state.state(), StateAddRequested);
  QTRY_COMPARE(state.state(), StateIdle);
  const QString top = QFileInfo(dir.path()).fileName();
  EXPECT_EQ(window.rows(), (QStringList{"0:" + top, "1:c.txt", "1:sub", "2:a.txt", "2:b.txt"}));
  EXPECT_EQ(window.list.fileModel()->heading(), QStringLiteral("5 Items"));
  EXPECT_FALSE(window.busy);

  // Go over the listed rows: every item's modification date changes on disk
  // and every row ends selected, showing the date read back.
  window.c.creationDate = false;
  window.c.dateMode = DateModeAbsolute;
  window.c.timeMode = TimeModeAbsolute;
  window.c.dates.d = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
  window.list.selectRows({0});
  flow.run(RunModeNormal);
  QTRY_COMPARE(state.state(), StateIdle);
  EXPECT_EQ(window.selectedCount(), 5);
  for (int64_t r = 0; r < 5; ++r) {
    const FileListRow& row = window.list.fileModel()->row(r);
    EXPECT_EQ(modified(row.item), QStringLiteral("2001-02-03 04:05:06")) << r;
    EXPECT_EQ(FileListRow::formatDate(row.modification), QStringLiteral("2001-02-03 04:05:06")) << r;
  }
  EXPECT_TRUE(window.errors.isEmpty());

  // Sequential dates with "Clear List after Processing": the changed rows go.
  window.c.clearList = true;
  flow.run(RunModeSequentialDates);
  QTRY_COMPARE(state.state(), StateIdle);
  EXPECT_EQ(window.rows(), QStringList{});
  EXPECT_EQ(window.list.fileModel()->heading(), QStringLiteral("0 Items"));
  EXPECT_TRUE(boxes.shown.empty());
}

// The run flow over real files: the controller, the real timer and the real
// date worker, with the stand-in window.
#include "FakeRunView.h"
#include "platform/core/FileItem.h"
#include "run/RunController.h"
#include "support/MessageRecorder.h"
#include "support/NtfsVolume.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tide;
using tide::test::FakeRunView;

namespace {

const QString kTarget = QStringLiteral("2001-02-03 04:05:06");

class RunFlowOnDisk : public ::testing::Test {
protected:
  RunFlowOnDisk() {
    prefs.Pref_ShowWarning = false;
    view.c.dateMode = DateModeAbsolute;
    view.c.timeMode = TimeModeAbsolute;
    view.c.dates.d = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
    view.currentState = [this] { return state.state(); };
  }
  ~RunFlowOnDisk() override { ctl.shutdown(); }

  void listFiles(const QString& folder, int n) {
    for (int i = 0; i < n; ++i) {
      const QString path = folder + QStringLiteral("/file%1.txt").arg(i, 4, 10, QLatin1Char('0'));
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      FileItem item = FileItem::fromPath(path);
      ASSERT_TRUE(item.setModificationDate(DateValue::fromFields(2015, 6, 7, 8, 9, 10)));
      view.rows.push_back({item, item.name()});
    }
  }

  static QString modified(const FileItem& item) { return item.stat().modification().sqlDateTime(); }
  static QString created(const FileItem& item) {
    const FileStat st = item.stat();
    return st.hasCreation ? st.creation().sqlDateTime() : QStringLiteral("none");
  }

  test::MessageRecorder boxes;
  AppPrefs prefs;
  FakeRunView view;
  RunState state;
  RunController ctl{view, prefs, state};
};

}  // namespace

// Go changes the files on disk, and afterwards exactly the changed rows are
// selected, showing the dates read back by the worker.
TEST_F(RunFlowOnDisk, GoChangesTheFilesAndSelectsTheirRows) {
  QTemporaryDir dir;
  listFiles(dir.path(), 7);
  view.rows[2].selected = true;  // the user's selection is replaced by the run's
  view.c.creationDate = false;
  ctl.run(RunModeNormal);
  QTRY_COMPARE(state.state(), StateIdle);
  EXPECT_EQ(view.log.first(), QStringLiteral("parse(true)"));
  EXPECT_EQ(view.log.mid(1, 2), (QStringList{"busy", "deselect"}));
  for (const auto& row : view.rows) {
    EXPECT_EQ(modified(row.item), kTarget) << row.name.toStdString();
    EXPECT_EQ(row.modified, kTarget);
    EXPECT_TRUE(row.selected);
  }
  EXPECT_TRUE(view.errorLogs.empty());
  EXPECT_FALSE(view.busyLook);
  EXPECT_FALSE(ctl.timerActive());
  EXPECT_TRUE(boxes.shown.empty());
}

// A run stopped with Cancel ends like any other: the rows changed so far are
// selected, and "Clear List after Processing" removes exactly those.
TEST_F(RunFlowOnDisk, CancelledRunClearsExactlyTheChangedRows) {
  QTemporaryDir dir;
  listFiles(dir.path(), 300);
  const std::vector<FakeRunView::Row> listed = view.rows;
  view.c.creationDate = false;
  view.c.clearList = true;
  ctl.run(RunModeNormal);
  ctl.tick();  // the worker starts
  ASSERT_EQ(view.caption, QStringLiteral("Cancel"));
  ctl.goPressed();
  QTRY_COMPARE(state.state(), StateIdle);
  QStringList kept;
  for (const auto& row : view.rows) {
    kept.append(row.name);
    EXPECT_FALSE(row.selected);
  }
  int changedOnDisk = 0;
  for (const auto& row : listed) {
    const bool changed = modified(row.item) == kTarget;
    changedOnDisk += changed ? 1 : 0;
    EXPECT_EQ(kept.contains(row.name), !changed) << row.name.toStdString();
  }
  EXPECT_GE(changedOnDisk, 1);
  EXPECT_EQ(ctl.rowsChangedInRun(), changedOnDisk);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(view.busyLook);
}

// On NTFS both dates change; elsewhere the creation date cannot be written and
// the error log lists every item.
TEST_F(RunFlowOnDisk, BothDatesOnNtfs) {
  QString why;
  const auto volume = test::NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << why.toStdString();
  listFiles(volume->path(), 3);
  ctl.run(RunModeNormal);
  QTRY_COMPARE(state.state(), StateIdle);
  for (const auto& row : view.rows) {
    EXPECT_EQ(modified(row.item), kTarget);
    EXPECT_EQ(created(row.item), kTarget);
    EXPECT_EQ(row.created, kTarget);
    EXPECT_TRUE(row.selected);
  }
  EXPECT_TRUE(view.errorLogs.empty());
}

TEST_F(RunFlowOnDisk, CreationDatesRefusedOffNtfsShowTheErrorLog) {
  QTemporaryDir dir;
  listFiles(dir.path(), 2);
  if (view.rows[0].item.setCreationDate(DateValue::fromFields(2002, 1, 1)))
    GTEST_SKIP() << "this volume stores creation dates";
  view.c.modificationDate = false;
  ctl.run(RunModeNormal);
  QTRY_COMPARE(state.state(), StateIdle);
  ASSERT_EQ(view.errorLogs.size(), 1u);
  EXPECT_EQ(view.errorLogs[0].size(), 2);
  EXPECT_EQ(view.stateAtErrorLog, (std::vector<State>{StateDateRunFinished}));
  for (const auto& row : view.rows) EXPECT_FALSE(row.selected);
}

// A run stopped with Cancel, over real files: the controller, the real timer
// and the real date worker, with the stand-in window. A run that goes to its
// end is shown through the real window (tests/mainwindow); its dates and lines
// through the worker's own tables.
#include "FakeRunView.h"
#include "platform/core/FileItem.h"
#include "run/RunController.h"
#include "support/MessageRecorder.h"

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

  test::MessageRecorder boxes;
  AppPrefs prefs;
  FakeRunView view;
  RunState state;
  RunController ctl{view, prefs, state};
};

}  // namespace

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

#pragma once
// A main window built the way the program builds it, with its preferences,
// program folder, screens and quit request under the test's control.
#include "mainwindow/MainWindow.h"
#include "setup/FileListView.h"
#include "setup/core/FileListModel.h"
#include "platform/Desktop.h"
#include "platform/core/Environment.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <optional>

namespace tide::test {

// Records what the window asked of the run flow.
class RecordingWinMain : public winMain {
public:
  using winMain::winMain;
  void Run(RunMode mode) override {
    runs.push_back(int(mode));  // as numbers: the tests name the modes a command asks for by number
    if (passRunsOn) winMain::Run(mode);
  }
  void UpdateGUI() override {
    ++updateGuiCalls;
    winMain::UpdateGUI();
  }
  bool dateWorkerRunning() const override { return fakeDateWorker || winMain::dateWorkerRunning(); }
  std::vector<int> runs;
  int updateGuiCalls = 0;
  bool fakeDateWorker = false;
  bool passRunsOn = false;  // also start the requested runs
};

class WinMainTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(programDir.isValid());
    const QString exe = programDir.filePath("Tidemarker");
    env::Overrides o;
    o.executablePath = [exe] { return exe; };
    program.emplace(o);
    desktop::Overrides dsk;
    dsk.availableScreenAreas = [this] { return screens; };
    screenAreas.emplace(dsk);
    quit.emplace([this] { ++quitRequests; });
    prefs.Pref_ShowDateColumns = true;
    prefs.Pref_ShowWarning = true;
    prefs.Pref_WinMain = WindowSettings{};
  }
  void TearDown() override {
    window.reset();
    quit.reset();
    screenAreas.reset();
    program.reset();
  }

  // Builds the window; `open` also runs its open handler, `show` shows it.
  RecordingWinMain& build(bool open = true, bool show = true) {
    window = std::make_unique<RecordingWinMain>(&prefs);
    if (open) window->Event_Open();
    if (show) {
      window->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      // The menus follow the frontmost window.
      window->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    return *window;
  }

  // Rows named "row 0", "row 1", ... (the items need not exist).
  void addRows(int n) {
    std::vector<FileListRow> rows;
    const int64_t first = window->fileModel()->size();
    for (int i = 0; i < n; ++i) {
      FileListRow r;
      r.item = FileItem::fromPath(programDir.filePath(QString("row %1").arg(first + i)));
      rows.push_back(r);
    }
    window->fileModel()->appendRows(std::move(rows));
  }
  void clearRows() { window->fileModel()->clear(); }

  QTemporaryDir programDir;
  AppPrefs prefs;
  QList<QRect> screens{QRect(0, 0, 1920, 1080)};
  int quitRequests = 0;
  std::unique_ptr<RecordingWinMain> window;

private:
  std::optional<env::ScopedOverrides> program;
  std::optional<desktop::ScopedOverrides> screenAreas;
  std::optional<ScopedQuitRequest> quit;
};

}  // namespace tide::test

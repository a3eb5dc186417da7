// The windows on screens smaller than their designs, for real: each case
// starts this binary again on an offscreen screen of its own size and scale,
// where the child opens every window as the program does and checks that the
// window, its minimum and every control keep to the screen's free area; on a
// screen that holds the design nothing moves, and where even the main
// window's squeezed layout does not fit, its controls scroll, each within
// reach and clear of its neighbours, sideways too where the list's names
// would lose the width the design gives them. The preferences window scrolls
// the same way where it is taller than the free area, and OK is pressed with
// the mouse.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "app/WinSplash.h"
#include "app/WindowReach.h"
#include "app/winHelp.h"
#include "crash/CrashHandler.h"
#include "crash/winErr.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/WinMainLayout.h"
#include "prefs/winPrefs.h"
#include "run/winErrLog.h"
#include "setup/WinSetDate.h"
#include "support/ChildProcess.h"
#include "support/FileListRows.h"
#include "support/TempDir.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace tide::test {
namespace {

// "large", "small", "scroll", "tiny" or "narrow"
constexpr char kChildScreen[] = "TIDE_TEST_SMALL_SCREEN";

// Runs `inside` once a modal window of that class is up, from its event loop.
template <class W>
void whenShown(std::function<void(W*)> inside) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, inside] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    inside(w);
  });
  poll->start(5);
}

// Keyboard focus brings the control it reaches into sight: Tab through every
// stop from the list, and the focus given by the program to the last box.
void expectFocusBringsIntoSight(winMain* w) {
  auto* client = qobject_cast<QScrollArea*>(w->clientArea());
  expectTabBringsIntoSight(w, w->lFiles);
  scrollHome(client);
  w->chkClearList->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w->chkClearList; }));
  EXPECT_TRUE(inSight(client, w->chkClearList));
}

// The list of 13 rows keeps its name column as wide as the design gives it,
// with the date columns and without them; where the window is wide enough
// for the list without its date columns, it does not scroll sideways then.
void expectTheNamesReadable(winMain* w) {
  appendNamedRows(*w->fileModel(), 13);
  w->UpdateFileCount();
  const int designed = designedNameColumn(w->lFiles);
  auto* client = qobject_cast<QScrollArea*>(w->clientArea());
  for (bool dateColumns : {true, false, true}) {
    SCOPED_TRACE(dateColumns ? "with the date columns" : "without the date columns");
    App()->Pref_ShowDateColumns = dateColumns;
    w->InitializeList();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const int view = client->viewport()->width();
      const int needed = std::max(view, w->controlArea()->minimumWidth());
      return w->controlArea()->width() == needed && client->horizontalScrollBar()->maximum() == needed - view;
    })) << "the controls are "
        << w->controlArea()->width() << " wide in a view of " << client->viewport()->width();
    EXPECT_GE(w->lFiles->columnWidth(0), designed);
    // Without the date columns the window may be 518 wide by design: there the controls fit.
    if (!dateColumns && client->viewport()->width() >= 518) {
      EXPECT_EQ(w->controlArea()->width(), client->viewport()->width());
    }
    expectEveryControlReachable(w, false);
  }
}

TEST(SmallScreenChild, EveryWindowKeepsToTheFreeArea) {
  const QString kind = qEnvironmentVariable(kChildScreen);
  if (kind.isEmpty()) GTEST_SKIP() << "run by SmallScreens with a screen of its own";
  const bool large = kind == "large";
  const bool narrow = kind == "narrow";
  const bool scrolls = kind == "scroll" || kind == "tiny" || narrow;
  const bool shortPrefs = kind == "tiny" || narrow;
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  crash::ScopedQuitRequest noQuit([] {});
  App()->Pref_ShowDateColumns = true;

  // The main window as the program opens it, then again from bounds stored on a larger screen.
  for (const WindowSettings& stored : {WindowSettings{-1, -1, -1, -1}, WindowSettings{40, 300, 2400, 1600}}) {
    SCOPED_TRACE(stored.Width);
    App()->Pref_WinMain = stored;
    winMain* w = winMainInstance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QWidget* client = w->centralWidget();
    // Once the window is framed it is fitted again with the frame the platform tells.
    QCoreApplication::processEvents();
    if (large && stored.Width < 0) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return client->size() == layout::kDesignedClientSize; }));
    }
    EXPECT_TRUE(free.contains(w->frameGeometry()))
        << "frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width()
        << "x" << w->frameGeometry().height();
    EXPECT_LE(w->minimumWidth(), free.width());
    EXPECT_LE(w->minimumHeight(), free.height());
    if (large && stored.Width < 0) {
      EXPECT_EQ(client->size(), layout::kDesignedClientSize);
      EXPECT_EQ(client->minimumSize(), layout::kDesignedClientSize);
    }
    if (!large) {
      EXPECT_LT(client->height(), layout::kDesignedClientSize.height());
    }
    // The controls fill the client area where the squeezed layout fits, and scroll where it does not:
    // sideways too where the window is narrower than the design, which the list's names need.
    EXPECT_EQ(w->controlArea()->height() > client->height(), scrolls);
    EXPECT_EQ(w->controlArea()->width() > client->width(), narrow);
    if (!scrolls) {
      EXPECT_EQ(w->controlArea()->size(), client->size());
    }
    expectEveryControlReachable(w, large && stored.Width < 0);
    if (stored.Width < 0) {
      if (scrolls) expectFocusBringsIntoSight(w);
      expectTheNamesReadable(w);
      // Preferences over the main window, finished with the mouse.
      w->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
      ASSERT_TRUE(MenuBar1()->dispatch("FilePreferences"));
      winPrefs* prefs = winPrefsIfOpen();
      ASSERT_NE(prefs, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs));
      expectWithinReach(prefs, free, true);
      if (shortPrefs) expectTabBringsIntoSight(prefs, prefs->chkShowDateColumns);
      int result = -1;
      QObject::connect(prefs, &QDialog::finished, [&result](int r) { result = r; });
      if (QScrollArea* scrolled = scrollingClientOf(prefs)) scrollTo(scrolled, prefs->btnOK);
      const QRect seen(prefs->btnOK->mapTo(prefs, QPoint(0, 0)), prefs->btnOK->size());
      ASSERT_TRUE(prefs->rect().contains(seen));
      QTest::mouseClick(prefs->btnOK, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }));
      EXPECT_EQ(result, QDialog::Accepted);
    }
    delete w;
  }

  if (shortPrefs) {
    winPrefsInstance()->ShowOnItsOwn();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winPrefsIfOpen()));
    QCoreApplication::processEvents();
    expectWithinReach(winPrefsIfOpen(), free, true);
    EXPECT_LT(winPrefsIfOpen()->height(), 532);
    delete winPrefsIfOpen();
  }

  // Help, from the Help menu's command.
  App()->Pref_WinHelp = WindowSettings{-1, -1, -1, -1};
  ASSERT_TRUE(App()->HelpHelp_Action());
  ASSERT_NE(winHelpIfOpen(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(winHelpIfOpen()));
  expectWithinReach(winHelpIfOpen(), free);
  delete winHelpIfOpen();

  // About with its credits, the splash, and the date picker over the main window.
  ASSERT_TRUE(App()->AppleAbout_Action());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AboutWindowIfOpen()));
  QCoreApplication::processEvents();
  expectWithinReach(AboutWindowIfOpen(), free, true);
  delete AboutWindowIfOpen();
  {
    WinSplash splash;
    splash.Show(true);
    expectWithinReach(&splash, free);
  }
  {
    std::unique_ptr<winMain> w(winMainInstance());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    bool pickerShown = false;
    whenShown<WinSetDate>([&](WinSetDate* picker) {
      pickerShown = true;
      expectWithinReach(picker, free, true);
      picker->reject();
    });
    w->btnDate_Action();
    EXPECT_TRUE(pickerShown);
  }

  // The error log after a run, and the crash window.
  bool logShown = false;
  whenShown<winErrLog>([&](winErrLog* w) {
    logShown = true;
    expectWithinReach(w, free, true);
    w->close();
  });
  winErrLog::instance()->ShowErrors(QStringList{QStringLiteral("a: Unable to change Creation Date.")});
  EXPECT_TRUE(logShown);
  bool crashShown = false;
  whenShown<winErr>([&](winErr* w) {
    crashShown = true;
    expectWithinReach(w, free, true);
    w->close();
  });
  winErr::instance()->ShowError({QStringLiteral("Date: 2024-01-02 03:04:05")}, {QStringLiteral("Call Stack:")});
  EXPECT_TRUE(crashShown);
}

// The screens' free areas, in the program's own (device-independent) pixels:
// 1920 x 1080 under a 48 px panel at 150 %, 2560 x 1440 under a 64 px panel at
// 200 %, 1280 x 1024 at 150 % (a font DPI of 144), 1280 x 720 under a 27 px
// panel, where the squeezed layout fits; three that hold every design; and
// 1024 x 600 under a 24 px panel, 800 x 600, 1366 x 768 under a 32 px panel at
// 125 %, 1920 x 1080 under a 48 px panel at 200 % and 1366 x 768 under a 36 px
// panel at 150 %, too small for the main window's squeezed layout (the last
// too small for the preferences window's design as well).
TEST(SmallScreens, EveryWindowKeepsToTheFreeAreaOfTheScreen) {
  const ChildScreen screens[] = {
      {"1920 x 1080 under a 48 px panel at 150 %", 1280, 688, 1.5, "small"},
      {"2560 x 1440 under a 64 px panel at 200 %", 1280, 688, 2.0, "small"},
      {"1280 x 1024 at 150 %", 853, 682, 1.5, "small"},
      {"1280 x 720 under a 27 px panel at 100 %", 1280, 693, 1.0, "small"},
      {"1366 x 768 under a 32 px panel at 100 %", 1366, 736, 1.0, "large"},
      {"1920 x 1080 at 100 %", 1920, 1080, 1.0, "large"},
      {"2560 x 1440 at 100 %", 2560, 1440, 1.0, "large"},
      {"1024 x 600 under a 24 px panel at 100 %", 1024, 576, 1.0, "scroll"},
      {"800 x 600 at 100 %", 800, 600, 1.0, "scroll"},
      {"1366 x 768 under a 32 px panel at 125 %", 1093, 589, 1.25, "scroll"},
      {"1920 x 1080 under a 48 px panel at 200 %", 960, 516, 2.0, "scroll"},
      {"1366 x 768 under a 36 px panel at 150 %", 910, 488, 1.5, "tiny"},
  };
  TempDir dir;
  expectChildTestPassesOnScreens("SmallScreenChild.EveryWindowKeepsToTheFreeArea", kChildScreen, screens, dir.path());
}

// Screens shorter than the preferences window's design, 1366 x 768 at 175 %,
// and narrower than the main window's, where the list's names need the whole
// of it: 640 x 480, 1366 x 768 at 200 %, with and without a 32 px panel (where
// About's design is taller than the free area), and 1024 x 768 at 200 % (a
// font DPI of 192).
TEST(SmallScreens, OnNarrowScreensTheNamesStayReadableAndEveryWindowWithinReach) {
  const ChildScreen screens[] = {
      {"1366 x 768 at 175 %", 781, 439, 1.75, "tiny"},
      {"640 x 480 at 100 %", 640, 480, 1.0, "narrow"},
      {"1366 x 768 at 200 %", 683, 384, 2.0, "narrow"},
      {"1366 x 768 under a 32 px panel at 200 %", 683, 368, 2.0, "narrow"},
      {"1024 x 768 at 200 %", 512, 384, 2.0, "narrow"},
  };
  TempDir dir;
  expectChildTestPassesOnScreens("SmallScreenChild.EveryWindowKeepsToTheFreeArea", kChildScreen, screens, dir.path());
}

}  // namespace
}  // namespace tide::test

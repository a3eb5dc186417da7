// The windows on screens smaller than their designs, for real: each case
// starts this binary again on an offscreen screen of its own size and scale,
// where the child opens every window with a designed minimum as the program
// does and checks that the window, its minimum and every control keep to the
// screen's free area; on a screen that holds the design nothing moves, and
// where even the main window's squeezed layout does not fit, its controls
// scroll, each within reach and clear of its neighbours.
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "app/winHelp.h"
#include "crash/CrashHandler.h"
#include "crash/winErr.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/WinMainLayout.h"
#include "prefs/winPrefs.h"
#include "run/winErrLog.h"
#include "setup/FileListView.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>

namespace tide::test {
namespace {

constexpr char kChildScreen[] = "TIDE_TEST_SMALL_SCREEN";  // "large", "small", "scroll" or "tiny"

QString describe(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromUtf8(w->metaObject()->className()) : w->objectName();
}

// The window, its minimum and every control it shows lie inside the free
// area; with `noOverlap` (a window none of whose controls overlap in its
// design) no two controls side by side meet.
void expectInside(QWidget* window, const QRect& free, bool noOverlap = false) {
  SCOPED_TRACE(describe(window).toStdString());
  EXPECT_TRUE(free.contains(window->frameGeometry()))
      << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
      << window->frameGeometry().width() << "x" << window->frameGeometry().height();
  EXPECT_LE(window->minimumWidth(), free.width());
  EXPECT_LE(window->minimumHeight(), free.height());
  // The help window's text reaches one pixel beyond each edge by design.
  const QRect client = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(-1, -1, 1, 1);
  for (QWidget* c : window->findChildren<QWidget*>()) {
    if (!c->isVisibleTo(window) || c->isWindow() || c->objectName().isEmpty() || c->objectName().startsWith("qt_"))
      continue;
    const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
    EXPECT_TRUE(client.contains(r)) << describe(c).toStdString();
    EXPECT_TRUE(QRect(QPoint(0, 0), c->parentWidget()->size()).adjusted(-1, -1, 1, 1).contains(c->geometry()))
        << describe(c).toStdString();
    if (!noOverlap) continue;
    for (QWidget* other : c->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (other != c && !other->isHidden() && !other->objectName().isEmpty() &&
          !other->objectName().startsWith("qt_")) {
        EXPECT_FALSE(c->geometry().intersects(other->geometry()))
            << describe(c).toStdString() << " meets " << describe(other).toStdString();
      }
  }
}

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

// The main window's control of a row of its table.
QWidget* controlOf(winMain* w, const layout::Row& row) {
  if (row.member >= 0)
    return QByteArray(row.name) == "rbtnDateMode" ? static_cast<QWidget*>(w->rbtnDateMode(row.member))
                                                  : static_cast<QWidget*>(w->rbtnTimeMode(row.member));
  return w->controlArea()->findChild<QWidget*>(QString::fromUtf8(row.name));
}

// Whether the control lies wholly in sight in the client area's view, or,
// larger than the view, fills some of it.
bool inSight(QScrollArea* client, QWidget* c) {
  const QRect view = client->viewport()->rect();
  const QRect seen(c->mapTo(client->viewport(), QPoint(0, 0)), c->size());
  return c->width() <= view.width() && c->height() <= view.height() ? view.contains(seen) : view.intersects(seen);
}

// Every control of the main window lies inside its parent, clear of each
// control beside it that the design keeps clear, and comes into sight when
// the client area is scrolled to it; `designed`: each at its designed rectangle.
void expectEveryControlReachable(winMain* w, bool designed) {
  auto* client = qobject_cast<QScrollArea*>(w->clientArea());
  ASSERT_NE(client, nullptr);
  const std::span<const layout::Row> rows = layout::controls();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = std::string(rows[i].name) + (rows[i].member >= 0 ? std::to_string(rows[i].member) : "");
    QWidget* a = controlOf(w, rows[i]);
    ASSERT_NE(a, nullptr) << name;
    if (designed) {
      EXPECT_EQ(QRect(a->mapTo(w->controlArea(), QPoint(0, 0)), a->size()), rows[i].rect) << name;
    }
    EXPECT_TRUE(QRect(QPoint(0, 0), a->parentWidget()->size()).contains(a->geometry())) << name;
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const bool sameParent = rows[i].parent && rows[j].parent ? std::strcmp(rows[i].parent, rows[j].parent) == 0
                                                               : rows[i].parent == rows[j].parent;
      if (!sameParent || rows[i].rect.intersects(rows[j].rect)) continue;
      EXPECT_FALSE(a->geometry().intersects(controlOf(w, rows[j])->geometry())) << name << " meets " << rows[j].name;
    }
    client->horizontalScrollBar()->setValue(a->mapTo(w->controlArea(), QPoint(0, 0)).x());
    client->verticalScrollBar()->setValue(a->mapTo(w->controlArea(), QPoint(0, 0)).y());
    EXPECT_TRUE(inSight(client, a)) << name << " cannot be brought into sight";
  }
  client->horizontalScrollBar()->setValue(0);
  client->verticalScrollBar()->setValue(0);
}

// Keyboard focus brings the control it reaches into sight: Tab through every
// stop from the list, and the focus given by the program to the last box.
void expectFocusBringsIntoSight(winMain* w) {
  auto* client = qobject_cast<QScrollArea*>(w->clientArea());
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  w->lFiles->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w->lFiles; }));
  QWidget* first = QApplication::focusWidget();
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(inSight(client, f)) << describe(f).toStdString() << " has the focus out of sight";
    if (f == first) break;
  }
  client->verticalScrollBar()->setValue(0);
  client->horizontalScrollBar()->setValue(0);
  w->chkClearList->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w->chkClearList; }));
  EXPECT_TRUE(inSight(client, w->chkClearList));
}

TEST(SmallScreenChild, EveryWindowKeepsToTheFreeArea) {
  const QString kind = qEnvironmentVariable(kChildScreen);
  if (kind.isEmpty()) GTEST_SKIP() << "run by SmallScreens with a screen of its own";
  const bool large = kind == "large";
  const bool scrolls = kind == "scroll" || kind == "tiny";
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
    // The controls fill the client area where the squeezed layout fits, and scroll where it does not.
    EXPECT_EQ(w->controlArea()->height() > client->height(), scrolls);
    if (!scrolls) {
      EXPECT_EQ(w->controlArea()->size(), client->size());
    }
    expectEveryControlReachable(w, large && stored.Width < 0);
    if (stored.Width < 0) {
      if (scrolls) expectFocusBringsIntoSight(w);
      // Preferences over the main window.
      w->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(w));
      ASSERT_TRUE(MenuBar1()->dispatch("FilePreferences"));
      winPrefs* prefs = winPrefsIfOpen();
      ASSERT_NE(prefs, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs));
      expectInside(prefs, free, true);
      QPointer<winPrefs> gone(prefs);
      prefs->reject();
      ASSERT_TRUE(QTest::qWaitFor([&] { return gone.isNull() || !gone->isVisible(); }));
    }
    delete w;
  }

  if (kind == "tiny") {
    winPrefsInstance()->ShowOnItsOwn();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(winPrefsIfOpen()));
    QCoreApplication::processEvents();
    expectInside(winPrefsIfOpen(), free, true);
    EXPECT_LT(winPrefsIfOpen()->height(), 532);
    delete winPrefsIfOpen();
  }

  // Help, from the Help menu's command.
  App()->Pref_WinHelp = WindowSettings{-1, -1, -1, -1};
  ASSERT_TRUE(App()->HelpHelp_Action());
  ASSERT_NE(winHelpIfOpen(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(winHelpIfOpen()));
  expectInside(winHelpIfOpen(), free);
  delete winHelpIfOpen();

  // The error log after a run, and the crash window.
  bool logShown = false;
  whenShown<winErrLog>([&](winErrLog* w) {
    logShown = true;
    expectInside(w, free, true);
    w->close();
  });
  winErrLog::instance()->ShowErrors(QStringList{QStringLiteral("a: Unable to change Creation Date.")});
  EXPECT_TRUE(logShown);
  bool crashShown = false;
  whenShown<winErr>([&](winErr* w) {
    crashShown = true;
    expectInside(w, free, true);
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

}  // namespace
}  // namespace tide::test

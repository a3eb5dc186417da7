// The main window on an X server of the test's own, where the window
// manager's frame is learnt only once the window shows: each case starts
// this binary again on that display. Without a window manager no frame is
// waited for, so a screen that holds the design gets it whole; under openbox
// a window placed from stored bounds at the bottom of the screen ends with
// its frame's bottom edge on the free area's; and at 150 % (a font DPI of
// 144) the sizes the window manager may give include the window's minimum.
// On screens smaller than the windows' designs, with their frames, the list's
// names keep the room the design gives them, every control of the main window
// and of Preferences can be reached, and Preferences is finished with a click
// on OK.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "app/WindowReach.h"
#include "app/winHelp.h"
#include "crash/CrashHandler.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/WinMainLayout.h"
#include "prefs/winPrefs.h"
#include "support/ChildProcess.h"
#include "support/FileListRows.h"
#include "support/TempDir.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>
#include <xcb/xcb.h>

namespace tide::test {
namespace {

constexpr char kChildCase[] = "TIDE_TEST_X_CASE";  // "bare", "openbox" or "dpi"

// The size hints a window gives the window manager (ICCCM WM_NORMAL_HINTS).
struct SizeHints {
  uint32_t flags;
  int32_t x, y, width, height, minWidth, minHeight, maxWidth, maxHeight, incWidth, incHeight;
  int32_t minAspect[2], maxAspect[2], baseWidth, baseHeight;
  uint32_t gravity;
};
constexpr uint32_t kMinSize = 1u << 4, kResizeInc = 1u << 6, kBaseSize = 1u << 8;

xcb_atom_t atomOf(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

bool readHints(xcb_connection_t* c, xcb_window_t window, SizeHints& hints) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_ANY, 0, 18), nullptr);
  const bool whole = r && xcb_get_property_value_length(r) >= int(sizeof hints);
  if (whole) std::memcpy(&hints, xcb_get_property_value(r), sizeof hints);
  std::free(r);
  return whole;
}

TEST(XScreenChild, TheMainWindowKeepsToItsFrameAndMinimum) {
  const QString kind = qEnvironmentVariable(kChildCase);
  if (kind.isEmpty()) GTEST_SKIP() << "run by XScreens with a display of its own";
  crash::ScopedQuitRequest noQuit([] {});
  App()->Pref_ShowDateColumns = true;
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  // Placed from stored bounds with its top 100 px above the free area's bottom, or where the platform puts it.
  App()->Pref_WinMain =
      kind == "bare" ? WindowSettings{-1, -1, -1, -1} : WindowSettings{free.bottom() - 100, 200, -1, -1};
  winMain* w = winMainInstance();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Once the window shows it is fitted again with the frame the platform tells, or with none.
  QCoreApplication::processEvents();
  constexpr int kLongWait = 120000;  // only a machine stuck for minutes meets it
  if (kind == "bare") {
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->clientArea()->size() == layout::kDesignedClientSize; }, kLongWait))
        << w->clientArea()->width() << "x" << w->clientArea()->height();
    EXPECT_TRUE(w->windowHandle()->frameMargins().isNull());
    EXPECT_TRUE(free.contains(w->frameGeometry()));
  } else if (kind == "openbox") {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->windowHandle()->frameMargins().isNull(); }, kLongWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(w->frameGeometry()); }, kLongWait))
        << "frame bottom " << w->frameGeometry().bottom() << ", free area's " << free.bottom();
    EXPECT_EQ(w->frameGeometry().bottom(), free.bottom());
    EXPECT_EQ(w->clientArea()->size(), layout::kDesignedClientSize);
  } else {
    ASSERT_EQ(w->devicePixelRatio(), 1.5);
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    SizeHints hints{};
    ASSERT_TRUE(readHints(x11->connection(), static_cast<xcb_window_t>(w->winId()), hints));
    ASSERT_TRUE(hints.flags & kMinSize);
    EXPECT_EQ(hints.minWidth, 1137) << "758 of the program's pixels";
    if (hints.flags & kResizeInc) {
      const int baseWidth = hints.flags & kBaseSize ? hints.baseWidth : hints.minWidth;
      const int baseHeight = hints.flags & kBaseSize ? hints.baseHeight : hints.minHeight;
      EXPECT_EQ((hints.minWidth - baseWidth) % std::max(1, hints.incWidth), 0)
          << "base " << baseWidth << ", step " << hints.incWidth;
      EXPECT_EQ((hints.minHeight - baseHeight) % std::max(1, hints.incHeight), 0)
          << "base " << baseHeight << ", step " << hints.incHeight;
    }
  }
  delete w;
}

// An X server on a display it picks itself, optionally with openbox managing
// it and with resources on its root window; ended with the test.
class XDisplay {
public:
  XDisplay(const QString& screen, const QByteArray& resources) {
    mServer.setProgram(QStringLiteral("Xvfb"));
    mServer.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
    mServer.start();
    QByteArray number;
    while (!number.contains('\n') && mServer.waitForReadyRead(kWait)) number += mServer.readAllStandardOutput();
    if (!number.contains('\n')) return;
    name = ':' + number.trimmed();
    mConnection = xcb_connect(name.constData(), nullptr);
    if (xcb_connection_has_error(mConnection)) return;
    mRoot = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
    if (!resources.isEmpty())
      xcb_change_property(mConnection, XCB_PROP_MODE_REPLACE, mRoot, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                          static_cast<uint32_t>(resources.size()), resources.constData());
    xcb_flush(mConnection);
    ready = true;
  }
  ~XDisplay() {
    for (QProcess* p : {&mManager, &mServer}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      p->waitForFinished(-1);
    }
    if (mConnection) xcb_disconnect(mConnection);
  }

  // Starts openbox on the display and waits until it manages it and has told the free area.
  bool startOpenbox() {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(mConnection, mRoot, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(mConnection);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(name));
    mManager.setProcessEnvironment(env);
    mManager.setProgram(QStringLiteral("openbox"));
    mManager.start();
    if (!mManager.waitForStarted(kWait)) return false;
    const xcb_atom_t check = atomOf(mConnection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t workArea = atomOf(mConnection, "_NET_WORKAREA");
    const QDeadlineTimer deadline(kWait);
    while (!(hasRootProperty(check) && hasRootProperty(workArea))) {
      pollfd p{xcb_get_file_descriptor(mConnection), POLLIN, 0};
      if (deadline.hasExpired() || mManager.state() == QProcess::NotRunning) return false;
      ::poll(&p, 1, 100);
      while (xcb_generic_event_t* e = xcb_poll_for_event(mConnection)) std::free(e);
    }
    return true;
  }

  QByteArray name;
  bool ready = false;

private:
  static constexpr int kWait = 120000;
  bool hasRootProperty(xcb_atom_t property) {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        mConnection, xcb_get_property(mConnection, 0, mRoot, property, XCB_ATOM_ANY, 0, 1), nullptr);
    const bool has = r && r->type != XCB_ATOM_NONE;
    std::free(r);
    return has;
  }

  QProcess mServer, mManager;
  xcb_connection_t* mConnection = nullptr;
  xcb_window_t mRoot = 0;
};

TEST(XScreens, TheMainWindowKeepsToItsFrameAndMinimum) {
  const struct {
    const char* what;
    const char* kind;
    const char* screen;
    const char* resources;
    bool openbox;
  } cases[] = {
      {"1280 x 720 without a window manager", "bare", "1280x720x24", "", false},
      {"1280 x 1024 under openbox, placed at the bottom", "openbox", "1280x1024x24", "", true},
      {"1920 x 1080 at a font DPI of 144", "dpi", "1920x1080x24", "Xft.dpi:\t144\n", false},
  };
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "no Xvfb to start";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.openbox && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
      ADD_FAILURE() << "openbox is missing (scripts/deps.sh installs it)";
      continue;
    }
    XDisplay display(QString::fromLatin1(c.screen), QByteArray(c.resources));
    ASSERT_TRUE(display.ready) << "Xvfb did not start";
    if (c.openbox) {
      ASSERT_TRUE(display.startOpenbox()) << "openbox did not take the display";
    }
    // On an X display the program looks for a session bus; without one it would start one of its own.
    TempDir home;
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromLatin1(display.name));
    env.insert(kChildCase, c.kind);
    const ChildResult r = runChildTest("XScreenChild.TheMainWindowKeepsToItsFrameAndMinimum", {}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
  }
}

constexpr char kChildReach[] = "TIDE_TEST_X_REACH";  // "bare" or "openbox"

// A window shown, framed where a window manager frames it, and fitted.
void settle(QWidget* w, bool framed, const QRect& free) {
  constexpr int kLongWait = 120000;  // only a machine stuck for minutes meets it
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w, kLongWait));
  if (framed) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->windowHandle()->frameMargins().isNull(); }, kLongWait));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(w->frameGeometry()); }, kLongWait))
      << describe(w).toStdString() << " frame " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
      << w->frameGeometry().width() << "x" << w->frameGeometry().height();
}

TEST(XScreenChild, EveryWindowCanBeFinishedWithTheMouse) {
  const QString kind = qEnvironmentVariable(kChildReach);
  if (kind.isEmpty()) GTEST_SKIP() << "run by XScreens with a display of its own";
  const bool framed = kind == "openbox";
  crash::ScopedQuitRequest noQuit([] {});
  App()->Pref_ShowDateColumns = true;
  App()->Pref_WinMain = WindowSettings{-1, -1, -1, -1};
  App()->Pref_WinHelp = WindowSettings{-1, -1, -1, -1};
  const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
  std::unique_ptr<winMain> w(winMainInstance());
  settle(w.get(), framed, free);
  // A folder of twelve files: every name keeps the room the design gives it, and every control can be reached.
  appendNamedRows(*w->fileModel(), 13);
  w->UpdateFileCount();
  EXPECT_GE(w->lFiles->columnWidth(0), designedNameColumn(w->lFiles));
  expectEveryControlReachable(w.get(), false);

  // Preferences over the main window, finished by a click on OK.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  ASSERT_TRUE(MenuBar1()->dispatch("FilePreferences"));
  winPrefs* prefs = winPrefsIfOpen();
  ASSERT_NE(prefs, nullptr);
  settle(prefs, framed, free);
  expectWithinReach(prefs, free, true);
  int result = -1;
  QObject::connect(prefs, &QDialog::finished, [&result](int r) { result = r; });
  if (QScrollArea* scrolled = scrollingClientOf(prefs)) scrollTo(scrolled, prefs->btnOK);
  for (QPushButton* b : {prefs->btnOK, prefs->btnCancel})
    EXPECT_TRUE(prefs->rect().contains(QRect(b->mapTo(prefs, QPoint(0, 0)), b->size()))) << describe(b).toStdString();
  QTest::mouseClick(prefs->btnOK, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }));
  EXPECT_EQ(result, QDialog::Accepted);

  // About and help.
  ASSERT_TRUE(App()->AppleAbout_Action());
  settle(AboutWindowIfOpen(), framed, free);
  expectWithinReach(AboutWindowIfOpen(), free, true);
  delete AboutWindowIfOpen();
  ASSERT_TRUE(App()->HelpHelp_Action());
  settle(winHelpIfOpen(), framed, free);
  expectWithinReach(winHelpIfOpen(), free);
  delete winHelpIfOpen();
}

TEST(XScreens, EveryWindowCanBeFinishedWithTheMouse) {
  const struct {
    const char* what;
    const char* screen;
    const char* scale;  // QT_SCALE_FACTOR, or nullptr
    const char* resources;
    bool openbox;
  } cases[] = {
      {"640 x 480 without a window manager", "640x480x24", nullptr, "", false},
      {"640 x 480 under openbox", "640x480x24", nullptr, "", true},
      {"1366 x 768 at a scale of 2 under openbox", "1366x768x24", "2", "", true},
      {"1366 x 768 at a scale of 1.75 under openbox", "1366x768x24", "1.75", "", true},
      {"1024 x 768 at a font DPI of 192 under openbox", "1024x768x24", nullptr, "Xft.dpi:\t192\n", true},
  };
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "no Xvfb to start";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.openbox && QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
      ADD_FAILURE() << "openbox is missing (scripts/deps.sh installs it)";
      continue;
    }
    XDisplay display(QString::fromLatin1(c.screen), QByteArray(c.resources));
    ASSERT_TRUE(display.ready) << "Xvfb did not start";
    if (c.openbox) {
      ASSERT_TRUE(display.startOpenbox()) << "openbox did not take the display";
    }
    TempDir home;
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromLatin1(display.name));
    if (c.scale) env.insert("QT_SCALE_FACTOR", c.scale);
    env.insert(kChildReach, c.openbox ? "openbox" : "bare");
    const ChildResult r = runChildTest("XScreenChild.EveryWindowCanBeFinishedWithTheMouse", {}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
  }
}

}  // namespace
}  // namespace tide::test

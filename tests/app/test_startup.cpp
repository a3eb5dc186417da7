// Start-up and shut-down of the real application object on offscreen windows:
// the open event with its splash steps and pauses (on a fake clock), the main
// window as default window, quitting by closing it or by File > Exit, and the
// preferences written once after the windows closed.
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "app/WinSplash.h"
#include "controls/NumberField.h"
#include "controls/Resources.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MenuBar1.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/Environment.h"
#include "support/FolderWatch.h"
#include "support/MessageRecorder.h"
#include "support/PlantedLink.h"
#include "support/ScopedEnv.h"
#include "support/TestApp.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QWindow>
#include <QRadioButton>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tide::test {
namespace {

class StartUp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    program = dir.filePath("Tidemarker");
    env::Overrides o;
    o.executablePath = [this] { return program; };
    o.commandLine = [this] { return commandLine; };
    // The splash's pauses advance a fake clock instead of sleeping, and note what the splash showed.
    o.microseconds = [this] { return clockBase + fakeMicros; };
    o.sleepMilliseconds = [this](int ms) {
      pauses.push_back(Pause{splashActivity(), splashProgress(), ms, AppleAbout()->Text()});
      fakeMicros += int64_t{ms} * 1000;
    };
    surroundings.emplace(o);
    const env::Overrides& previous = surroundings->previous();
    clockBase = previous.microseconds ? previous.microseconds() : 1'000'000'000;
    // Keep the preference and data folders away from the user's own.
    folders.emplace();
    folders->set("XDG_CONFIG_HOME", dir.filePath("config")).set("XDG_DATA_HOME", dir.filePath("data"));
    app = testApp();
    ASSERT_NE(app, nullptr);
    app->openCount = 0;
    app->writePrefsCount = 0;
    app->windowsShownAtWritePrefs = -1;
    app->endOfOpen = nullptr;
    app->afterReadPrefs = nullptr;
    updateStarter.emplace([this](bool reportNewOnly, const UpdateCheckOptions&) {
      updateChecks.push_back(reportNewOnly);
      checkStartedDuring = splashActivity();
    });
  }
  void TearDown() override {
    delete winMainIfOpen();
    updateStarter.reset();
    app->endOfOpen = nullptr;
    app->afterReadPrefs = nullptr;
    surroundings.reset();
    folders.reset();
  }

  // Runs the program's start-up; `drive` runs once the event loop turns with
  // the main window up. A guard ends a run that would otherwise never end.
  int run(std::function<void(winMain*)> drive) {
    bool driven = false;
    // Waits for the main window: events may also be processed inside the open event.
    std::function<void()> poll = [&] {
      winMain* w = winMainIfOpen();
      if (!w || !w->isVisible()) {
        QTimer::singleShot(0, app, poll);
        return;
      }
      driven = true;
      drive(w);
    };
    QTimer::singleShot(0, app, poll);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, app, [&] {
      stuck = true;
      QApplication::closeAllWindows();
      QCoreApplication::exit(99);
    });
    guard.start(60000);
    const int code = app->Run();
    EXPECT_TRUE(driven);
    EXPECT_FALSE(stuck) << "the program did not quit";
    return code;
  }

  static WinSplash* splash() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<WinSplash*>(w); s && s->isVisible()) return s;
    return nullptr;
  }
  static QString splashActivity() {
    WinSplash* s = splash();
    return s && s->StatActivity->isVisible() ? s->StatActivity->text() : QStringLiteral("(no splash)");
  }
  static int splashProgress() {
    WinSplash* s = splash();
    return s && s->pProgress->isVisible() && s->pProgress->maximum() == 100 ? s->pProgress->value() : -1;
  }

  struct Pause {
    QString activity;  // the splash's activity line while paused
    int progress;
    int ms;
    QString aboutCaption;
    friend bool operator==(const Pause&, const Pause&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Pause& p) {
      return os << "{" << p.activity.toStdString() << ", " << p.progress << ", " << p.ms << " ms, "
                << p.aboutCaption.toStdString() << "}";
    }
  };
  int64_t clockBase = 0;
  int64_t fakeMicros = 0;
  std::vector<Pause> pauses;
  std::vector<bool> updateChecks;
  QString checkStartedDuring;
  std::optional<ScopedUpdateCheckStarter> updateStarter;

  TempDir dir;  // the tests' documents, one of them named by bytes that are not UTF-8
  QString program;
  QStringList commandLine{"Tidemarker"};
  std::optional<env::ScopedOverrides> surroundings;
  std::optional<ScopedEnv> folders;  // the preference and data folders
  TestApp* app = nullptr;
  bool stuck = false;
};

TEST_F(StartUp, ApplicationObjectCarriesItsVersionAndServices) {
  EXPECT_EQ(app->MajorVersion, 1);
  EXPECT_EQ(app->MinorVersion, 3);
  EXPECT_EQ(app->BugVersion, 1);
  EXPECT_EQ(app->StageCode, 3);
  EXPECT_EQ(app->NonReleaseVersion, 87);
  EXPECT_TRUE(App::SupportsHiDPI());
  EXPECT_EQ(app->ExecutableFile(), program);
  EXPECT_EQ(QCoreApplication::applicationName(), "Tidemarker");
  // The build moment: a new date at each read, always the same value.
  const DateValue first = app->BuildDate();
  DateValue second = app->BuildDate();
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.wholeSeconds(), buildDateSeconds());
  EXPECT_GE(first.year(), 2026);
  second.setYear(1999);  // a separate object: changing it leaves the next read alone
  EXPECT_EQ(app->BuildDate(), first);
}

TEST_F(StartUp, TheSplashShowsEachStepAndStaysUpForTwoSeconds) {
  const QString about = "About Tidemarker", renamed = "&About Tidemarker";
  struct Case {
    const char* what;
    bool updateCheck;
    int64_t readingTakesMs;  // extra time the preferences read takes (a question waiting for its answer)
    std::vector<Pause> pauses;
    std::vector<bool> checks;
  };
  const Case cases[] = {
      {"no update check",
       false,
       0,
       {{"Initializing...", 10, 200, about},
        {"Reading preferences...", 50, 200, renamed},
        {"Done", 100, 1600, renamed}},
       {}},
      {"update check at start",
       true,
       0,
       {{"Initializing...", 10, 200, about},
        {"Reading preferences...", 50, 200, renamed},
        {"Checking for updates...", 90, 200, renamed},
        {"Done", 100, 1400, renamed}},
       {true}},
      {"slow preferences read",
       false,
       3000,
       {{"Initializing...", 10, 200, about}, {"Reading preferences...", 50, 200, renamed}},
       {}},
      {"a read that leaves 1.5 ms",
       false,
       1598,
       {{"Initializing...", 10, 200, about}, {"Reading preferences...", 50, 200, renamed}, {"Done", 100, 1, renamed}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pauses.clear();
    updateChecks.clear();
    checkStartedDuring.clear();
    AppleAbout()->SetText(about);
    app->afterReadPrefs = [&] {
      fakeMicros += c.readingTakesMs * 1000 + (c.readingTakesMs == 1598 ? 500 : 0);
      app->Pref_UpdateCheck = c.updateCheck;
    };
    app->Event_Open();
    EXPECT_EQ(pauses, c.pauses);
    EXPECT_EQ(updateChecks, c.checks);
    if (c.updateCheck) {
      EXPECT_EQ(checkStartedDuring, "Checking for updates...");
    }
    // The splash is gone at the end of the open event, and its closing did not quit.
    EXPECT_EQ(splash(), nullptr);
  }
}

TEST_F(StartUp, OpensTheMainWindowAndQuitsWhenItCloses) {
  int menuHeight = -1;
  const int code = run([&](winMain* w) {
    menuHeight = w->height() - w->centralWidget()->height();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Tidemarker");
    EXPECT_EQ(w->centralWidget()->minimumSize(), QSize(758, 687));  // the client area, without the menu bar
    // The full menu bar, with the About item renamed by the open event.
    QStringList titles;
    for (QAction* a : w->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Special", "&Help"}));
    EXPECT_EQ(AppleAbout()->Text(), "&About Tidemarker");
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    EXPECT_EQ(app->openCount, 1);
    EXPECT_EQ(app->writePrefsCount, 0);
    // File > Close Window through its shortcut.
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(winMainIfOpen(), nullptr);
  EXPECT_EQ(app->writePrefsCount, 1);
  EXPECT_EQ(app->windowsShownAtWritePrefs, 0);
  EXPECT_EQ(app->Pref_WinMain.Width, 758);
  EXPECT_EQ(app->Pref_WinMain.Height, 687 + menuHeight);  // the window's height holds its menu bar
}

// The windows carry the program's own picture, the splash from the start, in
// every size of the About and splash icons (the About icon's where both have
// one), and the desktop is told the program's entry.
TEST_F(StartUp, EveryWindowCarriesTheProgramsPictureAndNamesItsDesktopEntry) {
  const QString resources = dir.filePath("Tidemarker Resources");
  ASSERT_TRUE(QDir().mkpath(resources));
  struct Png {
    const char* file;
    int size;
    QColor colour;
  };
  for (const Png& p : {Png{"AboutIcon.png", 64, Qt::red}, Png{"AboutIcon@2x.png", 128, Qt::green},
                       Png{"SplashIcon.png", 128, Qt::blue}, Png{"SplashIcon@2x.png", 256, Qt::yellow}}) {
    QImage img(p.size, p.size, QImage::Format_ARGB32);
    img.fill(p.colour);
    ASSERT_TRUE(img.save(resources + "/" + p.file, "PNG"));
  }
  resources::forgetAll();
  const auto colourAt = [](const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().pixelColor(size / 2, size / 2);
  };
  QIcon splashIcon;
  app->afterReadPrefs = [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<WinSplash*>(w) && w->isVisible() && w->windowHandle()) splashIcon = w->windowHandle()->icon();
  };
  run([&](winMain* w) {
    ASSERT_NE(w->windowHandle(), nullptr);
    const QIcon icon = w->windowHandle()->icon();
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({{64, 64}, {128, 128}, {256, 256}}));
    EXPECT_EQ(colourAt(icon, 64), QColor(Qt::red));
    EXPECT_EQ(colourAt(icon, 128), QColor(Qt::green));
    EXPECT_EQ(colourAt(icon, 256), QColor(Qt::yellow));
    w->close();
  });
  EXPECT_FALSE(splashIcon.isNull());
  EXPECT_EQ(colourAt(splashIcon, 64), QColor(Qt::red));
  EXPECT_EQ(QGuiApplication::desktopFileName(), "tidemarker");
  QApplication::setWindowIcon(QIcon());
  resources::forgetAll();
}

// A start with a preferences file it cannot use (one without a pair, set
// aside silently; one over the size limit, set aside with a box) keeps the
// backup the user keeps under the set-aside's name, byte for byte, and the
// unusable file beside it; the start writes its defaults anew.
TEST_F(StartUp, AnUnusablePreferencesFileIsSetAsideBesideTheUsersBackup) {
  struct Case {
    const char* what;
    QByteArray unusable;
    bool box;
  };
  const Case cases[] = {{"no pair", "<plist><dict></dict></plist>", false},
                        {"over the size limit", QByteArray((1 << 20) + 1, 'x'), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir config;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", config.path());
    const QString file = config.filePath("Tidemarker_Prefs.plist");
    const auto write = [](const QString& path, const QByteArray& bytes) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(bytes), bytes.size());
    };
    const auto read = [](const QString& path) {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QByteArray mine = "<key>Pref_ProxyPort</key><string>3128</string> kept by hand\n";
    write(file + ".bak", mine);
    write(file, c.unusable);
    MessageRecorder boxes;
    EXPECT_EQ(run([](winMain* w) { w->close(); }), 0);
    ASSERT_EQ(boxes.shown.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes.shown[0].text,
                "Error reading preferences.\n\nError: FolderItem Error 27\nA new preferences file will be created.");
    }
    EXPECT_EQ(read(file + ".bak"), mine);
    EXPECT_EQ(read(file + ".bak.1"), c.unusable);
    EXPECT_TRUE(read(file).contains("<key>Pref_WinMain_Width</key>"));
  }
}

TEST_F(StartUp, ExitClosesEveryWindowThenWritesThePreferencesOnce) {
  QPointer<QWidget> other;
  const int code = run([&](winMain* w) {
    other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    other->show();
    // Pick File > Exit in the main window's menu.
    auto* file = w->menuBar()->findChild<QMenu*>("FileMenu");
    ASSERT_NE(file, nullptr);
    file->popup(w->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QAction* exit = MenuBar1()->item("FileQuit")->action();
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(exit).center());
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(other.isNull() || !other->isVisible());
  delete other.data();
  EXPECT_EQ(winMainIfOpen(), nullptr);
  EXPECT_EQ(app->writePrefsCount, 1);
  EXPECT_EQ(app->windowsShownAtWritePrefs, 0);
}

TEST_F(StartUp, AnotherWindowInFrontTakesCloseWindowAndDisablesTheMainWindowsItems) {
  const int code = run([&](winMain* w) {
    // A window that, like the help window, closes itself on Close Window.
    auto* other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> guard(other);
    MenuBar1()->bindWindow(other, "FileCloseWindow", [other] { return other->close(); });
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    MenuBar1()->updateEnabling();
    EXPECT_FALSE(MenuBar1()->item("EditClear")->Enabled());
    EXPECT_FALSE(MenuBar1()->item("SpecialFoldersToNewest")->Enabled());
    QTest::keyClick(other, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(w->isVisible());
    w->close();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(app->writePrefsCount, 1);
}

TEST_F(StartUp, AWindowClosingDuringTheOpenEventDoesNotEndTheProgram) {
  // Stands in for the splash: shown during the open event and closed at its
  // end, after quitting on the last window is on and before the main window exists.
  app->endOfOpen = [] {
    auto* splash = new QWidget;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    QCoreApplication::processEvents();
    splash->close();
    QCoreApplication::processEvents();
  };
  bool mainWindowSeenByTheLoop = false;
  const int code = run([&](winMain* w) {
    // Let any quit request queued by the splash run first.
    QTimer::singleShot(0, w, [&, w] {
      mainWindowSeenByTheLoop = w->isVisible();
      w->close();
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(mainWindowSeenByTheLoop);
  EXPECT_EQ(app->writePrefsCount, 1);
}

TEST_F(StartUp, ADocumentOnTheCommandLineIsAppliedToTheWindow) {
  const QString doc = dir.filePath("named on the command line.tmk");
  QFile f(doc);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Files=false\r\nAliases=true\r\nDateMode=1\r\nYearOffset=-12\r\nClearList=true");
  f.close();
  commandLine = {"Tidemarker", doc};
  bool checked = false;
  const int code = run([&](winMain* w) {
    EXPECT_FALSE(w->chkFiles->isChecked());
    EXPECT_TRUE(w->chkAliases->isChecked());
    EXPECT_TRUE(w->chkClearList->isChecked());
    EXPECT_TRUE(w->rbtnDateMode(1)->isChecked());
    EXPECT_EQ(w->stYear->text(), "-12");
    checked = true;
    w->close();
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(checked);
}

TEST_F(StartUp, ADocumentThatDoesNotExistIsReportedOnlyForARealCommandLine) {
  struct Case {
    const char* what;
    QStringList commandLine;
    bool reported;
  };
  const QString missing = dir.filePath("missing.tmk");
  const Case cases[] = {
      {"program and document", {"Tidemarker", missing}, true},
      {"program path with a blank", {"/opt/Tide marker"}, true},
      {"program alone", {"Tidemarker"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    commandLine = c.commandLine;
    MessageRecorder boxes;
    app->Event_OpenDocument(FileItem::fromPath(missing));
    ASSERT_EQ(boxes.shown.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(boxes.shown[0].title, "");
      EXPECT_EQ(boxes.shown[0].text, "Error opening settings file.\n\n" + isolated(missing) + " does not exist.");
    }
    EXPECT_EQ(winMainIfOpen(), nullptr);
  }
  MessageRecorder boxes;
  app->Event_OpenDocument(FileItem());
  EXPECT_TRUE(boxes.shown.empty());

  // An existing document goes to the main window, which is created for it.
  QFile doc(dir.filePath("mine.tmk"));
  ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
  doc.close();
  app->Event_OpenDocument(FileItem::fromPath(doc.fileName()));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_NE(winMainIfOpen(), nullptr);
}

// Document names reach the program as bytes: a name that is not valid UTF-8
// still names its file, and one that names nothing is reported.
TEST_F(StartUp, DocumentNamesOnTheCommandLineAreTakenAsBytes) {
  const QByteArray folder = QFile::encodeName(dir.path());
  const QByteArray present = folder + "/bad\xff.tmk";
  const QByteArray absent = folder + "/gone\xfe.tmk";
  const int fd = ::open(present.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  struct Case {
    const char* what;
    QByteArray document;
    bool reported;
  };
  const Case cases[] = {{"present", present, false}, {"absent", absent, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env::Overrides o;
    o.executablePath = [this] { return program; };
    o.commandLine = [this] { return commandLine; };
    o.commandLineBytes = [&c] { return QList<QByteArray>{"Tidemarker", c.document}; };
    const env::ScopedOverrides document(o);
    commandLine = {"Tidemarker", QFile::decodeName(c.document)};
    MessageRecorder boxes;
    const int code = run([](winMain* w) { w->close(); });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.shown.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(boxes.shown[0].text,
                "Error opening settings file.\n\n" + isolated(QFile::decodeName(absent)) + " does not exist.");
    }
  }
}

// Started as root with another user's home, whose ~/.local/share and
// ~/.config are that user's links to folders of theirs: nothing behind them
// is opened (the preferences, the default document, the files the first
// start's registration would read and replace), the default document there
// is not applied, and the boxes say why.
TEST_F(StartUp, NothingBehindAnotherUsersDataAndConfigurationLinksIsOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const QString home = dir.filePath("home");
  const QString theirShare = dir.filePath("their share"), theirConfig = dir.filePath("their config");
  const QList<QPair<QString, QByteArray>> theirFiles = {
      {theirShare + "/Tidemarker/default.tmk", "Files=false\r\nYearOffset=-7\r\nClearList=true"},
      {theirShare + "/applications/tidemarker.desktop", "[Desktop Entry]\nName=Theirs\nX-Tidemarker-Generated=true\n"},
      {theirShare + "/mime/packages/x-tidemarker-settings.xml", "<?xml version=\"1.0\"?>\n<mime-info/>\n"},
      {theirShare + "/icons/hicolor/64x64/apps/tidemarker.png", "their picture"},
      {theirConfig + "/mimeapps.list", "[Default Applications]\n"},
      {theirConfig + "/Tidemarker_Prefs.plist", "<plist><dict><key>a</key><string>b</string></dict></plist>"},
  };
  for (const auto& [path, bytes] : theirFiles) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  ASSERT_TRUE(QDir().mkpath(home + "/.local"));
  ASSERT_TRUE(plantLink(theirShare, home + "/.local/share"));
  ASSERT_TRUE(plantLink(theirConfig, home + "/.config"));
  // The program's picture, which the registration would put into the icon theme.
  const QString resources = dir.filePath("Tidemarker Resources");
  ASSERT_TRUE(QDir().mkpath(resources));
  QImage picture(64, 64, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(resources + "/AboutIcon.png", "PNG"));
  resources::forgetAll();
  ScopedEnv env;
  env.set("HOME", home).unset("XDG_DATA_HOME").unset("XDG_CONFIG_HOME");
  ASSERT_EQ(winMain::defaultSettingsPath(), home + "/.local/share/Tidemarker/default.tmk");
  ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), home + "/.config");
  // Every folder of theirs, watched.
  std::vector<std::unique_ptr<FolderWatch>> watches;
  for (const QString& top : {theirShare, theirConfig}) {
    QStringList folders{top};
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) folders.append(it.next());
    for (const QString& folder : folders) {
      watches.push_back(std::make_unique<FolderWatch>(folder));
      ASSERT_TRUE(watches.back()->ready()) << qPrintable(folder);
    }
  }
  ASSERT_EQ(watches.size(), 10u);

  MessageRecorder boxes;
  const int code = run([](winMain* w) {
    EXPECT_TRUE(w->chkFiles->isChecked());
    EXPECT_EQ(w->stYear->text(), "0");
    EXPECT_FALSE(w->chkClearList->isChecked());
    w->close();
  });
  EXPECT_EQ(code, 0);
  for (const auto& watch : watches) EXPECT_EQ(watch->events(), QStringList());
  for (const auto& [path, bytes] : theirFiles) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes) << qPrintable(path);
  }
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_TRUE(boxes.shown[0].text.startsWith("Error reading preferences.")) << qPrintable(boxes.shown[0].text);
  EXPECT_EQ(boxes.shown[1].text,
            "Error reading settings\n\nThe default settings document is not read (a link on the way to it belongs to "
            "another user): " +
                isolated(home + "/.local/share/Tidemarker/default.tmk"));
  QApplication::setWindowIcon(QIcon());
  resources::forgetAll();
}

}  // namespace
}  // namespace tide::test

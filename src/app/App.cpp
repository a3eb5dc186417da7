#include "app/App.h"

#include "app/AboutWindow.h"
#include "app/WinMainInstance.h"
#include "app/WinSplash.h"
#include "app/core/BuildSettings.h"
#include "app/winHelp.h"
#include "controls/Resources.h"
#include "crash/CrashHandler.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MenuBar1.h"
#include "platform/Desktop.h"
#include "platform/MessageService.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/CrashRelock.h"
#include "platform/core/Environment.h"
#include "platform/core/QuitSignals.h"
#include "fileassoc/core/FileAssociationQV.h"
#include "prefs/AppPrefsIO.h"
#include "prefs/winPrefs.h"
#include "setup/core/FileTypes1.h"
#include "update/UpdateCheck.h"

#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace tide {
namespace {
class App* runningApp = nullptr;
}

class App* App() {
  return runningApp;
}

void EarlyStartup() {
  // A fault on the main thread during a run, a stack overflow too, locks
  // again what the worker has unlocked.
  crashrelock::useAlternateStack();
  env::useAccountHomeWhenHomeIsUnusable();
  env::ignoreUnusableXdgFolders();
  // High-resolution support needs no switch in Qt 6: it is always on.
  FileTypes1::Initialize();
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
  env::rememberCommandLine(argc, argv);
  setApplicationName(QStringLiteral("Tidemarker"));
  setApplicationVersion(AboutModule::ShortVersionString());
  // The desktop finds the program's entry, and with it its name and icon, by this name.
  setDesktopFileName(QStringLiteral("tidemarker"));
  setQuitOnLastWindowClosed(false);
  mMenuBar = MenuBar1();
  runningApp = this;
  ApplicationAddMenuHandlers();
  mPrefsWindow.emplace(static_cast<PrefsWindowHost*>(this));
  crash::InstallTerminateHandler([](std::exception_ptr e) {
    if (class App* app = tide::App()) app->Event_UnhandledException(e);
  });
}

void App::rebuildListColumns() {
  if (winMain* w = winMainIfOpen()) w->InitializeList();
}

void App::startUpdateCheck(bool reportNewOnly, const UpdateCheckOptions& options) {
  updateCheckStarter()(reportNewOnly, options);
}

App::UpdateCheckStarter& App::updateCheckStarter() {
  static UpdateCheckStarter start = [](bool reportNewOnly, const UpdateCheckOptions& options) {
    AboutModule::CheckUpdate(reportNewOnly, options);
  };
  return start;
}

App::UpdateCheckStarter App::setUpdateCheckStarter(UpdateCheckStarter start) {
  return std::exchange(updateCheckStarter(), std::move(start));
}

bool App::notify(QObject* receiver, QEvent* event) {
  std::exception_ptr failure;
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    failure = std::current_exception();
  }
  Event_UnhandledException(failure);
  return false;
}

bool App::Event_UnhandledException(const std::exception_ptr& e) {
  return crash::HandleUnhandledException(e, BuildDate());
}

App::~App() {
  // Windows and the menu bar go before the application they belong to.
  delete winPrefsIfOpen();
  delete winHelpIfOpen();
  delete AboutWindowIfOpen();
  delete winMainIfOpen();
  mPrefsWindow.reset();
  delete mMenuBar;
  if (runningApp == this) runningApp = nullptr;
}

void App::ApplicationAddMenuHandlers() {
  mMenuBar->bindApplication(QStringLiteral("AppleAbout"), [this] { return AppleAbout_Action(); });
  mMenuBar->bindApplication(QStringLiteral("HelpHelp"), [this] { return HelpHelp_Action(); });
  mMenuBar->bindApplication(QStringLiteral("HelpDonate"), [this] { return HelpDonate_Action(); });
  mMenuBar->bindApplication(QStringLiteral("HelpVisitWebsite"), [this] { return HelpVisitWebsite_Action(); });
  mMenuBar->bindApplication(QStringLiteral("FilePreferences"), [this] { return FilePreferences_Action(); });
  mMenuBar->bindApplication(QStringLiteral("HelpCheckforUpdate"), [this] { return HelpCheckforUpdate_Action(); });
}

int App::Run() {
  // Stopped by a signal, the program ends as when its main window is closed:
  // the run in progress stops after its item, which is locked again, and the
  // preferences are written.
  mStopRequested = false;
  QuitSignals::install([this] { StopBySignal(); });
  // Every window, the splash first, shows the program's picture in its title
  // bar and taskbar button.
  setWindowIcon(ProgramIcon());
  Event_Open();
  MakeDefaultView();
  // Names are bytes: one that is not valid text must still name its file.
  const QList<QByteArray> args = env::commandLineBytes();
  for (qsizetype i = 1; i < args.size(); ++i) Event_OpenDocument(FileItem(args.at(i)));
  const int code = mStopRequested ? 0 : exec();
  // The close event comes after every window has closed, so the bounds the
  // windows store when they close are written with the rest.
  closeAllWindows();
  sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Event_Close();
  // A program that ended after its crash report tells whoever started it.
  return crash::Reported() ? EXIT_FAILURE : code;
}

void App::MakeDefaultView() { winMainInstance(); }

void App::StopBySignal() {
  mStopRequested = true;
  if (winMain* w = winMainIfOpen())
    w->close();
  else
    exit(0);  // before the main window exists, Run() does not start the event loop
}

void App::Event_Open() {
  const double start = static_cast<double>(env::microseconds()) / 1000.0;
  // The pauses hold the main thread, so the splash paints each step itself.
  auto splash = std::make_unique<WinSplash>();
  splash->Show(true);
  splash->repaint();
  splash->UpdateProgress(QStringLiteral("Initializing..."), 10);
  env::sleepMilliseconds(200);
  AboutModule::WriteVersionFile();
  if (MenuItem* about = mMenuBar->item(QStringLiteral("AppleAbout")))
    about->SetText(QStringLiteral("&About Tidemarker"));
  // The splash is shown with WA_QuitOnClose off, so closing it before the
  // main window exists cannot end the program.
  setQuitOnLastWindowClosed(true);
  splash->UpdateProgress(QStringLiteral("Reading preferences..."), 50);
  env::sleepMilliseconds(200);
  ReadPrefs();
  if (Pref_UpdateCheck) {
    splash->UpdateProgress(QStringLiteral("Checking for updates..."), 90);
    updateCheckStarter()(true, UpdateCheckOptionsOf(*this));
    env::sleepMilliseconds(200);
  }
  splash->UpdateProgress(QStringLiteral("Done"), 100);
  // The splash stays up for two seconds from the start, and no longer when
  // the steps took that long already.
  const double elapsed = static_cast<double>(env::microseconds()) / 1000.0 - start;
  const double remaining = std::trunc(2000.0 - elapsed);
  if (remaining > 0) env::sleepMilliseconds(static_cast<int>(remaining));
  splash->close();
}

void App::Event_Close() { WritePrefs(); }

void App::Event_OpenDocument(const FileItem& item) {
  if (item.isNull()) return;
  if (item.exists()) {
    winMainInstance()->LoadSettings(item);
    return;
  }
  // Only a real command line reports a missing document: one that has at
  // least two blank-separated fields (a program path with blanks counts).
  const QStringList fields = env::commandLine().join(u' ').split(u' ');
  if (fields.size() < 2) return;
  MessageRequest box;
  box.text = QStringLiteral("Error opening settings file.") + QString::fromLatin1(kLineEnd) +
             QString::fromLatin1(kLineEnd) + isolated(item.nativePath()) + QStringLiteral(" does not exist.");
  box.cancelButton = 0;
  MessageService::show(box);
}

bool App::AppleAbout_Action() {
  AboutWindowInstance()->Show(true);
  return true;
}

bool App::HelpHelp_Action() {
  winHelp* help = winHelpInstance();
  help->show();
  help->raise();
  help->activateWindow();
  return true;
}

bool App::HelpDonate_Action() {
  desktop::openUrl(QUrl(DonationAddress()));
  return true;
}

bool App::HelpVisitWebsite_Action() {
  desktop::openUrl(QUrl(QString::fromLatin1(WebsiteURL)));
  return true;
}

bool App::FilePreferences_Action() {
  winPrefsInstance()->ShowOnItsOwn();
  return true;
}

bool App::HelpCheckforUpdate_Action() {
  AboutModule::CheckUpdate(false, UpdateCheckOptionsOf(*this));
  return true;
}

void App::ReadPrefs() {
  ReadAppPrefs(*this, [this] { AssociateFileType(); });
}

void App::WritePrefs() { WriteAppPrefs(*this); }

void App::AssociateFileType() {
  if (const FileType* type = FileTypes1::TidemarkerSettings()) AssociateSettingsFileType(type->Extensions);
}

DateValue App::BuildDate() const {
  DateValue d;
  d.setTotalSeconds(static_cast<double>(buildDateSeconds()));
  d.setGmtOffset(DateValue::now().gmtOffset());
  return d;
}

QString App::ExecutableFile() const { return env::executablePath(); }

int runApplication(int argc, char** argv) {
  EarlyStartup();
  class App app(argc, argv);
  return app.Run();
}

}  // namespace tide

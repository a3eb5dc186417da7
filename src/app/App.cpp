#include "app/App.h"

#include "app/MenuBar1.h"
#include "app/core/BuildSettings.h"
#include "mainwindow/MainWindow.h"
#include "platform/MessageService.h"
#include "platform/core/Environment.h"
#include "fileassoc/core/FileAssociationQV.h"
#include "prefs/AppPrefsIO.h"
#include "setup/core/FileTypes1.h"
#include "update/UpdateCheck.h"

#include <QDesktopServices>
#include <QUrl>

namespace tide {
namespace {
class App* runningApp = nullptr;
}

class App* App() { return runningApp; }

void EarlyStartup() {
  // High-resolution support needs no switch in Qt 6: it is always on.
  FileTypes1::Initialize();
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Tidemarker"));
  setApplicationVersion(AboutModule::ShortVersionString());
  setQuitOnLastWindowClosed(false);
  menuBar_ = MenuBar1();
  runningApp = this;
  ApplicationAddMenuHandlers();
}

App::~App() {
  // Windows and the menu bar go before the application they belong to.
  delete winMainIfOpen();
  delete menuBar_;
  if (runningApp == this) runningApp = nullptr;
}

void App::ApplicationAddMenuHandlers() {
  menuBar_->bindApplication(QStringLiteral("AppleAbout"), [this] { return AppleAbout_Action(); });
  menuBar_->bindApplication(QStringLiteral("HelpHelp"), [this] { return HelpHelp_Action(); });
  menuBar_->bindApplication(QStringLiteral("HelpDonate"), [this] { return HelpDonate_Action(); });
  menuBar_->bindApplication(QStringLiteral("HelpVisitWebsite"),
                            [this] { return HelpVisitWebsite_Action(); });
  menuBar_->bindApplication(QStringLiteral("FilePreferences"),
                            [this] { return FilePreferences_Action(); });
  menuBar_->bindApplication(QStringLiteral("HelpCheckforUpdate"),
                            [this] { return HelpCheckforUpdate_Action(); });
}

int App::Run() {
  Event_Open();
  MakeDefaultView();
  const QStringList args = env::commandLine();
  for (qsizetype i = 1; i < args.size(); ++i) Event_OpenDocument(FileItem::fromPath(args.at(i)));
  const int code = exec();
  // The close event comes after every window has closed, so the bounds the
  // windows store when they close are written with the rest.
  closeAllWindows();
  sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Event_Close();
  return code;
}

void App::MakeDefaultView() { winMainInstance(); }

void App::Event_Open() {
  AboutModule::WriteVersionFile();
  if (MenuItem* about = menuBar_->item(QStringLiteral("AppleAbout")))
    about->SetText(QStringLiteral("&About Tidemarker"));
  // Start-up windows (the splash) are shown with WA_QuitOnClose off, so closing
  // them before the main window exists cannot end the program.
  setQuitOnLastWindowClosed(true);
  ReadPrefs();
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
             QString::fromLatin1(kLineEnd) + item.nativePath() + QStringLiteral(" does not exist.");
  box.cancelButton = 0;
  MessageService::show(box);
}

bool App::AppleAbout_Action() { return false; }
bool App::HelpHelp_Action() { return false; }

bool App::HelpDonate_Action() {
  QDesktopServices::openUrl(QUrl(DonationAddress()));
  return true;
}

bool App::HelpVisitWebsite_Action() {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebsiteURL)));
  return true;
}

bool App::FilePreferences_Action() { return false; }
bool App::HelpCheckforUpdate_Action() {
  AboutModule::CheckUpdate(false);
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

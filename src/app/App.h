#pragma once
// The application object: version data, the shared menu bar, the preference
// properties, and the application's events and menu commands.
#include "platform/core/DateValue.h"
#include "platform/core/FileItem.h"
#include "platform/core/ScopedSetting.h"
#include "prefs/core/AppPrefs.h"
#include "prefs/winPrefs.h"
#include "update/core/AboutModule.h"
#include "app/core/BuildStamp.h"

#include <QApplication>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

namespace tide {

class MenuBar1;

class App : public QApplication, public AppPrefs, private PrefsWindowHost {
public:
  // Creates the application object: sets the version data, takes MenuBar1 as
  // the application's menu bar and binds the application's menu handlers.
  // Call EarlyStartup() first. Quitting when the last window closes is off
  // until the open event.
  App(int& argc, char** argv);
  ~App() override;

  // From the open event to the end of the event loop: Event_Open, the main
  // window, the documents named on the command line, the event loop, then
  // (after every window has closed) Event_Close. Returns the exit code.
  int Run();

  // Events.
  virtual void Event_Open();
  virtual void Event_Close();
  // A document the program is asked to open (one named on the command line);
  // a null item is no document.
  virtual void Event_OpenDocument(const FileItem& item);

  // Crash reporting: every event passes through notify, and a failure that
  // escapes its handler (or the terminate handler's) reaches the
  // unhandled-exception event, which shows the crash report and asks to quit.
  bool notify(QObject* receiver, QEvent* event) override;
  virtual bool Event_UnhandledException(const std::exception_ptr& e);

  // Application menu commands; true when handled.
  virtual bool AppleAbout_Action();
  virtual bool HelpHelp_Action();
  virtual bool HelpDonate_Action();
  virtual bool HelpVisitWebsite_Action();
  virtual bool FilePreferences_Action();
  virtual bool HelpCheckforUpdate_Action();

  // Preferences.
  virtual void ReadPrefs();
  virtual void WritePrefs();
  // Registers the settings document type with the desktop.
  virtual void AssociateFileType();

  // Version data, set once here and never changed.
  const int64_t MajorVersion = kAppVersion.MajorVersion;
  const int64_t MinorVersion = kAppVersion.MinorVersion;
  const int64_t BugVersion = kAppVersion.BugVersion;
  const int64_t StageCode = kAppVersion.StageCode;
  const int64_t NonReleaseVersion = kAppVersion.NonReleaseVersion;

  // A new date at each call, in the current time zone, holding the build moment.
  DateValue BuildDate() const;
  // High-resolution display support is always on.
  static bool SupportsHiDPI() { return true; }
  // The running program's own file.
  QString ExecutableFile() const;
  // The application's menu bar.
  class MenuBar1* MenuBar() const {
    return mMenuBar;
  }

  // How the start-up and the preferences window start an update check; tests
  // replace it with a ScopedUpdateCheckStarter.
  using UpdateCheckStarter = std::function<void(bool reportNewOnly, const UpdateCheckOptions& options)>;
  static UpdateCheckStarter& updateCheckStarter();
  // Puts `start` in; returns the one it replaces.
  static UpdateCheckStarter setUpdateCheckStarter(UpdateCheckStarter start);

protected:
  // Creates the default window, the main window.
  virtual void MakeDefaultView();

private:
  void ApplicationAddMenuHandlers();
  // SIGTERM, SIGINT or SIGHUP: closes the main window as the user would.
  void StopBySignal();
  bool mStopRequested = false;
  class MenuBar1* mMenuBar = nullptr;
  // What the preferences window reaches through this application.
  AppPrefs& preferenceProperties() override { return *this; }
  void writePreferences() override { WritePrefs(); }
  void rebuildListColumns() override;
  void startUpdateCheck(bool reportNewOnly, const UpdateCheckOptions& options) override;
  std::optional<ScopedPrefsWindowHost> mPrefsWindow;
};

// Another way to start update checks for as long as it lives (tests).
using ScopedUpdateCheckStarter = ScopedSetting<App::UpdateCheckStarter, &App::setUpdateCheckStarter>;

// The running application object; nullptr when the application is not an App.
class App* App();

// Start-up before the application object exists, on the main thread: its
// alternate signal stack, HOME and the XDG folders, the document file types.
void EarlyStartup();

// Program entry: builds the application object and runs it.
int runApplication(int argc, char** argv);

}  // namespace tide

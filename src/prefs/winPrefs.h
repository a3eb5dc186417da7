#pragma once
// The preferences window: edits the application's preference properties
// other than the window bounds. OK copies the controls back, has the main
// window rebuild its list columns, writes the preferences file and closes;
// Cancel, Escape and the close box close without changing anything. "Check
// now" runs an interactive update check with the values as they stand in the
// window, without keeping them.
#include "platform/core/ScopedSetting.h"
#include "prefs/core/AppPrefs.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tide {

// What the window needs of the rest of the program. The application object
// implements it and is in place for as long as it lives (ScopedPrefsWindowHost);
// with none in place the window edits a set of its own and writes, rebuilds
// and checks nothing.
class PrefsWindowHost {
public:
  virtual ~PrefsWindowHost() = default;
  virtual AppPrefs& preferenceProperties() = 0;  // the application's preference properties
  virtual void writePreferences() = 0;           // writes the preferences file
  // The main window's list columns follow the date-column preference.
  virtual void rebuildListColumns() = 0;
  virtual void startUpdateCheck(bool reportNewOnly, const UpdateCheckOptions& options) = 0;
};
PrefsWindowHost* prefsWindowHost();
// Returns the host it replaces.
PrefsWindowHost* setPrefsWindowHost(PrefsWindowHost* host);
using ScopedPrefsWindowHost = ScopedSetting<PrefsWindowHost*, &setPrefsWindowHost>;

class winPrefs : public QDialog {
  Q_OBJECT
public:
  // Builds the window and its controls and fills them (Event_Open).
  winPrefs();
  ~winPrefs() override;

  bool GUISet = false;  // true while SetGUI fills the controls

  virtual void Event_Open();
  virtual void SetGUI();
  virtual void GetGUI();
  virtual void btnOK_Action(QPushButton* button);
  virtual void btnCancel_Action(QPushButton* button);
  virtual void chkShowWarning_Action(QCheckBox* box);
  virtual void btnCheckUpdate_Action(QPushButton* button);
  virtual void chkUseProxy_Action(QCheckBox* box);
  virtual void chkUseProxyAuth_Action(QCheckBox* box);

  // Shown attached to `parent` and modal to it, where the caller placed it.
  void ShowWithin(QWidget* parent);
  // Shown on its own, modal to the application.
  void ShowOnItsOwn();

  // The port field's text as a port: the number it begins with, truncated
  // toward zero (0 when it begins with none); never undefined for any text.
  static int64_t PortFromText(const QString& text);

  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QGroupBox* GroupMisc = nullptr;
  QCheckBox* chkShowDateColumns = nullptr;
  QCheckBox* chkShowWarning = nullptr;
  QGroupBox* GroupUpdate = nullptr;
  QCheckBox* chkUpdateCheckBeta = nullptr;
  QPushButton* btnCheckUpdate = nullptr;
  QCheckBox* chkUpdateCheck = nullptr;
  QGroupBox* GroupProxy = nullptr;
  QLabel* labProxyPassword = nullptr;
  QLineEdit* txtProxyPassword = nullptr;
  QCheckBox* chkUseProxy = nullptr;
  QLineEdit* txtProxyUsername = nullptr;
  QLabel* labProxyUsername = nullptr;
  QCheckBox* chkUseProxyAuth = nullptr;
  QLineEdit* txtProxyPort = nullptr;
  QLabel* LabProxyPort = nullptr;
  QLineEdit* txtProxyIP = nullptr;
  QLabel* LabProxyIP = nullptr;
  // Shown when the credential store cannot keep the proxy password.
  QLabel* labPasswordNote = nullptr;

private:
  // The update and proxy fields as they stand: what OK stores and "Check now" uses.
  UpdateCheckOptions updateCheckFields() const;
  void Layout();
  void CreateControls();
  void applyProxyEnabling();
  void showAs(QWidget* parent, Qt::WindowModality modality);
  // The proxy needs a password that start-up did not read: ask the store, without waiting.
  void fetchPasswordWhenNeeded();
  void showPasswordKeeping();
  bool mShownOnce = false;
  bool mPasswordEdited = false;  // the user typed in the password field
};

// The open preferences window with its edits, else a new one filled from the
// preference properties.
winPrefs* winPrefsInstance();
// The open preferences window, or nullptr.
winPrefs* winPrefsIfOpen();

}  // namespace tide

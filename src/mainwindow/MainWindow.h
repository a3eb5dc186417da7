#pragma once
// The main window: its controls built from the layout table and kept
// anchored on resize, opening and closing, the menu commands it handles and
// their enabling, the file list's columns, count and removal.
#include "controls/ButtonCanvas.h"
#include "controls/ControlTable.h"
#include "controls/DelayedSelectAll.h"
#include "controls/NumberField.h"
#include "mainwindow/UpDownArrows.h"
#include "mainwindow/WinMainLayout.h"
#include "platform/core/DateValue.h"
#include "platform/core/FileItem.h"
#include "platform/core/ScopedSetting.h"
#include "prefs/core/AppPrefs.h"
#include "run/RunView.h"
#include "run/core/RunState.h"
#include "setup/FileListWindow.h"
#include "setup/core/SettingsDocument.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QFileDialog;
class QCheckBox;
class QGroupBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMimeData;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;

namespace tide {

class FileListController;
class FileListModel;
class FileListView;
class ReaderOutcome;
class RunController;

class winMain : public QMainWindow, public RunView, public FileListWindow {
  Q_OBJECT
public:
  // Builds the window (menu bar, designed frame, every control with its
  // designed values, then the handlers). `prefs` is the application's
  // preference properties; it must outlive the window. The program uses
  // winMainInstance() (app/WinMainInstance.h) rather than constructing one.
  explicit winMain(AppPrefs* prefs, QWidget* parent = nullptr);
  ~winMain() override;

  // ---- window events ------------------------------------------------------
  virtual void Event_Open();
  virtual void Event_Activate();
  virtual void Event_Deactivate();
  virtual void Event_EnableMenuItems();
  virtual void Event_Close();

  // ---- operations --------------------------------------------------------
  virtual void Run(RunMode mode);
  virtual void UpdateGUI();
  virtual void UpdateDate();
  virtual void UpdateTime();
  virtual void UpdateDateOffset();
  virtual void UpdateTimeOffset();
  // Settings documents: the window's choices as text and back, saved to and
  // loaded from files. A null file item asks with the Open dialog.
  virtual QString RetrieveSettings(bool forDefault);
  virtual void ApplySettings(const QString& text);
  virtual void SaveSettings(bool asDefault);
  virtual void LoadSettings(const FileItem& file);
  static QString c_bool2str(bool value);
  static bool c_str2bool(const QString& text);
  // The default settings document written by Save As Default.
  static QString defaultSettingsPath();
  // Called with the Save or Open dialog of a settings document just before it
  // is shown; tests reach the real dialog through it (ScopedSettingsDialogHook).
  // Returns the hook it replaces.
  using SettingsDialogHook = std::function<void(QFileDialog&)>;
  static SettingsDialogHook setSettingsDialogHook(SettingsDialogHook hook);
  void InitializeList();
  void UpdateFileCount();
  void DeleteItem(bool selectAfter);
  bool busy() const override;  // either worker runs or a request is pending
  virtual bool dateWorkerRunning() const { return runState.dateWorkerRunning(); }

  // ---- date and time entry (WinMainDateEntry.cpp) ----------------------------
  // Option boxes and mode sets: each re-applies the enable rules.
  void chkCreationDate_Action();
  void chkModificationDate_Action();
  void chkDate_Action();
  void ChkTime_Action();
  void chkFiles_Action();
  void chkFolders_Action();
  void chkAliases_Action();
  void rbtnDateMode_Action();
  void rbtnTimeMode_Action();
  // Date offsets: dDay, dMonth, dYear.
  void udDay_Up();
  void udDay_Down();
  void udMonth_Up();
  void udMonth_Down();
  void udYear_Up();
  void udYear_Down();
  void stDay_TextChange();
  void stMonth_TextChange();
  void stYear_TextChange();
  void stDay_KeyUp(const QString& key);
  void stMonth_KeyUp(const QString& key);
  void stYear_KeyUp(const QString& key);
  void stDay_LostFocus();
  void stMonth_LostFocus();
  void stYear_LostFocus();
  // Absolute time of day (d) and time offset (dd, ddSign).
  void stHour_KeyUp(const QString& key);
  void stMinute_KeyUp(const QString& key);
  void stSecond_KeyUp(const QString& key);
  void stHour_LostFocus();
  void stMinute_LostFocus();
  void stSecond_LostFocus();
  void udHour_Up();
  void udHour_Down();
  void udMinute_Up();
  void udMinute_Down();
  void udSecond_Up();
  void udSecond_Down();
  void stHour1_KeyUp(const QString& key);
  void stMinute1_KeyUp(const QString& key);
  void stSecond1_KeyUp(const QString& key);
  void stHour1_LostFocus();
  void stMinute1_LostFocus();
  void stSecond1_LostFocus();
  void udHour1_Up();
  void udHour1_Down();
  void udMinute1_Up();
  void udMinute1_Down();
  void udSecond1_Up();
  void udSecond1_Down();
  void udPosNeg1_Up();
  void udPosNeg1_Down();
  // Absolute date field, its calendar button and the drop target of the group.
  void stDate_GotFocus();
  void stDate_LostFocus();
  // Return or Enter in the date field (with any modifier): true, the key is taken.
  bool stDate_ReturnPressed();
  void btnDate_Action();
  void GroupNewDate_Open();
  // A dropped file or folder, or a row dragged from lFiles (`source` is the
  // drag's source widget, null for a drag from outside the program).
  void GroupNewDate_DropObject(const QMimeData* data, const QObject* source);

  // ---- menus -------------------------------------------------------------
  // The menu item of the window's menu bar with this name, or null.
  QAction* menuItem(const QString& name) const;
  // Runs the window's handler registered under the item name; false when the
  // window has none (the application's handler is tried next).
  bool handleMenuCommand(const QString& itemName);
  // Brings the menu items' enabled states up to date at once.
  void refreshMenus();

  bool FilePreferences_Action();
  bool EditClear_Action();
  bool FileCloseWindow_Action();
  bool FileLoadSettings_Action();
  bool FileSaveSettings_Action();
  bool FileSaveAsDefault_Action();
  // The handler of each Special item (RunModeTable.h): a run of its mode.
  bool Special_Action(RunMode mode);
  bool FileAdd_Action();
  bool FileAddFolder_Action();

  // The preferences window as placed by the last Preferences command.
  QWidget* preferencesWindow() const { return mPrefsWindow; }

  // ---- geometry in the platform's window terms ------------------------------
  // The client area without the menu bar; the window's size limits are its limits.
  QWidget* clientArea() const { return centralWidget(); }
  // What the layout table describes: the client area's whole size wherever
  // the squeezed layout fits in it; in a smaller client area it keeps the
  // squeezed layout's size, and the client area scrolls it.
  QWidget* controlArea() const;
  // Sets the minimum width of the client area (and of the window with it).
  void setMinimumClientWidth(int width);
  int minimumClientWidth() const;

  // How closing asks the application to quit; tests replace it
  // (ScopedQuitRequest). Returns the request it replaces.
  using QuitRequest = std::function<void()>;
  static QuitRequest setQuitRequest(QuitRequest quit);

  // ---- controls (named as their objectName) --------------------------------
  QGroupBox* GroupDateType = nullptr;
  QCheckBox* chkCreationDate = nullptr;
  QCheckBox* chkModificationDate = nullptr;
  QGroupBox* GroupNewDate = nullptr;
  QCheckBox* chkDate = nullptr;
  QCheckBox* ChkTime = nullptr;
  QWidget* cvsDate = nullptr;
  QLineEdit* stDate = nullptr;
  ButtonCanvas* btnDate = nullptr;
  UpDownArrows* udDay = nullptr;
  NumberField* stDay = nullptr;
  QLabel* lDay = nullptr;
  QLabel* lMonth = nullptr;
  UpDownArrows* udMonth = nullptr;
  NumberField* stMonth = nullptr;
  QLabel* lYear = nullptr;
  UpDownArrows* udYear = nullptr;
  NumberField* stYear = nullptr;
  QWidget* cvsTime = nullptr;
  QLineEdit* stPosNeg1 = nullptr;
  UpDownArrows* udPosNeg1 = nullptr;
  UpDownArrows* udSecond1 = nullptr;
  NumberField* stHour1 = nullptr;
  UpDownArrows* udHour1 = nullptr;
  NumberField* stMinute1 = nullptr;
  UpDownArrows* udMinute1 = nullptr;
  NumberField* stSecond1 = nullptr;
  NumberField* stHour = nullptr;
  UpDownArrows* udHour = nullptr;
  NumberField* stMinute = nullptr;
  UpDownArrows* udMinute = nullptr;
  NumberField* stSecond = nullptr;
  UpDownArrows* udSecond = nullptr;
  QPushButton* pbGo = nullptr;
  QGroupBox* GroupFiles = nullptr;
  ButtonCanvas* btnDelete = nullptr;
  ButtonCanvas* btnAddFiles = nullptr;
  ButtonCanvas* btnAddFolder = nullptr;
  FileListView* lFiles = nullptr;
  QProgressBar* prProg = nullptr;
  QGroupBox* GroupListFilter = nullptr;
  QCheckBox* chkFiles = nullptr;
  QCheckBox* chkFolders = nullptr;
  QCheckBox* chkHidden = nullptr;
  QCheckBox* chkContents = nullptr;
  QCheckBox* chkAliases = nullptr;
  QTimer* timerGUI = nullptr;
  QCheckBox* chkClearList = nullptr;
  QRadioButton* rbtnDateMode(int member) const;
  QRadioButton* rbtnTimeMode(int member) const;
  QButtonGroup* rbtnDateModeSet = nullptr;
  QButtonGroup* rbtnTimeModeSet = nullptr;
  FileListModel* fileModel() const;
  RunController* runFlow = nullptr;
  FileListController* fileListFlow = nullptr;

  // Go's roles: Return/Enter press the default button, Escape the cancel button.
  bool goIsDefault = true;
  bool goIsCancel = false;

  // ---- run state and the window's date values ---------------------------------
  RunState runState;
  DateValue d;
  DateValue dd;
  int64_t ddSign = 1;
  int64_t dDay = 0;
  int64_t dMonth = 0;
  int64_t dYear = 0;
  DateValue dNow;
  FileItem LastFile;
  int64_t mMinWidth = 0;

  // ---- RunView -------------------------------------------------------------
  RunChoices choices() const override;
  QString goCaption() const override;
  int64_t rowCount() const override;
  void appendRowItems(int64_t first, int64_t count, std::vector<FileItem>& items) const override;
  QString rowName(int64_t row) const override;
  bool parseDateField(bool showErrors) override;
  void setBusyLook(bool busy) override;
  void setProgress(int maximum, int value) override;
  void deselectAllRows() override;
  void refreshRows(const std::vector<ChangedRow>& rows) override;
  void scrollRowToTop(int64_t row) override;
  int64_t beginRemovingSelectedRows() override;
  std::size_t prepareRowRemoval(std::size_t most) override;
  std::size_t removeSelectedRows() override;
  std::size_t freeRemovedRows(std::size_t most) override;
  std::size_t discardRowRemoval() override;
  void applyEnableStates(const EnableStates& states) override;
  void showErrorLog(TextLines lines) override;
  void repaintWindow() override;
  QWidget* messageParent() override { return this; }

  // ---- FileListWindow ------------------------------------------------------
  WalkFilters listFilters() const override;
  QStringList chooseItems(bool chooseFolder) override;

protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void placeOnWindow(QWidget* dialog) const;
  void Layout();
  // CreateControls: the controls from the layout table, then the typed
  // members bound to them, their settings beyond the table, and the flows.
  void CreateControls();
  void bindControls(const std::vector<QWidget*>& made);
  void configureControls();
  void wireControllers();
  void AddMenuHandlers();
  void bindHandlers();
  // The date entry's handlers, in groups: the option boxes and mode sets, the
  // date offset, time and time offset fields with their arrows, the absolute
  // date field and its calendar button.
  void ConnectDateEntryHandlers();
  void ConnectOptionHandlers();
  void ConnectDateOffsetHandlers();
  void ConnectTimeHandlers();
  void ConnectTimeOffsetHandlers();
  void ConnectDateFieldHandlers();
  void pbGo_Action();
  // Return and Enter as the default button's keys (see the definitions).
  void defaultKeyPressed(QKeyEvent* e);
  void defaultKeyReleased(QKeyEvent* e);
  void updateMinimumWindowSize();
  // The list keeps the width at which its name column is as wide as in the
  // design, given the date columns it shows.
  void keepNameColumnReadable();
  // Shows the one choice a settings document's line named, as a click would.
  void showChoice(settings::Key key, const RunChoices& choices);
  // Loads the default settings document when there is one; true when one was
  // found (applied, or why not shown).
  bool loadDefaultSettings();
  // Says why a settings document could not be read (`err`: the reader's error).
  void showUnreadableDocument(int err);

  static SettingsDialogHook& settingsDialogHook();
  static QuitRequest& quitRequest();
  AppPrefs* mPrefs;
  AnchoredControls* mAnchors = nullptr;
  QHash<QString, std::function<bool()>> mMenuHandlers;
  QPointer<QWidget> mLastFocusedField;
  QPointer<QWidget> mPrefsWindow;
  int mMinClientWidth = 0;
  bool mClosing = false;
  int mReturnArmed = 0;  // the Return or Enter key whose press this window saw, else 0
  // Context of the date entry handlers: as a member it goes before the
  // window's widgets, so their focus changes while they are destroyed reach
  // no handler of a window that is already gone.
  QObject mDateEntry;
  DelayedSelectAll mStDateSelectAll;
};

// The font the main window's captions are measured against.
QFont mainWindowFont();

using ScopedSettingsDialogHook = ScopedSetting<winMain::SettingsDialogHook, &winMain::setSettingsDialogHook>;
using ScopedQuitRequest = ScopedSetting<winMain::QuitRequest, &winMain::setQuitRequest>;

}  // namespace tide

#include "mainwindow/MainWindow.h"

#include "controls/Resources.h"
#include "mainwindow/MenuBar1.h"
#include "platform/Desktop.h"
#include "platform/MessageService.h"
#include "platform/core/Environment.h"
#include "prefs/Preferences.h"
#include "prefs/winPrefs.h"
#include "run/RunController.h"
#include "run/RunLook.h"
#include "run/core/RunModeTable.h"
#include "run/winErrLog.h"
#include "setup/DateFieldInput.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "setup/core/DateText.h"
#include "setup/core/FileListModel.h"
#include "setup/core/FolderReader.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace tide {
namespace {

constexpr int kDesignedMinWidth = 750;
constexpr int kDesignedMinHeight = 433;
constexpr int kMaxSize = 32000;

bool isReturnKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Return, or Enter on the keypad, without Shift, Ctrl, Alt or Meta: the keys
// that press a default button.
bool isPlainReturn(const QKeyEvent* e) {
  if (!isReturnKey(e)) return false;
  const Qt::KeyboardModifiers mods = e->modifiers();
  return mods == Qt::NoModifier || (mods == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
}

Picture projectPicture(const char* name) { return resources::picture(QString::fromLatin1(name)); }

// The project picture each picture button shows.
const char* pictureOf(const QString& button) {
  if (button == QLatin1String("btnDate")) return "calendar_edit";
  if (button == QLatin1String("btnDelete")) return "cross";
  if (button == QLatin1String("btnAddFiles")) return "page_white_add";
  return "folder_add";
}

QWidget* createWidget(layout::Kind kind, QWidget* parent) {
  using layout::Kind;
  switch (kind) {
    case Kind::GroupBox:
      return new QGroupBox(parent);
    case Kind::CheckBox:
      return new QCheckBox(parent);
    case Kind::Canvas:
      return new QWidget(parent);
    case Kind::TextField:
      return new QLineEdit(parent);
    case Kind::NumberField:
      return new NumberField(parent);
    case Kind::PictureButton:
      return new ButtonCanvas(parent);
    case Kind::UpDown:
      return new UpDownArrows(parent);
    case Kind::Label:
      return new QLabel(parent);
    case Kind::Radio:
      return new QRadioButton(parent);
    case Kind::PushButton:
      return new QPushButton(parent);
    case Kind::ListBox:
      return new FileListView(parent);
    case Kind::ProgressBar:
      return new QProgressBar(parent);
  }
  return nullptr;
}

void applyDesignedValues(QWidget* w, const layout::Row& design) {
  using layout::Kind;
  if (design.kind == Kind::PictureButton) {
    auto* b = static_cast<ButtonCanvas*>(w);
    // The project picture is the backdrop until the button opens and takes it
    // as its released look.
    b->Backdrop = projectPicture(pictureOf(QString::fromLatin1(design.name)));
    b->ButtonType = 0;
    b->DisabledStyle = 1;
    b->ActionOnPress = false;
    b->SetValue(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  const QString caption = design.caption ? QString::fromUtf8(design.caption) : QString();
  switch (design.kind) {
    case Kind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(caption);
      break;
    case Kind::CheckBox:
    case Kind::Radio:
    case Kind::PushButton: {
      auto* b = static_cast<QAbstractButton*>(w);
      b->setText(caption);
      if (design.kind != Kind::PushButton) b->setChecked(design.checked);
      break;
    }
    case Kind::TextField:
    case Kind::NumberField:
      static_cast<QLineEdit*>(w)->setText(caption);
      break;
    case Kind::Label:
      static_cast<QLabel*>(w)->setText(caption);
      break;
    default:
      break;
  }
  w->setEnabled(design.enabled);
  const QString tag = layout::helpTag(design);
  if (!tag.isEmpty()) w->setToolTip(tag);
}

}  // namespace

QFont mainWindowFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(11);
  return f;
}

winMain::QuitRequest& winMain::quitRequest() {
  static QuitRequest quit = [] { QCoreApplication::exit(0); };
  return quit;
}

winMain::QuitRequest winMain::setQuitRequest(QuitRequest quit) { return std::exchange(quitRequest(), std::move(quit)); }

winMain::winMain(AppPrefs* prefs, QWidget* parent) : QMainWindow(parent), mPrefs(prefs) {
  setObjectName(QStringLiteral("winMain"));
  Layout();
  CreateControls();
  bindHandlers();
  AddMenuHandlers();
}

winMain::~winMain() {
  // Menu handlers capture this window and its fields: drop them first.
  MenuBar1()->unbind(this);
  for (NumberField* f : findChildren<NumberField*>()) MenuBar1()->unbind(f);
  // The run flow reaches the run state and this window: it goes before them.
  delete runFlow;
  runFlow = nullptr;
  runState.shutdown();
}

// ---- building -----------------------------------------------------------

void winMain::Layout() {
  setMenuBar(MenuBar1()->createMenuBar(this));
  setWindowTitle(QStringLiteral("Tidemarker"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(mainWindowFont());
  // The controls fill the client area down to the squeezed layout's size; on
  // a screen too small even for that the area scrolls them.
  QScrollArea* client = makeScrollingClient(this);
  client->setMinimumSize(kDesignedMinWidth, kDesignedMinHeight);
  client->setMaximumSize(kMaxSize, kMaxSize);
  mMinClientWidth = kDesignedMinWidth;
  const int menuHeight = menuWidget() ? menuWidget()->sizeHint().height() : 0;
  resize(layout::kDesignedClientSize.width(), layout::kDesignedClientSize.height() + menuHeight);
  if (QLayout* l = this->layout()) l->activate();
}

void winMain::CreateControls() {
  rbtnDateModeSet = new QButtonGroup(this);
  rbtnDateModeSet->setObjectName(QStringLiteral("rbtnDateMode"));
  rbtnTimeModeSet = new QButtonGroup(this);
  rbtnTimeModeSet->setObjectName(QStringLiteral("rbtnTimeMode"));
  mAnchors = new AnchoredControls(controlArea());
  const std::vector<QWidget*> made =
      mAnchors->build(layout::controls(), layout::kDesignedClientSize, [this](const layout::Row& row, QWidget* parent) {
        QWidget* w = createWidget(row.kind, parent);
        applyDesignedValues(w, row);
        if (row.kind == layout::Kind::Radio) {
          w->setProperty("member", row.member);
          QButtonGroup* set = QByteArray(row.name) == "rbtnDateMode" ? rbtnDateModeSet : rbtnTimeModeSet;
          set->addButton(static_cast<QAbstractButton*>(w), row.member);
        }
        return w;
      });
  bindControls(made);
  configureControls();
  wireControllers();
  mAnchors->orderTabs(layout::controls(), made);
  tabStopOnChecked(rbtnDateModeSet);
  tabStopOnChecked(rbtnTimeModeSet);
  keepNameColumnReadable();
}

void winMain::bindControls(const std::vector<QWidget*>& made) {
  TIDE_BIND_CONTROL(made, GroupDateType);
  TIDE_BIND_CONTROL(made, chkCreationDate);
  TIDE_BIND_CONTROL(made, chkModificationDate);
  TIDE_BIND_CONTROL(made, GroupNewDate);
  TIDE_BIND_CONTROL(made, chkDate);
  TIDE_BIND_CONTROL(made, ChkTime);
  TIDE_BIND_CONTROL(made, cvsDate);
  TIDE_BIND_CONTROL(made, stDate);
  TIDE_BIND_CONTROL(made, btnDate);
  TIDE_BIND_CONTROL(made, udDay);
  TIDE_BIND_CONTROL(made, stDay);
  TIDE_BIND_CONTROL(made, lDay);
  TIDE_BIND_CONTROL(made, lMonth);
  TIDE_BIND_CONTROL(made, udMonth);
  TIDE_BIND_CONTROL(made, stMonth);
  TIDE_BIND_CONTROL(made, lYear);
  TIDE_BIND_CONTROL(made, udYear);
  TIDE_BIND_CONTROL(made, stYear);
  TIDE_BIND_CONTROL(made, cvsTime);
  TIDE_BIND_CONTROL(made, stPosNeg1);
  TIDE_BIND_CONTROL(made, udPosNeg1);
  TIDE_BIND_CONTROL(made, udSecond1);
  TIDE_BIND_CONTROL(made, stHour1);
  TIDE_BIND_CONTROL(made, udHour1);
  TIDE_BIND_CONTROL(made, stMinute1);
  TIDE_BIND_CONTROL(made, udMinute1);
  TIDE_BIND_CONTROL(made, stSecond1);
  TIDE_BIND_CONTROL(made, stHour);
  TIDE_BIND_CONTROL(made, udHour);
  TIDE_BIND_CONTROL(made, stMinute);
  TIDE_BIND_CONTROL(made, udMinute);
  TIDE_BIND_CONTROL(made, stSecond);
  TIDE_BIND_CONTROL(made, udSecond);
  TIDE_BIND_CONTROL(made, pbGo);
  TIDE_BIND_CONTROL(made, GroupFiles);
  TIDE_BIND_CONTROL(made, btnDelete);
  TIDE_BIND_CONTROL(made, btnAddFiles);
  TIDE_BIND_CONTROL(made, btnAddFolder);
  TIDE_BIND_CONTROL(made, lFiles);
  TIDE_BIND_CONTROL(made, prProg);
  TIDE_BIND_CONTROL(made, GroupListFilter);
  TIDE_BIND_CONTROL(made, chkFiles);
  TIDE_BIND_CONTROL(made, chkFolders);
  TIDE_BIND_CONTROL(made, chkHidden);
  TIDE_BIND_CONTROL(made, chkContents);
  TIDE_BIND_CONTROL(made, chkAliases);
  TIDE_BIND_CONTROL(made, chkClearList);
}

void winMain::configureControls() {
  // Properties beyond caption, value and enabled state.
  for (NumberField* f : {stDay, stMonth, stYear}) {
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->LimitRange = false;
    f->MinVal = 0;
    f->MaxVal = 0;
    f->AllowDecimals = false;
  }
  for (NumberField* f : {stHour1, stMinute1, stSecond1, stHour, stMinute, stSecond}) {
    f->setAlignment(Qt::AlignCenter);
    f->LimitRange = true;
    f->MinVal = 0;
    f->MaxVal = (f == stHour1 || f == stHour) ? 23 : 59;
    f->AllowDecimals = false;
  }
  stPosNeg1->setReadOnly(true);
  stPosNeg1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QWidget* canvas : {cvsDate, cvsTime}) canvas->setAutoFillBackground(false);

  pbGo->setAutoDefault(false);
  pbGo->setDefault(true);  // drawn as the default button; the window handles Return itself
  pbGo->installEventFilter(this);

  prProg->setRange(0, 100);
  prProg->setValue(0);
  prProg->setTextVisible(false);
  prProg->setVisible(false);

  // The list's own settings (row height, fixed columns, selection, drags)
  // belong to the list; the window only sizes its font.
  lFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lFiles->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  lFiles->setTabKeyNavigation(false);
  QFont small = font();
  small.setPixelSize(font().pixelSize() - 1);
  lFiles->setFont(small);
}

void winMain::wireControllers() {
  timerGUI = new QTimer(this);
  timerGUI->setObjectName(QStringLiteral("timerGUI"));
  timerGUI->setInterval(50);

  runFlow = new RunController(*this, *mPrefs, runState, timerGUI, this);
  connect(runFlow, &RunController::runRequested, this, [this] { Run(RunModeNormal); });
  fileListFlow = new FileListController(lFiles, runState, *this, this);
  fileListFlow->setDeleteButton(btnDelete);
  connect(fileListFlow, &FileListController::timerStartRequested, timerGUI, qOverload<>(&QTimer::start));
  connect(fileListFlow, &FileListController::guiUpdateRequested, this, [this] { UpdateGUI(); });
  // The timer's adding states are the list's own steps.
  connect(runFlow, &RunController::addReaderRequested, fileListFlow, &FileListController::startReader);
  connect(runFlow, &RunController::addFoundRequested, fileListFlow, &FileListController::appendFound);
  connect(runFlow, &RunController::addFinishing, fileListFlow, &FileListController::finishAdd);
  connect(runFlow, &RunController::addEnded, fileListFlow, &FileListController::reportUnreadable);
}

void winMain::bindHandlers() {
  // Handlers are bound only now that every designed value is in place, so
  // building raised none of them; from here on a change made by code raises
  // them just as a click does.
  ConnectDateEntryHandlers();
  connect(pbGo, &QPushButton::clicked, this, [this] { pbGo_Action(); });
  connect(btnDelete, &ButtonCanvas::Action, this, [this] { fileListFlow->removeSelected(); });
  connect(btnAddFiles, &ButtonCanvas::Action, this, [this] { fileListFlow->DoAdd(false); });
  connect(btnAddFolder, &ButtonCanvas::Action, this, [this] { fileListFlow->DoAdd(true); });
  fileListFlow->installDropTarget(GroupFiles);

  // Menu items that Ctrl+1..6 reach fire without a menu opening, so their
  // enabled state follows every change of rows, selection and worker state.
  auto refresh = [this] { refreshMenus(); };
  connect(fileModel(), &QAbstractItemModel::rowsInserted, this, refresh);
  connect(fileModel(), &QAbstractItemModel::rowsRemoved, this, refresh);
  connect(fileModel(), &QAbstractItemModel::modelReset, this, refresh);
  connect(lFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this, refresh);
  connect(timerGUI, &QTimer::timeout, this, refresh);
}

bool winMain::eventFilter(QObject* watched, QEvent* e) {
  // Go itself with the focus: as a default button it would click on the press
  // alone; it follows the window's keystroke rule instead. Go ignores the
  // release, which reaches the window by itself.
  if (watched == pbGo && e->type() == QEvent::KeyPress && isReturnKey(static_cast<QKeyEvent*>(e))) {
    defaultKeyPressed(static_cast<QKeyEvent*>(e));
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}

QRadioButton* winMain::rbtnDateMode(int member) const {
  return qobject_cast<QRadioButton*>(rbtnDateModeSet->button(member));
}

QRadioButton* winMain::rbtnTimeMode(int member) const {
  return qobject_cast<QRadioButton*>(rbtnTimeModeSet->button(member));
}

// ---- size limits ------------------------------------------------------------

QWidget* winMain::controlArea() const { return static_cast<QScrollArea*>(centralWidget())->widget(); }

void winMain::setMinimumClientWidth(int width) {
  mMinClientWidth = width;
  centralWidget()->setMinimumWidth(width);
  updateMinimumWindowSize();
}

int winMain::minimumClientWidth() const { return mMinClientWidth; }

void winMain::updateMinimumWindowSize() {
  // The window's own limits follow the client area's (plus the menu bar);
  // a window narrower than its new minimum is widened to it.
  if (QLayout* l = layout()) {
    l->invalidate();
    l->activate();
  }
  sizeStepsFromMinimum(this);
  if (centralWidget()->width() < mMinClientWidth)
    resize(width() + (mMinClientWidth - centralWidget()->width()), height());
}

// ---- window events ------------------------------------------------------

void winMain::Event_Open() {
  // The designed size becomes the minimum (not the designed minimum of 750 x 433), on a screen whose free
  // area holds it; on a smaller one the window, its minimum and stored bounds keep to that area, and the
  // layout gives what the design cannot have.
  QWidget* client = centralWidget();
  client->setMinimumHeight(client->height());
  setMinimumClientWidth(client->width());
  fitToScreen(this, client);
  setMinimumClientWidth(client->minimumWidth());
  mMinWidth = mMinClientWidth;
  InitializeList();
  Preferences::ApplyWindowSettings(mPrefs->Pref_WinMain, this);
  fitToScreen(this, client);
  d = DateValue::now();
  dd = DateValue::now();
  dd.setHour(0);
  dd.setMinute(0);
  dd.setSecond(0);
  LastFile = FileItem::fromPath(QDir(env::executableFolder()).filePath(QStringLiteral("Tidemarker Settings.tmk")));
  InitializeList();
  UpdateDate();
  UpdateTime();
  if (!loadDefaultSettings()) UpdateGUI();
  // The pictures once more, each made the released look and initialised.
  for (ButtonCanvas* button : {btnAddFiles, btnAddFolder, btnDelete, btnDate}) {
    button->ReleasedPicture = projectPicture(pictureOf(button->objectName()));
    button->Initialize();
  }
  refreshMenus();
}

void winMain::Event_Activate() {
  for (ButtonCanvas* b : {btnDate, btnDelete, btnAddFiles, btnAddFolder}) b->Activate();
}

void winMain::Event_Deactivate() {
  for (ButtonCanvas* b : {btnDate, btnDelete, btnAddFiles, btnAddFolder}) b->Deactivate();
}

void winMain::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    // A keystroke begun before another window came in front is not finished here.
    mReturnArmed = 0;
    if (isActiveWindow())
      Event_Activate();
    else
      Event_Deactivate();
  }
  QMainWindow::changeEvent(e);
}

void winMain::Event_Close() {
  mPrefs->Pref_WinMain = Preferences::CreateWindowSettings(this);
  // A worker still running is asked to stop and waited for, so the item in
  // progress is finished (and locked again) before the program ends.
  runFlow->shutdown();
  quitRequest()();
}

void winMain::closeEvent(QCloseEvent* e) {
  if (!mClosing) {
    mClosing = true;
    Event_Close();
  }
  e->accept();
}

void winMain::keyPressEvent(QKeyEvent* e) {
  // A main window has no default or cancel button of its own: Return and Enter
  // press Go while it is the default button, Escape while it is the cancel button.
  if (isReturnKey(e)) {
    defaultKeyPressed(e);
    return;
  }
  if (e->key() == Qt::Key_Escape && goIsCancel && pbGo->isEnabled() && pbGo->isVisible()) {
    pbGo->click();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

void winMain::keyReleaseEvent(QKeyEvent* e) {
  if (isReturnKey(e)) {
    defaultKeyReleased(e);
    return;
  }
  QMainWindow::keyReleaseEvent(e);
}

void winMain::defaultKeyPressed(QKeyEvent* e) {
  // Go is pressed by a whole keystroke made in this window: its press arms
  // it, its release presses it. A Return whose press went to a dialog (a
  // chooser, a message box) that closed on it, and the repeats of a held key,
  // only ever bring this window a release or a repeat, never a press of its
  // own. Return typed into a text field reaches the window from the field
  // and presses nothing.
  e->accept();
  if (e->isAutoRepeat()) return;  // a held key presses Go once, when it is released
  mReturnArmed = 0;
  if (!isPlainReturn(e)) return;
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return;
  mReturnArmed = e->key();
}

void winMain::defaultKeyReleased(QKeyEvent* e) {
  e->accept();
  if (e->isAutoRepeat() || mReturnArmed != e->key()) return;
  mReturnArmed = 0;
  if (goIsDefault && pbGo->isEnabled() && pbGo->isVisible()) pbGo->click();
}

void winMain::pbGo_Action() { runFlow->goPressed(); }

// ---- operations ------------------------------------------------------------

bool winMain::busy() const { return dateWorkerRunning() || runFlow->busy(); }

void winMain::Run(RunMode mode) { runFlow->run(mode); }

void winMain::UpdateGUI() { runFlow->updateGui(); }

void winMain::UpdateDate() { stDate->setText(formatShortDate(d)); }

void winMain::UpdateTime() {
  stHour->setText(twoDigits(d.hour()));
  stMinute->setText(twoDigits(d.minute()));
  stSecond->setText(twoDigits(d.second()));
}

void winMain::InitializeList() {
  // The minimum applies to the client area; a window narrower than it is widened.
  setMinimumClientWidth(fileListFlow->InitializeList(static_cast<int>(mMinWidth), mPrefs->Pref_ShowDateColumns));
  keepNameColumnReadable();
}

void winMain::keepNameColumnReadable() {
  // The columns cannot be resized and the list does not scroll sideways: a
  // list squeezed below this would leave the names too little room to be
  // read. The client area scrolls sideways instead.
  const std::span<const layout::Row> rows = layout::controls();
  const auto list =
      std::find_if(rows.begin(), rows.end(), [](const layout::Row& r) { return std::strcmp(r.name, "lFiles") == 0; });
  mAnchors->keepAtLeast(lFiles, QSize(lFiles->widthKeepingNameColumn(list->rect.width()), 0));
  mAnchors->keepSqueezedMinimum();
}

void winMain::UpdateFileCount() { fileListFlow->UpdateFileCount(); }

void winMain::DeleteItem(bool selectAfter) { fileListFlow->DeleteItem(selectAfter); }

FileListModel* winMain::fileModel() const { return lFiles->fileModel(); }

// ---- RunView ------------------------------------------------------------------

WalkFilters winMain::listFilters() const { return choices().filters; }

QStringList winMain::chooseItems(bool chooseFolder) { return FileListController::showChooser(this, chooseFolder); }

RunChoices winMain::choices() const {
  RunChoices c;
  c.filters.files = chkFiles->isChecked();
  c.filters.folders = chkFolders->isChecked();
  c.filters.aliases = chkAliases->isChecked();
  c.filters.hidden = chkHidden->isChecked();
  c.filters.contents = chkContents->isChecked();
  c.creationDate = chkCreationDate->isChecked();
  c.modificationDate = chkModificationDate->isChecked();
  c.date = chkDate->isChecked();
  c.time = ChkTime->isChecked();
  c.dateMode = modeOfMember<DateMode>(rbtnDateModeSet->checkedId());
  c.timeMode = modeOfMember<TimeMode>(rbtnTimeModeSet->checkedId());
  c.dates = {d, dd, ddSign, dDay, dMonth, dYear};
  c.clearList = chkClearList->isChecked();
  return c;
}

QString winMain::goCaption() const { return pbGo->text(); }
int64_t winMain::rowCount() const { return fileModel()->size(); }
void winMain::appendRowItems(int64_t first, int64_t count, std::vector<FileItem>& items) const {
  const auto from = fileModel()->rows().begin() + first;
  for (auto r = from; r != from + count; ++r) items.push_back(r->item);
}
QString winMain::rowName(int64_t row) const { return fileModel()->row(row).displayName(); }

bool winMain::parseDateField(bool showErrors) {
  if (!takeDateFieldText(stDate->text(), d, showErrors, this)) return false;
  UpdateDate();
  return true;
}

void winMain::setBusyLook(bool busy) {
  RunLookWidgets w;
  w.window = this;
  w.groupListFilter = GroupListFilter;
  w.groupDateType = GroupDateType;
  w.groupFiles = GroupFiles;
  w.groupNewDate = GroupNewDate;
  w.go = pbGo;
  w.progress = prProg;
  w.addFiles = btnAddFiles;
  w.addFolder = btnAddFolder;
  w.list = lFiles;
  w.goIsCancel = &goIsCancel;
  w.goIsDefault = &goIsDefault;
  showRunLook(w, busy);
  refreshMenus();
}

void winMain::setProgress(int maximum, int value) { showRunProgress(prProg, maximum, value); }

void winMain::deselectAllRows() { lFiles->startRunSelection(); }

void winMain::refreshRows(const std::vector<ChangedRow>& rows) { lFiles->refreshRows(rows); }

void winMain::scrollRowToTop(int64_t row) { lFiles->scrollRowToTop(row); }

int64_t winMain::beginRemovingSelectedRows() { return fileListFlow->beginRemovingSelected(); }
std::size_t winMain::prepareRowRemoval(std::size_t most) { return fileListFlow->prepareRemoval(most); }
std::size_t winMain::removeSelectedRows() { return fileListFlow->finishRemoval(); }
std::size_t winMain::freeRemovedRows(std::size_t most) { return fileListFlow->freeRemoved(most); }
std::size_t winMain::discardRowRemoval() { return fileListFlow->discardRemoval(); }

void winMain::applyEnableStates(const EnableStates& states) {
  EnableTargets t;
  t.go = pbGo;
  t.hiddenAndContents = {chkHidden, chkContents};
  t.dateModeMembers = {rbtnDateMode(0), rbtnDateMode(1), rbtnDateMode(2)};
  t.dateAbsolute = {stDate, btnDate};
  t.dateOffset = {stDay, udDay, lDay, stMonth, udMonth, lMonth, stYear, udYear, lYear};
  t.timeModeMembers = {rbtnTimeMode(0), rbtnTimeMode(1), rbtnTimeMode(2)};
  t.timeAbsolute = {stHour, udHour, stMinute, udMinute, stSecond, udSecond};
  t.timeOffset = {stHour1, udHour1, stMinute1, udMinute1, stSecond1, udSecond1, stPosNeg1, udPosNeg1};
  tide::applyEnableStates(t, states);
}

void winMain::showErrorLog(TextLines lines) { winErrLog::instance()->ShowErrors(std::move(lines)); }

void winMain::repaintWindow() { update(); }

// ---- menus ----------------------------------------------------------------

QAction* winMain::menuItem(const QString& name) const {
  MenuItem* item = MenuBar1()->item(name);
  return item ? item->action() : nullptr;
}

void winMain::AddMenuHandlers() {
  const std::pair<const char*, std::function<bool()>> handlers[] = {
      {"FilePreferences", [this] { return FilePreferences_Action(); }},
      {"EditClear", [this] { return EditClear_Action(); }},
      {"FileCloseWindow", [this] { return FileCloseWindow_Action(); }},
      {"FileLoadSettings", [this] { return FileLoadSettings_Action(); }},
      {"FileSaveSettings", [this] { return FileSaveSettings_Action(); }},
      {"FileSaveAsDefault", [this] { return FileSaveAsDefault_Action(); }},
      {"FileAdd", [this] { return FileAdd_Action(); }},
      {"FileAddFolder", [this] { return FileAddFolder_Action(); }},
  };
  MenuBarModel* bar = MenuBar1();
  auto bind = [this, bar](const char* name, const std::function<bool()>& handler) {
    mMenuHandlers.insert(QString::fromLatin1(name), handler);
    bar->bindWindow(this, QString::fromLatin1(name), handler);
  };
  for (const auto& [name, handler] : handlers) bind(name, handler);
  for (const SpecialRun& special : kSpecialRuns)
    bind(special.item, [this, mode = special.mode] { return Special_Action(mode); });
  bar->setEnableHandler(this, [this] { Event_EnableMenuItems(); });
  // While a numeric field has the focus, Edit > Paste goes through its own check.
  for (NumberField* f : {stDay, stMonth, stYear, stHour1, stMinute1, stSecond1, stHour, stMinute, stSecond})
    bar->bindControl(f, QStringLiteral("EditPaste"), [f] { return f->EditPaste_Action(); });
}

bool winMain::handleMenuCommand(const QString& itemName) {
  auto it = mMenuHandlers.constFind(itemName);
  if (it == mMenuHandlers.constEnd()) return false;
  return (*it)();
}

void winMain::refreshMenus() { MenuBar1()->updateEnabling(); }

// The Special items are enabled only while the date worker is idle and the
// list has rows; Edit > Remove follows the file list's rule and File > Load
// Settings the busy test; the other items are always enabled.
void winMain::Event_EnableMenuItems() {
  // Remove and the Special items start disabled and are only enabled here.
  auto set = [](const char* name, bool on) {
    if (MenuItem* item = MenuBar1()->item(QString::fromLatin1(name))) item->SetEnabled(on);
  };
  set("EditClear", false);
  for (const SpecialRun& special : kSpecialRuns) set(special.item, false);
  if (fileListFlow->removeEnabled()) set("EditClear", true);
  if (!dateWorkerRunning() && fileModel()->size() > 0)
    for (const SpecialRun& special : kSpecialRuns) set(special.item, true);
  set("FileLoadSettings", !busy());
}

// The window's own dialogs sit 30 px below its top edge, centred across it.
void winMain::placeOnWindow(QWidget* dialog) const {
  const QRect main = geometry();
  const int left = main.x() + (main.width() - dialog->width()) / 2;
  dialog->setGeometry(left, main.y() + 30, dialog->width(), dialog->height());
}

bool winMain::FilePreferences_Action() {
  winPrefs* prefs = winPrefsInstance();
  mPrefsWindow = prefs;
  placeOnWindow(prefs);
  prefs->ShowWithin(this);
  return true;
}

bool winMain::EditClear_Action() {
  fileListFlow->removeSelected();
  return true;
}

bool winMain::FileCloseWindow_Action() {
  close();
  return true;
}

bool winMain::FileLoadSettings_Action() {
  LoadSettings(FileItem());
  return true;
}

bool winMain::FileSaveSettings_Action() {
  SaveSettings(false);
  return true;
}

bool winMain::FileSaveAsDefault_Action() {
  SaveSettings(true);
  return true;
}

bool winMain::FileAdd_Action() {
  fileListFlow->DoAdd(false);
  return true;
}

bool winMain::FileAddFolder_Action() {
  fileListFlow->DoAdd(true);
  return true;
}

bool winMain::Special_Action(RunMode mode) {
  Run(mode);
  return true;
}

}  // namespace tide

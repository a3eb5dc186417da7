/*
 * The preferences dialog, built from a table of control rows and filled from the host's preference
 * properties by SetGUI; OK copies the controls back through GetGUI and has the host write the
 * file. One window at a time is kept in a guarded pointer that clears itself when the dialog
 * finishes or is destroyed, so winPrefsInstance either returns the open window with its edits or
 * builds a fresh one. The host is a process-wide pointer, and with none installed the window edits
 * a private set that nothing reads. The proxy fields follow two check boxes through
 * applyProxyEnabling, which also asks the credential store for a password not yet known, without
 * waiting.
 */
#include "prefs/winPrefs.h"

#include "controls/ControlTable.h"
#include "platform/MessageService.h"
#include "platform/core/LineEnd.h"
#include "platform/core/TextNumber.h"
#include "prefs/AppPrefsIO.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <type_traits>

namespace tide {
namespace {

// The window winPrefsInstance hands out; QPointer turns null by itself once the dialog is deleted,
// which WA_DeleteOnClose does after it closes.
QPointer<winPrefs>& openWindow() {
  static QPointer<winPrefs> w;
  return w;
}

// With no host, a function-local set takes every read and write so the window still works; it
// starts with AppPrefs defaults and is never written anywhere.
AppPrefs& prefs() {
  static AppPrefs none;
  PrefsWindowHost* host = prefsWindowHost();
  return host ? host->preferenceProperties() : none;
}

// The fixed window size, in the same coordinates as the rectangles of kControls.
constexpr QSize kDesignedSize{355, 532};

enum class Kind { Button, Group, Check, Label, Field };

// Rectangles are window coordinates, also for a control inside a group box.
// clang-format off
constexpr ControlRow<Kind> kControls[] = {
  {"btnOK", Kind::Button, {255, 492, 80, 20}, kAnchorLT, "OK"},
  {"btnCancel", Kind::Button, {163, 492, 80, 20}, kAnchorLT, "Cancel"},
  {"GroupMisc", Kind::Group, {20, 20, 315, 101}, kAnchorLT, "Tidemarker Options"},
  {"chkShowDateColumns", Kind::Check, {28, 48, 262, 20}, kAnchorLT, "Show Date Colums in File List", "GroupMisc"},
  {"chkShowWarning", Kind::Check, {28, 81, 299, 20}, kAnchorLT, "Show Warning before changing dates", "GroupMisc"},
  {"GroupUpdate", Kind::Group, {20, 133, 315, 130}, kAnchorLT, "Check for Updates"},
  {"chkUpdateCheckBeta", Kind::Check, {30, 194, 278, 20}, kAnchorLT, "Include development releases", "GroupUpdate"},
  {"btnCheckUpdate", Kind::Button, {30, 161, 110, 20}, kAnchorLT, "Check now", "GroupUpdate"},
  {"chkUpdateCheck", Kind::Check, {30, 227, 278, 20}, kAnchorLT, "Check for updates at startup", "GroupUpdate"},
  {"GroupProxy", Kind::Group, {20, 275, 315, 198}, kAnchorLT, "Proxy Settings"},
  {"labProxyPassword", Kind::Label, {199, 416, 100, 20}, kAnchorLT, "Password:", "GroupProxy"},
  {"txtProxyPassword", Kind::Field, {199, 437, 100, 22}, kAnchorLT, nullptr, "GroupProxy"},
  {"chkUseProxy", Kind::Check, {30, 303, 250, 20}, kAnchorLT, "Use HTTP Proxy", "GroupProxy"},
  {"txtProxyUsername", Kind::Field, {30, 437, 157, 22}, kAnchorLT, nullptr, "GroupProxy"},
  {"labProxyUsername", Kind::Label, {30, 416, 100, 20}, kAnchorLT, "Username:", "GroupProxy"},
  {"chkUseProxyAuth", Kind::Check, {30, 387, 260, 20}, kAnchorLT, "Proxy Server requires Authentication", "GroupProxy"},
  {"txtProxyPort", Kind::Field, {243, 353, 56, 22}, kAnchorLT, nullptr, "GroupProxy"},
  {"LabProxyPort", Kind::Label, {243, 332, 46, 20}, kAnchorLT, "Port:", "GroupProxy"},
  {"txtProxyIP", Kind::Field, {30, 353, 201, 22}, kAnchorLT, nullptr, "GroupProxy"},
  {"LabProxyIP", Kind::Label, {30, 332, 100, 20}, kAnchorLT, "Proxy Server:", "GroupProxy"},
  {"labPasswordNote", Kind::Label, {20, 480, 138, 44}, kAnchorLT, "The proxy password is kept for this run of the program only."},
};
// clang-format on

QWidget* makeControl(const ControlRow<Kind>& row, QWidget* parent) {
  // Field rows carry nullptr as caption; it becomes empty text rather than being read.
  const QString caption = row.caption ? QString::fromUtf8(row.caption) : QString();
  switch (row.kind) {
    case Kind::Button:
      return new QPushButton(caption, parent);
    case Kind::Group:
      return new QGroupBox(caption, parent);
    case Kind::Check:
      return new QCheckBox(caption, parent);
    case Kind::Label:
      return new QLabel(caption, parent);
    case Kind::Field:
      return new QLineEdit(parent);
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

// Black text on white while enabled; a disabled control keeps the style's disabled look.
void setBlackText(QWidget* w) {
  QPalette p = w->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::WindowText, Qt::black);
    p.setColor(g, QPalette::Text, Qt::black);
    p.setColor(g, QPalette::Base, Qt::white);
  }
  w->setPalette(p);
}

}  // namespace

namespace {
// Null until setPrefsWindowHost installs one.
PrefsWindowHost*& host() {
  static PrefsWindowHost* h = nullptr;
  return h;
}
}  // namespace

PrefsWindowHost* prefsWindowHost() { return host(); }

// Returning the old host lets ScopedPrefsWindowHost put it back when it goes.
PrefsWindowHost* setPrefsWindowHost(PrefsWindowHost* replacement) { return std::exchange(host(), replacement); }

// Parentless at first: showAs attaches it to a window or leaves it on its own. The flags give a
// title bar and a close box only. The controls must exist and be bound before Event_Open fills
// them.
winPrefs::winPrefs()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  Layout();
  CreateControls();
  // Released when it closes, by any way: the next command builds a fresh window.
  connect(this, &QDialog::finished, this, [this] {
    if (openWindow() == this) openWindow() = nullptr;
  });
  Event_Open();
}

// The finished handler covers a window that was closed; this covers one deleted without finishing,
// so the pointer never outlives the window.
winPrefs::~winPrefs() {
  if (openWindow() == this) openWindow() = nullptr;
}

void winPrefs::Layout() {
  setObjectName(QStringLiteral("winPrefs"));
  // Closing deletes the window, so no unconfirmed edit survives to the next opening.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Preferences"));
  setFixedSize(kDesignedSize);
}

void winPrefs::CreateControls() {
  // On a screen shorter than the design the window keeps to the free area
  // and its controls scroll, so OK and Cancel can always be reached.
  auto* anchors = new AnchoredControls(makeScrollingClient(this)->widget());
  const std::vector<QWidget*> made = anchors->build(kControls, kDesignedSize, makeControl);
  TIDE_BIND_CONTROL(made, btnOK);
  TIDE_BIND_CONTROL(made, btnCancel);
  TIDE_BIND_CONTROL(made, GroupMisc);
  TIDE_BIND_CONTROL(made, chkShowDateColumns);
  TIDE_BIND_CONTROL(made, chkShowWarning);
  TIDE_BIND_CONTROL(made, GroupUpdate);
  TIDE_BIND_CONTROL(made, chkUpdateCheckBeta);
  TIDE_BIND_CONTROL(made, btnCheckUpdate);
  TIDE_BIND_CONTROL(made, chkUpdateCheck);
  TIDE_BIND_CONTROL(made, GroupProxy);
  TIDE_BIND_CONTROL(made, labProxyPassword);
  TIDE_BIND_CONTROL(made, txtProxyPassword);
  TIDE_BIND_CONTROL(made, chkUseProxy);
  TIDE_BIND_CONTROL(made, txtProxyUsername);
  TIDE_BIND_CONTROL(made, labProxyUsername);
  TIDE_BIND_CONTROL(made, chkUseProxyAuth);
  TIDE_BIND_CONTROL(made, txtProxyPort);
  TIDE_BIND_CONTROL(made, LabProxyPort);
  TIDE_BIND_CONTROL(made, txtProxyIP);
  TIDE_BIND_CONTROL(made, LabProxyIP);
  TIDE_BIND_CONTROL(made, labPasswordNote);
  anchors->keepSqueezedMinimum();

  // Enter presses OK from anywhere: no other button takes the default role while it has focus.
  btnOK->setDefault(true);
  btnOK->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  btnCheckUpdate->setAutoDefault(false);
  chkShowDateColumns->setToolTip(
      QStringLiteral("Show Date Columns\r\n\r\nShows or hides the creation and "
                     "modification date columns in the file list."));
  chkShowWarning->setToolTip(
      QStringLiteral("Show Warning before changing dates\r\n\r\nIf unchecked, warnings to the "
                     "user before applying any date changes are disabled.\r\n\r\n"
                     "USE THIS WITH CAUTION!"));
  txtProxyPassword->setEchoMode(QLineEdit::Password);

  // Without a reachable credential store the password cannot outlive this
  // run; the user is told so rather than finding it gone next time.
  labPasswordNote->setWordWrap(true);
  QFont small = labPasswordNote->font();
  // Two points smaller, but never under 6: 9 pt gives 7, 7 pt gives 6, and a font sized in pixels
  // (point size -1) gives 6.
  small.setPointSizeF(std::max<qreal>(6, small.pointSizeF() - 2));
  labPasswordNote->setFont(small);
  // Hidden until showPasswordKeeping finds the password cannot be kept.
  labPasswordNote->setVisible(false);

  for (QLineEdit* field : {txtProxyPassword, txtProxyUsername, txtProxyPort, txtProxyIP}) {
    field->setFrame(true);
    field->setAlignment(Qt::AlignLeft);
    setBlackText(field);
  }
  // Plain text, so a caption is never taken as markup; the labels cannot be selected or clicked.
  for (QLabel* label : {labProxyPassword, labProxyUsername, LabProxyPort, LabProxyIP}) {
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    setBlackText(label);
  }

  // Tab goes top to bottom through the groups, then Cancel before OK, as they stand left to right
  // at the bottom.
  setTabOrder(chkShowDateColumns, chkShowWarning);
  setTabOrder(chkShowWarning, btnCheckUpdate);
  setTabOrder(btnCheckUpdate, chkUpdateCheckBeta);
  setTabOrder(chkUpdateCheckBeta, chkUpdateCheck);
  setTabOrder(chkUpdateCheck, chkUseProxy);
  setTabOrder(chkUseProxy, txtProxyIP);
  setTabOrder(txtProxyIP, txtProxyPort);
  setTabOrder(txtProxyPort, chkUseProxyAuth);
  setTabOrder(chkUseProxyAuth, txtProxyUsername);
  setTabOrder(txtProxyUsername, txtProxyPassword);
  setTabOrder(txtProxyPassword, btnCancel);
  setTabOrder(btnCancel, btnOK);
  // The window opens on the first control of the tab order. Left to itself a
  // dialog starts on OK, whose focus ring does not show: a Space right after
  // opening would press it and rewrite the preferences.
  chkShowDateColumns->setFocus(Qt::OtherFocusReason);

  // Check boxes report changes made by code as well as by the user.
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Action(btnOK); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Action(btnCancel); });
  connect(chkShowWarning, &QCheckBox::toggled, this, [this] { chkShowWarning_Action(chkShowWarning); });
  connect(btnCheckUpdate, &QPushButton::clicked, this, [this] { btnCheckUpdate_Action(btnCheckUpdate); });
  connect(chkUseProxy, &QCheckBox::toggled, this, [this] { chkUseProxy_Action(chkUseProxy); });
  connect(chkUseProxyAuth, &QCheckBox::toggled, this, [this] { chkUseProxyAuth_Action(chkUseProxyAuth); });
  // textEdited fires only for the user's typing, not for setText, so neither SetGUI nor a fetched
  // password sets the flag.
  connect(txtProxyPassword, &QLineEdit::textEdited, this, [this] { mPasswordEdited = true; });
  // Whether the store can keep the password may change while the window is open; the note and
  // tooltip follow.
  connect(proxyPasswordEvents(), &ProxyPasswordEvents::changed, this, [this] { showPasswordKeeping(); });
}

void winPrefs::Event_Open() { SetGUI(); }

void winPrefs::SetGUI() {
  // While set, chkShowWarning_Action ignores the toggles that filling the boxes causes, so opening
  // never asks for confirmation.
  GUISet = true;
  const AppPrefs& p = prefs();
  chkUpdateCheck->setChecked(p.Pref_UpdateCheck);
  chkUpdateCheckBeta->setChecked(p.Pref_UpdateCheckBeta);
  chkUseProxy->setChecked(p.Pref_UseProxy);
  txtProxyIP->setText(p.Pref_ProxyIP);
  txtProxyPort->setText(QString::number(p.Pref_ProxyPort));
  chkUseProxyAuth->setChecked(p.Pref_UseProxyAuthentication);
  txtProxyUsername->setText(p.Pref_ProxyUsername);
  txtProxyPassword->setText(QString::fromUtf8(p.Pref_ProxyPassword));
  chkShowDateColumns->setChecked(p.Pref_ShowDateColumns);
  chkShowWarning->setChecked(p.Pref_ShowWarning);
  // A fresh fill counts as untouched, so a password fetched after it may still fill the field.
  mPasswordEdited = false;
  // Enabling comes after the boxes are filled; with authentication on it may start a fetch of the
  // password.
  applyProxyEnabling();
  showPasswordKeeping();
  GUISet = false;
}

void winPrefs::showPasswordKeeping() {
  const bool kept = ProxyPasswordIsPersistent();
  labPasswordNote->setVisible(!kept);
  // The tooltip repeats the note on the field itself; an empty string removes it when the password
  // is kept.
  txtProxyPassword->setToolTip(kept ? QString() : labPasswordNote->text());
}

void winPrefs::fetchPasswordWhenNeeded() {
  // A password already known needs no query, so toggling the boxes does not ask the store each
  // time.
  if (ProxyPasswordIsKnown()) return;
  FetchProxyPassword(this, [this](const QByteArray& password) {
    // What the user typed meanwhile stands, and so does a password already in effect.
    if (mPasswordEdited || password.isEmpty() || !prefs().Pref_ProxyPassword.isEmpty()) return;
    txtProxyPassword->setText(QString::fromUtf8(password));
    // The fetched password also goes into the preference properties, so the next window is filled
    // with it directly.
    prefs().Pref_ProxyPassword = password;
  });
}

int64_t winPrefs::PortFromText(const QString& text) { return valInt(text); }

void winPrefs::GetGUI() {
  AppPrefs& p = prefs();
  p.Pref_UpdateCheck = chkUpdateCheck->isChecked();
  // The update and proxy values come from the same fields "Check now" uses, so OK stores exactly
  // what a check would have used.
  StoreUpdateCheckOptions(p, updateCheckFields());
  p.Pref_ShowDateColumns = chkShowDateColumns->isChecked();
  p.Pref_ShowWarning = chkShowWarning->isChecked();
  // Called after the date-column preference is stored, because the columns follow it.
  if (PrefsWindowHost* h = prefsWindowHost()) h->rebuildListColumns();
}

void winPrefs::btnOK_Action(QPushButton*) {
  GetGUI();
  // Written after GetGUI so the file holds the new values; accept then closes, which clears the
  // open-window pointer and deletes the window.
  if (PrefsWindowHost* h = prefsWindowHost()) h->writePreferences();
  accept();
}

// Nothing was copied back, so the preference properties stay as they were.
void winPrefs::btnCancel_Action(QPushButton*) { reject(); }

void winPrefs::chkShowWarning_Action(QCheckBox* box) {
  // Only the user unchecking the box asks. Refusing checks it again, which fires toggled once more
  // but returns here because the box is checked.
  if (GUISet || box->isChecked()) return;
  const QString text = QStringLiteral(
                           "If warnings are disabled, dates will be changed immediately after pressing the \"Go\" "
                           "button.") +
                       QString::fromLatin1(kLineEnd) + QString::fromLatin1(kLineEnd) +
                       QStringLiteral("Are you sure that this is what you want?");
  // The confirmation joins two sentences with two line ends between them; refusing it restores the
  // warning.
  if (!MessageService::confirm(text, this)) box->setChecked(true);
}

void winPrefs::btnCheckUpdate_Action(QPushButton*) {
  // The fields as they stand, without storing them.
  if (PrefsWindowHost* h = prefsWindowHost()) h->startUpdateCheck(false, updateCheckFields());
}

UpdateCheckOptions winPrefs::updateCheckFields() const {
  return {
      .UpdateCheckBeta = chkUpdateCheckBeta->isChecked(),
      .UseProxy = chkUseProxy->isChecked(),
      .ProxyIP = txtProxyIP->text(),
      .ProxyPort = PortFromText(txtProxyPort->text()),
      .UseProxyAuthentication = chkUseProxyAuth->isChecked(),
      .ProxyUsername = txtProxyUsername->text(),
      .ProxyPassword = txtProxyPassword->text().toUtf8(),
  };
}

// Either box changes which proxy fields can be used; the rule is the window's one.
void winPrefs::chkUseProxy_Action(QCheckBox*) { applyProxyEnabling(); }

void winPrefs::chkUseProxyAuth_Action(QCheckBox*) { applyProxyEnabling(); }

void winPrefs::applyProxyEnabling() {
  const bool proxy = chkUseProxy->isChecked();
  // Authentication fields need the proxy as well; unchecking the proxy disables them while the
  // authentication box keeps its state.
  const bool auth = proxy && chkUseProxyAuth->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{LabProxyIP, txtProxyIP, LabProxyPort, txtProxyPort, chkUseProxyAuth})
    w->setEnabled(proxy);
  for (QWidget* w :
       std::initializer_list<QWidget*>{labProxyUsername, txtProxyUsername, labProxyPassword, txtProxyPassword})
    w->setEnabled(auth);
  // Only when the password field can be used is the store asked for it.
  if (auth) fetchPasswordWhenNeeded();
}

void winPrefs::ShowWithin(QWidget* parent) { showAs(parent, Qt::WindowModal); }

void winPrefs::ShowOnItsOwn() {
  // With no window to sit over, a new preferences window takes the middle of the main screen.
  if (!mShownOnce) {
    // Only the first showing is centred; later showings keep where the window was. For an
    // available area of 1920x1040 the centre is (959, 519), and the rect's centre (177, 265) puts
    // the window at (782, 254).
    if (QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  showAs(nullptr, Qt::ApplicationModal);
}

void winPrefs::showAs(QWidget* parent, Qt::WindowModality modality) {
  // The place before any change, since hiding and reparenting may lose it.
  const QRect placed = geometry();
  if (parentWidget() != parent || windowModality() != modality) {
    // Parent and modality change only while the window is hidden; it keeps its place.
    hide();
    // Passing the current flags keeps the dialog flags, which setParent would otherwise reset.
    if (parentWidget() != parent) setParent(parent, windowFlags());
    setWindowModality(modality);
    setGeometry(placed);
  }
  fitToScreen(this);
  // The place the window must keep once shown.
  const QRect fitted = geometry();
  show();
  mShownOnce = true;
  // A dialog may be re-centred on its parent when shown; the caller's place holds.
  if (geometry().topLeft() != fitted.topLeft()) move(fitted.topLeft() - (geometry().topLeft() - pos()));
  // A reused window may sit behind others; it is brought to the front and given focus.
  raise();
  activateWindow();
}

winPrefs* winPrefsInstance() {
  QPointer<winPrefs>& w = openWindow();
  // Only a missing window is built, and its constructor fills it from the preference properties;
  // an open one keeps its edits.
  if (!w) w = new winPrefs;
  return w;
}

winPrefs* winPrefsIfOpen() { return openWindow().data(); }

}  // namespace tide

/*
 * Shows the About box as one shared window: AboutWindowInstance makes it on first use and returns
 * the same one while it is open, and AboutWindowIfOpen returns it or null. The constructor builds
 * the named controls from a table through AnchoredControls, binds them to members, styles them,
 * centres the window and binds Close Window in the menu bar. Show picks the tall layout with
 * scrolling credits or the short one without, fills the texts, fits the window to the screen and
 * brings it to the front. Closing drops the shared pointer so the next request makes a new window.
 */
#include "app/AboutWindow.h"

#include "mainwindow/MenuBar1.h"
#include "controls/ControlTable.h"
#include "controls/Resources.h"
#include "app/StatLabel.h"
#include "app/StyledTextArea.h"
#include "app/core/BuildSettings.h"
#include "update/core/AboutModule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

namespace tide {
namespace {

constexpr int kWidth = 284;
constexpr int kDesignHeight = 366;
constexpr int kHeightWithCredits = 366;
constexpr int kHeightWithoutCredits = 218;
constexpr int kCreditsTop = 132;

enum class Kind { Icon, Title, Line, Notice, Credits };

// The credits area keeps its designed distance to the bottom edge when the window's height changes.
// clang-format off
constexpr ControlRow<Kind> kControls[] = {
  {"AppIconCanvas", Kind::Icon, {110, 8, 64, 64}, kAnchorLT},
  {"StatAppName", Kind::Title, {20, 84, 244, 20}, kAnchorLT},
  {"StatAppVersion", Kind::Line, {20, 112, 244, 12}, kAnchorLT},
  {"EditAppCredits", Kind::Credits, {0, kCreditsTop, kWidth, 140}, kAnchorLTRB},
  {"StatAppCopyright", Kind::Notice, {20, 280, 244, 32}, kAnchorLT},
};
// clang-format on

QPointer<AboutWindow>& openWindow() {
  // The one open window; QPointer turns null by itself when the window is deleted.
  static QPointer<AboutWindow> w;
  return w;
}

QLabel* makeLabel(QWidget* parent, qreal points, bool bold, bool wrap) {
  QFont f = QApplication::font();
  f.setPointSizeF(points);
  f.setBold(bold);
  return makeStatLabel(parent, f, wrap);
}

// Makes the control for a table row by its kind; the icon is a bare widget painted through the
// event filter, and the null return covers a value outside the enum.
QWidget* makeControl(const ControlRow<Kind>& row, QWidget* parent) {
  switch (row.kind) {
    case Kind::Icon:
      return new QWidget(parent);
    case Kind::Title:
      return makeLabel(parent, 14, true, false);
    case Kind::Line:
      return makeLabel(parent, 10, false, false);
    case Kind::Notice:
      return makeLabel(parent, 10, false, true);
    case Kind::Credits:
      return new QTextEdit(parent);
  }
  return nullptr;
}

// A one-line label as tall as its font's line, so no row of the text is cut
// off, but never reaching into the control below it (at `limit`): when the
// line needs more room than there is, the font shrinks until it fits.
void fitLineHeight(QLabel* label, int limit) {
  // Worked example: the name label at y 84, with the version label at 112, has 28 pixels of room;
  // the font loses half a point while its line is taller than that, stopping at 6 points, and the
  // height becomes the line height, at least the label's own, at most 28.
  QFont f = label->font();
  const int room = limit - label->y();
  while (QFontMetrics(f).height() > room && f.pointSizeF() > 6) f.setPointSizeF(f.pointSizeF() - 0.5);
  label->setFont(f);
  label->resize(label->width(), std::min(room, std::max(label->height(), QFontMetrics(f).height())));
}

}  // namespace

// Joins with exactly one slash by trimming all trailing slashes from base and all leading ones
// from path: "a//" and "/b" give "a/b", and two empty strings give "/".
QString JoinAddress(const QString& base, const QString& path) {
  QString head = base;
  while (head.endsWith(u'/')) head.chop(1);
  QString tail = path;
  while (tail.startsWith(u'/')) tail.remove(0, 1);
  return head + u'/' + tail;
}

// The lines are joined with newlines; in the first two sections the font tag opens on one line and
// closes on a later one, so the markup only balances in the joined text.
QString CreditsText() {
  const QString site = QString::fromLatin1(WebsiteURL);
  const QStringList lines = {
      QStringLiteral("<b>Author:</b>"),
      QStringLiteral("<font size=\"10\">Orvanel, makers of small desktop tools"),
      QStringLiteral("   tidemarker@orvanel.example"),
      QStringLiteral("   ") + site + QStringLiteral("</font>"),
      QString(),
      QStringLiteral("<b>Tool Icons:</b>"),
      QStringLiteral("<font size=\"10\">The icons in Tidemarker are drawn by Orvanel for this program."),
      QStringLiteral("   ") + JoinAddress(site, QStringLiteral("artwork/")),
      QStringLiteral("   https://icons.orvanel.example/</font>"),
      QString(),
      QStringLiteral("<b>Disclaimer:</b>"),
      QStringLiteral("<font size=\"10\">TIDEMARKER COMES WITHOUT ANY WARRANTY OF ANY KIND, EXPRESS OR IMPLIED. "
                     "YOU USE IT AT YOUR OWN RISK: ITS MAKERS ARE NOT LIABLE FOR ANY LOSS OR DAMAGE, "
                     "DIRECT OR INDIRECT, THAT ARISES FROM ITS USE, ITS MISUSE OR THE INABILITY TO USE IT. "
                     "KEEP A COPY OF YOUR FILES BEFORE CHANGING THEIR DATES.</font>"),
  };
  return lines.join(u'\n');
}

AboutWindow::AboutWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kDesignHeight);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  // Built against the design size, which the window also has at this point, so every control
  // starts at its table position.
  const std::vector<QWidget*> made =
      (new AnchoredControls(this))->build(kControls, QSize(kWidth, kDesignHeight), makeControl);
  TIDE_BIND_CONTROL(made, AppIconCanvas);
  TIDE_BIND_CONTROL(made, StatAppName);
  TIDE_BIND_CONTROL(made, StatAppVersion);
  TIDE_BIND_CONTROL(made, EditAppCredits);
  TIDE_BIND_CONTROL(made, StatAppCopyright);

  AppIconCanvas->setFocusPolicy(Qt::NoFocus);
  AppIconCanvas->installEventFilter(this);
  // The name may grow down to the version label, and the version down to where the credits start.
  fitLineHeight(StatAppName, StatAppVersion->y());
  fitLineHeight(StatAppVersion, kCreditsTop);
  EditAppCredits->setReadOnly(true);
  EditAppCredits->setAcceptRichText(false);
  EditAppCredits->setLineWrapMode(QTextEdit::WidgetWidth);
  EditAppCredits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EditAppCredits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont f = QApplication::font();
  f.setPointSize(12);
  EditAppCredits->setFont(f);
  QPalette tp = EditAppCredits->palette();
  tp.setColor(QPalette::Base, Qt::white);
  tp.setColor(QPalette::Text, Qt::black);
  // The selection is not shown while the window is not active.
  tp.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  tp.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  EditAppCredits->setPalette(tp);

  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  AddMenuHandlers();
  show();
}

// The menu binding holds this window's pointer, so it is removed before the window goes.
AboutWindow::~AboutWindow() { MenuBar1()->unbind(this); }

void AboutWindow::AddMenuHandlers() {
  MenuBar1()->bindWindow(this, QStringLiteral("FileCloseWindow"), [this] { return FileCloseWindow_Action(); });
}

bool AboutWindow::FileCloseWindow_Action() {
  close();
  return true;
}

// The layout is set before fitToScreen so that it sees the final height.
void AboutWindow::Show(bool useCredits) {
  UseCredits = useCredits;
  SetupWindow();
  // On a screen shorter than the credits need, the window keeps to the free
  // area: the credits, which scroll, give the height.
  fitToScreen(this);
  show();
  raise();
  activateWindow();
}

void AboutWindow::SetupWindow() {
  setWindowTitle(QStringLiteral("About Tidemarker"));
  StatAppName->setText(QStringLiteral("Tidemarker"));
  StatAppVersion->setText(QStringLiteral("Version ") + AboutModule::VersionString(AboutModule::CurrentVersion(), true));
  StatAppCopyright->setText(AboutModule::CopyrightString());
  if (UseCredits) {
    SetCreditsFieldText(CreditsText(), true);
    StatAppCopyright->move(StatAppCopyright->x(), 280);
    EditAppCredits->setVisible(true);
    setFixedSize(kWidth, kHeightWithCredits);
  } else {
    EditAppCredits->setVisible(false);
    StatAppCopyright->move(StatAppCopyright->x(), kCreditsTop);
    setFixedSize(kWidth, kHeightWithoutCredits);
  }
}

void AboutWindow::SetCreditsFieldText(const QString& text, bool styled) {
  if (styled)
    ShowMarkup(EditAppCredits, text, MarkupKind::Credits);
  else
    ShowPlain(EditAppCredits, text);
}

// Only a bare Escape closes; Escape with any modifier, and every other key, go to the base class.
void AboutWindow::keyPressEvent(QKeyEvent* e) {
  // Escape leaves the box as Close Window does.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    FileCloseWindow_Action();
    return;
  }
  QWidget::keyPressEvent(e);
}

void AboutWindow::closeEvent(QCloseEvent* e) {
  // The base handler runs first so isAccepted reflects its answer; the pointer is cleared only if
  // this is still the shared window.
  QWidget::closeEvent(e);
  // Released once closed: the next command makes a new window, even before this one is deleted.
  if (e->isAccepted() && openWindow() == this) openWindow() = nullptr;
}

bool AboutWindow::eventFilter(QObject* watched, QEvent* e) {
  // Draws the icon for the canvas's paint event and returns true, so the canvas's own painting is
  // skipped.
  if (watched == AppIconCanvas && e->type() == QEvent::Paint) {
    QPainter painter(AppIconCanvas);
    resources::draw(&painter, AboutIcon(), QPoint(0, 0));
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

AboutWindow* AboutWindowInstance() {
  QPointer<AboutWindow>& w = openWindow();
  // Makes a new window when none is open or the last one was closed; otherwise returns the open
  // one unchanged.
  if (!w) w = new AboutWindow;
  return w;
}

AboutWindow* AboutWindowIfOpen() { return openWindow().data(); }

}  // namespace tide

/*
 * Builds the help window: one read-only text field anchored to every edge, filled with the
 * rendered help text or with a notice when the file is too large. Its bounds are read from and
 * written to the WindowSettings it was given, fitted to the screen on open and saved on close. One
 * window at a time is kept in a guarded pointer, which closing clears so that the next request
 * builds a new one. A menu handler for Close Window is bound on construction and unbound on
 * destruction.
 */
#include "app/winHelp.h"

#include "app/App.h"
#include "mainwindow/MenuBar1.h"
#include "controls/ControlTable.h"
#include "controls/Resources.h"
#include "app/StyledTextArea.h"
#include "prefs/Preferences.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QTextEdit>

namespace tide {
namespace {

// A function-local static, created on first use, so it exists before any window asks for it.
QPointer<winHelp>& openWindow() {
  static QPointer<winHelp> w;
  return w;
}

// Used both for the first size and as the size the anchored layout is designed against.
constexpr QSize kDesignedSize{400, 400};

enum class Kind { Text };

// The field reaches one pixel beyond every edge, so its border is not seen.
constexpr ControlRow<Kind> kControls[] = {{"HelpField", Kind::Text, {-1, -1, 402, 402}, kAnchorLTRB}};

}  // namespace

winHelp::winHelp(WindowSettings* bounds)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint),
      mBounds(bounds) {
  setObjectName(QStringLiteral("winHelp"));
  // Closing deletes the window; the guarded pointer then reads as null.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Help"));
  resize(kDesignedSize);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);

  const std::vector<QWidget*> made =
      (new AnchoredControls(this))->build(kControls, kDesignedSize, [](const ControlRow<Kind>&, QWidget* parent) {
        return new QTextEdit(parent);
      });
  TIDE_BIND_CONTROL(made, HelpField);
  HelpField->setReadOnly(true);
  // All styling comes from ShowMarkup, so the field does not take pasted rich text.
  HelpField->setAcceptRichText(false);
  HelpField->setLineWrapMode(QTextEdit::WidgetWidth);
  HelpField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  HelpField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont f = QApplication::font();
  f.setPointSize(12);
  HelpField->setFont(f);
  QPalette p = HelpField->palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  // The selection is not shown while the window is not active.
  p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  HelpField->setPalette(p);

  // Handlers are bound before the text is rendered and the bounds are applied.
  AddMenuHandlers();
  HelpField_Open(HelpField);
  Event_Open();
}

// The menu bar's handler captures this window and must not outlive it.
winHelp::~winHelp() { MenuBar1()->unbind(this); }

void winHelp::AddMenuHandlers() {
  MenuBar1()->bindWindow(this, QStringLiteral("FileCloseWindow"), [this] { return FileCloseWindow_Action(); });
}

bool winHelp::FileCloseWindow_Action() {
  close();
  return true;
}

void winHelp::HelpField_Open(QTextEdit* field) {
  const QString text = HelpText();
  // A page left empty would look like a missing help file.
  if (HelpTextTooLarge()) {
    ShowPlain(field, QStringLiteral("The help text is not shown: %1 is larger than %2 MiB.")
                         .arg(QDir::toNativeSeparators(HelpTextPath()))
                         .arg(MaxHelpTextBytes() >> 20));
    return;
  }
  ShowMarkup(field, text, MarkupKind::Help);
}

void winHelp::Event_Open() {
  // Fitted both before and after the stored bounds are applied, so bounds stored for another
  // screen size still land on the screen.
  fitToScreen(this);
  Preferences::ApplyWindowSettings(*mBounds, this);
  fitToScreen(this);
}

void winHelp::Event_Close() {
  // The normal bounds, also when the window is minimised or maximised.
  const QRect g = (isMinimized() || isMaximized()) ? normalGeometry() : geometry();
  *mBounds = WindowSettings{g.y(), g.x(), g.width(), g.height()};
}

void winHelp::keyPressEvent(QKeyEvent* e) {
  // Escape leaves the help as Close Window does, as it leaves every other window.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    e->accept();
    FileCloseWindow_Action();
    return;
  }
  QWidget::keyPressEvent(e);
}

void winHelp::closeEvent(QCloseEvent* e) {
  // The base handler decides acceptance; the bounds are saved only for a close that goes ahead.
  QWidget::closeEvent(e);
  if (!e->isAccepted()) return;
  Event_Close();
  // Cleared now, not at deletion, so a request made before the deferred delete builds a new
  // window.
  if (openWindow() == this) openWindow() = nullptr;
}

winHelp* winHelpInstance() {
  QPointer<winHelp>& w = openWindow();
  if (!w) {
    class App* app = App();
    // Static because the window keeps this pointer for its whole life.
    static WindowSettings noApp;
    w = new winHelp(app ? &app->Pref_WinHelp : &noApp);
  }
  return w;
}

winHelp* winHelpIfOpen() { return openWindow().data(); }

}  // namespace tide

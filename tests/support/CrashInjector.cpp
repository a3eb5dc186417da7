// Loaded into the real program with LD_PRELOAD by the crash tests. It makes
// a function of Qt that the program calls throw, and answers the crash
// window, printing what it saw on stderr:
//   TIDE_FAULT=menu   opening a web page throws, and Help > Visit Website is
//                     chosen once the main window is up (a menu handler fails);
//   TIDE_FAULT=openurl  opening a web page throws, nothing is chosen (a
//                       person chooses Help > Visit Website);
//   TIDE_FAULT=loop   starting the event loop throws (a failure outside any
//                     event handler).
//   TIDE_CLIPBOARD_FAULT=1  putting text on the clipboard throws as well (a
//                           failure inside the crash window);
//   TIDE_CRASH_ANSWER=close  the crash window's close button;
//   TIDE_CRASH_ANSWER=copy   "Send an error report", OK, and "Yes" to the
//                            copy on the clipboard when the post fails;
//   otherwise the crash window and the boxes are left to a person;
//   TIDE_CLOSE_MAIN_WINDOW=1  the main window is closed once it shows, as a
//                             person closes it (a start and quit).
// It prints "crash window" and the report when the crash window shows,
// "box: <title>" for every message box it answers, and "main window" once
// the main window shows (whatever the fault), for a test that waits for it.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <dlfcn.h>

#include <cstdio>
#include <stdexcept>

namespace {

QByteArray fault() { return qgetenv("TIDE_FAULT"); }

template <typename F>
F next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

void say(const QString& text) {
  fprintf(stderr, "%s\n", qPrintable(text));
  fflush(stderr);
}

void answerCrashWindow(QDialog* w) {
  say(QStringLiteral("crash window"));
  if (auto* report = w->findChild<QTextEdit*>(QStringLiteral("txtReport"))) say(report->toPlainText());
  say(QStringLiteral("end of report"));
  const QByteArray answer = qgetenv("TIDE_CRASH_ANSWER");
  if (answer == "close") w->close();
  if (answer != "copy") return;
  for (QRadioButton* r : w->findChildren<QRadioButton*>(QStringLiteral("radioAction")))
    if (r->property("index").toInt() == 1) r->click();
  // From an event of its own: the send's message box must find this timer free.
  if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnOK")))
    QMetaObject::invokeMethod(ok, &QPushButton::click, Qt::QueuedConnection);
}

void watch() {
  static bool menuChosen = false;
  static bool mainWindowTold = false;
  static QPointer<QDialog> crashWindow;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box && qgetenv("TIDE_CRASH_ANSWER") == "copy") {
      say(QStringLiteral("box: ") + box->windowTitle() + QStringLiteral(": ") + box->text());
      for (QAbstractButton* b : box->buttons())
        if (b->text().remove(u'&') == QLatin1String("Yes")) {
          b->click();
          return;
        }
      box->close();
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(top);
    if (dialog && dialog->windowTitle() == QLatin1String("Tidemarker - Exception") && crashWindow != dialog) {
      crashWindow = dialog;
      answerCrashWindow(dialog);
      return;
    }
    if (!mainWindowTold && qobject_cast<QMainWindow*>(top)) {
      mainWindowTold = true;
      say(QStringLiteral("main window"));
      if (qgetenv("TIDE_CLOSE_MAIN_WINDOW") == "1")
        QMetaObject::invokeMethod(top, &QWidget::close, Qt::QueuedConnection);
    }
    if (fault() == "menu" && !menuChosen && qobject_cast<QMainWindow*>(top)) {
      menuChosen = true;
      for (QWidget* w : QApplication::allWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w))
          for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("HelpVisitWebsite")) {
              // As when the user opens the menu: its items are enabled then.
              // From an event of its own: this timer cannot fire again while
              // the crash window's loop runs inside it.
              emit menu->aboutToShow();
              QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
              return;
            }
      return;
    }
  }
}

void startWatching() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, watch);
  timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startWatching)

bool QDesktopServices::openUrl(const QUrl& url) {
  if (fault() == "menu" || fault() == "openurl") throw std::runtime_error("the web page could not be opened");
  static const auto real = next<bool (*)(const QUrl&)>("_ZN16QDesktopServices7openUrlERK4QUrl");
  return real && real(url);
}

void QClipboard::setText(const QString& text, QClipboard::Mode mode) {
  if (qgetenv("TIDE_CLIPBOARD_FAULT") == "1") throw std::runtime_error("the clipboard could not be set");
  static const auto real =
      next<void (*)(QClipboard*, const QString&, QClipboard::Mode)>("_ZN10QClipboard7setTextERK7QStringNS_4ModeE");
  if (real) real(this, text, mode);
}

int QApplication::exec() {
  if (fault() == "loop") throw std::runtime_error("the event loop could not start");
  static const auto real = next<int (*)()>("_ZN12QApplication4execEv");
  return real ? real() : 1;
}

/*
 * Builds the splash window from a table of anchored controls, then fits the name's size, fills in
 * version and notice text and paints, all before the event loop runs. The constructor shows the
 * window and waits until it is exposed. Show later moves the labels to one of two sets of heights
 * and shows the window again. UpdateProgress sets and repaints the activity line and the bar
 * directly. The icon widget draws nothing itself: this window's event filter paints it.
 */
#include "app/WinSplash.h"

#include "app/StatLabel.h"
#include "controls/ControlTable.h"
#include "controls/Resources.h"
#include "update/core/AboutModule.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace tide {
namespace {

// Bounds of the name's point size tried by FitNameSize.
constexpr int kNameMaxPoints = 24;
constexpr int kNameMinPoints = 12;

// A point size of 0 or less keeps the application font's own size.
QFont systemFont(qreal points, bool bold) {
  QFont f = QApplication::font();
  if (points > 0) f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

// The small system font at its default size: a step below the system font.
QFont smallSystemFont(qreal points, bool bold) {
  QFont f = QApplication::font();
  // One point below the application font, never under 6: a 13-point font gives 12, a 6.5-point
  // font gives 6.
  f.setPointSizeF(points > 0 ? points : std::max<qreal>(6, f.pointSizeF() - 1));
  f.setBold(bold);
  return f;
}

enum class Kind { Icon, Name, Notice, Version, Progress, Activity };

// The activity line and the bar sit below the window until Show asks for them.
// clang-format off
constexpr ControlRow<Kind> kControls[] = {
  {"cvSplashIcon", Kind::Icon, {35, 35, 128, 128}, kAnchorLT},
  {"StatAppName", Kind::Name, {175, 35, 289, 46}, kAnchorLT},
  {"StatAppCopyright", Kind::Notice, {175, 131, 289, 32}, kAnchorLT},
  {"StatAppVersion", Kind::Version, {175, 93, 289, 21}, kAnchorLT},
  {"pProgress", Kind::Progress, {175, 258, 289, 20}, kAnchorLT},
  {"StatActivity", Kind::Activity, {175, 238, 289, 18}, kAnchorLT},
};
// clang-format on

QWidget* makeControl(const ControlRow<Kind>& row, QWidget* parent) {
  switch (row.kind) {
    case Kind::Icon:
      return new QWidget(parent);
    case Kind::Name:
      // Starts at 24 points; Event_Open then shrinks it to fit the name.
      return makeStatLabel(parent, systemFont(24, true), false);
    case Kind::Notice:
      return makeStatLabel(parent, smallSystemFont(0, false), true);
    case Kind::Version:
      return makeStatLabel(parent, smallSystemFont(12, true), false);
    case Kind::Progress:
      return new QProgressBar(parent);
    case Kind::Activity:
      return makeStatLabel(parent, smallSystemFont(0, true), false);
  }
  // Reached only for a value outside the enumeration.
  return nullptr;
}

// Top edges in pixels of each moved control for one layout; Show picks one of the two sets below.
struct Tops {
  int name, version, copyright, activity, progress;
};
// With the bar the labels move up, so the activity line and bar land inside the 200-pixel-high
// window.
constexpr Tops kWithProgress{14, 68, 104, 142, 161};
constexpr Tops kWithoutProgress{35, 93, 131, 236, 258};

}  // namespace

WinSplash::WinSplash() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("WinSplash"));
  // Closing the splash before the main window exists must not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(500, 200);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  // The window's fixed size is set first, since the anchored layout is built against size().
  const std::vector<QWidget*> made = (new AnchoredControls(this))->build(kControls, size(), makeControl);
  TIDE_BIND_CONTROL(made, cvSplashIcon);
  TIDE_BIND_CONTROL(made, StatAppName);
  TIDE_BIND_CONTROL(made, StatAppCopyright);
  TIDE_BIND_CONTROL(made, StatAppVersion);
  TIDE_BIND_CONTROL(made, pProgress);
  TIDE_BIND_CONTROL(made, StatActivity);

  cvSplashIcon->setFocusPolicy(Qt::NoFocus);
  // The icon's paint events reach eventFilter, which draws the picture.
  cvSplashIcon->installEventFilter(this);
  // A range of 0 to 0 makes the bar an indeterminate busy bar until UpdateProgress gives a
  // percentage.
  pProgress->setRange(0, 0);
  pProgress->setValue(0);
  pProgress->setTextVisible(false);
  pProgress->hide();
  StatActivity->hide();

  // Placed in the middle of the main screen, where a new window is expected.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  show();
  waitUntilExposed();
  // Called from the constructor, so WinSplash's own Event_Open runs here even where a subclass
  // overrides it.
  Event_Open();
}

void WinSplash::waitUntilExposed() {
  // The open event keeps the event loop from running, and a window is drawn
  // only once the window system has mapped it: give it a bounded moment.
  QElapsedTimer waited;
  waited.start();
  // Waits at most about one second in 5 ms steps. User input is excluded, so clicks made during
  // startup are not handled here.
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
}

int WinSplash::FitNameSize(int width, const std::function<int(int pointSize)>& measure) {
  int size = kNameMaxPoints;
  // Example: width 200 with widths 250 at 24, 210 at 23 and 190 at 22 points gives 22. If 13
  // points is still too wide, 12 is returned without being measured.
  while (measure(size) >= width) {
    --size;
    if (size <= kNameMinPoints) break;
  }
  return size;
}

void WinSplash::Event_Open() {
  // Paints the icon at once, since the event loop is not yet running.
  cvSplashIcon->repaint();
  const QString name = QStringLiteral("Tidemarker");
  QFont measured = StatAppName->font();
  // Measures a copy of the label's font, so the label keeps its font until the chosen size is set.
  const int size = FitNameSize(StatAppName->width(), [&](int points) {
    measured.setPointSize(points);
    return QFontMetrics(measured).horizontalAdvance(name);
  });
  QFont f = StatAppName->font();
  f.setPointSize(size);
  StatAppName->setFont(f);
  StatAppName->setText(name);
  StatAppVersion->setText(QStringLiteral("Version ") + AboutModule::VersionString(AboutModule::CurrentVersion(), true));
  StatAppCopyright->setText(AboutModule::CopyrightString());
}

void WinSplash::Show(bool withProgress) {
  // Both are hidden again until UpdateProgress shows them with a text.
  StatActivity->hide();
  pProgress->hide();
  const Tops& t = withProgress ? kWithProgress : kWithoutProgress;
  StatAppName->move(StatAppName->x(), t.name);
  StatAppVersion->move(StatAppVersion->x(), t.version);
  StatAppCopyright->move(StatAppCopyright->x(), t.copyright);
  StatActivity->move(StatActivity->x(), t.activity);
  pProgress->move(pProgress->x(), t.progress);
  show();
  waitUntilExposed();
}

void WinSplash::UpdateProgress(const QString& text, int64_t value) {
  StatActivity->setText(text);
  // Example: 250 shows a full bar on 0 to 100, and -5 gives -1 on a range of 0 to 0, an
  // indeterminate bar.
  const int v = static_cast<int>(std::clamp<int64_t>(value, -1, 100));
  pProgress->setRange(0, value >= 0 ? 100 : 0);
  pProgress->setValue(v);
  StatActivity->show();
  pProgress->show();
  // Repainted directly because the caller holds the main thread and the event loop would not paint
  // them.
  StatActivity->repaint();
  pProgress->repaint();
}

bool WinSplash::eventFilter(QObject* watched, QEvent* e) {
  if (watched == cvSplashIcon && e->type() == QEvent::Paint) {
    QPainter painter(cvSplashIcon);
    resources::draw(&painter, SplashIcon(), QPoint(0, 0));
    // Returning true ends the paint event, so the icon widget's own painting never runs.
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace tide

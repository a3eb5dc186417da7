/*
 * Builds and runs the crash dialog. The rows of kControls are turned into widgets by makeControl,
 * the window's members are looked up by row name in the built list, and the three radio buttons
 * are grouped by their member index. ShowError stores the system and stack lines, fills the
 * read-only report and runs the dialog modally. OK sends unless the first option is checked, then
 * always closes. SendReport sets mSending and mPost for the time of the post, so that closeEvent
 * and Escape stop the post instead of closing, and a failed send leads to offerCopy and the
 * clipboard.
 */
#include "crash/winErr.h"

#include "controls/ControlTable.h"
#include "controls/Resources.h"
#include "crash/core/CrashReport.h"
#include "crash/core/SystemModule.h"
#include "platform/MessageService.h"
#include "platform/core/LineEnd.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace tide {
namespace {

// A QPointer turns null when the window is destroyed, so instance() then makes a new window
// instead of handing out a dangling pointer.
QPointer<winErr> g_window;

// The design size is both the window's first size and the frame of the coordinates in kControls,
// and CreateControls passes it to build as such.
constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 548;

// The two-line header, drawn bold.
class HeaderCanvas : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont f = font();
    f.setBold(true);
    // The size is given in the design's points of 1/72 inch, which are pixels
    // on screen: at the system's 96 dpi the second line would not fit.
    f.setPixelSize(14);
    p.setFont(f);
    const QString text = winErr::HeaderText();
    const QFontMetrics m(f);
    // w is the width of the widest header line, measured line by line at the kLineEnd breaks.
    int w = 0;
    for (const QString& line : text.split(QLatin1String(kLineEnd))) w = std::max(w, m.horizontalAdvance(line));
    // With 10 pixels more than the widest line, no line wraps, so h is the height of the lines as
    // they stand: two here.
    const int h = m.boundingRect(QRect(0, 0, w + 10, 10000), Qt::TextWordWrap, text).height();
    // The block's height is the first line's baseline.
    p.drawText(QRect(0, h - m.ascent(), width(), 10000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  }
};

// The icon canvas: the About picture as its backdrop, nothing without one.
class IconCanvas : public QWidget {
public:
  using QWidget::QWidget;
  // Set by ShowError; until then it is null and the canvas paints nothing.
  Picture picture;

protected:
  void paintEvent(QPaintEvent*) override {
    if (picture.isNull()) return;
    QPainter p(this);
    resources::draw(&p, picture, QPoint(0, 0));
  }
};

// A small wheel that turns while it is shown.
class ProgressWheel : public QWidget {
public:
  explicit ProgressWheel(QWidget* parent) : QWidget(parent) {
    // Twelve spokes, one step every 80 ms: a full turn of the bright spoke takes 12 × 80 = 960 ms.
    mTimer.setInterval(80);
    QObject::connect(&mTimer, &QTimer::timeout, this, [this] {
      // mStep cycles through 0 to 11, one value per spoke.
      mStep = (mStep + 1) % 12;
      update();
    });
  }

protected:
  // The timer runs only while the wheel is shown, so a hidden wheel schedules no repaints.
  void showEvent(QShowEvent*) override { mTimer.start(); }
  void hideEvent(QHideEvent*) override { mTimer.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // r is half the shorter side: 8 for the table's 16 × 16 wheel.
    const double r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
      QColor c = palette().color(QPalette::WindowText);
      // Spoke mStep gets the faintest alpha, 0.15, and the spoke before it the full 1.0. With
      // mStep 3, spoke 2 gives (2 − 3 + 12) % 12 = 11, so 0.15 + 0.85 × 11 / 11 = 1.0, and spoke 3
      // gives 0, so 0.15.
      c.setAlphaF(0.15 + 0.85 * ((i - mStep + 12) % 12) / 11.0);
      // The pen is a quarter of the radius but at least 1.5 wide: 2 pixels for r = 8. The spoke
      // below runs from 0.45 r to 0.9 r, and the 30° turn after each of the 12 spokes closes the
      // circle.
      p.setPen(QPen(c, std::max(1.5, r / 4), Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
      p.rotate(30);
    }
  }

private:
  QTimer mTimer;
  int mStep = 0;
};

// The design's colours hold for an enabled control, in a window in front or
// behind; a disabled one keeps the style's disabled colours, so it looks disabled.
void setEnabledColour(QPalette& pal, QPalette::ColorRole role, const QColor& colour) {
  // The Disabled group is left untouched.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, role, colour);
}

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps a caption from being read as rich text, and no text interaction keeps labels
  // from taking the mouse or focus.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setTextInteractionFlags(Qt::NoTextInteraction);
  QPalette pal = l->palette();
  setEnabledColour(pal, QPalette::WindowText, Qt::black);
  l->setPalette(pal);
  return l;
}

void blackOnWhite(QWidget* w) {
  QPalette pal = w->palette();
  setEnabledColour(pal, QPalette::Base, Qt::white);
  setEnabledColour(pal, QPalette::Text, Qt::black);
  w->setPalette(pal);
}

}  // namespace

winErr* winErr::instance() {
  // The window is made without a parent.
  if (!g_window) g_window = new winErr();
  return g_window;
}

winErr* winErr::existing() { return g_window; }

QString winErr::HeaderText() {
  return QStringLiteral("Tidemarker encountered a problem and needs to close.") + QLatin1String(kLineEnd) +
         QStringLiteral("We are sorry for the invonvenience.");
}

winErr::winErr(QWidget* parent) : QDialog(parent) {
  Layout();
  CreateControls();
}

void winErr::Layout() {
  setWindowTitle(QStringLiteral("Exception"));
  // Title, system menu, minimise and close buttons; no maximise button is asked for.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // The window starts at the design size. The wide minimum and maximum let it shrink or grow to
  // almost any size.
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
}

namespace {

// The kind of widget makeControl builds for a row.
enum class Kind { Header, Icon, Label, SmallLabel, Radio, LineEdit, TextEdit, Button, Wheel };

// Short names for the anchor values the table's rows use.
constexpr unsigned LT = kAnchorLT, LTR = kAnchorLTR, LTRB = kAnchorLTRB, RB = kAnchorRB;

// clang-format off
constexpr ControlRow<Kind> kControls[] = {
  {"cvText1", Kind::Header, {96, 14, 484, 64}, LT},
  {"labTellUs", Kind::Label, {20, 88, 339, 20}, LT, "Please tell us about this problem."},
  {"radioAction", Kind::Radio, {30, 120, 297, 20}, LT, "Don't send an error report", nullptr, 0, 1},
  {"radioAction", Kind::Radio, {30, 143, 340, 20}, LT, "Send an error report (prepared automatically)", nullptr, 1, 2},
  {"radioAction", Kind::Radio, {30, 166, 340, 20}, LT, "Send the report and add your own feedback", nullptr, 2, 3},
  {"txtEmail", Kind::LineEdit, {40, 221, 259, 22}, LT, nullptr, nullptr, -1, 4},
  {"txtComment", Kind::TextEdit, {40, 270, 540, 65}, LTR, nullptr, nullptr, -1, 5},
  {"labEmail", Kind::SmallLabel, {40, 198, 193, 20}, LT, "(Optional) Your e-mail address:"},
  {"labComment", Kind::SmallLabel, {40, 247, 407, 20}, LT, "(Optional) Describe what you were doing at the time:"},
  {"btnOK", Kind::Button, {500, 508, 80, 22}, RB, "OK", nullptr, -1, 6},
  {"labEmail2", Kind::SmallLabel, {311, 221, 269, 20}, LT, "We will only e-mail you if we need more details."},
  {"AppIconCanvas", Kind::Icon, {20, 14, 64, 64}, LT},
  {"pwStatus", Kind::Wheel, {472, 514, 16, 16}, RB},
  {"txtReport", Kind::TextEdit, {40, 363, 540, 133}, LTRB, nullptr, nullptr, -1, 7},
  {"labReport", Kind::SmallLabel, {40, 340, 407, 20}, LT, "Report:"},
  {"labStatus", Kind::SmallLabel, {191, 510, 269, 20}, RB, "Sending report..."},
};
// clang-format on

QWidget* makeControl(const ControlRow<Kind>& row, QWidget* parent, const QFont& system, const QFont& small) {
  // A row without a caption gets an empty one.
  const QString caption = row.caption ? QString::fromUtf8(row.caption) : QString();
  switch (row.kind) {
    case Kind::Header:
    case Kind::Icon: {
      QWidget* w = row.kind == Kind::Header ? static_cast<QWidget*>(new HeaderCanvas(parent)) : new IconCanvas(parent);
      // The header and icon canvases take no focus, so Tab passes over them.
      w->setFocusPolicy(Qt::NoFocus);
      return w;
    }
    case Kind::Label:
    case Kind::SmallLabel:
      return makeLabel(caption, row.kind == Kind::Label ? system : small, parent);
    case Kind::Radio:
    case Kind::Button: {
      QAbstractButton* b = row.kind == Kind::Radio ? static_cast<QAbstractButton*>(new QRadioButton(caption, parent))
                                                   : new QPushButton(caption, parent);
      b->setFont(system);
      return b;
    }
    case Kind::LineEdit: {
      auto* e = new QLineEdit(parent);
      e->setFont(system);
      blackOnWhite(e);
      return e;
    }
    case Kind::TextEdit: {
      auto* e = new QTextEdit(parent);
      e->setFont(system);
      e->setAcceptRichText(false);
      e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      e->setTabChangesFocus(true);
      blackOnWhite(e);
      return e;
    }
    case Kind::Wheel:
      return new ProgressWheel(parent);
  }
  // Reached only for a value outside the enumeration; the caller then gets null.
  return nullptr;
}

}  // namespace

void winErr::CreateControls() {
  const QFont system = font();
  QFont small = system;
  // The small font is one point smaller when the font is sized in points (9 pt gives 8 pt),
  // otherwise one pixel smaller when sized in pixels. A size of 2 or less is kept as it is.
  if (small.pointSizeF() > 2)
    small.setPointSizeF(small.pointSizeF() - 1);
  else if (small.pixelSize() > 2)
    small.setPixelSize(small.pixelSize() - 1);

  // On a screen smaller than the report's design, the window keeps to the
  // free area and its controls scroll, so OK can always be reached.
  auto* anchors = new AnchoredControls(makeScrollingClient(this)->widget());
  // The loop below pairs made[i] with kControls[i], so it relies on made holding the rows' widgets
  // in table order.
  const std::vector<QWidget*> made = anchors->build(
      kControls, QSize(kDesignWidth, kDesignHeight),
      [&](const ControlRow<Kind>& row, QWidget* parent) { return makeControl(row, parent, system, small); });

  // The three radio rows share the name "radioAction", so they are taken by member index below
  // rather than by name.
  mCvText1 = controlNamed<QWidget>(made, "cvText1");
  // The header canvas lets the window's background show behind its text.
  mCvText1->setAttribute(Qt::WA_TranslucentBackground);
  mLabTellUs = controlNamed<QLabel>(made, "labTellUs");
  mTxtEmail = controlNamed<QLineEdit>(made, "txtEmail");
  mTxtComment = controlNamed<QTextEdit>(made, "txtComment");
  mLabEmail = controlNamed<QLabel>(made, "labEmail");
  mLabComment = controlNamed<QLabel>(made, "labComment");
  mBtnOK = controlNamed<QPushButton>(made, "btnOK");
  mLabEmail2 = controlNamed<QLabel>(made, "labEmail2");
  mAppIconCanvas = controlNamed<QWidget>(made, "AppIconCanvas");
  mPwStatus = controlNamed<QWidget>(made, "pwStatus");
  mTxtReport = controlNamed<QTextEdit>(made, "txtReport");
  mLabReport = controlNamed<QLabel>(made, "labReport");
  mLabStatus = controlNamed<QLabel>(made, "labStatus");

  mRadioGroup = new QButtonGroup(this);
  for (std::size_t i = 0; i < made.size(); ++i) {
    // The rows that give a member of 0 or more are the three radioAction rows, 0 to 2. The same
    // number is the button's id in the group and its slot in mRadioAction.
    const int index = kControls[i].member;
    if (index < 0) continue;
    auto* r = qobject_cast<QRadioButton*>(made[i]);
    r->setProperty("index", index);
    // In the group the three buttons exclude one another, so exactly one stays checked.
    mRadioGroup->addButton(r, index);
    mRadioAction[index] = r;
  }
  // The dialog starts on "send with feedback". setChecked emits no clicked signal, so
  // radioAction_Action does not run here. This matches the controls, which all start enabled, as
  // that option wants.
  mRadioAction[2]->setChecked(true);
  // Only the user's choice runs the rule: the button that became checked reports it.
  for (QRadioButton* r : mRadioAction) connect(r, &QRadioButton::clicked, this, [this, r] { radioAction_Action(r); });

  // OK is the default button, so Enter presses it from any field but the multi-line ones.
  mBtnOK->setDefault(true);
  mBtnOK->setAutoDefault(false);
  connect(mBtnOK, &QPushButton::clicked, this, [this] { btnOK_Action(mBtnOK); });
  // The wheel and the status text appear only while SendReport posts.
  mPwStatus->hide();
  mTxtReport->setReadOnly(true);
  mLabStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mLabStatus->hide();

  anchors->orderTabs(kControls, made);
  tabStopOnChecked(mRadioGroup);
  anchors->keepSqueezedMinimum();
}

// Checked from the last option to the first; with none checked the answer is DontSend.
int winErr::selectedOption() const {
  if (mRadioAction[2]->isChecked()) return CrashReport::SendWithFeedback;
  if (mRadioAction[1]->isChecked()) return CrashReport::SendReport;
  return CrashReport::DontSend;
}

// Reads the state of the whole group through selectedOption. Both sending options enable the
// e-mail fields; only the third also enables the comment.
void winErr::radioAction_Action(QRadioButton*) {
  const int option = selectedOption();
  const bool email = option != CrashReport::DontSend;
  const bool comment = option == CrashReport::SendWithFeedback;
  mLabEmail->setEnabled(email);
  mTxtEmail->setEnabled(email);
  mLabEmail2->setEnabled(email);
  mLabComment->setEnabled(comment);
  mTxtComment->setEnabled(comment);
}

void winErr::ShowError(const QStringList& systemInfo, const QStringList& callStack) {
  mSystemInfo = systemInfo;
  mCallStack = callStack;
  setWindowTitle(QStringLiteral("Tidemarker - Exception"));
  // The AppIconCanvas row is of Kind::Icon, which makeControl builds as an IconCanvas, so the cast
  // holds.
  static_cast<IconCanvas*>(mAppIconCanvas)->picture = AboutIcon();
  mAppIconCanvas->update();
  mTxtReport->setPlainText(CrashReport::ReportText(mSystemInfo, mCallStack, QString::fromLatin1(kLineEnd)));
  fitToScreen(this);
  // exec runs the dialog's own event loop and returns only once the window has closed.
  exec();
}

void winErr::btnOK_Action(QPushButton*) {
  // The window is the program's last word: whatever fails inside the send,
  // it still closes, so the program can end.
  try {
    // With the first option checked, nothing is posted and the window just closes.
    if (!mRadioAction[0]->isChecked()) SendReport();
  } catch (...) {
  }
  // SendReport has returned and mSending is false again, so closeEvent lets this close through.
  close();
}

void winErr::SendReport() {
  // The post waits inside an event loop, so a disabled OK keeps a second click from starting a
  // second post.
  mBtnOK->setEnabled(false);
  mPwStatus->show();
  // repaint draws at once, before the contact lines are built and the post starts, rather than at
  // a later pass of the event loop.
  mPwStatus->repaint();
  mLabStatus->show();
  mLabStatus->repaint();

  FormPostClient client;
  QString reply;
  bool sent = false;
  {
    mSending = true;
    mPost = &client;
    // Done clears mSending and mPost when the block is left, normally or by an exception. From
    // then on closeEvent and Escape no longer reach client, which lives until the end of the
    // method.
    struct Done {
      winErr* w;
      ~Done() {
        w->mSending = false;
        w->mPost = nullptr;
      }
    } done{this};
    try {
      // The contact lines are kept in mContactInfo so that offerCopy can put them in the clipboard
      // text.
      mContactInfo = CrashReport::ContactLines(selectedOption(), mTxtEmail->text(), mTxtComment->toPlainText());
      // The window's own client is passed, so that stop() through mPost reaches this very post.
      sent = SystemModule::SendFeedback(QStringLiteral("Crash Report"), mContactInfo, mSystemInfo, mCallStack, reply,
                                        &client);
    } catch (...) {
      // A post that failed in itself is a post that failed: the copy is offered.
      sent = false;
    }
  }
  if (sent) return;
  offerCopy(client, reply);
}

void winErr::offerCopy(const FormPostClient& client, const QString& reply) {
  try {
    MessageRequest box;
    box.title = QStringLiteral("Connection Error");
    box.text = QStringLiteral("Report could not be sent") + QLatin1String(kLineEnd) + QLatin1String(kLineEnd) +
               QStringLiteral("Would you like to send a copy of the report to the clipboard?");
    box.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    // Yes is the default; No is taken when the box is cancelled.
    box.defaultButton = 0;
    box.cancelButton = 1;
    box.icon = MessageIcon::Question;
    box.parent = this;
    // Any answer but Yes, index 0, ends here without a copy.
    if (MessageService::show(box) != 0) return;
    // The copy carries the error code, the HTTP status and the reply page as well, so it shows why
    // the post failed.
    QGuiApplication::clipboard()->setText(CrashReport::ClipboardText(
        mContactInfo, mSystemInfo, mCallStack, client.errorCode(), client.httpStatusCode(), reply));
    return;
  } catch (...) {
  }
  // The user asked for a copy and has none: they are told, rather than left
  // to paste something else later.
  try {
    MessageRequest box;
    box.title = QStringLiteral("Clipboard Error");
    box.text = QStringLiteral("The copy of the report could not be put on the clipboard.");
    box.icon = MessageIcon::Caution;
    box.parent = this;
    MessageService::show(box);
  } catch (...) {
  }
}

void winErr::closeEvent(QCloseEvent* event) {
  if (mSending) {
    // The window closes once the post has ended, which this brings about now.
    event->ignore();
    // Stopping makes the post end as a failed one. SendReport then runs on through offerCopy, and
    // OK's close() follows.
    if (mPost) mPost->stop();
    return;
  }
  QDialog::closeEvent(event);
}

void winErr::keyPressEvent(QKeyEvent* event) {
  // The window has no cancel button: Escape does not close it. During a post
  // it is the way out of a slow one, as the close button is.
  if (event->key() == Qt::Key_Escape) {
    // Accepting the key and not passing it on to QDialog keeps the dialog from being rejected.
    event->accept();
    if (mSending && mPost) mPost->stop();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tide

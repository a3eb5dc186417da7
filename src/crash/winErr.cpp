#include "crash/winErr.h"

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
#include <QResizeEvent>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace tide {
namespace {

QPointer<winErr> g_window;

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
    int w = 0;
    for (const QString& line : text.split(QLatin1String(kLineEnd))) w = std::max(w, m.horizontalAdvance(line));
    const int h = m.boundingRect(QRect(0, 0, w + 10, 10000), Qt::TextWordWrap, text).height();
    // The block's height is the first line's baseline.
    p.drawText(QRect(0, h - m.ascent(), width(), 10000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  }
};

// The icon canvas: the About picture as its backdrop, nothing without one.
class IconCanvas : public QWidget {
public:
  using QWidget::QWidget;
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
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % 12;
      update();
    });
  }

protected:
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 12; ++i) {
      QColor c = palette().color(QPalette::WindowText);
      c.setAlphaF(0.15 + 0.85 * ((i - step_ + 12) % 12) / 11.0);
      p.setPen(QPen(c, std::max(1.5, r / 4), Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
      p.rotate(30);
    }
  }

private:
  QTimer timer_;
  int step_ = 0;
};

// The design's colours hold for an enabled control, in a window in front or
// behind; a disabled one keeps the style's disabled colours, so it looks disabled.
void setEnabledColour(QPalette& pal, QPalette::ColorRole role, const QColor& colour) {
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, role, colour);
}

QLabel* makeLabel(const QString& text, const QString& name, const QFont& font, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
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
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
}

void winErr::CreateControls() {
  const QFont system = font();
  QFont small = system;
  if (small.pointSizeF() > 2)
    small.setPointSizeF(small.pointSizeF() - 1);
  else if (small.pixelSize() > 2)
    small.setPixelSize(small.pixelSize() - 1);

  cvText1_ = new HeaderCanvas(this);
  cvText1_->setObjectName(QStringLiteral("cvText1"));
  cvText1_->setGeometry(96, 14, 484, 64);
  cvText1_->setFocusPolicy(Qt::NoFocus);
  cvText1_->setAttribute(Qt::WA_TranslucentBackground);

  labTellUs_ =
      makeLabel(QStringLiteral("Please tell us about this problem."), QStringLiteral("labTellUs"), system, this);
  labTellUs_->setGeometry(20, 88, 339, 20);

  radioGroup_ = new QButtonGroup(this);
  const char* const captions[] = {"Don't send an error report", "Send an error report (prepared automatically)",
                                  "Send the report and add your own feedback"};
  const QRect places[] = {{30, 120, 297, 20}, {30, 143, 340, 20}, {30, 166, 340, 20}};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(captions[i]), this);
    r->setObjectName(QStringLiteral("radioAction"));
    r->setProperty("index", i);
    r->setFont(system);
    r->setGeometry(places[i]);
    radioGroup_->addButton(r, i);
    radioAction_[i] = r;
  }
  radioAction_[2]->setChecked(true);
  // Only the user's choice runs the rule: the button that became checked reports it.
  for (QRadioButton* r : radioAction_) connect(r, &QRadioButton::clicked, this, [this, r] { radioAction_Action(r); });

  txtEmail_ = new QLineEdit(this);
  txtEmail_->setObjectName(QStringLiteral("txtEmail"));
  txtEmail_->setFont(system);
  txtEmail_->setGeometry(40, 221, 259, 22);
  blackOnWhite(txtEmail_);

  txtComment_ = new QTextEdit(this);
  txtComment_->setObjectName(QStringLiteral("txtComment"));
  txtComment_->setFont(system);
  txtComment_->setAcceptRichText(false);
  txtComment_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtComment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtComment_->setTabChangesFocus(true);
  txtComment_->setGeometry(40, 270, 540, 65);
  blackOnWhite(txtComment_);

  labEmail_ = makeLabel(QStringLiteral("(Optional) Your e-mail address:"), QStringLiteral("labEmail"), small, this);
  labEmail_->setGeometry(40, 198, 193, 20);
  labComment_ = makeLabel(QStringLiteral("(Optional) Describe what you were doing at the time:"),
                          QStringLiteral("labComment"), small, this);
  labComment_->setGeometry(40, 247, 407, 20);

  btnOK_ = new QPushButton(QStringLiteral("OK"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setFont(system);
  btnOK_->setDefault(true);
  btnOK_->setAutoDefault(false);
  btnOK_->setGeometry(500, 508, 80, 22);
  connect(btnOK_, &QPushButton::clicked, this, [this] { btnOK_Action(btnOK_); });

  labEmail2_ = makeLabel(QStringLiteral("We will only e-mail you if we need more details."),
                         QStringLiteral("labEmail2"), small, this);
  labEmail2_->setGeometry(311, 221, 269, 20);

  appIconCanvas_ = new IconCanvas(this);
  appIconCanvas_->setObjectName(QStringLiteral("AppIconCanvas"));
  appIconCanvas_->setGeometry(20, 14, 64, 64);
  appIconCanvas_->setFocusPolicy(Qt::NoFocus);

  pwStatus_ = new ProgressWheel(this);
  pwStatus_->setObjectName(QStringLiteral("pwStatus"));
  pwStatus_->setGeometry(472, 514, 16, 16);
  pwStatus_->hide();

  txtReport_ = new QTextEdit(this);
  txtReport_->setObjectName(QStringLiteral("txtReport"));
  txtReport_->setFont(system);
  txtReport_->setReadOnly(true);
  txtReport_->setAcceptRichText(false);
  txtReport_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtReport_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtReport_->setTabChangesFocus(true);
  txtReport_->setGeometry(40, 363, 540, 133);
  blackOnWhite(txtReport_);

  labReport_ = makeLabel(QStringLiteral("Report:"), QStringLiteral("labReport"), small, this);
  labReport_->setGeometry(40, 340, 407, 20);

  labStatus_ = makeLabel(QStringLiteral("Sending report..."), QStringLiteral("labStatus"), small, this);
  labStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labStatus_->setGeometry(191, 510, 269, 20);
  labStatus_->hide();

  setTabOrder(radioAction_[0], radioAction_[1]);
  setTabOrder(radioAction_[1], radioAction_[2]);
  setTabOrder(radioAction_[2], txtEmail_);
  setTabOrder(txtEmail_, txtComment_);
  setTabOrder(txtComment_, btnOK_);
  setTabOrder(btnOK_, txtReport_);
}

int winErr::selectedOption() const {
  if (radioAction_[2]->isChecked()) return CrashReport::SendWithFeedback;
  if (radioAction_[1]->isChecked()) return CrashReport::SendReport;
  return CrashReport::DontSend;
}

void winErr::radioAction_Action(QRadioButton*) {
  const int option = selectedOption();
  const bool email = option != CrashReport::DontSend;
  const bool comment = option == CrashReport::SendWithFeedback;
  labEmail_->setEnabled(email);
  txtEmail_->setEnabled(email);
  labEmail2_->setEnabled(email);
  labComment_->setEnabled(comment);
  txtComment_->setEnabled(comment);
}

void winErr::ShowError(const QStringList& systemInfo, const QStringList& callStack) {
  mSystemInfo = systemInfo;
  mCallStack = callStack;
  setWindowTitle(QStringLiteral("Tidemarker - Exception"));
  static_cast<IconCanvas*>(appIconCanvas_)->picture = AboutIcon();
  appIconCanvas_->update();
  txtReport_->setPlainText(CrashReport::ReportText(mSystemInfo, mCallStack, QString::fromLatin1(kLineEnd)));
  exec();
}

void winErr::btnOK_Action(QPushButton*) {
  if (!radioAction_[0]->isChecked()) SendReport();
  close();
}

void winErr::SendReport() {
  btnOK_->setEnabled(false);
  pwStatus_->show();
  pwStatus_->repaint();
  labStatus_->show();
  labStatus_->repaint();

  mContactInfo = CrashReport::ContactLines(selectedOption(), txtEmail_->text(), txtComment_->toPlainText());
  FormPostClient client;
  QString reply;
  bool sent = false;
  {
    // The window stays open until the post has ended, whatever ends it.
    sending_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{sending_};
    sent = SystemModule::SendFeedback(QStringLiteral("Crash Report"), mContactInfo, mSystemInfo, mCallStack, reply,
                                      &client);
  }
  if (sent) return;

  MessageRequest box;
  box.title = QStringLiteral("Connection Error");
  box.text = QStringLiteral("Report could not be sent") + QLatin1String(kLineEnd) + QLatin1String(kLineEnd) +
             QStringLiteral("Would you like to send a copy of the report to the clipboard?");
  box.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
  box.defaultButton = 0;
  box.cancelButton = 1;
  box.icon = MessageIcon::Question;
  box.parent = this;
  if (MessageService::show(box) != 0) return;
  QGuiApplication::clipboard()->setText(CrashReport::ClipboardText(mContactInfo, mSystemInfo, mCallStack,
                                                                   client.errorCode(), client.httpStatusCode(), reply));
}

void winErr::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int dw = event->size().width() - kDesignWidth;
  const int dh = event->size().height() - kDesignHeight;
  txtComment_->setGeometry(40, 270, std::max(0, 540 + dw), 65);
  txtReport_->setGeometry(40, 363, std::max(0, 540 + dw), std::max(0, 133 + dh));
  btnOK_->move(500 + dw, 508 + dh);
  pwStatus_->move(472 + dw, 514 + dh);
  labStatus_->move(191 + dw, 510 + dh);
}

void winErr::closeEvent(QCloseEvent* event) {
  if (sending_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void winErr::keyPressEvent(QKeyEvent* event) {
  // The window has no cancel button: Escape neither closes it nor stops a post.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tide

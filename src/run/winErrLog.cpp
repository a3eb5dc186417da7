#include "run/winErrLog.h"

#include <QKeyEvent>
#include <algorithm>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

namespace tide {
namespace {
QPointer<winErrLog> g_current;

constexpr int kMargin = 20;
constexpr int kTextTop = 46;
constexpr int kTextBottomGap = 52;  // 12 px to the button, 20 px button, 20 px margin
}  // namespace

winErrLog* winErrLog::instance() {
  if (!g_current || g_current->closed_) g_current = new winErrLog();
  return g_current;
}

winErrLog::winErrLog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Error Log"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  resize(600, 400);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  CreateControls();
}

void winErrLog::CreateControls() {
  labErr_ = new QLabel(QStringLiteral("The following Errors occured while applying the date changes:"), this);
  labErr_->setObjectName(QStringLiteral("labErr"));
  labErr_->setTextFormat(Qt::PlainText);
  labErr_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  labErr_->setTextInteractionFlags(Qt::NoTextInteraction);
  labErr_->setGeometry(20, 14, 560, 20);

  txtErr_ = new QPlainTextEdit(this);
  txtErr_->setObjectName(QStringLiteral("txtErr"));
  txtErr_->setReadOnly(true);
  txtErr_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtErr_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtErr_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QPalette palette = txtErr_->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  txtErr_->setPalette(palette);
  txtErr_->setGeometry(20, 46, 560, 302);

  pushButton1_ = new QPushButton(QStringLiteral("Dismiss"), this);
  pushButton1_->setObjectName(QStringLiteral("PushButton1"));
  pushButton1_->setDefault(true);
  pushButton1_->setGeometry(500, 360, 80, 20);
  connect(pushButton1_, &QPushButton::clicked, this, &winErrLog::PushButton1_Action);

  setTabOrder(txtErr_, pushButton1_);
}

void winErrLog::ShowErrors(const QStringList& messages) {
  // One line per message, each ending with a line end. The text is set in one
  // go: appending message by message is quadratic in the text's length.
  QString text;
  qsizetype size = 0;
  for (const QString& m : messages) size += m.size() + 1;
  text.reserve(size);
  for (const QString& m : messages) {
    text += m;
    text += u'\n';
  }
  txtErr_->setPlainText(text);
  exec();
}

void winErrLog::PushButton1_Action() { close(); }

void winErrLog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Only the text follows the window; heading and button keep their places.
  const QSize s = event->size();
  txtErr_->setGeometry(kMargin, kTextTop, std::max(0, s.width() - 2 * kMargin),
                       std::max(0, s.height() - kTextTop - kTextBottomGap));
}

void winErrLog::keyPressEvent(QKeyEvent* event) {
  // The button is no cancel button: Escape does not close the window.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void winErrLog::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

}  // namespace tide

#include "run/winErrLog.h"

#include "platform/core/FreedMemory.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>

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

  // Read-only, lines wrapped at its width, a vertical scroll bar only.
  txtErr_ = new TextLinesView(this);
  txtErr_->setObjectName(QStringLiteral("txtErr"));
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

void winErrLog::ShowErrors(TextLines messages) {
  // One line per message; the text area lays out only the lines it shows.
  txtErr_->setLines(std::move(messages));
  QPointer<winErrLog> self(this);
  exec();  // deletes a closed window, and the lines with it
  if (self) txtErr_->setLines(TextLines());
  returnFreedMemory();
}

void winErrLog::ShowErrors(const QStringList& messages) { ShowErrors(TextLines::fromStringList(messages)); }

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

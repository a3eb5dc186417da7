#include "run/winErrLog.h"

#include "controls/ControlTable.h"
#include "platform/core/FreedMemory.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <memory>

namespace tide {
namespace {
QPointer<winErrLog> g_current;

constexpr QSize kDesignedSize{600, 400};

enum class Kind { Heading, Lines, Button };

// Only the text follows the window; heading and button keep their places.
// clang-format off
constexpr ControlRow<Kind> kControls[] = {
  {"labErr", Kind::Heading, {20, 14, 560, 20}, kAnchorLT, "The following Errors occured while applying the date changes:"},
  {"txtErr", Kind::Lines, {20, 46, 560, 302}, kAnchorLTRB},
  {"PushButton1", Kind::Button, {500, 360, 80, 20}, kAnchorLT, "Dismiss"},
};
// clang-format on

QWidget* makeControl(const ControlRow<Kind>& row, QWidget* parent) {
  const QString caption = row.caption ? QString::fromUtf8(row.caption) : QString();
  switch (row.kind) {
    case Kind::Heading:
      return new QLabel(caption, parent);
    case Kind::Lines:
      return new TextLinesView(parent);
    case Kind::Button:
      return new QPushButton(caption, parent);
  }
  return nullptr;
}

}  // namespace

winErrLog* winErrLog::instance() {
  if (!g_current || g_current->mClosed) g_current = new winErrLog();
  return g_current;
}

winErrLog::winErrLog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Error Log"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  resize(kDesignedSize);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  CreateControls();
}

void winErrLog::CreateControls() {
  // On a screen too small for its heading and button, the window keeps to
  // the free area and its controls scroll, so Dismiss can always be reached.
  auto* anchors = new AnchoredControls(makeScrollingClient(this)->widget());
  const std::vector<QWidget*> made = anchors->build(kControls, kDesignedSize, makeControl);
  anchors->keepSqueezedMinimum();
  mLabErr = controlNamed<QLabel>(made, "labErr");
  mTxtErr = controlNamed<TextLinesView>(made, "txtErr");
  mPushButton1 = controlNamed<QPushButton>(made, "PushButton1");

  mLabErr->setTextFormat(Qt::PlainText);
  mLabErr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  mLabErr->setTextInteractionFlags(Qt::NoTextInteraction);

  // Read-only, lines wrapped at its width, a vertical scroll bar only.
  QPalette palette = mTxtErr->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  mTxtErr->setPalette(palette);

  mPushButton1->setDefault(true);
  connect(mPushButton1, &QPushButton::clicked, this, &winErrLog::PushButton1_Action);

  setTabOrder(mTxtErr, mPushButton1);
}

void winErrLog::ShowErrors(TextLines messages) {
  // One line per message; the text area lays out only the lines it shows.
  mTxtErr->setLines(std::move(messages));
  fitToScreen(this);
  exec();  // deletes a closed window; its lines went when it closed (done)
}

void winErrLog::ShowErrors(const QStringList& messages) { ShowErrors(TextLines::fromStringList(messages)); }

void winErrLog::PushButton1_Action() { close(); }

void winErrLog::keyPressEvent(QKeyEvent* event) {
  // Escape leaves the log as "Dismiss" does (the button keeps its designed
  // roles; QDialog's own Escape would only reject).
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    PushButton1_Action();
    return;
  }
  QDialog::keyPressEvent(event);
}

void winErrLog::done(int result) {
  mClosed = true;
  // A million lines take a while to free, and their memory longer to go back
  // to the system: both happen on a thread of their own, so the window the
  // user returns to answers at once.
  auto lines = std::make_shared<TextLines>(mTxtErr->takeLines());
  returnFreedMemory([lines = std::move(lines)]() mutable { lines.reset(); });
  QDialog::done(result);
}

}  // namespace tide

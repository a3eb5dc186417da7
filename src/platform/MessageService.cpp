#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace tide {
namespace {
MessageService::Responder& responder() {
  static MessageService::Responder r;
  return r;
}

QMessageBox::Icon toQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Note:
      return QMessageBox::Information;
    case MessageIcon::Caution:
      return QMessageBox::Warning;
    case MessageIcon::Stop:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// The box sizes itself to its main text and wraps the explanation at that
// width, which can split a short line such as "New version: 1.4.0 Dev3
// (Build 95)" in two. Each line gets the width it needs, up to half the
// screen; only a longer one still wraps.
void keepLinesWhole(QLabel* label, const QString& text) {
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  const QScreen* screen = label->screen();
  const int cap = screen ? screen->availableGeometry().width() / 2 : widest;
  label->setMinimumWidth(std::min(widest + 2 * label->margin(), cap));
}
}  // namespace

int MessageService::show(const MessageRequest& request) {
  if (responder()) return responder()(request);
  QMessageBox box(request.parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(request.title);
  box.setText(request.text);
  if (!request.explanation.isEmpty()) {
    box.setInformativeText(request.explanation);
    // The explanation may carry text from outside: never read it as markup.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      label->setTextFormat(Qt::PlainText);
      keepLinesWhole(label, request.explanation);
    }
  }
  box.setIcon(toQt(request.icon));
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < request.buttons.size(); ++i) {
    // A default button that also answers Escape ("OK" alone in spirit) keeps its place as an accepting button.
    const bool rejects = i == request.cancelButton && i != request.defaultButton;
    auto role = rejects ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    buttons.append(box.addButton(request.buttons[i], role));
  }
  if (request.defaultButton >= 0 && request.defaultButton < buttons.size())
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[request.defaultButton]));
  if (request.cancelButton >= 0 && request.cancelButton < buttons.size())
    box.setEscapeButton(buttons[request.cancelButton]);
  box.exec();
  const int index = static_cast<int>(buttons.indexOf(box.clickedButton()));
  return index >= 0 ? index : request.cancelButton;
}

MessageService::Responder MessageService::setResponder(Responder r) {
  Responder previous = std::move(responder());
  responder() = std::move(r);
  return previous;
}

void MessageService::inform(const QString& text, const QString& title, QWidget* parent) {
  MessageRequest r;
  r.title = title;
  r.text = text;
  r.parent = parent;
  show(r);
}

void MessageService::warn(const QString& text, QWidget* parent) {
  MessageRequest r;
  r.title = QStringLiteral("Warning");
  r.text = text;
  r.parent = parent;
  show(r);
}

}  // namespace tide

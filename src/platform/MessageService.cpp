#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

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
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
      label->setTextFormat(Qt::PlainText);
  }
  box.setIcon(toQt(request.icon));
  QList<QAbstractButton*> buttons;
  for (int i = 0; i < request.buttons.size(); ++i) {
    auto role = i == request.cancelButton ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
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

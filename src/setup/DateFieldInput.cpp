/*
 * Takes the absolute date field's text into a date and, when asked, shows the parser's refusal
 * message in a modal stop box titled "Error".
 */
#include "setup/DateFieldInput.h"

#include "platform/MessageService.h"
#include "setup/core/DateText.h"

namespace tide {

bool takeDateFieldText(const QString& text, DateValue& d, bool showErrors, QWidget* parent) {
  QString message;
  if (takeAbsoluteDate(text, d, &message) == DateFieldResult::Taken) return true;
  if (showErrors) {
    MessageRequest r;
    r.title = QStringLiteral("Error");
    r.text = message;
    r.icon = MessageIcon::Stop;
    r.parent = parent;
    MessageService::show(r);
  }
  return false;
}

}  // namespace tide

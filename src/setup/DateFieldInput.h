#pragma once
// The absolute date field's text taken into the window's date, with the
// refusal explained in an "Error" box when the caller asks for it.
#include "platform/core/DateValue.h"

#include <QString>

class QWidget;

namespace tide {

// Takes `text` into `d` (only its year, month and day change). On refusal
// `d` is untouched and, when `showErrors` is set, a modal box titled "Error"
// with the stop icon says why. True when the date was taken.
bool takeDateFieldText(const QString& text, DateValue& d, bool showErrors, QWidget* parent = nullptr);

}  // namespace tide

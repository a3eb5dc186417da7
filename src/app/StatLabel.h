#pragma once
// The splash and About windows' text lines: centred plain text in black,
// whatever the palette, since both windows draw on white. Each window's
// control table names and places them.
#include <QFont>

class QLabel;
class QWidget;

namespace tide {

QLabel* makeStatLabel(QWidget* parent, const QFont& font, bool wrap);

}  // namespace tide

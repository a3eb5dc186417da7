#pragma once
// The splash and About windows' text lines: centred plain text in black,
// whatever the palette, since both windows draw on white.
#include <QFont>
#include <QRect>

class QLabel;
class QWidget;

namespace tide {

QLabel* makeStatLabel(QWidget* parent, const char* name, const QRect& geometry, const QFont& font, bool wrap);

}  // namespace tide

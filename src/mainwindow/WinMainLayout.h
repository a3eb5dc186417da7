#pragma once
// The main window's designed controls in creation order, in the table every
// window builds itself from (controls/ControlTable.h): kind, rectangle in
// window client coordinates, anchored edges, parent, radio member, tab place
// and designed values.
#include "controls/ControlTable.h"

#include <QSize>
#include <QString>
#include <span>

namespace tide::layout {

enum class Kind {
  GroupBox,
  CheckBox,
  Canvas,  // transparent area that groups radio buttons and carries a help tag
  TextField,
  NumberField,
  PictureButton,
  UpDown,
  Label,
  Radio,
  PushButton,
  ListBox,
  ProgressBar,
};

using Row = ControlRow<Kind>;

// The designed client size of the window, without its menu bar.
inline constexpr QSize kDesignedClientSize{758, 687};

std::span<const Row> controls();

// Help tag shown for a control: the title, an empty line and the text.
QString helpTag(const Row& row);

}  // namespace tide::layout

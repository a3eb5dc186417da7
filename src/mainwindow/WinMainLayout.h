#pragma once
// The main window's designed controls in creation order: kind, parent,
// rectangle in window client coordinates, anchored edges, tab position and
// designed values. The window builds itself from this table and keeps each
// control anchored with the controls' one resize rule (controls/ControlTable.h).
#include <QRect>
#include <QSize>
#include <QString>
#include <span>

class QWidget;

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

struct DesignedControl {
  const char* name;
  int member;  // radio-set member index, -1 for other controls
  Kind kind;
  const char* parent;            // nullptr: the window's client area
  int left, top, width, height;  // window client coordinates
  unsigned anchors;              // tide::Anchor edges
  int tab;                       // order among the children of one parent; only the order counts
  const char* caption;           // caption or designed text; nullptr for none
  bool checked;                  // check boxes and radio members
  bool enabled;
  const char* helpTitle;  // nullptr: no help tag
  const char* helpText;   // nullptr: the help tag is the title alone
};

// The designed client size of the window, without its menu bar.
inline constexpr QSize kDesignedClientSize{758, 687};

std::span<const DesignedControl> controls();
const DesignedControl* find(const char* name, int member = -1);

// Help tag shown for a control: the title, an empty line and the text.
QString helpTag(const DesignedControl& design);

// Rectangle of a control in its parent's coordinates at the designed size.
QRect designedRectInParent(const DesignedControl& design);
QSize designedSize(const char* parentName);  // nullptr: the client area

}  // namespace tide::layout

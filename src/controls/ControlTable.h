#pragma once
// A window's controls as a table: each row names a control, says which kind
// of control the window makes for it, where it sits at the window's designed
// size (in the window's coordinates, also inside a group), which of its
// edges keep their distance to its parent's edges, its place in the tab order
// and its designed values. One rule places an anchored control for its
// parent's size now, and `AnchoredControls` applies it whenever the window
// changes size.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

class QButtonGroup;
class QScrollArea;

namespace tide {

enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
inline constexpr unsigned kAnchorLT = AnchorLeft | AnchorTop;
inline constexpr unsigned kAnchorTR = AnchorTop | AnchorRight;
inline constexpr unsigned kAnchorLB = AnchorLeft | AnchorBottom;
inline constexpr unsigned kAnchorRB = AnchorRight | AnchorBottom;
inline constexpr unsigned kAnchorLTR = AnchorLeft | AnchorTop | AnchorRight;
inline constexpr unsigned kAnchorLTRB = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;

// One row of a window's table; `Kind` is the window's own list of what it
// makes. The designed values after `parent` are there for the window's own
// make function to apply; a table that needs none leaves them out.
template <class Kind>
struct ControlRow {
  const char* name;
  Kind kind;
  QRect rect;  // in the window's coordinates at the designed size
  unsigned anchors;
  const char* caption = nullptr;  // caption or designed text; nullptr for none
  const char* parent = nullptr;   // an earlier row's name; nullptr: the window
  int member = -1;                // a radio set's member, its rows sharing the set's name; -1: none
  int tab = 0;                    // place among its parent's children in the tab order; only the order counts
  bool checked = false;           // check boxes and radio members
  bool enabled = true;
  const char* helpTitle = nullptr;  // the help tag shown over the control; nullptr: none
  const char* helpText = nullptr;   // below the title; nullptr: the tag is the title alone
};

// One control among its parent's children: where it is designed, which
// edges are anchored, and the least size it keeps where it stretches, on top
// of the quarter of its designed length it keeps anyway (none on an axis of
// 0 or less).
struct Sibling {
  QRect designed;
  unsigned anchors;
  QSize least{};
};

// The rectangles of a parent's children once the parent is `parentNow`. At
// or above the designed size on an axis every control follows its anchors:
// an edge anchored alone keeps its distance to the parent's edge, two opposite
// anchored edges keep both (the control stretches), no anchor on an axis keeps
// the position. Below it the anchors are followed as long as every shown
// control stays inside the parent, clear of the neighbours it was clear of,
// and a stretching control keeps a quarter of its designed length and its
// least size; where they cannot be, the empty space between the controls
// that keep their length gives instead: every gap across the parent shrinks
// by the same share, down to a fifth of itself, stretching controls with it.
// Below that the anchors take the rest: the parent is then smaller than its
// controls need. With `anchorsOnly` the anchors are followed whatever the size.
std::vector<QRect> placeSiblings(const std::vector<Sibling>& siblings, QSize designedParent, QSize parentNow,
                                 bool anchorsOnly = false);

// Keeps placed controls anchored: a child of the window it watches, it places
// the controls again each time that window changes size.
class AnchoredControls : public QObject {
public:
  explicit AnchoredControls(QWidget* window);

  // Puts the control at its designed rectangle (in its parent's coordinates)
  // and keeps it anchored to its parent from now on. A control anchored to
  // the left and the top only moves only while its parent is smaller than
  // its design, and once the window has placed it itself it is left there.
  void place(QWidget* control, const QRect& designed, unsigned anchors, QSize designedParent);

  // A placed control that stretches keeps at least this size below its
  // design where that is more than the quarter of its designed length (0 on
  // an axis: the quarter alone). The squeezed minimum grows with it: call
  // keepSqueezedMinimum again.
  void keepAtLeast(QWidget* control, QSize least);

  // Makes each row's control with `make(row, parent)` in the table's order,
  // names and places it; returns them in that order. `designedSize` is the
  // window's designed size.
  template <class Rows, class Make>
  std::vector<QWidget*> build(const Rows& rows, QSize designedSize, Make make) {
    std::vector<QWidget*> made;
    made.reserve(std::size(rows));
    for (const auto& row : rows) {
      QWidget* parent = static_cast<QWidget*>(this->parent());
      QRect designed = row.rect;
      QSize designedParent = designedSize;
      if (row.parent) {
        std::size_t i = 0;
        while (i < made.size() && std::strcmp(std::data(rows)[i].name, row.parent) != 0) ++i;
        if (i == made.size()) qFatal("The table has no control \"%s\" before \"%s\"", row.parent, row.name);
        parent = made[i];
        designed.translate(-std::data(rows)[i].rect.topLeft());
        designedParent = std::data(rows)[i].rect.size();
      }
      QWidget* w = make(row, parent);
      w->setObjectName(QString::fromUtf8(row.name));
      place(w, designed, row.anchors, designedParent);
      made.push_back(w);
    }
    return made;
  }

  // Places every kept control for its parent's size now (placeSiblings). A
  // window of a fixed size below its design (About without its credits) has
  // chosen that size and places what it needs itself: there the anchors
  // alone are followed.
  void apply();

  // The smallest size of the window at which the controls placed for it
  // still lie inside their parents, clear of the neighbours they are clear
  // of in the design, each stretching one keeping a quarter of its length and
  // its least size (placeSiblings): the squeezed layout's own size. Below it the
  // window is smaller than its controls need.
  QSize squeezedMinimum() const;

  // Makes the squeezed layout's size the least the controls' parent takes,
  // which a scrolling client (makeScrollingClient) then scrolls where the
  // window is smaller, and places the controls for the size they have now.
  void keepSqueezedMinimum();

  // Chains the tab order of the controls `build` made from `rows`: depth
  // first from the window, each parent's children by their rows' tab place
  // (table order breaks ties), so a group's controls follow one another.
  template <class Rows>
  void orderTabs(const Rows& rows, const std::vector<QWidget*>& made) const {
    std::vector<TabPlace> places;
    places.reserve(made.size());
    for (std::size_t i = 0; i < made.size(); ++i) places.push_back({made[i], std::data(rows)[i].tab});
    chainTabs(places);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TabPlace {
    QWidget* control;
    int tab;
  };
  void chainTabs(const std::vector<TabPlace>& places) const;

  struct Placed {
    QPointer<QWidget> control;
    QRect designed;
    unsigned anchors;
    QRect lastSet;  // where this placed it last
    QSize least;    // keepAtLeast
  };
  // The controls placed in one parent, in the order they were placed.
  struct Group {
    QPointer<QWidget> parent;
    QSize designedParent;
    std::vector<std::size_t> members;
  };
  std::vector<Sibling> siblingsOf(const Group& group) const;
  bool holdsAt(QSize windowSize) const;
  bool ofItsOwnSize() const;

  std::vector<Placed> mPlaced;  // parents before their children
  std::vector<Group> mGroups;   // a parent's group before its children's
};

// A client area for a window whose controls may not fit its screen: the
// controls go into its inner area (`widget()`), which fills the view down to
// its minimum (keepSqueezedMinimum) and scrolls below it. The focus moving
// from one of its controls to another brings the one it reaches into view;
// the focus a control takes back when the window becomes active again or a
// menu closes does not move the view, which the user left where it is. A
// main window takes it as its central widget, any other window fills itself
// with it.
QScrollArea* makeScrollingClient(QWidget* window);

// Makes the window's minimum a size the window manager gives it. At a scale
// of a fraction Qt asks for sizes in steps of one of the program's pixels,
// rounded to the screen's (two at 150 %), counted from the window's base
// size; counted from its minimum, the minimum is one of them, and a minimum
// of an odd number of the screen's pixels is not cut to the step below it.
void sizeStepsFromMinimum(QWidget* window);

// Makes a window fit the room on its screen. Where the window or its minimum
// is larger than the room on an axis, the minimum of `limited` (the window,
// or the widget whose minimum makes the window's) drops by the difference and
// the window shrinks to the room; a window that was placed moves inside the
// room. A window that fits is left exactly as it is. Where the window
// manager's frame is not yet known, a thin one is assumed, and the window is
// fitted again once it is framed, or shows without a frame.
void fitToScreen(QWidget* window, QWidget* limited = nullptr);

// Makes Tab enter the radio set at its checked member, as Qt's own sets do:
// only the checked member is a tab stop, and the stop moves with the check,
// so Tab never lands on an unchecked mode where Space would switch to it.
// Call it after the window's tab order is chained.
void tabStopOnChecked(QButtonGroup* set);

// The control of that name among those a table made; a name missing from the
// table, or of another class, is a fault of the program.
template <class T>
T* controlNamed(const std::vector<QWidget*>& made, const char* name) {
  for (QWidget* w : made)
    if (w->objectName() == QLatin1String(name))
      if (auto* t = qobject_cast<T*>(w)) return t;
  qFatal("The table has no control \"%s\" of class %s", name, T::staticMetaObject.className());
}

}  // namespace tide

// Binds a member to the control its window's table made under the member's
// own name, so the name is written once at the bind and cannot drift from it.
#define TIDE_BIND_CONTROL(made, member) \
  (member = ::tide::controlNamed<std::remove_pointer_t<decltype(member)>>((made), #member))

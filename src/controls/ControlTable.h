#pragma once
// A window's controls as a table: each row names a control, says which kind
// of control the window makes for it, where it sits in its parent at the
// designed size and which of its edges keep their distance to the parent's
// edges. One rule places an anchored control for its parent's size now, and
// `AnchoredControls` applies it whenever the parent changes size.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <iterator>
#include <vector>

namespace tide {

enum Anchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
inline constexpr unsigned kAnchorLT = AnchorLeft | AnchorTop;
inline constexpr unsigned kAnchorTR = AnchorTop | AnchorRight;
inline constexpr unsigned kAnchorLB = AnchorLeft | AnchorBottom;
inline constexpr unsigned kAnchorRB = AnchorRight | AnchorBottom;
inline constexpr unsigned kAnchorLTR = AnchorLeft | AnchorTop | AnchorRight;
inline constexpr unsigned kAnchorLTRB = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;

// One row of a window's table; `Kind` is the window's own list of what it makes.
template <class Kind>
struct ControlRow {
  const char* name;
  Kind kind;
  QRect rect;  // in the parent's coordinates at the designed size
  unsigned anchors;
  const char* caption = nullptr;  // caption or designed text; nullptr for none
};

// The rectangle of a control designed at `designed` in a parent designed at
// `designedParent` once the parent is `parentNow`: an edge anchored alone
// keeps its distance to the parent's edge, two opposite anchored edges keep
// both (the control stretches), no anchor on an axis keeps the position.
QRect anchoredRect(const QRect& designed, unsigned anchors, QSize designedParent, QSize parentNow);

// Keeps placed controls anchored: a child of the host it watches, it places
// every control again each time that host changes size.
class AnchoredControls : public QObject {
public:
  explicit AnchoredControls(QWidget* host);

  // Puts the control at its designed rectangle and keeps it anchored to its
  // parent from now on.
  void place(QWidget* control, const QRect& designed, unsigned anchors, QSize designedParent);

  // Makes each row's control with `make(row, parent)`, names and places it;
  // returns them in the table's order.
  template <class Rows, class Make>
  std::vector<QWidget*> build(const Rows& rows, QWidget* parent, QSize designedParent, Make make) {
    std::vector<QWidget*> made;
    made.reserve(std::size(rows));
    for (const auto& row : rows) {
      QWidget* w = make(row, parent);
      w->setObjectName(QString::fromUtf8(row.name));
      place(w, row.rect, row.anchors, designedParent);
      made.push_back(w);
    }
    return made;
  }

  // Places every control for its parent's size now.
  void apply() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Placed {
    QPointer<QWidget> control;
    QRect designed;
    unsigned anchors;
    QSize designedParent;
  };
  std::vector<Placed> placed_;
};

}  // namespace tide

// A table of controls on a real window: built in the table's order with their
// names and designed rectangles (a group's controls inside the group), and
// kept anchored, nested parents included, as the window grows and shrinks,
// below its design too, down to the squeezed layout's size, below which a
// scrolling client scrolls them.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ControlTable.h"
#include "support/QtPrinters.h"

namespace tide {
namespace {

enum class Kind { Box, Label };

// Rectangles in window coordinates, the inner one too.
// clang-format off
constexpr ControlRow<Kind> kRows[] = {
  {"box", Kind::Box, {10, 10, 180, 100}, kAnchorLTRB},
  {"fixed", Kind::Label, {10, 120, 50, 20}, kAnchorLT},
  {"right", Kind::Label, {140, 10, 50, 20}, kAnchorTR, "R"},
  {"bottomRight", Kind::Label, {140, 170, 50, 20}, kAnchorRB},
  {"leftBottom", Kind::Label, {10, 170, 50, 20}, kAnchorLB},
  {"wide", Kind::Label, {10, 145, 180, 20}, kAnchorLTR},
  {"free", Kind::Label, {70, 120, 20, 20}, 0},
  {"inner", Kind::Label, {160, 80, 20, 20}, kAnchorRB, nullptr, "box"},
};
// clang-format on

TEST(ControlTable, BuildsInTableOrderAndKeepsAnchoredEdges) {
  QWidget window;
  auto* anchors = new AnchoredControls(&window);
  const std::vector<QWidget*> made = anchors->build(kRows, QSize(200, 200), [](const auto& row, QWidget* p) {
    return row.kind == Kind::Box ? new QWidget(p) : new QLabel(QString::fromUtf8(row.caption ? row.caption : ""), p);
  });
  ASSERT_EQ(made.size(), std::size(kRows));
  for (std::size_t i = 0; i + 1 < made.size(); ++i) {
    EXPECT_EQ(made[i]->objectName(), QString::fromUtf8(kRows[i].name));
    EXPECT_EQ(made[i]->parentWidget(), &window);
    EXPECT_EQ(made[i]->geometry(), kRows[i].rect) << kRows[i].name;
  }
  EXPECT_EQ(made.back()->parentWidget(), made.front());
  EXPECT_EQ(made.back()->geometry(), QRect(150, 70, 20, 20));
  EXPECT_EQ(controlNamed<QLabel>(made, "right")->text(), QStringLiteral("R"));
  EXPECT_EQ(controlNamed<QWidget>(made, "box"), made.front());

  struct Case {
    QSize size;
    std::vector<QRect> rects;  // in the table's order, in the parents' coordinates
  };
  const Case cases[] = {
      {{200, 200},
       {{10, 10, 180, 100},
        {10, 120, 50, 20},
        {140, 10, 50, 20},
        {140, 170, 50, 20},
        {10, 170, 50, 20},
        {10, 145, 180, 20},
        {70, 120, 20, 20},
        {150, 70, 20, 20}}},
      {{330, 260},
       {{10, 10, 310, 160},
        {10, 120, 50, 20},
        {270, 10, 50, 20},
        {270, 230, 50, 20},
        {10, 230, 50, 20},
        {10, 145, 310, 20},
        {70, 120, 20, 20},
        {280, 130, 20, 20}}},
      // A little smaller: the anchors still fit (the bottom labels come to touch "wide").
      {{190, 195},
       {{10, 10, 170, 95},
        {10, 120, 50, 20},
        {130, 10, 50, 20},
        {130, 165, 50, 20},
        {10, 165, 50, 20},
        {10, 145, 170, 20},
        {70, 120, 20, 20},
        {140, 65, 20, 20}}},
      // Shorter than the anchors allow (the bottom labels would run into "wide"): the 120 px of gaps
      // between the rows give the 30 px in equal shares, the box stretching with them, and the box's
      // own control follows the box's anchors.
      {{200, 170},
       {{10, 7, 180, 80},
        {10, 95, 50, 20},
        {140, 7, 50, 20},
        {140, 142, 50, 20},
        {10, 142, 50, 20},
        {10, 119, 180, 20},
        {70, 95, 20, 20},
        {150, 50, 20, 20}}},
  };
  for (const Case& c : cases) {
    window.resize(c.size);
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.size(), c.size);
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->geometry(), c.rects[i]) << kRows[i].name;
  }
  // Back at the design, everything is where it was designed.
  window.resize(200, 200);
  QApplication::processEvents();
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->geometry(), cases[0].rects[i]) << kRows[i].name;

  // A control anchored to the left and the top stays where the window later puts it.
  made[1]->setGeometry(12, 130, 40, 18);
  window.resize(250, 250);
  QApplication::processEvents();
  EXPECT_EQ(made[1]->geometry(), QRect(12, 130, 40, 18));
  EXPECT_EQ(made[2]->geometry(), QRect(190, 10, 50, 20));
}

// Whether every control lies inside its parent and clear of each control
// beside it that it is clear of in the table.
bool keepsTheDesign(const std::vector<QWidget*>& made) {
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!QRect(QPoint(0, 0), made[i]->parentWidget()->size()).contains(made[i]->geometry())) return false;
    for (std::size_t j = i + 1; j < made.size(); ++j)
      if (made[i]->parentWidget() == made[j]->parentWidget() && !kRows[i].rect.intersects(kRows[j].rect) &&
          made[i]->geometry().intersects(made[j]->geometry()))
        return false;
  }
  return true;
}

// The squeezed layout's own size is where placing still keeps every control
// inside its parent and clear of its neighbours, on each axis, and one pixel
// less on either axis is not.
TEST(ControlTable, TheSqueezedMinimumIsTheSmallestSizeTheControlsFitIn) {
  QWidget window;
  auto* anchors = new AnchoredControls(&window);
  const std::vector<QWidget*> made = anchors->build(kRows, QSize(200, 200), [](const auto& row, QWidget* p) {
    return row.kind == Kind::Box ? new QWidget(p) : new QLabel(p);
  });
  window.show();
  const QSize least = anchors->squeezedMinimum();
  EXPECT_LT(least.width(), 200);
  EXPECT_LT(least.height(), 200);
  const struct {
    QSize size;
    bool keeps;
  } cases[] = {
      {least, true},
      {{least.width(), 200}, true},
      {{200, least.height()}, true},
      {{least.width() - 1, 200}, false},
      {{200, least.height() - 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()));
    window.resize(c.size);
    QApplication::processEvents();
    ASSERT_EQ(window.size(), c.size);
    EXPECT_EQ(keepsTheDesign(made), c.keeps);
  }
}

// A stretching control keeps its share below the design: a quarter of its
// designed length, or the least size the window asks of it where that is
// more. The squeezed minimum is the smallest size at which it does, so one
// pixel less on that axis takes the share from it.
TEST(ControlTable, TheSqueezedMinimumKeepsAStretchingControlsShare) {
  struct Case {
    const char* what;
    unsigned anchors;
    QSize least;      // asked with keepAtLeast; empty: none
    bool horizontal;  // the axis the control stretches on
    int share;        // the length it keeps at least
  };
  const Case cases[] = {
      {"across, a quarter", kAnchorLTR, {}, true, 40},
      {"down, a quarter", kAnchorLTRB, {}, false, 40},
      {"across, its least width", kAnchorLTR, {120, 0}, true, 120},
      {"down, its least height", kAnchorLTRB, {0, 130}, false, 130},
      {"across, a least width below its quarter", kAnchorLTR, {30, 0}, true, 40},
  };
  // A 160 px control with room around it: the gaps alone would let it shrink to nothing.
  // clang-format off
  const ControlRow<Kind> rows[] = {
    {"label", Kind::Label, {10, 10, 20, 20}, kAnchorLT},
    {"stretching", Kind::Box, {20, 20, 160, 160}, kAnchorLT},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* anchors = new AnchoredControls(&window);
    ControlRow<Kind> table[] = {rows[0], rows[1]};
    table[1].anchors = c.anchors;
    const std::vector<QWidget*> made = anchors->build(table, QSize(200, 200), [](const auto& row, QWidget* p) {
      return row.kind == Kind::Box ? new QWidget(p) : new QLabel(p);
    });
    anchors->keepAtLeast(made[1], c.least);
    window.show();
    const QSize least = anchors->squeezedMinimum();
    const auto lengthAt = [&](QSize size) {
      window.resize(size);
      QApplication::processEvents();
      EXPECT_EQ(window.size(), size);
      return c.horizontal ? made[1]->width() : made[1]->height();
    };
    EXPECT_LT(c.horizontal ? least.width() : least.height(), 200) << "it gives below the design";
    EXPECT_GE(lengthAt(least), c.share);
    EXPECT_LT(lengthAt(c.horizontal ? QSize(least.width() - 1, 200) : QSize(200, least.height() - 1)), c.share);
  }
}

// The tab order follows the rows' tab places, depth first: a group's
// controls come together where the group stands, ties keep the table's order
// and a control that takes no focus is skipped.
TEST(ControlTable, ChainsTheTabOrderByTabPlace) {
  enum class Tab { Group, Field, Label };
  // clang-format off
  constexpr ControlRow<Tab> rows[] = {
    {"group", Tab::Group, {0, 0, 100, 100}, kAnchorLT, nullptr, nullptr, -1, 1},
    {"late", Tab::Field, {0, 110, 50, 20}, kAnchorLT, nullptr, nullptr, -1, 2},
    {"inGroupSecond", Tab::Field, {10, 10, 50, 20}, kAnchorLT, nullptr, "group", -1, 1},
    {"inGroupFirst", Tab::Field, {10, 40, 50, 20}, kAnchorLT, nullptr, "group", -1, 0},
    {"first", Tab::Field, {0, 140, 50, 20}, kAnchorLT, nullptr, nullptr, -1, 0},
    {"label", Tab::Label, {0, 170, 50, 20}, kAnchorLT, nullptr, nullptr, -1, 0},
    {"lateTie", Tab::Field, {60, 110, 50, 20}, kAnchorLT, nullptr, nullptr, -1, 2},
  };
  // clang-format on
  QWidget window;
  auto* anchors = new AnchoredControls(&window);
  const std::vector<QWidget*> made = anchors->build(rows, QSize(200, 200), [](const auto& row, QWidget* p) -> QWidget* {
    switch (row.kind) {
      case Tab::Group:
        return new QWidget(p);
      case Tab::Field:
        return new QLineEdit(p);
      case Tab::Label:
        return new QLabel(p);
    }
    return nullptr;
  });
  anchors->orderTabs(rows, made);
  QStringList chain;
  QWidget* w = controlNamed<QLineEdit>(made, "first");
  for (int i = 0; i < 5; ++i) {
    chain << w->objectName();
    do w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
  }
  EXPECT_EQ(chain, QStringList({"first", "inGroupFirst", "inGroupSecond", "late", "lateTie"}));
}

// Where a window is smaller than its controls need, its client area scrolls
// them: the focus going from one control to another, by Tab or by the
// program, brings the one it reaches into sight, while the focus coming back
// from the menu bar leaves the view where the user put it.
TEST(ControlTable, AScrollingClientFollowsTheFocusFromControlToControl) {
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Nothing"));
  QScrollArea* client = makeScrollingClient(&window);
  ASSERT_EQ(window.centralWidget(), client);
  auto* anchors = new AnchoredControls(client->widget());
  // Boxes one below the other, 40 px apart, in a window designed 200 x 600.
  std::vector<ControlRow<Kind>> rows;
  QStringList names;
  std::vector<QByteArray> keep(15);
  for (int i = 0; i < 15; ++i) {
    names << QStringLiteral("f%1").arg(i);
    keep[i] = names.back().toUtf8();
    rows.push_back({keep[i].constData(), Kind::Label, {10, 10 + 40 * i, 100, 20}, kAnchorLT});
  }
  const std::vector<QWidget*> made =
      anchors->build(rows, QSize(200, 600), [](const auto&, QWidget* p) { return new QCheckBox(p); });
  anchors->orderTabs(rows, made);
  anchors->keepSqueezedMinimum();
  EXPECT_EQ(made[3]->geometry(), QRect(10, 130, 100, 20)) << "placed as designed until the window shows";
  window.resize(200, window.menuBar()->sizeHint().height() + 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_GT(client->verticalScrollBar()->maximum(), 0) << "the fields do not fit";
  const auto seen = [&](QWidget* w) {
    return client->viewport()->rect().contains(QRect(w->mapTo(client->viewport(), QPoint(0, 0)), w->size()));
  };
  made[0]->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return made[0]->hasFocus(); }));
  for (std::size_t i = 1; i < made.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), made[i]);
    EXPECT_TRUE(seen(made[i])) << names[static_cast<int>(i)].toStdString();
  }
  // The program moves the focus from the first box to the last.
  client->verticalScrollBar()->setValue(0);
  made[0]->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return made[0]->hasFocus(); }));
  made.back()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return made.back()->hasFocus(); }));
  EXPECT_TRUE(seen(made.back()));
  // The user scrolls back up, opens the menu bar from the keyboard and leaves it.
  client->verticalScrollBar()->setValue(0);
  ASSERT_FALSE(seen(made.back()));
  window.menuBar()->setFocus(Qt::MenuBarFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.menuBar()->hasFocus(); }));
  made.back()->setFocus(Qt::MenuBarFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return made.back()->hasFocus(); }));
  EXPECT_EQ(client->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace tide

// The file list's selection kept as row ranges: the range set itself, the
// user's clicks and keys on a real list, and the removal of what a run
// selected.
#include "setup/FileListController.h"

#include "run/core/RunState.h"
#include "setup/FileListView.h"
#include "setup/core/RowRanges.h"
#include "support/FileListRows.h"
#include "support/MessageRecorder.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace tide::test {
namespace {

using Ranges = std::vector<RowRanges::Range>;

// Each case builds a range set, applies one change and checks the result three ways: the ranges
// themselves, contains for every row from -1 to 19, and rowCount against the rows counted inside.
// Row -1 and the rows past the last expected range test the edges. For the removal case,
// rowsRemoved(2, 4) takes rows 2 to 4 inclusive: {0,2} keeps {0,1}, rows 5 and 6 move up by three
// to join it as {0,3}, and 9 becomes 6.
TEST(RowRanges, KeepsSortedDisjointRanges) {
  struct Case {
    const char* what;
    Ranges start;
    std::function<void(RowRanges&)> change;
    Ranges expected;
  } cases[] = {
      {"a row touching a range joins it", {{2, 4}}, [](RowRanges& s) { s.add(5, 5); }, {{2, 5}}},
      {"a range bridging two joins them",
       {{0, 1}, {5, 6}, {9, 9}},
       [](RowRanges& s) { s.add(2, 4); },
       {{0, 6}, {9, 9}}},
      {"a range inside another changes nothing", {{0, 10}}, [](RowRanges& s) { s.add(3, 4); }, {{0, 10}}},
      {"a range before all", {{5, 6}}, [](RowRanges& s) { s.add(1, 2); }, {{1, 2}, {5, 6}}},
      {"rows past the end are appended",
       {{0, 0}},
       [](RowRanges& s) {
         // Rows 2 and 3 are neighbours and merge into {2,3}, while 5 stands alone. Row 1 is not
         // added, so {0,0} and {2,3} stay apart.
         s.addRows({2, 3, 5});
       },
       {{0, 0}, {2, 3}, {5, 5}}},
      {"rows in any order among the ranges",
       {{0, 0}, {10, 10}},
       [](RowRanges& s) {
         // Unsorted, with 5 given twice. Row 1 touches {0,0} and gives {0,1}, 11 touches {10,10}
         // and gives {10,11}, and 5 lands once.
         s.addRows({11, 5, 1, 5});
       },
       {{0, 1}, {5, 5}, {10, 11}}},
      {"removed rows leave and the rows below move up",
       {{0, 2}, {4, 6}, {9, 9}},
       [](RowRanges& s) { s.rowsRemoved(2, 4); },
       {{0, 3}, {6, 6}}},
      {"inserted rows split a range", {{0, 4}}, [](RowRanges& s) { s.rowsInserted(2, 3); }, {{0, 1}, {5, 7}}},
      {"united",
       {{0, 2}, {8, 9}},
       [](RowRanges& s) {
         // {3,4} touches {0,2}, giving {0,4}, and {7,7} touches {8,9}, giving {7,9}.
         s = s.united(RowRanges::fromRanges({{3, 4}, {7, 7}}));
       },
       {{0, 4}, {7, 9}}},
      {"without",
       {{0, 9}},
       [](RowRanges& s) {
         // The part of {9,12} past row 9 lies outside the set and takes nothing away.
         s = s.without(RowRanges::fromRanges({{0, 0}, {4, 5}, {9, 12}}));
       },
       {{1, 3}, {6, 8}}},
      {"toggled",
       {{0, 4}},
       [](RowRanges& s) {
         // Rows 3 and 4 are in both sets and leave. Rows 5 and 6 are only in the toggle and join.
         s = s.toggled(RowRanges::fromRanges({{3, 6}}));
       },
       {{0, 2}, {5, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowRanges s = RowRanges::fromRanges(c.start);
    c.change(s);
    EXPECT_EQ(s.ranges(), c.expected);
    int64_t count = 0;
    for (int64_t r = -1; r < 20; ++r) {
      bool in = false;
      for (const auto& [a, b] : c.expected) in = in || (r >= a && r <= b);
      EXPECT_EQ(s.contains(r), in) << "row " << r;
      count += in ? 1 : 0;
    }
    EXPECT_EQ(s.rowCount(), count);
  }
}

// The fixture answers for the window: no filter box checked, every chooser
// cancelled, busy as the run state says.
class SelectionFixture : public ::testing::Test, public FileListWindow {
protected:
  WalkFilters listFilters() const override { return {}; }
  QStringList chooseItems(bool) override { return {}; }
  // Read afresh on each call, so the controller sees the run as busy while its state is not idle
  // or any worker still runs.
  bool busy() const override { return run.state() != StateIdle || run.anyWorkerRunning(); }

  // The view and the button are children of window and go with it. The controller takes the view,
  // the run state and the fixture as its window, so it is built after all three exist.
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    view = new FileListView(&window);
    layout->addWidget(view);
    deleteButton = new QPushButton(&window);
    layout->addWidget(deleteButton);
    controller = std::make_unique<FileListController>(view, run, *this);
    window.resize(500, 400);
  }
  // Clearing first means each call gives a fresh list of exactly n rows. The removal test below
  // reads their names as r0, r1 and so on.
  void fill(int n) {
    view->fileModel()->clear();
    appendNamedRows(*view->fileModel(), n);
  }
  // What a date run leaves: the rows it changed, selected tick by tick.
  void runSelects(const std::vector<std::vector<int64_t>>& ticks) {
    // The selection test shows that ticks {2} and {4,6} end as three single-row ranges. So each
    // tick adds to the earlier ones, and startRunSelection drops whatever the previous case left.
    view->startRunSelection();
    for (const auto& rows : ticks) {
      std::vector<ChangedRow> tick;
      for (int64_t r : rows) {
        ChangedRow c;
        c.row = r;
        // Any valid date serves. It only gives each changed row a modification to carry.
        c.modification = DateValue::fromFields(2020, 1, 1);
        tick.push_back(c);
      }
      view->refreshRows(tick);
    }
  }
  // The centre of the row's first cell, in viewport coordinates, which is where mouseClick aims.
  QPoint rowPoint(int row) const { return view->visualRect(view->fileModel()->index(row, 0)).center(); }

  RunState run;
  QWidget window;
  FileListView* view = nullptr;
  QPushButton* deleteButton = nullptr;
  // Declared after view and window, so it is destroyed before the window deletes the view.
  std::unique_ptr<FileListController> controller;
};

// A worked case: a click on 1 and then Shift+Down three times reach 1 to 4, and Shift+Up takes
// back to {1,3}. A Ctrl+click on 8 followed by a Shift+click on 10 extends from 8 only, so rows 2,
// 4 and 6 stay.
TEST_F(SelectionFixture, TheUsersClicksAndKeysWorkOnWhatARunSelected) {
  struct Step {
    enum Kind { Click, Key } kind;
    int row = 0;  // Click: the row clicked
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int key = 0;  // Key: the key typed
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Ranges expected;
  } cases[] = {
      {"a click selects that row alone", {{Step::Click, 8}}, {{8, 8}}},
      {"a click on a changed row selects it alone", {{Step::Click, 4}}, {{4, 4}}},
      {"Ctrl+click deselects a selected row", {{Step::Click, 4, Qt::ControlModifier}}, {{2, 2}, {6, 6}}},
      {"Ctrl+click adds a row", {{Step::Click, 5, Qt::ControlModifier}}, {{2, 2}, {4, 6}}},
      {"Ctrl+click twice gives the row back",
       {{Step::Click, 6, Qt::ControlModifier}, {Step::Click, 6, Qt::ControlModifier}},
       {{2, 2}, {4, 4}, {6, 6}}},
      {"Shift+click extends from the clicked row", {{Step::Click, 1}, {Step::Click, 3, Qt::ShiftModifier}}, {{1, 3}}},
      {"Shift+click after Ctrl+click keeps the others",
       {{Step::Click, 8, Qt::ControlModifier}, {Step::Click, 10, Qt::ShiftModifier}},
       {{2, 2}, {4, 4}, {6, 6}, {8, 10}}},
      {"Shift+Down extends, Shift+Up takes back",
       {{Step::Click, 1},
        {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Down},
        {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Down},
        {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Down},
        {Step::Key, 0, Qt::ShiftModifier, Qt::Key_Up}},
       {{1, 3}}},
      {"Down moves the selection", {{Step::Click, 2}, {Step::Key, 0, Qt::NoModifier, Qt::Key_Down}}, {{3, 3}}},
      {"Ctrl+A selects every row", {{Step::Key, 0, Qt::ControlModifier, Qt::Key_A}}, {{0, 11}}},
  };
  // The window must be exposed before any click, so that visualRect gives real places. Focus goes
  // to the view so that keyClick reaches it.
  fill(12);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  view->setFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runSelects({{2}, {4, 6}});
    // Checked before every case, so each case starts from the same run selection and not from the
    // last case's result.
    ASSERT_EQ(view->selectedRowRanges(), (Ranges{{2, 2}, {4, 4}, {6, 6}}));
    for (const Step& s : c.steps) {
      if (s.kind == Step::Click)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, s.modifiers, rowPoint(s.row));
      else
        QTest::keyClick(view, s.key, s.modifiers);
    }
    EXPECT_EQ(view->selectedRowRanges(), c.expected);
    // isRowSelected and hasSelectedRows must agree with selectedRowRanges, so all ways of reading
    // the selection are tested together.
    for (int64_t r = 0; r < 12; ++r) {
      bool in = false;
      for (const auto& [a, b] : c.expected) in = in || (r >= a && r <= b);
      EXPECT_EQ(view->isRowSelected(r), in) << "row " << r;
    }
    EXPECT_EQ(view->hasSelectedRows(), !c.expected.empty());
  }
}

TEST_F(SelectionFixture, SelectedRowsArePaintedSelected) {
  fill(12);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  runSelects({{1, 4}});
  const QImage shot = view->viewport()->grab().toImage();
  // One pixel row below the top line of a row: the selection gradient
  // (active or inactive) for rows 1 and 4, the stripe or the list's own
  // background for the others.
  const auto pixel = [&](int row) {
    // Column 1, twenty pixels in from its left edge.
    const QRect cell = view->visualRect(view->fileModel()->index(row, 1));
    // The alpha byte is masked off, so only the colour is compared.
    return shot.pixelColor(cell.left() + 20, cell.top() + 1).rgb() & 0xFFFFFF;
  };
  const QRgb gradient[] = {0x588FD2, 0xB1B1B1};
  // Rows 0 to 5 cover both selected rows and unselected neighbours on each side of them.
  for (int row = 0; row < 6; ++row) {
    const bool selected = row == 1 || row == 4;
    const QRgb p = pixel(row);
    EXPECT_EQ(p == gradient[0] || p == gradient[1], selected) << "row " << row << " pixel " << std::hex << p;
  }
}

TEST_F(SelectionFixture, RemovalTakesTheRowsARunSelected) {
  // Scattered and neighbouring rows of a long list, as a run's ticks leave them.
  fill(20000);
  std::vector<int64_t> everySecond;
  for (int64_t r = 1; r < 20000; r += 2) everySecond.push_back(r);
  // The first tick takes 4000 of the odd rows and the second the other 6000, together 10000.
  runSelects({{everySecond.begin(), everySecond.begin() + 4000}, {everySecond.begin() + 4000, everySecond.end()}});
  EXPECT_EQ(view->selectedRowCount(), 10000);
  MessageRecorder boxes;
  // Passing true removes without a recorded box, as the next check shows.
  controller->DeleteItem(true);
  EXPECT_TRUE(boxes.shown.empty());
  ASSERT_EQ(view->fileModel()->size(), 10000);
  // Only even rows remain, so new row r held old row 2r. For example, row 997 must be named r1994.
  for (int64_t r = 0; r < 10000; r += 997)
    EXPECT_EQ(view->fileModel()->row(r).displayName(), QStringLiteral("r%1").arg(2 * r));
  // The row now where the topmost removed row stood is the one selected.
  EXPECT_EQ(view->selectedRowRanges(), (Ranges{{1, 1}}));

  // Rows removed one range at a time move the selection below them up.
  fill(10);
  // One tick with rows 2 and 7, not the range between them.
  runSelects({{2, 7}});
  // Removing rows 4 and 5 moves row 7 up by two to row 5, while row 2 above them stays.
  view->fileModel()->removeRanges({{4, 5}});
  EXPECT_EQ(view->selectedRowRanges(), (Ranges{{2, 2}, {5, 5}}));
  // Nothing selected: the removal says so and removes nothing.
  view->clearSelection();
  EXPECT_FALSE(view->hasSelectedRows());
  // With nothing selected, the controller shows one box and the model keeps its 8 rows.
  controller->DeleteItem(true);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(view->fileModel()->size(), 8);
}

// A removal in parts ends as the whole removal does, whatever its step: the
// same rows left in the same order; until it ends the rows stand as they
// were, and afterwards every old row is freed.
TEST(FileListModel, RemovalInPartsEndsAsTheWholeRemoval) {
  constexpr int kRows = 300;
  std::vector<std::pair<int64_t, int64_t>> everySecond, everyThirdPair;
  // Starts at 299 and steps down by two, so the ranges come in descending order, ending at {1,1}.
  for (int64_t r = kRows - 1; r >= 0; r -= 2) everySecond.push_back({r, r});
  // Pair starts step down by three from 297, ending with {0,1}.
  for (int64_t r = 297; r >= 0; r -= 3) everyThirdPair.push_back({r, r + 1});
  const std::vector<std::pair<const char*, Ranges>> cases = {
      {"every second row, the last included", everySecond},
      {"pairs, the first and last rows included", everyThirdPair},
      {"ranges partly outside the list or empty",
       {{kRows + 5, kRows + 9}, {290, kRows + 3}, {200, 199}, {150, 150}, {100, 100}, {50, 50}, {-4, 3}}},
      {"a few ranges, taken one by one", {{kRows - 1, kRows - 1}, {kRows - 3, kRows - 2}}},
      {"nothing", {}},
  };
  for (const auto& [name, ranges] : cases) {
    // Step 100000 is larger than any count here, so one stageRemoval call does all the work.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      SCOPED_TRACE(std::string(name) + ", step " + std::to_string(step));
      FileListModel whole, parts;
      appendNamedRows(whole, kRows);
      appendNamedRows(parts, kRows);
      const auto names = [](const FileListModel& m) {
        QStringList out;
        for (const FileListRow& r : m.rows()) out << r.displayName();
        return out;
      };
      const QStringList before = names(parts);
      whole.removeRanges(ranges);
      // The returned count is drained by what each stageRemoval reports. Each call must make
      // progress without passing its step, and the visible rows stay as they were until
      // finishStagedRemoval.
      int64_t left = parts.beginStagedRemoval(ranges);
      while (left > 0) {
        const std::size_t looked = parts.stageRemoval(step);
        ASSERT_GT(looked, 0u);
        ASSERT_LE(looked, step);
        left -= static_cast<int64_t>(looked);
        ASSERT_EQ(names(parts), before);
      }
      EXPECT_EQ(left, 0);
      parts.finishStagedRemoval();
      EXPECT_EQ(names(parts), names(whole));
      EXPECT_EQ(parts.rowCount(), whole.rowCount());
      while (parts.retiredRows() > 0) ASSERT_GT(parts.freeRetiredRows(step), 0u);
      EXPECT_EQ(names(parts), names(whole));
    }
  }
}

}  // namespace
}  // namespace tide::test

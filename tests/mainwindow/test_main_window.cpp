// The main window as built and opened: its control inventory, geometry and
// anchoring, opening and closing, menu enabling and commands, the file
// list's columns, count and removal.
#include "WinMainFixture.h"
#include "mainwindow/MenuBar1.h"
#include "support/MessageRecorder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace tide::test {
namespace {

// Finds a control by object name, or a radio set's member by its index when member is 0 or more.
// Any name other than "rbtnDateMode" with a member index selects from the time-mode set, so only
// those two set names work here. When no child of that name exists the lookup yields nullptr,
// which the callers assert against.
QWidget* control(winMain& w, const char* name, int member) {
  if (member >= 0)
    return QByteArray(name) == "rbtnDateMode" ? static_cast<QWidget*>(w.rbtnDateMode(member))
                                              : static_cast<QWidget*>(w.rbtnTimeMode(member));
  return w.findChild<QWidget*>(QString::fromLatin1(name));
}

// Returns the visible caption for the kinds of control that have one: button text (check boxes,
// radio buttons and push buttons are all QAbstractButton), group box title, line edit text or
// label text. Any other widget, such as the canvases, the table or the progress bar, yields an
// empty string, which matches the table's default text of "".
QString textOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return {};
}

// Every control as designed, before the window opens.
struct Designed {
  // Object name the control must carry; the three members of a radio set share the set's name and
  // differ only by member.
  const char* name;
  int member = -1;  // -1: not a member of a radio set
  // Expected result of textOf; left as "" for controls whose kind has no caption.
  const char* text = "";
  int checked = -1;  // -1: not a check box or radio button
  // Compared against isEnabled, which also reports false when an ancestor is disabled, not only
  // when the control itself is.
  bool enabled = true;
  const char* tip = "";  // "" for none
};

// Expected state right after construction. Radio members are listed 2, 1, 0, and each entry is
// fetched through control(), so each member must be found by index and still report the set's name
// as its object name.
const Designed kDesigned[] = {
    {.name = "GroupDateType", .text = "Date(s) to change:"},
    {.name = "chkCreationDate",
     .text = "Creation Date",
     .checked = 1,
     .tip = "Creation Date\n\nChanges will be applied to the creation date."},
    {.name = "chkModificationDate",
     .text = "Modification Date",
     .checked = 1,
     .tip = "Modification Date\n\nChanges will be applied to the modification date."},
    {.name = "GroupNewDate", .text = "New date:"},
    {.name = "chkDate",
     .text = "Date:",
     .checked = 1,
     .tip = "Date\n\nChanges will apply to the date. Select whether to use the current system date, an absolute date, "
            "or an offset (in days, months, and years)."},
    {.name = "ChkTime",
     .text = "Time:",
     .checked = 1,
     .tip = "Time\n\nChanges will apply to the time. Select whether to use the current system time, an absolute time, "
            "or an offset (in hours, minutes, and seconds)."},
    {.name = "cvsDate",
     .tip = "Date\n\nChanges will apply to the date. Select whether to use an absolute date or an offset (in days) "
            "instead."},
    {.name = "stDate", .text = "00-00-0000", .tip = "Enter date.\nPress Shift+Enter to validate your entry."},
    {.name = "btnDate", .tip = "Select Date"},
    {.name = "udDay", .enabled = false},
    {.name = "stDay", .text = "0", .enabled = false},
    {.name = "lDay", .text = "Days", .enabled = false},
    {.name = "lMonth", .text = "Months", .enabled = false},
    {.name = "udMonth", .enabled = false},
    {.name = "stMonth", .text = "0", .enabled = false},
    {.name = "lYear", .text = "Years", .enabled = false},
    {.name = "udYear", .enabled = false},
    {.name = "stYear", .text = "0", .enabled = false},
    {.name = "rbtnDateMode", .member = 2, .text = "Current System Date", .checked = 1},
    {.name = "rbtnDateMode", .member = 1, .text = "Offset:", .checked = 0},
    {.name = "rbtnDateMode", .member = 0, .text = "Absolute:", .checked = 0},
    {.name = "cvsTime",
     .tip = "Time\n\nChanges will apply to the time. Select whether to use an absolute time or an offset (in hours, "
            "minutes, and seconds) instead."},
    {.name = "rbtnTimeMode", .member = 2, .text = "Current System Time", .checked = 1},
    {.name = "rbtnTimeMode", .member = 1, .text = "Offset:", .checked = 0},
    {.name = "rbtnTimeMode", .member = 0, .text = "Absolute:", .checked = 0},
    {.name = "stPosNeg1", .text = "+", .enabled = false},
    {.name = "udPosNeg1", .enabled = false},
    {.name = "udSecond1", .enabled = false},
    {.name = "stHour1", .text = "00", .enabled = false},
    {.name = "udHour1", .enabled = false},
    {.name = "stMinute1", .text = "00", .enabled = false},
    {.name = "udMinute1", .enabled = false},
    {.name = "stSecond1", .text = "00", .enabled = false},
    {.name = "stHour", .text = "00"},
    {.name = "udHour"},
    {.name = "stMinute", .text = "00"},
    {.name = "udMinute"},
    {.name = "stSecond", .text = "00"},
    {.name = "udSecond"},
    {.name = "pbGo",
     .text = "Go",
     .enabled = false,
     .tip = "Go\n\nPress this button to apply the date changes to the item(s) in the file list."},
    {.name = "GroupFiles", .text = "Drop files and folders here:"},
    {.name = "btnDelete", .enabled = false, .tip = "Remove Selected Item(s)"},
    {.name = "btnAddFiles", .tip = "Add File(s)"},
    {.name = "btnAddFolder", .tip = "Add Folder"},
    {.name = "lFiles", .tip = "File List\n\nFiles and folders are added to this list via drag and drop."},
    {.name = "prProg"},
    {.name = "GroupListFilter", .text = "List Filter:"},
    {.name = "chkFiles", .text = "Files", .checked = 1, .tip = "Files\n\nIf checked, files will be added to the list."},
    {.name = "chkFolders",
     .text = "Folders / Containers",
     .checked = 1,
     .tip = "Folders / Containers\n\nIf checked, folders and containers will be added to the list."},
    {.name = "chkHidden",
     .text = "Hidden Items",
     .checked = 1,
     .tip = "Hidden Items\n\nIf checked, hidden items will be added to the list."},
    {.name = "chkContents",
     .text = "Folder Contents",
     .checked = 1,
     .tip = "Folder Contents\n\nIf checked, the contents of folders and containers will be added to the list "
            "recursively."},
    {.name = "chkAliases",
     .text = "Aliases / Shortcuts",
     .checked = 1,
     .tip = "Aliases / Shortcuts\n\nIf checked, aliases and shortcuts will be added to the list."},
    {.name = "chkClearList",
     .text = "Clear List after Processing",
     .checked = 0,
     .tip = "Clear List after Processing\n\nIf checked, all successfully changed items in the file/folder list will be "
            "removed after processing."},
};

// Window client rectangles of the designed frame (758 x 687), and the edges
// each control follows when the window grows.
struct Placement {
  // Object name, resolved through control() in the same way as the designed table.
  const char* name;
  // Radio member index, or -1 for a plain control.
  int member;
  // Rectangle in client-area coordinates at the designed 758 x 687 size, as returned by
  // clientRect.
  QRect rect;
  // How the expected rectangle moves when the client grows by (wider, taller): RightColumn shifts
  // right by wider, Stretch keeps its top-left and grows by both, Bottom shifts by both, Fixed
  // shifts down only. For example, pbGo {658, 647, 80, 20} at +100/+100 is expected at {758, 747,
  // 80, 20}, while GroupFiles {20, 14, 418, 653} becomes {20, 14, 518, 753}.
  enum Follows { Fixed, RightColumn, Stretch, Bottom } follows;
};

// The file group ends at x = 20 + 418 = 438 and the right column starts at 450, so a 12-pixel gap
// separates them. Controls nested in group boxes are still given in client-area coordinates.
const Placement kPlacement[] = {
    {"GroupDateType", -1, {450, 179, 288, 76}, Placement::RightColumn},
    {"chkCreationDate", -1, {460, 199, 175, 20}, Placement::RightColumn},
    {"chkModificationDate", -1, {460, 225, 175, 20}, Placement::RightColumn},
    {"GroupNewDate", -1, {450, 267, 288, 310}, Placement::RightColumn},
    {"chkDate", -1, {460, 288, 57, 20}, Placement::RightColumn},
    {"ChkTime", -1, {459, 461, 57, 20}, Placement::RightColumn},
    {"cvsDate", -1, {453, 306, 273, 146}, Placement::RightColumn},
    {"stDate", -1, {578, 341, 91, 23}, Placement::RightColumn},
    {"btnDate", -1, {673, 344, 16, 16}, Placement::RightColumn},
    {"udDay", -1, {645, 369, 13, 23}, Placement::RightColumn},
    {"stDay", -1, {578, 369, 62, 23}, Placement::RightColumn},
    {"lDay", -1, {661, 369, 51, 23}, Placement::RightColumn},
    {"lMonth", -1, {661, 395, 51, 23}, Placement::RightColumn},
    {"udMonth", -1, {645, 395, 13, 23}, Placement::RightColumn},
    {"stMonth", -1, {578, 395, 62, 23}, Placement::RightColumn},
    {"lYear", -1, {661, 421, 51, 23}, Placement::RightColumn},
    {"udYear", -1, {645, 421, 13, 23}, Placement::RightColumn},
    {"stYear", -1, {578, 421, 62, 23}, Placement::RightColumn},
    {"rbtnDateMode", 2, {473, 313, 162, 20}, Placement::RightColumn},
    {"rbtnDateMode", 1, {473, 370, 66, 20}, Placement::RightColumn},
    {"rbtnDateMode", 0, {473, 342, 85, 20}, Placement::RightColumn},
    {"cvsTime", -1, {453, 479, 273, 92}, Placement::RightColumn},
    {"rbtnTimeMode", 2, {473, 487, 162, 20}, Placement::RightColumn},
    {"rbtnTimeMode", 1, {473, 543, 66, 20}, Placement::RightColumn},
    {"rbtnTimeMode", 0, {473, 515, 85, 20}, Placement::RightColumn},
    {"stPosNeg1", -1, {541, 542, 18, 23}, Placement::RightColumn},
    {"udPosNeg1", -1, {564, 542, 13, 23}, Placement::RightColumn},
    {"udSecond1", -1, {709, 542, 13, 23}, Placement::RightColumn},
    {"stHour1", -1, {585, 542, 26, 23}, Placement::RightColumn},
    {"udHour1", -1, {613, 542, 13, 23}, Placement::RightColumn},
    {"stMinute1", -1, {633, 542, 26, 23}, Placement::RightColumn},
    {"udMinute1", -1, {661, 542, 13, 23}, Placement::RightColumn},
    {"stSecond1", -1, {681, 542, 26, 23}, Placement::RightColumn},
    {"stHour", -1, {585, 514, 26, 23}, Placement::RightColumn},
    {"udHour", -1, {613, 514, 13, 23}, Placement::RightColumn},
    {"stMinute", -1, {633, 514, 26, 23}, Placement::RightColumn},
    {"udMinute", -1, {661, 514, 13, 23}, Placement::RightColumn},
    {"stSecond", -1, {681, 514, 26, 23}, Placement::RightColumn},
    {"udSecond", -1, {709, 514, 13, 23}, Placement::RightColumn},
    {"pbGo", -1, {658, 647, 80, 20}, Placement::Bottom},
    {"GroupFiles", -1, {20, 14, 418, 653}, Placement::Stretch},
    {"btnDelete", -1, {70, 642, 16, 16}, Placement::Fixed},
    {"btnAddFiles", -1, {30, 642, 16, 16}, Placement::Fixed},
    {"btnAddFolder", -1, {50, 642, 16, 16}, Placement::Fixed},
    {"lFiles", -1, {40, 41, 378, 589}, Placement::Stretch},
    {"prProg", -1, {450, 615, 288, 20}, Placement::Bottom},
    {"GroupListFilter", -1, {450, 14, 288, 153}, Placement::RightColumn},
    {"chkFiles", -1, {460, 34, 100, 20}, Placement::RightColumn},
    {"chkFolders", -1, {460, 60, 178, 20}, Placement::RightColumn},
    {"chkHidden", -1, {460, 112, 178, 20}, Placement::RightColumn},
    {"chkContents", -1, {460, 138, 178, 20}, Placement::RightColumn},
    {"chkAliases", -1, {460, 86, 178, 20}, Placement::RightColumn},
    {"chkClearList", -1, {450, 589, 288, 20}, Placement::RightColumn},
};

// Maps the control's origin into client-area coordinates and keeps its size, so controls nested in
// group boxes and canvases compare in one space. mapTo needs the client area to be an ancestor of
// the control.
QRect clientRect(winMain& w, QWidget* c) { return QRect(c->mapTo(w.clientArea(), QPoint(0, 0)), c->size()); }

// Builds the window without opening or showing it, so these checks see the state construction
// alone leaves.
TEST_F(WinMainTest, BuiltWithEveryDesignedControlAndNoHandlerRaised) {
  RecordingWinMain& w = build(/*open=*/false, /*show=*/false);
  // updateGuiCalls counts calls to the update handler; construction must not trigger any, even
  // though it sets check states.
  EXPECT_EQ(w.updateGuiCalls, 0) << "building raised a handler";
  EXPECT_EQ(w.windowTitle(), "Tidemarker");
  EXPECT_EQ(w.clientArea()->size(), QSize(758, 687));
  for (const Designed& c : kDesigned) {
    // Labels every failure below with the control's name and member, because radio members share a
    // name.
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.member));
    QWidget* widget = control(w, c.name, c.member);
    ASSERT_NE(widget, nullptr);
    // For radio members this checks that each one carries its set's name.
    EXPECT_EQ(widget->objectName(), c.name);
    EXPECT_EQ(textOf(widget), QString::fromUtf8(c.text));
    if (c.checked >= 0) {
      // checked is 0 or more only for check boxes and radio buttons, so the cast to
      // QAbstractButton matches the widget's kind.
      EXPECT_EQ(static_cast<QAbstractButton*>(widget)->isChecked(), c.checked == 1);
    }
    EXPECT_EQ(widget->isEnabled(), c.enabled);
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8(c.tip));
  }
  // The sign field is expected to be read-only.
  EXPECT_TRUE(w.stPosNeg1->isReadOnly());
  // Go starts as the default button and not as the cancel button; the Return and Escape test
  // depends on these roles.
  EXPECT_TRUE(w.goIsDefault);
  EXPECT_FALSE(w.goIsCancel);
  // The progress bar is hidden and reset to 0 out of 100 until a run starts.
  EXPECT_TRUE(w.prProg->isHidden());
  EXPECT_EQ(w.prProg->maximum(), 100);
  EXPECT_EQ(w.prProg->value(), 0);
  // The GUI timer ticks every 50 ms but stays stopped until the window opens.
  EXPECT_FALSE(w.timerGUI->isActive());
  EXPECT_EQ(w.timerGUI->interval(), 50);
  EXPECT_FALSE(w.runState.anyWorkerRunning());
  EXPECT_EQ(w.fileModel()->size(), 0);
  // Column 0's heading doubles as the item count, so an empty list reads "0 Items".
  const QStringList headings{"0 Items", "Modified", "Created"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.fileModel()->headerData(i, Qt::Horizontal, Qt::DisplayRole), headings[i]);
  // Rows are 18 pixels high, and several rows can be selected at once.
  EXPECT_EQ(w.lFiles->verticalHeader()->defaultSectionSize(), 18);
  EXPECT_EQ(w.lFiles->selectionMode(), QAbstractItemView::ExtendedSelection);

  // From now on a change made by code raises the handler as a click would:
  // the unbound boxes raise nothing, a radio set only for its new member.
  w.chkHidden->setChecked(false);
  // Hidden Items, Folder Contents and Clear List are not bound to the handler, so changing them
  // leaves the count at 0.
  w.chkContents->setChecked(false);
  w.chkClearList->setChecked(true);
  EXPECT_EQ(w.updateGuiCalls, 0);
  // Files is bound: one change raises exactly one call.
  w.chkFiles->setChecked(false);
  EXPECT_EQ(w.updateGuiCalls, 1);
  // Checking member 0 unchecks member 2 as well, but the count rises by one only, for the newly
  // checked member.
  w.rbtnDateMode(0)->setChecked(true);
  EXPECT_EQ(w.updateGuiCalls, 2);
  EXPECT_FALSE(w.rbtnDateMode(2)->isChecked());
  // Changing the date set leaves the time set's checked member where it was.
  EXPECT_TRUE(w.rbtnTimeMode(2)->isChecked()) << "the sets are independent";
}

// Each caption must fit the designed width it was given, so no text is clipped at the designed
// size.
TEST_F(WinMainTest, CaptionsFitTheirDesignedWidths) {
  RecordingWinMain& w = build(false, false);
  for (const Designed& c : kDesigned) {
    QWidget* widget = control(w, c.name, c.member);
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) || qobject_cast<QLabel*>(widget) ||
        qobject_cast<QPushButton*>(widget)) {
      // sizeHint covers the text plus the indicator or frame, so it is compared with the control's
      // actual width.
      EXPECT_LE(widget->sizeHint().width(), widget->width()) << c.name;
    }
    if (auto* g = qobject_cast<QGroupBox*>(widget)) {
      // A group box has no sizeHint for its title alone, so the title's advance plus 16 pixels of
      // margin must fit its width.
      EXPECT_LE(g->fontMetrics().horizontalAdvance(g->title()) + 16, g->width()) << c.name;
    }
  }
  // Both boxes are designed 57 pixels wide in kPlacement; this checks that figure directly as
  // well.
  EXPECT_LE(w.chkDate->sizeHint().width(), 57);
  EXPECT_LE(w.ChkTime->sizeHint().width(), 57);
}

TEST_F(WinMainTest, GeometryFollowsTheAnchorsWhenTheWindowGrows) {
  // The default build opens and shows the window, so its layout is live.
  RecordingWinMain& w = build();
  const QSize designed(758, 687);
  ASSERT_EQ(w.clientArea()->size(), designed);
  struct Step {
    int wider, taller;
  };
  // The first step, 0/0, checks the designed layout itself before any growth.
  for (Step s : {Step{0, 0}, Step{100, 0}, Step{0, 100}, Step{100, 100}}) {
    // Each step is measured from the designed size, not added to the last step: the term in
    // brackets removes the growth of the client area that is already present. For example, after
    // the +100/0 step the client is 858 wide, so the +0/+100 step resizes the window 100 pixels
    // narrower and 100 pixels taller, giving a client of 758 x 787.
    w.resize(w.width() + s.wider - (w.clientArea()->width() - 758),
             w.height() + s.taller - (w.clientArea()->height() - 687));
    // Resizing is applied through the event loop, so this waits until the client area reaches the
    // target before checking placements.
    QTRY_COMPARE(w.clientArea()->size(), designed + QSize(s.wider, s.taller));
    for (const Placement& p : kPlacement) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(p.member) + " +" + std::to_string(s.wider) + "/+" +
                   std::to_string(s.taller));
      QRect expected = p.rect;
      // Applies the anchoring rule described at Placement::follows to the designed rectangle.
      switch (p.follows) {
        case Placement::RightColumn:
          expected.translate(s.wider, 0);
          break;
        case Placement::Stretch:
          expected.adjust(0, 0, s.wider, s.taller);
          break;
        case Placement::Bottom:
          expected.translate(s.wider, s.taller);
          break;
        case Placement::Fixed:
          expected.translate(0, s.taller);
          break;
      }
      // Compares each control's rectangle in client coordinates with the expected one.
      EXPECT_EQ(clientRect(w, control(w, p.name, p.member)), expected);
    }
  }
}

}  // namespace
}  // namespace tide::test

namespace tide::test {
namespace {

// Each case builds a new window from the preferences and opens it, checking the minimum size, the
// restored width and position, and the date column widths.
TEST_F(WinMainTest, OpeningMakesTheDesignedSizeTheMinimumAndAppliesStoredBounds) {
  struct Case {
    const char* what;
    bool dateColumns = false;
    // Values of -1 mean nothing is stored for that bound.
    WindowSettings stored;   // top, left, width, height (client width; height of the whole window)
    QPoint expectedTopLeft;  // (-1, -1): the default placement stays
    int expectedClientWidth;
    // Minimum client width after opening. Hiding the date columns lowers it from 758 to 518.
    int expectedMinClientWidth;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "nothing stored", .dateColumns = true, .stored = {-1, -1, -1, -1}, .expectedTopLeft = {-1, -1},
       .expectedClientWidth = 758, .expectedMinClientWidth = 758},
      {.what = "narrower than the minimum is not restored", .dateColumns = true, .stored = {40, 30, 700, -1},
       .expectedTopLeft = {30, 40}, .expectedClientWidth = 758, .expectedMinClientWidth = 758},
      {.what = "wider is restored", .dateColumns = true, .stored = {40, 30, 900, -1}, .expectedTopLeft = {30, 40},
       .expectedClientWidth = 900, .expectedMinClientWidth = 758},
      {.what = "without date columns 600 is restored", .stored = {40, 30, 600, -1}, .expectedTopLeft = {30, 40},
       .expectedClientWidth = 600, .expectedMinClientWidth = 518},
      {.what = "without date columns below 518 is not", .stored = {40, 30, 500, -1}, .expectedTopLeft = {30, 40},
       .expectedClientWidth = 758, .expectedMinClientWidth = 518},
      {.what = "a position on no screen is not applied", .dateColumns = true, .stored = {5000, 5000, 800, -1},
       .expectedTopLeft = {-1, -1}, .expectedClientWidth = 800, .expectedMinClientWidth = 758},
      {.what = "on the second screen it is", .dateColumns = true, .stored = {100, 2000, -1, -1},
       .expectedTopLeft = {2000, 100}, .expectedClientWidth = 758, .expectedMinClientWidth = 758},
  };
  // clang-format on
  screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  // expectedTopLeft is written as (left, top), so stored {40, 30, ...} (top 40, left 30) is
  // expected at QPoint(30, 40).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs.Pref_ShowDateColumns = c.dateColumns;
    prefs.Pref_WinMain = c.stored;
    // A new window per case reads the preferences at construction, so Pref_ShowDateColumns and
    // Pref_WinMain must be set before this line.
    window = std::make_unique<RecordingWinMain>(&prefs);
    // The position before opening is kept so the cases that store no usable position can check
    // that it is unchanged.
    const QPoint before = window->geometry().topLeft();
    window->Event_Open();
    // The designed height is the fixed minimum; only the minimum width depends on the date
    // columns.
    EXPECT_EQ(window->clientArea()->minimumHeight(), 687);
    EXPECT_EQ(window->minimumClientWidth(), c.expectedMinClientWidth);
    // mMinWidth stays at the designed 758 whatever the columns are; minimumClientWidth is the
    // value that changes.
    EXPECT_EQ(window->mMinWidth, 758);
    // The window's width is compared with the client width, so here the two are taken to be equal.
    EXPECT_EQ(window->width(), c.expectedClientWidth);
    EXPECT_EQ(window->geometry().topLeft(), c.expectedTopLeft == QPoint(-1, -1) ? before : c.expectedTopLeft);
    // Without a stored position the platform places the window.
    EXPECT_EQ(window->testAttribute(Qt::WA_Moved), c.expectedTopLeft != QPoint(-1, -1));
    // Each date column is 125 pixels wide when shown and 0 when hidden.
    EXPECT_EQ(window->lFiles->horizontalHeader()->sectionSize(1), c.dateColumns ? 125 : 0);
    EXPECT_EQ(window->lFiles->horizontalHeader()->sectionSize(2), c.dateColumns ? 125 : 0);
  }
  // A stored height counts only from the designed height up.
  for (int h : {500, 900}) {
    prefs.Pref_ShowDateColumns = true;
    const int menu = window->height() - window->clientArea()->height();
    prefs.Pref_WinMain = WindowSettings{40, 30, -1, h + menu};
    window = std::make_unique<RecordingWinMain>(&prefs);
    window->Event_Open();
    // The window is shown and exposed before checking, and the height is polled until the layout
    // settles.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTRY_COMPARE(window->clientArea()->height(), h < 687 ? 687 : h);
  }
}

// Opening suggests a settings file named "Tidemarker Settings.tmk" in the program's directory;
// both sides go through absoluteFilePath so the separators and relative parts compare equal.
TEST_F(WinMainTest, OpenedWindowShowsNowAndSuggestsTheSettingsFileBesideTheProgram) {
  RecordingWinMain& w = build();
  EXPECT_EQ(QFileInfo(QString::fromUtf8(w.LastFile.nativePathBytes())).absoluteFilePath(),
            QFileInfo(programDir.filePath("Tidemarker Settings.tmk")).absoluteFilePath());
  // The time offset dd starts at zero hours, minutes and seconds.
  EXPECT_EQ(w.dd.hour(), 0);
  EXPECT_EQ(w.dd.minute(), 0);
  EXPECT_EQ(w.dd.second(), 0);
  // Opening fills the date field with the current date, replacing the designed "00-00-0000".
  EXPECT_NE(w.stDate->text(), "00-00-0000");
  // The hour field shows d's hour padded to two digits, for example 7 as "07".
  EXPECT_EQ(w.stHour->text(), QString::number(w.d.hour()).rightJustified(2, '0'));
  // The offsets keep their designed texts, which match dd and ddSign.
  EXPECT_EQ(w.stPosNeg1->text(), "+");
  EXPECT_EQ(w.stHour1->text(), "00");
  // Without rows Go stays disabled, and only the four boxes and six radio
  // buttons of the new-date groups can be used.
  EXPECT_FALSE(w.pbGo->isEnabled());
  EXPECT_FALSE(w.stDate->isEnabled());
  EXPECT_FALSE(w.stHour->isEnabled());
  EXPECT_FALSE(w.udHour->isEnabled());
  EXPECT_TRUE(w.rbtnTimeMode(0)->isEnabled());
}

TEST_F(WinMainTest, ClosingStoresTheBoundsAndQuitsAlsoWhileAWorkerRuns) {
  RecordingWinMain& w = build();
  // The geometry set here is what closing must store; the comparison is polled because the change
  // passes through the event loop.
  w.setGeometry(QRect(120, 90, 900, 760));
  QTRY_COMPARE(w.geometry(), QRect(120, 90, 900, 760));
  // A reader that keeps walking until it is told to stop.
  std::atomic<bool> started{false};
  // A reader worker that runs until Cancel is set, so the close happens while a worker is still
  // busy.
  w.runState.startReader([&started](RunState& s) {
    started = true;
    while (!s.Cancel.load()) std::this_thread::yield();
  });
  while (!started.load()) std::this_thread::yield();
  ASSERT_TRUE(w.runState.readerRunning());
  // The close is accepted even though a worker is running.
  EXPECT_TRUE(w.close());
  // Bounds are stored as top, left, width, height: 90, 120, 900, 760 from the geometry at (120,
  // 90).
  EXPECT_EQ(prefs.Pref_WinMain, (WindowSettings{90, 120, 900, 760}));
  // Closing requests one application quit.
  EXPECT_EQ(quitRequests, 1);
  // Closing sets Cancel and then waits for the reader to end before it returns.
  EXPECT_TRUE(w.runState.Cancel.load());
  EXPECT_FALSE(w.runState.readerRunning()) << "closing waits for the worker";
}

TEST_F(WinMainTest, ListColumnsFollowTheDateColumnPreference) {
  RecordingWinMain& w = build();
  QHeaderView* h = w.lFiles->horizontalHeader();
  ASSERT_EQ(w.clientArea()->width(), 758);
  // Off at the minimum width: the minimum drops by 240 and the window keeps its width.
  prefs.Pref_ShowDateColumns = false;
  w.InitializeList();
  EXPECT_EQ(h->sectionSize(1), 0);
  EXPECT_EQ(h->sectionSize(2), 0);
  EXPECT_EQ(w.minimumClientWidth(), 518);
  EXPECT_EQ(w.clientArea()->width(), 758);
  // Now 600 is allowed. The client shrinks by 158, so the right column's left edge moves from 450
  // to 292.
  w.resize(600, w.height());
  QTRY_COMPARE(w.clientArea()->width(), 600);
  EXPECT_EQ(clientRect(w, w.GroupListFilter).left(), 450 - 158);
  // On again while narrower: the window widens to the designed width.
  prefs.Pref_ShowDateColumns = true;
  w.InitializeList();
  QTRY_COMPARE(w.clientArea()->width(), 758);
  EXPECT_EQ(h->sectionSize(1), 125);
  // Column 0 takes what the viewport leaves after the two 125-pixel date columns.
  EXPECT_EQ(h->sectionSize(0), w.lFiles->viewport()->width() - 250);
}

TEST_F(WinMainTest, CountHeadingAndRemoveButtonFollowTheRows) {
  RecordingWinMain& w = build();
  struct Case {
    int rows;
    const char* heading;
  };
  // addRows adds rows to those already present, so each case adds only the difference: 0, 1, 1 and
  // then 151 rows.
  int have = 0;
  for (Case c : {Case{0, "0 Items"}, Case{1, "1 Item"}, Case{2, "2 Items"}, Case{153, "153 Items"}}) {
    addRows(c.rows - have);
    have = c.rows;
    // UpdateFileCount rewrites the count heading and enables Remove and Go when rows exist and
    // disables them otherwise.
    w.UpdateFileCount();
    // The heading is singular only for exactly one row: "1 Item", but "0 Items" and "2 Items".
    EXPECT_EQ(w.fileModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), c.heading);
    EXPECT_EQ(w.btnDelete->isEnabled(), c.rows > 0);
    EXPECT_EQ(w.pbGo->isEnabled(), c.rows > 0);
  }
}

TEST_F(WinMainTest, SelectAllWithTheListFocusedSelectsEveryRow) {
  RecordingWinMain& w = build();
  addRows(40);
  w.lFiles->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTRY_VERIFY(w.lFiles->hasFocus());
  // Ctrl+A with the list focused selects all 40 rows, reported as the single inclusive range 0 to
  // 39.
  QTest::keyClick(w.lFiles, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.lFiles->selectedRowRanges(), (std::vector<std::pair<int64_t, int64_t>>{{0, 39}}));
  // The selection is cleared so that the menu command's result is checked on its own.
  w.lFiles->clearSelection();
  // The menu item does the same.
  EXPECT_TRUE(MenuBar1()->dispatch("EditSelectAll"));
  EXPECT_EQ(w.lFiles->selectedRowRanges(), (std::vector<std::pair<int64_t, int64_t>>{{0, 39}}));
}

TEST_F(WinMainTest, RemovingSelectedRows) {
  struct Case {
    const char* what;
    int rows;
    std::vector<int> selected;
    // Passed to DeleteItem; when false no row is selected after removal.
    bool selectAfter = false;
    std::vector<int> remaining;  // original row numbers
    // In the cases with selectAfter set, the row expected to be selected is the one that moves
    // into the lowest removed position, or the last remaining row when nothing follows. For
    // example, removing 2, 3 and 7 of ten leaves original row 4 at index 2, while removing 3 and 4
    // of five selects index 2, the last row left.
    int selectedAfter;           // -1: none
  };
  // clang-format off
  const Case cases[] = {
      {.what = "rows 2, 3 and 7 of ten", .rows = 10, .selected = {2, 3, 7}, .selectAfter = true,
       .remaining = {0, 1, 4, 5, 6, 8, 9}, .selectedAfter = 2},
      {.what = "the last two of five", .rows = 5, .selected = {3, 4}, .selectAfter = true, .remaining = {0, 1, 2},
       .selectedAfter = 2},
      {.what = "all rows", .rows = 4, .selected = {0, 1, 2, 3}, .selectAfter = true, .selectedAfter = -1},
      {.what = "the changed rows at the end of a run", .rows = 6, .selected = {0, 2, 5}, .remaining = {1, 3, 4},
       .selectedAfter = -1},
      {.what = "one row", .rows = 3, .selected = {1}, .selectAfter = true, .remaining = {0, 2}, .selectedAfter = 1},
  };
  // clang-format on
  RecordingWinMain& w = build();
  // Each case starts from an empty list, so row numbers match the original numbers again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRows();
    addRows(c.rows);
    QItemSelection sel;
    // Selects all three columns of each listed row, so that whole rows are selected.
    for (int r : c.selected) sel.select(w.fileModel()->index(r, 0), w.fileModel()->index(r, 2));
    // ClearAndSelect replaces whatever the previous case left selected.
    w.lFiles->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    // Records any message box shown while it exists; with a selection, removal must show none.
    MessageRecorder boxes;
    w.DeleteItem(c.selectAfter);
    EXPECT_TRUE(boxes.shown.empty());
    std::vector<int> left;
    // Reads back each remaining row's original number by dropping the first four characters of its
    // display name.
    for (int i = 0; i < w.fileModel()->size(); ++i) left.push_back(w.fileModel()->row(i).displayName().mid(4).toInt());
    EXPECT_EQ(left, c.remaining);
    const auto now = w.lFiles->selectedRowRanges();
    // -1 means no selection is expected, as after removing every row or when selectAfter is false.
    if (c.selectedAfter < 0) {
      EXPECT_TRUE(now.empty());
    } else {
      ASSERT_EQ(now.size(), 1u);
      EXPECT_EQ(now.front(), std::make_pair(int64_t(c.selectedAfter), int64_t(c.selectedAfter)));
    }
    const int n = static_cast<int>(c.remaining.size());
    // The count heading is refreshed after removal.
    EXPECT_EQ(w.fileModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              n == 1 ? QString("1 Item") : QString("%1 Items").arg(n));
  }
  // Nothing selected: the message, and nothing else happens.
  clearRows();
  addRows(3);
  w.lFiles->clearSelection();
  MessageRecorder boxes;
  w.DeleteItem(true);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Please select item(s) first");
  EXPECT_EQ(boxes.shown[0].title, "");
  EXPECT_EQ(w.fileModel()->size(), 3);
}

}  // namespace
}  // namespace tide::test

namespace tide::test {
namespace {

// The six special commands, in the order that Ctrl+1 through Ctrl+6 and run modes 1 to 6 follow in
// the shortcut test.
const char* const kSpecials[] = {"SpecialFoldersToNewest",
                                 "SpecialUpDateAll",
                                 "SpecialBackDateAll",
                                 "SpecialSetModificationToCreation",
                                 "SpecialSetCreationToModification",
                                 "SpecialSequentialDates"};

TEST_F(WinMainTest, MenuEnablingFollowsRowsSelectionAndWorkers) {
  struct Case {
    const char* what;
    int rows = 0;
    bool selected = false;
    bool dateWorker = false;
    bool reader = false;
    // Expected enabled state of Remove (EditClear), of every special command, and of Load
    // Settings.
    bool remove = false, specials = false, loadSettings = false;
  };
  // clang-format off
  const Case cases[] = {
      {.what = "no rows", .loadSettings = true},
      {.what = "idle with rows", .rows = 3, .remove = true, .specials = true, .loadSettings = true},
      {.what = "idle with a selection", .rows = 3, .selected = true, .remove = true, .specials = true,
       .loadSettings = true},
      {.what = "dates being changed", .rows = 3, .selected = true, .dateWorker = true},
      {.what = "dates being changed, no rows", .dateWorker = true},
      {.what = "items being added", .rows = 3, .selected = true, .reader = true, .specials = true},
  };
  // clang-format on
  RecordingWinMain& w = build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearRows();
    addRows(c.rows);
    // selected adds row 0 to the selection; the cases give the same results with or without it.
    if (c.selected) w.lFiles->selectRow(0);
    // fakeDateWorker makes the window treat a date worker as running without starting one.
    w.fakeDateWorker = c.dateWorker;
    std::atomic<bool> started{false};
    if (c.reader) {
      // A real reader thread that runs until Cancel; the loop below waits until it is running.
      w.runState.startReader([&started](RunState& s) {
        started = true;
        while (!s.Cancel.load()) std::this_thread::yield();
      });
      while (!started.load()) std::this_thread::yield();
    }
    // Rows and selection refresh the items at once; a worker starts or ends
    // within a timer tick, which refreshes them after it.
    if (c.dateWorker || c.reader) w.Event_EnableMenuItems();
    EXPECT_EQ(w.menuItem("EditClear")->isEnabled(), c.remove);
    for (const char* n : kSpecials) EXPECT_EQ(w.menuItem(n)->isEnabled(), c.specials) << n;
    EXPECT_EQ(w.menuItem("FileLoadSettings")->isEnabled(), c.loadSettings);
    // Stops and joins the reader, returns the state to idle and clears Cancel, so the next case
    // starts with no worker and no pending cancel.
    if (c.reader) {
      w.runState.Cancel = true;
      w.runState.joinWorkers();
      w.runState.setState(StateIdle);
      w.runState.Cancel = false;
    }
    w.fakeDateWorker = false;
  }
}

// Each Ctrl+digit shortcut records the run mode of its special command.
TEST_F(WinMainTest, SpecialShortcutsRequestTheirRunModes) {
  RecordingWinMain& w = build();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // No rows: the commands are disabled and the keys do nothing.
  QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
  EXPECT_TRUE(w.runs.empty());
  addRows(2);
  const Qt::Key keys[] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6};
  for (Qt::Key k : keys) QTest::keyClick(&w, k, Qt::ControlModifier);
  // Ctrl+1 through Ctrl+6 request modes 1 to 6 in order.
  EXPECT_EQ(w.runs, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // Every handler reports its command as handled.
  for (const char* n : kSpecials) EXPECT_TRUE(w.handleMenuCommand(n)) << n;
  EXPECT_EQ(w.runs.size(), 12u);
  // A command outside these returns false.
  EXPECT_FALSE(w.handleMenuCommand("HelpHelp"));
}

TEST_F(WinMainTest, ReturnEnterAndEscapePressGoByItsRoles) {
  RecordingWinMain& w = build();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Disabled Go: nothing.
  w.lFiles->setFocus();
  // Go is disabled while the list is empty, so Return presses nothing.
  QTest::keyClick(w.lFiles, Qt::Key_Return);
  EXPECT_TRUE(w.runs.empty());
  addRows(1);
  // One row with the count refreshed enables Go.
  w.UpdateFileCount();
  ASSERT_TRUE(w.pbGo->isEnabled());
  // The absolute modes enable stDate, stHour and stSecond, so they can take focus in the cases
  // below.
  w.rbtnDateMode(0)->setChecked(true);
  w.rbtnTimeMode(0)->setChecked(true);
  // A Return that no field takes presses Go: on the list, on a check box, on Go itself.
  struct Key {
    QWidget* at;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool pressesGo;
  } keys[] = {
      {w.lFiles, Qt::Key_Return, Qt::NoModifier, true},
      {w.lFiles, Qt::Key_Enter, Qt::KeypadModifier, true},
      {w.lFiles, Qt::Key_Enter, Qt::NoModifier, true},
      {w.chkClearList, Qt::Key_Return, Qt::NoModifier, true},
      {w.pbGo, Qt::Key_Return, Qt::NoModifier, true},
      // With a modifier it is no default button's key.
      {w.lFiles, Qt::Key_Return, Qt::ShiftModifier, false},
      {w.lFiles, Qt::Key_Return, Qt::ControlModifier, false},
      // Not the cancel button while idle.
      {w.lFiles, Qt::Key_Escape, Qt::NoModifier, false},
      // A field takes Return and Enter for itself, whatever the modifiers.
      {w.stDate, Qt::Key_Return, Qt::NoModifier, false},
      {w.stDate, Qt::Key_Return, Qt::ShiftModifier, false},
      {w.stDate, Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, false},
      {w.stHour, Qt::Key_Return, Qt::NoModifier, false},
      {w.stSecond, Qt::Key_Enter, Qt::KeypadModifier, false},
  };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.at->objectName().toStdString() + " key " + std::to_string(k.key) + " modifiers " +
                 std::to_string(k.modifiers.toInt()));
    k.at->setFocus();
    // A disabled field cannot take focus, so this guards the case setup.
    ASSERT_TRUE(k.at->hasFocus());
    w.runs.clear();
    QTest::keyClick(k.at, k.key, k.modifiers);
    // A press of Go records run mode 0.
    EXPECT_EQ(w.runs, k.pressesGo ? std::vector<int>{0} : std::vector<int>{});
  }
  // Busy: "Cancel" is the cancel and default button; Escape and Return only request a stop.
  w.runs.clear();
  w.lFiles->setFocus();
  // Simulates a busy run: Go reads "Cancel" and takes the cancel role alongside its default role.
  w.pbGo->setText("Cancel");
  w.goIsCancel = true;
  // Escape now sets Cancel instead of doing nothing.
  QTest::keyClick(w.lFiles, Qt::Key_Escape);
  EXPECT_TRUE(w.runState.Cancel.load());
  w.runState.Cancel = false;
  // Return also only sets Cancel; neither key records a run.
  QTest::keyClick(w.lFiles, Qt::Key_Return);
  EXPECT_TRUE(w.runState.Cancel.load());
  EXPECT_TRUE(w.runs.empty());
}

TEST_F(WinMainTest, PreferencesWindowIsPlacedOnTheMainWindow) {
  RecordingWinMain& w = build();
  // The main window is placed at (100, 80) at the designed width, from which the Preferences
  // window is positioned.
  w.setGeometry(QRect(100, 80, 758, w.height()));
  QTRY_COMPARE(w.geometry().topLeft(), QPoint(100, 80));
  ASSERT_EQ(w.width(), 758);
  EXPECT_TRUE(w.handleMenuCommand("FilePreferences"));
  QWidget* prefsWindow = w.preferencesWindow();
  ASSERT_NE(prefsWindow, nullptr);
  // The Preferences window is 355 wide, so x = 100 + (758 - 355) / 2 = 301 places it centred
  // horizontally over the main window.
  EXPECT_EQ(prefsWindow->width(), 355);
  EXPECT_EQ(prefsWindow->windowTitle(), "Preferences");
  QTRY_VERIFY(prefsWindow->isVisible());
  EXPECT_EQ(prefsWindow->geometry().topLeft(), QPoint(301, 110));
  // It is modal to the main window only, not to the whole application.
  EXPECT_EQ(prefsWindow->windowModality(), Qt::WindowModal);
  // Closed so that it does not stay open after this test.
  prefsWindow->close();
}

}  // namespace
}  // namespace tide::test

namespace tide::test {
namespace {

TEST_F(WinMainTest, TabRunsThroughEachParentsControlsInTheirTabOrder) {
  RecordingWinMain& w = build();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  addRows(1);
  // One row enables Go, so it becomes a tab stop.
  w.UpdateFileCount();
  // Make every field usable: absolute date, offset time.
  w.rbtnDateMode(0)->setChecked(true);
  w.rbtnTimeMode(1)->setChecked(true);
  w.lFiles->setFocus();
  QStringList visited;
  // Follows Tab until focus returns to the first stop, with a cap of 40 steps in case focus never
  // returns.
  for (int i = 0; i < 40; ++i) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    QString name = f->objectName();
    // Radio members share their set's name, so the "member" property is appended to tell them
    // apart.
    if (f->property("member").isValid()) name += QString::number(f->property("member").toInt());
    if (!visited.isEmpty() && name == visited.front()) break;
    visited << name;
    QTest::keyClick(f, Qt::Key_Tab);
  }
  // Each radio set appears once, as its checked member: rbtnDateMode0 for the absolute date and
  // rbtnTimeMode1 for the offset time.
  const QStringList expected{"lFiles",        "chkFiles",    "chkFolders",      "chkAliases",
                             "chkHidden",     "chkContents", "chkCreationDate", "chkModificationDate",
                             "chkDate",       "stDate",      "rbtnDateMode0",   "ChkTime",
                             "rbtnTimeMode1", "stPosNeg1",   "stHour1",         "stMinute1",
                             "stSecond1",     "pbGo",        "chkClearList"};
  // A radio set is one stop, at its checked member's place in the tab order.
  EXPECT_EQ(visited.join(' ').toStdString(), expected.join(' ').toStdString());
}

// Tab and Shift+Tab into a mode set land on its checked member whichever it
// is, so Space there changes nothing; the arrow keys still move the check.
TEST_F(WinMainTest, TabEntersAModeSetAtItsCheckedMember) {
  RecordingWinMain& w = build();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const struct {
    QButtonGroup* set;
    QWidget* before;  // the stop before the set
    QWidget* after;   // a stop after it
  } sets[] = {{w.rbtnDateModeSet, w.chkDate, w.ChkTime}, {w.rbtnTimeModeSet, w.ChkTime, w.chkClearList}};
  for (const auto& s : sets) {
    // Each member is checked in turn, so entry is tested for every member.
    for (int member : {2, 1, 0}) {
      SCOPED_TRACE(s.set->objectName().toStdString() + " " + std::to_string(member));
      s.set->button(member)->setChecked(true);
      QAbstractButton* checked = s.set->button(member);
      // Forward from the stop before the set: the set's first focused member is the checked one.
      s.before->setFocus();
      // Focus changes through the event loop, so this waits for it to land.
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == s.before; }));
      QAbstractButton* entered = nullptr;
      // Tabs forward until focus lands on any member of the set, at most 12 times.
      for (int i = 0; i < 12 && !entered; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (QAbstractButton* b : s.set->buttons())
          if (QApplication::focusWidget() == b) entered = b;
      }
      EXPECT_EQ(entered, checked);
      // Space on the checked member leaves the same member checked.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      EXPECT_EQ(s.set->checkedButton(), checked);
      // Backward from the stop after it.
      s.after->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == s.after; }));
      entered = nullptr;
      for (int i = 0; i < 12 && !entered; ++i) {
        // Shift+Tab arrives as Key_Backtab with the Shift modifier.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        for (QAbstractButton* b : s.set->buttons())
          if (QApplication::focusWidget() == b) entered = b;
      }
      EXPECT_EQ(entered, checked);
    }
  }
}

}  // namespace
}  // namespace tide::test

namespace tide::test {
namespace {

TEST_F(WinMainTest, PictureButtonsFollowTheWindowsActivation) {
  RecordingWinMain& w = build();
  // The four picture buttons draw their activated look while the main window is active.
  ButtonCanvas* const buttons[] = {w.btnDate, w.btnDelete, w.btnAddFiles, w.btnAddFolder};
  for (ButtonCanvas* b : buttons) EXPECT_TRUE(b->isActivated()) << b->objectName().toStdString();
  // A separate top-level window; activating it deactivates the main window.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // The change arrives through activation events, so the state is polled.
  for (ButtonCanvas* b : buttons) QTRY_VERIFY(!b->isActivated());
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  for (ButtonCanvas* b : buttons) QTRY_VERIFY(b->isActivated());
}

// A 13 x 23 control: y = 3 lies in the upper half, above 11.5, and y = 20 in the lower half.
TEST(UpDownArrows, TheUpperHalfRaisesUpAndTheLowerHalfDown) {
  UpDownArrows arrows;
  arrows.resize(13, 23);
  arrows.show();
  int ups = 0, downs = 0;
  QObject::connect(&arrows, &UpDownArrows::up, [&] { ++ups; });
  QObject::connect(&arrows, &UpDownArrows::down, [&] { ++downs; });
  QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(6, 3));
  QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(6, 20));
  // Each click raises its signal once, so two clicks give two downs.
  QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(6, 20));
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(downs, 2);
  // While disabled, clicks raise nothing.
  arrows.setEnabled(false);
  QTest::mouseClick(&arrows, Qt::LeftButton, {}, QPoint(6, 3));
  EXPECT_EQ(ups, 1);
  // The arrows never take keyboard focus.
  EXPECT_EQ(arrows.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace tide::test

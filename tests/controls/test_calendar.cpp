// The month calendar: its data, opening, presses, arrows and wheel on a real
// widget, and its drawing on a 182 x 188 image (the date picker's size).
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "RecordingGraphics.h"
#include "controls/core/CalendarMath.h"
#include "controls/Graphics.h"
#include "controls/iCalMiniCalendar.h"
#include "platform/core/Environment.h"
#include "support/ScopedTimeZone.h"

using namespace tide;
using tide::test::RecordingGraphics;

namespace {

// Exposes FontAvailable. When useFonts is set, the list of installed families and the family the
// font configuration draws for Helvetica come from the fields below; otherwise the base class
// answers.
class TestCalendar : public iCalMiniCalendar {
public:
  using iCalMiniCalendar::FontAvailable;
  QStringList fonts{QStringLiteral("DejaVu Sans")};
  QString drawnForHelvetica;  // what the font configuration gives for "Helvetica"
  bool useFonts = false;

protected:
  QStringList installedFonts() const override { return useFonts ? fonts : iCalMiniCalendar::installedFonts(); }
  QString familyDrawnFor(const QString& name) const override {
    return useFonts ? drawnForHelvetica : iCalMiniCalendar::familyDrawnFor(name);
  }
};

// A calendar of the date picker's size, opened at 15 March 2021.
std::unique_ptr<TestCalendar> makeCalendar(CalendarDay current = {2021, 3, 15}) {
  // The date and size are set before open, because open takes CurrentDate instead of the clock and
  // computes the grid geometry from the size.
  auto cal = std::make_unique<TestCalendar>();
  cal->CurrentDate = current;
  cal->resize(182, 188);
  cal->open();
  return cal;
}

TEST(CalendarData, DaysOfMonthAndMonthName) {
  auto cal = std::make_unique<TestCalendar>();
  // The month names are filled only by open.
  EXPECT_EQ(cal->MonthName(1), "");  // before the opening every name is empty
  struct Case {
    int64_t month, year, days;
  };
  // Leap years follow the century rule: 1900 and 2100 are common, 2000 is leap. Negative years
  // follow the same arithmetic, so -4 is leap. INT64_MAX is odd, so February has 28 days. Months
  // outside 1..12 give 0.
  for (const Case& c : std::vector<Case>{{2, 2000, 29},
                                         {2, 1900, 28},
                                         {2, 2024, 29},
                                         {2, 2023, 28},
                                         {2, 2100, 28},
                                         {13, 2024, 0},
                                         {0, 2024, 0},
                                         {1, 2024, 31},
                                         {4, 2024, 30},
                                         {12, -1, 31},
                                         {2, -4, 29},
                                         {2, INT64_MAX, 28}})
    EXPECT_EQ(cal->DaysOfMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
  cal = makeCalendar();
  EXPECT_EQ(cal->MonthName(1), "January");
  EXPECT_EQ(cal->MonthName(12), "December");
  EXPECT_EQ(cal->MonthName(0), "");
  EXPECT_EQ(cal->MonthName(13), "");
  EXPECT_EQ(cal->MonthName(-1), "");
}

TEST(CalendarData, DayOfWeekAcrossYears) {
  struct Case {
    int64_t y, m, d;
    int dow;
  };
  // The weekday numbers run 1 for Sunday to 7 for Saturday. For example, 1 March 2021 was a Monday
  // (2) and 1 January 2000 a Saturday (7).
  for (const Case& c : std::vector<Case>{{2021, 3, 1, 2},
                                         {2023, 10, 1, 1},
                                         {2015, 2, 1, 1},
                                         {2020, 8, 1, 7},
                                         {1904, 1, 1, 6},
                                         {2000, 1, 1, 7},
                                         {1600, 3, 1, 4},
                                         {2400, 2, 29, 3}})
    EXPECT_EQ(dayOfWeek(c.y, c.m, c.d), c.dow) << c.y << "-" << c.m << "-" << c.d;
  // A year far out: no overflow, same weekday every 400 years.
  EXPECT_EQ(dayOfWeek(INT64_MAX - 7, 1, 1), dayOfWeek((INT64_MAX - 7) % 400 + 2000, 1, 1));
}

TEST(CalendarOpen, TakesTheOwnersDateValue) {
  TestCalendar cal;
  // Only the day is kept: the time fields of the value are dropped.
  cal.setCurrentDate(DateValue::fromFields(2021, 3, 15, 10, 20, 30));
  cal.open();
  EXPECT_EQ(*cal.CurrentDate, (CalendarDay{2021, 3, 15}));
  EXPECT_EQ(cal.currentmonth, 3);
}

TEST(CalendarOpen, ShowsCurrentDatesMonthWithoutSelection) {
  auto cal = makeCalendar();
  EXPECT_EQ(cal->currentmonth, 3);
  EXPECT_EQ(cal->currentyear, 2021);
  EXPECT_FALSE(cal->SelectedDate.has_value());
  // The width 182 / 7 gives a day width of exactly 26. The height 188 - 38 = 150 gives six rows of
  // 25.
  EXPECT_EQ(cal->headerbreak, 38);  // 37 leaves 151, not a multiple of 6
  EXPECT_EQ(cal->daywidth, 26);
  EXPECT_EQ(cal->dayheight, 25);
  EXPECT_EQ(cal->months.size(), 13);

  // Without a date: today, through the injectable clock, in a zone of our
  // own: no one instant is the same day everywhere (+14 and -11 are a day
  // and more apart).
  test::ScopedTimeZone zone("Europe/Berlin");
  // The override fixes the wall clock. 12:00 UTC is 14:00 in Berlin, still 4 July there. Holding
  // the override in an optional lets it end right after open, so only the opening reads the fixed
  // time.
  env::Overrides fixed;
  fixed.wallClock = [](int64_t& s, int64_t& ns) {
    s = 1720094400;  // 2024-07-04 12:00 UTC
    ns = 0;
  };
  std::optional<env::ScopedOverrides> fixedClock;
  fixedClock.emplace(fixed);
  TestCalendar today;
  today.open();
  fixedClock.reset();
  ASSERT_TRUE(today.CurrentDate.has_value());
  EXPECT_EQ(*today.CurrentDate, (CalendarDay{2024, 7, 4}));
  EXPECT_EQ(today.currentmonth, 7);
  EXPECT_EQ(today.currentyear, 2024);
}

TEST(CalendarOpen, FontFallsBackToWhatIsDrawnForHelveticaThenTheSystemFont) {
  struct Case {
    QStringList installed;
    const char* drawnForHelvetica;
    const char* chosen;
  };
  // The cases give the order of choice. An installed Helvetica Neue comes first, then an installed
  // Helvetica, both matched without regard to case and reported in their usual spelling. Next
  // comes the family drawn for Helvetica if it is installed, and "System" otherwise. For example,
  // "helvetica" beats Nimbus Sans, and an uninstalled Nimbus Sans falls to System.
  for (const Case& c : std::vector<Case>{{{}, "", "System"},
                                         {{"DejaVu Sans"}, "", "System"},
                                         {{"DejaVu Sans"}, "Nimbus Sans", "System"},  // not installed
                                         {{"DejaVu Sans", "Nimbus Sans"}, "Nimbus Sans", "Nimbus Sans"},
                                         {{"DejaVu Sans", "Liberation Sans"}, "Liberation Sans", "Liberation Sans"},
                                         {{"DejaVu Sans"}, "DejaVu Sans", "DejaVu Sans"},
                                         {{"DejaVu Sans", "helvetica"}, "Nimbus Sans", "Helvetica"},
                                         {{"Helvetica", "Helvetica Neue"}, "", "Helvetica Neue"},
                                         {{"HELVETICA NEUE"}, "", "Helvetica Neue"}}) {
    TestCalendar cal;
    cal.useFonts = true;
    cal.fonts = c.installed;
    cal.drawnForHelvetica = QString::fromLatin1(c.drawnForHelvetica);
    cal.open();
    EXPECT_EQ(cal.textfont.toStdString(), c.chosen) << c.installed.join(",").toStdString();
  }
  // On this machine: an installed family that draws as itself.
  TestCalendar cal;
  cal.open();
  // On the real machine a chosen family must be installed, and Qt must resolve it to itself at 13
  // bold, the title's settings.
  if (cal.textfont != "System") {
    EXPECT_TRUE(QFontDatabase::families().contains(cal.textfont)) << cal.textfont.toStdString();
    EXPECT_EQ(QFontInfo(PainterGraphics::fontFor(cal.textfont, 13, true)).family(), cal.textfont);
  }
}

// Presses and wheel turns on a shown calendar, through real mouse events.
class CalendarInput : public ::testing::Test {
protected:
  void SetUp() override {
    // The calendar leaves its unique_ptr. Once setParent runs, the window owns it and frees it.
    cal = makeCalendar().release();
    window = std::make_unique<QWidget>();
    cal->setParent(window.get());
    cal->move(14, 14);
    window->resize(210, 254);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // A full press and release at a point in the calendar's own coordinates.
  void press(QPoint p) {
    QTest::mousePress(cal, Qt::LeftButton, {}, p);
    QTest::mouseRelease(cal, Qt::LeftButton, {}, p);
  }
  // Sends a vertical wheel turn at (90, 90) and records whether the calendar accepted the event.
  void wheel(int angleY) {
    QWheelEvent e(QPointF(90, 90), QPointF(cal->mapToGlobal(QPoint(90, 90))), QPoint(), QPoint(0, angleY), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(cal, &e);
    wheelAccepted = e.isAccepted();
  }
  std::unique_ptr<QWidget> window;
  TestCalendar* cal = nullptr;
  bool wheelAccepted = true;
};

TEST_F(CalendarInput, ArrowsAndWheelStepOneMonthWithinTheYearsADateHolds) {
  struct Case {
    const char* name;
    int64_t month, year;
    QPoint press;
    int wheelAngle = 0;  // Qt's angle: positive is a turn away from the user
    bool useWheel = false;
    int64_t toMonth, toYear;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "left arrow in January", .month = 1, .year = 2024, .press = {13, 15}, .toMonth = 12, .toYear = 2023},
      {.name = "right arrow in December", .month = 12, .year = 2024, .press = {169, 15}, .toMonth = 1, .toYear = 2025},
      {.name = "left arrow box edge", .month = 6, .year = 2024, .press = {8, 10}, .toMonth = 5, .toYear = 2024},
      {.name = "right arrow box edge", .month = 6, .year = 2024, .press = {174, 20}, .toMonth = 7, .toYear = 2024},
      {.name = "below the arrow box", .month = 6, .year = 2024, .press = {13, 21}, .toMonth = 6, .toYear = 2024},
      {.name = "header middle", .month = 6, .year = 2024, .press = {90, 15}, .toMonth = 6, .toYear = 2024},
      {.name = "wheel turned away from the user: next month", .month = 12, .year = 2024, .wheelAngle = 360,
       .useWheel = true, .toMonth = 1, .toYear = 2025},
      {.name = "wheel turned towards the user: previous month", .month = 1, .year = 2024, .wheelAngle = -120,
       .useWheel = true, .toMonth = 12, .toYear = 2023},
      {.name = "wheel without vertical step", .month = 5, .year = 2024, .useWheel = true, .toMonth = 5, .toYear = 2024},
      // The months a date can hold are the end of the way.
      {.name = "right arrow in November 9999", .month = 11, .year = 9999, .press = {169, 15}, .toMonth = 12,
       .toYear = 9999},
      {.name = "right arrow in December 9999", .month = 12, .year = 9999, .press = {169, 15}, .toMonth = 12,
       .toYear = 9999},
      {.name = "wheel to the next month in December 9999", .month = 12, .year = 9999, .wheelAngle = 120,
       .useWheel = true, .toMonth = 12, .toYear = 9999},
      {.name = "left arrow in February of year 1", .month = 2, .year = 1, .press = {13, 15}, .toMonth = 1, .toYear = 1},
      {.name = "left arrow in January of year 1", .month = 1, .year = 1, .press = {13, 15}, .toMonth = 1, .toYear = 1},
      {.name = "wheel to the previous month in January of year 1", .month = 1, .year = 1, .wheelAngle = -120,
       .useWheel = true, .toMonth = 1, .toYear = 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cal->currentmonth = c.month;
    cal->currentyear = c.year;
    cal->repaint();
    QSignalSpy picked(cal, &iCalMiniCalendar::DateSelected);
    if (c.useWheel) {
      wheel(c.wheelAngle);
      EXPECT_FALSE(wheelAccepted);  // the turn is not consumed
    } else {
      press(c.press);
    }
    // Neither arrows nor wheel select a date: DateSelected stays silent.
    EXPECT_EQ(cal->currentmonth, c.toMonth);
    EXPECT_EQ(cal->currentyear, c.toYear);
    EXPECT_EQ(picked.count(), 0);
  }
  // In our terms: a vertical step below 0 is the next month, above 0 the previous.
  cal->currentmonth = 3;
  // Only the sign counts: -3 moves a single month forward. The call reports the wheel as not
  // handled.
  EXPECT_FALSE(cal->Event_MouseWheel(0, 0, 0, -3));
  EXPECT_EQ(cal->currentmonth, 4);
  EXPECT_FALSE(cal->Event_MouseWheel(0, 0, 0, 1));
  EXPECT_EQ(cal->currentmonth, 3);
}

TEST_F(CalendarInput, PressOnADaySelectsIt) {
  struct Case {
    const char* name;
    QPoint at;
    std::optional<CalendarDay> selected;
  };
  // A cell is found by column x / 26 + 1 and row (y - 38) / 25 + 1. For (30, 70) that gives column
  // 2, row 2, which is 8 March. For (100, 160) it gives column 4, row 5, which is 31 March. Greyed
  // days of other months and x = 0 (column 0) select nothing.
  const std::vector<Case> cases = {
      {"column 2, row 2: 8 March", {30, 70}, CalendarDay{2021, 3, 8}},
      {"first day", {28, 40}, CalendarDay{2021, 3, 1}},
      {"last day, row 5 column 4", {100, 160}, CalendarDay{2021, 3, 31}},
      {"greyed previous-month day", {13, 50}, std::nullopt},
      {"next month's day in row 6", {90, 180}, std::nullopt},
      {"x = 0 (column 0)", {0, 70}, std::nullopt},
      {"y = headerbreak + 1 is not a grid press", {40, 39}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cal->SelectedDate.reset();
    QSignalSpy picked(cal, &iCalMiniCalendar::DateSelected);
    press(c.at);
    EXPECT_EQ(cal->SelectedDate, c.selected);
    EXPECT_EQ(picked.count(), c.selected ? 1 : 0);
    EXPECT_EQ(cal->currentmonth, 3);
    // Sending the same press straight to the handler returns true in every case, whether or not a
    // day was hit.
    EXPECT_EQ(cal->Event_MouseDown(c.at.x(), c.at.y()), true);
  }
}

TEST_F(CalendarInput, SelectionReplacesTheWholeDay) {
  // The old selection lies in January while February is shown. The press must replace year, month
  // and day together, and the drawing below must then carry only one highlight.
  cal->SelectedDate = CalendarDay{2021, 1, 31};
  cal->currentmonth = 2;
  cal->repaint();
  press({91, 75});  // 10 February 2021: column 4, row 2
  EXPECT_EQ(cal->SelectedDate, (CalendarDay{2021, 2, 10}));
  // As a date value, for an owner that copies the day into its own date.
  const std::optional<DateValue> picked = cal->selectedDateValue();
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->sqlDate(), "2021-02-10");

  // The highlight is a 1 x 25 picture stretched over the cell, so it is found by the recorded
  // picture size.
  RecordingGraphics g(182, 188);
  cal->Draw(cal->currentmonth, cal->currentyear, g);
  const auto pics = g.find("drawPicture");
  int hilights = 0;
  for (const auto* op : pics)
    if (op->picture == QSize(1, 25)) {
      ++hilights;
      EXPECT_EQ(op->x, 79);  // (column 4 - 1) * 26 + 1
      EXPECT_EQ(op->y, 63);  // 38 + (row 2 - 1) * 25
    }
  EXPECT_EQ(hilights, 1);
}

TEST(CalendarSafety, PressesBeforeAnyPaintAndOnDegenerateSizes) {
  // open alone fills the date grid, so a press works before any paint.
  auto cal = makeCalendar();  // opened, never painted
  QSignalSpy picked(cal.get(), &iCalMiniCalendar::DateSelected);
  EXPECT_TRUE(cal->Event_MouseDown(30, 70));
  EXPECT_EQ(cal->SelectedDate, (CalendarDay{2021, 3, 8}));
  EXPECT_EQ(picked.count(), 1);
  // Far outside the control: clamped, no out-of-range index.
  EXPECT_TRUE(cal->Event_MouseDown(100000, 100000));
  EXPECT_TRUE(cal->Event_MouseDown(-50, 100000));
  EXPECT_TRUE(cal->Event_MouseDown(INT64_MAX / 2, INT64_MAX / 2));

  // The sizes cover empty, narrower than a column, and shorter than the 38-pixel header.
  // RecordingGraphics gets at least 1 x 1, because an image of size zero cannot be painted on.
  for (QSize size : {QSize(0, 0), QSize(3, 10), QSize(182, 37)}) {
    TestCalendar tiny;
    tiny.CurrentDate = CalendarDay{2021, 3, 15};
    tiny.resize(size);
    tiny.open();
    EXPECT_TRUE(tiny.Event_MouseDown(1, 50));
    EXPECT_TRUE(tiny.Event_MouseDown(0, 0));
    RecordingGraphics g(std::max(1, size.width()), std::max(1, size.height()));
    tiny.Draw(3, 2021, g);  // draws without failing
  }
}

TEST(CalendarSafety, OwnerClosesItsWindowFromDateSelected) {
  // With WA_DeleteOnClose, the close in the handler deletes the window and the calendar in it once
  // the event loop runs. QTRY_VERIFY waits for that deletion.
  auto* window = new QWidget;
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* cal = new TestCalendar;
  cal->CurrentDate = CalendarDay{2021, 3, 15};
  cal->setParent(window);
  cal->setGeometry(14, 14, 182, 188);
  QObject::connect(cal, &iCalMiniCalendar::DateSelected, window, [window] { window->close(); });
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QPointer<QWidget> watch(window);
  QTest::mouseClick(cal, Qt::LeftButton, {}, QPoint(30, 70));
  QTRY_VERIFY(watch.isNull());
}

// Drawing: March 2021 with 15 March as the current date.
class CalendarDrawing : public ::testing::Test {
protected:
  // Each call builds a new calendar and a new recorder. currentmonth and currentyear are set to
  // match the month drawn, so the widget's state agrees with the Draw call.
  void draw(std::optional<CalendarDay> selected, int64_t month = 3, int64_t year = 2021) {
    cal = makeCalendar();
    cal->SelectedDate = selected;
    cal->currentmonth = month;
    cal->currentyear = year;
    g = std::make_unique<RecordingGraphics>(182, 188);
    cal->Draw(month, year, *g);
  }
  // The text ops for `text` in `color`.
  std::vector<const tide::test::DrawOp*> texts(const QString& text, uint32_t color) const {
    std::vector<const tide::test::DrawOp*> r;
    for (const auto* op : g->find("drawText", text))
      if (op->color == color) r.push_back(op);
    return r;
  }
  std::unique_ptr<TestCalendar> cal;
  std::unique_ptr<RecordingGraphics> g;
};

TEST_F(CalendarDrawing, GeometryHeaderAndLabels) {
  draw(std::nullopt);
  EXPECT_EQ(cal->headerbreak, 38);
  EXPECT_EQ(cal->daywidth, 26);
  EXPECT_EQ(cal->dayheight, 25);
  // Header picture stretched over (0, 1) 182 x 38.
  const auto header = g->find("drawPicture");
  ASSERT_FALSE(header.empty());
  // A one-pixel-wide picture is stretched over the header; 36 is its own height.
  EXPECT_EQ(header[0]->picture, QSize(1, 36));
  EXPECT_EQ(std::vector<double>({header[0]->x, header[0]->y, header[0]->w, header[0]->h}),
            std::vector<double>({0, 1, 182, 38}));
  EXPECT_EQ(g->pixel(90, 1), 0xEAECF1u);
  // Title: ten characters start at 61; light copy at baseline 21, dark at 20, bold 13.
  const auto light = texts("March 2021", 0xF6F6F6);
  const auto dark = texts("March 2021", 0x424242);
  ASSERT_EQ(light.size(), 1u);
  ASSERT_EQ(dark.size(), 1u);
  // With the stub, ten characters take 60 px, so the title starts at (182 - 60) / 2 = 61.
  EXPECT_EQ(light[0]->x, 61);
  EXPECT_EQ(light[0]->y, 21);
  EXPECT_EQ(dark[0]->y, 20);
  EXPECT_EQ(dark[0]->size, 13);
  EXPECT_TRUE(dark[0]->bold);
  // Weekday labels centred on 13, 39, ... 169 (width 18 with the stub), baselines 34/33.
  const char* labels[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int k = 0; k < 7; ++k) {
    const auto l = texts(labels[k], 0xF6F6F6);
    const auto d = texts(labels[k], 0x424242);
    ASSERT_EQ(l.size(), 1u) << labels[k];
    ASSERT_EQ(d.size(), 1u) << labels[k];
    // Each three-letter label is 18 px wide with the stub, so it starts 9 px left of its column's
    // centre, 13 + 26k.
    EXPECT_EQ(d[0]->x, 13 + 26 * k - 9) << labels[k];
    EXPECT_EQ(l[0]->y, 34);
    EXPECT_EQ(d[0]->y, 33);
    EXPECT_EQ(d[0]->size, 9);
  }
}

TEST_F(CalendarDrawing, GridLinesCellsArrowsAndBorder) {
  draw(std::nullopt);
  struct Px {
    int x, y;
    uint32_t rgb;
    const char* what;
  };
  // Columns 1 and 5 differ: column 1 has only the border on its left, so its cell spans 1..25,
  // which is 25 wide. Column 5 sits after the pair at 104 and 105, so its cell spans 106..129,
  // which is 24 wide. Rows start after the line pair below the header, at 40.
  const std::vector<Px> pixels = {
      {26, 50, 0xA1ABBA, "vertical pair 1, dark"},
      {27, 50, 0xD8D9DF, "vertical pair 1, light"},
      {156, 186, 0xA1ABBA, "vertical pair 6 at the bottom"},
      {157, 120, 0xD8D9DF, "vertical pair 6, light"},
      {78, 100, 0xA1ABBA, "vertical pair 3"},
      {10, 38, 0xA1ABBA, "horizontal pair 1 at the header's bottom"},
      {10, 39, 0xD6D6DD, "horizontal pair 1, light"},
      {10, 63, 0xA1ABBA, "horizontal pair 2"},
      {180, 164, 0xD6D6DD, "horizontal pair 6, light"},
      {1, 40, 0xD9DDE4, "previous-month cell, column 1: (1, 40)"},
      {25, 62, 0xD9DDE4, "its last pixel (25 x 23)"},
      {106, 140, 0xD0D4DB, "next-month cell row 5 column 5"},
      {129, 162, 0xD0D4DB, "its last pixel (24 x 23)"},
      {2, 165, 0xD0D4DB, "next-month cell row 6 column 1"},
      {28, 44, 0xC6CAD2, "a shown-month cell keeps the background"},
      {15, 14, 0x4E4E4E, "left arrow"},
      {18, 20, 0xF6F6F6, "left arrow's light copy below"},
      {167, 14, 0x4E4E4E, "right arrow"},
      {164, 20, 0xF6F6F6, "right arrow's light copy below"},
      {0, 0, 0xABABAB, "border"},
      {181, 0, 0xABABAB, "border"},
      {0, 187, 0xABABAB, "border"},
      {181, 187, 0xABABAB, "border corner"},
      {90, 187, 0xABABAB, "border bottom"},
      {181, 100, 0xABABAB, "border right"},
  };
  for (const Px& p : pixels) EXPECT_EQ(g->pixel(p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y;

  // The exact line pairs.
  int vertical = 0, horizontal = 0;
  // A vertical dark line has equal x ends and runs from 39 to 187 at multiples of 26. A horizontal
  // one has equal y ends and runs from 1 to 181 at 38 + 25k. Six of each are expected.
  for (const auto* op : g->find("drawLine")) {
    if (op->x == op->w && op->color == 0xA1ABBA) {
      EXPECT_EQ(op->y, 39);
      EXPECT_EQ(op->h, 187);
      EXPECT_EQ(int(op->x) % 26, 0);
      ++vertical;
    }
    if (op->y == op->h && op->color == 0xA1ABBA) {
      EXPECT_EQ(op->x, 1);
      EXPECT_EQ(op->w, 181);
      EXPECT_EQ((int(op->y) - 38) % 25, 0);
      ++horizontal;
    }
  }
  EXPECT_EQ(vertical, 6);
  EXPECT_EQ(horizontal, 6);
  // Cell rectangles of column 1 and 2 in row 1.
  bool col1 = false;
  // Only the last rectangle in this colour is checked. March 2021 has a single previous-month
  // cell, so that rectangle is column 1's.
  for (const auto* op : g->find("fillRect"))
    if (op->color == 0xD9DDE4) col1 = op->x == 1 && op->y == 40 && op->w == 25 && op->h == 23;
  EXPECT_TRUE(col1);
  // Arrows: the light triangles, then the dark ones a pixel higher.
  const auto polys = g->find("fillPolygon");
  ASSERT_EQ(polys.size(), 4u);
  // The first value of each list is shared by all four polygons; the three points follow. The dark
  // triangle is the light one moved one pixel up, and the right arrow mirrors x from 8 and 18 to
  // 174 and 164.
  EXPECT_EQ(polys[0]->points, (std::vector<int64_t>{0, 8, 15, 18, 10, 18, 20}));
  EXPECT_EQ(polys[0]->color, 0xF6F6F6u);
  EXPECT_EQ(polys[1]->points, (std::vector<int64_t>{0, 8, 14, 18, 9, 18, 19}));
  EXPECT_EQ(polys[1]->color, 0x4E4E4Eu);
  EXPECT_EQ(polys[2]->points, (std::vector<int64_t>{0, 174, 15, 164, 10, 164, 20}));
  EXPECT_EQ(polys[3]->points, (std::vector<int64_t>{0, 174, 14, 164, 9, 164, 19}));
  const auto border = g->find("drawRect");
  ASSERT_EQ(border.size(), 1u);
  EXPECT_EQ(border[0]->color, 0xABABABu);
}

TEST_F(CalendarDrawing, DayNumbersAndDateGrid) {
  draw(std::nullopt);
  // Day numbers: centred in their columns, baselines 55, 80, ... 180, light copy one lower.
  struct Num {
    const char* text;
    double x;
    double baseline;
    uint32_t color;
  };
  // A number is centred at column * 26 - 13. "1" is 6 px wide with the stub, so it starts 3 px
  // left of the centre, and "31" starts 6 px left. Baselines step by 25 from 55.
  const std::vector<Num> nums = {
      {"1", 2 * 26 - 13 - 3, 55, 0x4E4E4E},   {"6", 7 * 26 - 13 - 3, 55, 0x4E4E4E},
      {"7", 1 * 26 - 13 - 3, 80, 0x4E4E4E},   {"31", 4 * 26 - 13 - 6, 155, 0x4E4E4E},
      {"28", 1 * 26 - 13 - 6, 55, 0xB3B3B3},   // February 2021's last day
      {"10", 7 * 26 - 13 - 6, 180, 0xB3B3B3},  // April's days 4..10 in row 6
  };
  for (const Num& n : nums) {
    const auto ops = texts(n.text, n.color);
    ASSERT_FALSE(ops.empty()) << n.text;
    const auto* op = ops.back();
    EXPECT_EQ(op->x, n.x) << n.text;
    EXPECT_EQ(op->y, n.baseline) << n.text;
    EXPECT_EQ(op->size, 14);
    bool copy = false;
    for (const auto* l : texts(n.text, 0xF6F6F6)) copy = copy || (l->x == n.x && l->y == n.baseline + 1);
    EXPECT_TRUE(copy) << n.text;
  }
  // Next month: 1..3 in row 5, 4..10 in row 6.
  for (int d = 1; d <= 10; ++d) EXPECT_FALSE(texts(QString::number(d), 0xB3B3B3).empty()) << d;
  EXPECT_TRUE(texts("11", 0xB3B3B3).empty());
  // Only one previous-month number appears, 28, since 1 March 2021 falls in column 2.
  EXPECT_EQ(texts("27", 0xB3B3B3).size(), 0u);  // only one previous-month cell

  // The grid is indexed [column][row], from 1, and holds 0 for cells of other months. For March
  // 2021 row 6 is empty.
  EXPECT_EQ(cal->dategrid[2][1], 1);
  EXPECT_EQ(cal->dategrid[4][5], 31);
  EXPECT_EQ(cal->dategrid[1][1], 0);
  EXPECT_EQ(cal->dategrid[5][5], 0);
  for (int c = 0; c <= 7; ++c) EXPECT_EQ(cal->dategrid[c][6], 0);
  EXPECT_EQ(cal->dategrid, monthDateGrid(3, 2021, false));
}

TEST_F(CalendarDrawing, MonthLayouts) {
  struct Case {
    const char* name;
    int64_t month, year;
    int prevCells = 0;     // previous-month numbers drawn
    int firstPrev = 0;     // the first of them
    int nextCells;         // next-month numbers drawn
    int firstCol;          // column of day 1
    int lastCol, lastRow;  // cell of the last day
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "October 2023 begins on a Sunday", .month = 10, .year = 2023, .nextCells = 11, .firstCol = 1,
       .lastCol = 3, .lastRow = 5},
      {.name = "February 2015 fills rows 1 to 4", .month = 2, .year = 2015, .nextCells = 14, .firstCol = 1,
       .lastCol = 7, .lastRow = 4},
      {.name = "August 2020 uses all six rows", .month = 8, .year = 2020, .prevCells = 6, .firstPrev = 26,
       .nextCells = 5, .firstCol = 7, .lastCol = 2, .lastRow = 6},
      {.name = "January counts back from December", .month = 1, .year = 2021, .prevCells = 5, .firstPrev = 27,
       .nextCells = 6, .firstCol = 6, .lastCol = 1, .lastRow = 6},
      {.name = "March 2021", .month = 3, .year = 2021, .prevCells = 1, .firstPrev = 28, .nextCells = 10, .firstCol = 2,
       .lastCol = 4, .lastRow = 5},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draw(std::nullopt, c.month, c.year);
    int prev = 0, next = 0;
    for (const auto* op : g->find("drawText"))
      if (op->color == 0xB3B3B3) (op->y == 55 && op->text.toInt() > 20 ? prev : next)++;
    EXPECT_EQ(prev, c.prevCells);
    EXPECT_EQ(next, c.nextCells);
    if (c.prevCells) {
      EXPECT_FALSE(texts(QString::number(c.firstPrev), 0xB3B3B3).empty());
    }
    EXPECT_EQ(cal->dategrid[size_t(c.firstCol)][1], 1);
    EXPECT_EQ(cal->dategrid[size_t(c.lastCol)][size_t(c.lastRow)], daysOfMonth(c.month, c.year));
    EXPECT_EQ(cal->dategrid, monthDateGrid(c.month, c.year, false));
    int filled = 0;
    for (const auto& col : cal->dategrid)
      for (int64_t v : col) filled += v != 0;
    EXPECT_EQ(filled, daysOfMonth(c.month, c.year));
    // 42 cells in all.
    EXPECT_EQ(prev + next + filled, 42);
  }
}

TEST_F(CalendarDrawing, CurrentDayAndSelectionMarks) {
  // 15 March 2021: column 2, row 3; block at (26, 88) of 27 x 26.
  draw(std::nullopt);
  // The block starts at (26, 88), one column and two rows in from the grid's origin at (0, 38). At
  // 27 x 26 it also covers the line pairs around the cell.
  EXPECT_EQ(g->pixel(31, 93), 0x597299u);   // inside the block, inside the frame
  EXPECT_EQ(g->pixel(26, 88), 0x1A222Eu);   // shadowUL's first pixel
  EXPECT_EQ(g->pixel(52, 88), 0x343D4Au);   // shadowUR's top-right pixel
  EXPECT_EQ(g->pixel(26, 112), 0x2F405Au);  // shadowLL's lower-left pixel
  EXPECT_EQ(g->pixel(52, 112), 0x45526Au);  // shadowLR's lower-right pixel
  EXPECT_EQ(g->pixel(27, 100), 0x48648Du);  // shadowleft's second column, stretched
  EXPECT_EQ(g->pixel(40, 88), 0x1E2A39u);   // shadowtop's first row
  bool block = false;
  for (const auto* op : g->find("fillRect"))
    block = block || (op->color == 0x597299 && op->x == 26 && op->y == 88 && op->w == 27 && op->h == 26);
  EXPECT_TRUE(block);
  // Its number in white over a dark copy.
  ASSERT_EQ(texts("15", 0xFFFFFF).size(), 1u);
  ASSERT_EQ(texts("15", 0x424242).size(), 1u);
  // The dark copy sits one pixel below row 3's baseline of 105.
  EXPECT_EQ(texts("15", 0x424242)[0]->y, 106);
  // No selection: no highlight anywhere.
  for (const auto* op : g->find("drawPicture")) EXPECT_NE(op->picture, QSize(1, 25));

  // Selected too: the selection goes over the block.
  draw(CalendarDay{2021, 3, 15});
  // These pixels come from the selection pictures drawn over the block; they are not colours the
  // block itself produces.
  EXPECT_EQ(g->pixel(40, 88), 0x596994u);   // top outline
  EXPECT_EQ(g->pixel(26, 100), 0x566590u);  // left outline
  EXPECT_EQ(g->pixel(52, 100), 0x687496u);  // right outline
  EXPECT_EQ(g->pixel(40, 113), 0x546592u);  // bottom outline
  EXPECT_EQ(g->pixel(29, 105), 0x0B62E0u);  // the highlight's lower rows
  ASSERT_EQ(texts("15", 0xFFFFFF).size(), 1u);

  // Another month than the current date's: no block; a selected day there is marked.
  draw(CalendarDay{2021, 4, 2}, 4, 2021);
  for (const auto* op : g->find("fillRect")) EXPECT_NE(op->color, 0x597299u);
  int hilights = 0;
  for (const auto* op : g->find("drawPicture")) hilights += op->picture == QSize(1, 25);
  EXPECT_EQ(hilights, 1);
  EXPECT_EQ(texts("2", 0xFFFFFF).size(), 1u);
}

TEST_F(CalendarDrawing, PaintThroughTheWidgetMatchesDraw) {
  draw(CalendarDay{2021, 3, 15});
  // grab() paints through the widget's own paint path. The sampled pixels cover a line, a cell,
  // the border, the current-day block and an arrow, and must equal what Draw put into the
  // recorder.
  const QImage viaWidget = cal->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(viaWidget.size(), QSize(182, 188));
  for (QPoint p : {QPoint(26, 50), QPoint(1, 40), QPoint(181, 187), QPoint(40, 88), QPoint(15, 14)})
    EXPECT_EQ(viaWidget.pixel(p) & 0xFFFFFFu, g->pixel(p.x(), p.y())) << p.x() << "," << p.y();
}

}  // namespace

// The title drawn in real fonts, the design's widths or wider: in every case
// it stays clear of both arrows and keeps a readable width. Checked on the
// pixels: in the title's rows, nothing but the header picture and the arrows
// lies in or beside the arrows' columns.
TEST(CalendarTitle, StaysBetweenTheArrowsWhateverFontDrawsIt) {
  struct Ink {
    int left = INT_MAX;
    int right = -1;
  };
  // Scans the title rows 2..24, taking each row's background from x = 1. Pixels that differ are
  // ink, except arrow colours within 5 px of either arrow's centre. The result is the leftmost and
  // rightmost ink column.
  const auto titleInk = [](const QImage& img, int a, int b) {
    Ink ink;
    for (int y = 2; y <= 24; ++y) {
      const QRgb background = img.pixel(1, y) & 0xFFFFFFu;
      for (int x = 1; x < img.width() - 1; ++x) {
        const QRgb px = img.pixel(x, y) & 0xFFFFFFu;
        if (px == background) continue;
        const bool arrowColumns = std::abs(x - a) <= 5 || std::abs(x - b) <= 5;
        if (arrowColumns && (px == 0xF6F6F6u || px == 0x4E4E4Eu)) continue;  // the arrows' own pixels
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
    return ink;
  };

  const QFont appFont = QApplication::font();
  QFont wide = appFont;
  // UltraExpanded makes the application font wider, to force titles too wide for the design.
  wide.setStretch(QFont::UltraExpanded);
  struct Case {
    const char* what;
    const char* textfont = nullptr;  // nullptr: what the opening chose on this machine
    bool wideSystemFont = false;
    int64_t month, year;
  };
  const Case cases[] = {
      {.what = "the opening's choice", .month = 9, .year = 2024},
      {.what = "the opening's choice", .month = 3, .year = 2021},
      {.what = "the opening's choice", .month = 11, .year = 9999},
      {.what = "DejaVu Sans, wider than the design's widths", .textfont = "DejaVu Sans", .month = 9, .year = 2024},
      {.what = "DejaVu Sans", .textfont = "DejaVu Sans", .month = 2, .year = 2024},
      {.what = "DejaVu Sans", .textfont = "DejaVu Sans", .month = 5, .year = 1999},
      {.what = "DejaVu Sans Mono", .textfont = "DejaVu Sans Mono", .month = 12, .year = 2024},
      {.what = "a system font twice as wide", .textfont = "System", .wideSystemFont = true, .month = 9, .year = 2024},
      {.what = "a system font twice as wide", .textfont = "System", .wideSystemFont = true, .month = 5, .year = 1999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", month " + std::to_string(c.month));
    // Each case sets the application font before building the calendar, so open and Draw see that
    // font.
    QApplication::setFont(c.wideSystemFont ? wide : appFont);
    TestCalendar cal;
    cal.resize(182, 188);
    cal.open();
    if (c.textfont) cal.textfont = QString::fromLatin1(c.textfont);
    if (c.wideSystemFont) {
      // The case is only worth its name when the title really is too wide at the designed size.
      ASSERT_GT(QFontMetricsF(PainterGraphics::fontFor(cal.textfont, 13, true)).horizontalAdvance("September 2024"),
                160);
    }
    cal.currentmonth = c.month;
    cal.currentyear = c.year;
    QImage img(182, 188, QImage::Format_ARGB32);
    img.fill(0xFFFF00FFu);
    {
      QPainter painter(&img);
      PainterGraphics g(painter, 182, 188);
      cal.Draw(c.month, c.year, g);
    }
    const Ink ink = titleInk(img, 13, 169);
    // The ink must stay more than 5 px inside both arrow centres, at 18 and 164, and still span at
    // least 50 px.
    EXPECT_GT(ink.left, 13 + 5) << cal.textfont.toStdString();
    EXPECT_LT(ink.right, 169 - 5) << cal.textfont.toStdString();
    EXPECT_GE(ink.right - ink.left, 50) << "the title is drawn, at a readable size";
  }
  // QApplication::setFont is global, so the original font is put back for the tests that run
  // later.
  QApplication::setFont(appFont);
}

// The new-date group in the real window: arrows, typed time and offset
// values, the absolute date field, the calendar button with its picker, drops
// on the group, and the option boxes that re-apply the enable rules.
#include "WinMainFixture.h"
#include "setup/FileListController.h"
#include "setup/WinSetDate.h"
#include "controls/iCalMiniCalendar.h"
#include "setup/core/DateText.h"
#include "support/MessageRecorder.h"
#include "support/ScopedLocale.h"
#include "support/ScopedTimeZone.h"
#include "support/SystemDates.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <unistd.h>

namespace tide::test {
namespace {

// The largest and smallest values an offset field can hold; the arrow cases check that a press at
// either one holds there instead of wrapping, and typing a number too long for the field stores
// kMax.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Each test builds the real window with build() from WinMainTest and then drives it through these
// helpers, which find widgets by object name, click arrows, choose the date and time modes, and
// move focus into and out of fields.
class WinMainDateEntryTest : public WinMainTest {
protected:
  template <typename T>
  T* named(const char* name) {
    // The lookup is by object name among all descendants of the built window, so the name must
    // match the widget's objectName exactly.
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    // A missing widget is recorded as a failure that names it, but null is still returned, so the
    // caller must not rely on a result after that failure.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static void press(UpDownArrows* arrows, bool up) {
    // Clicks on a disabled arrow control would do nothing and the case would then fail in a
    // misleading way. The assertion stops this helper only, not the calling test.
    ASSERT_TRUE(arrows->isEnabled()) << arrows->objectName().toStdString();
    // Clicks near the top edge for up and lower down for down. This relies on y = 20 still lying
    // inside the arrow control's lower half.
    QTest::mouseClick(arrows, Qt::LeftButton, {}, up ? QPoint(6, 3) : QPoint(6, 20));
  }
  // Chooses the date and the time mode with the mouse (0 "Absolute:", 1 "Offset:").
  void chooseModes(int dateMember, int timeMember) {
    // Uses mouse clicks rather than setChecked so that the window's handlers run the way they do
    // for a user. The assertions below catch a click on a disabled button, which would leave it
    // unchecked.
    QTest::mouseClick(window->rbtnDateMode(dateMember), Qt::LeftButton);
    QTest::mouseClick(window->rbtnTimeMode(timeMember), Qt::LeftButton);
    ASSERT_TRUE(window->rbtnDateMode(dateMember)->isChecked());
    ASSERT_TRUE(window->rbtnTimeMode(timeMember)->isChecked());
  }
  // Gives a field the focus and waits for its text to be selected, so that
  // typing replaces it.
  static void enter(QLineEdit* field) {
    // Focus is given with the Tab reason because that is the way of entering that selects the
    // text. QTRY polls the event loop until the focus arrives.
    field->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(field->hasFocus());
    // An empty field has nothing to select, so for it only the focus is awaited.
    if (!field->text().isEmpty()) QTRY_COMPARE(field->selectedText(), field->text());
  }
  static void leave(QLineEdit* field) {
    // Tab moves focus to the next widget, which makes the field run its leave handling, where it
    // reformats the text.
    QTest::keyClick(field, Qt::Key_Tab);
    QTRY_VERIFY(!field->hasFocus());
  }
  // Lists `folder` and what it holds (`count` rows) for runs that change only
  // modification dates, as the temporary folder's volume stores no creation date.
  static void listForRuns(RecordingWinMain& w, const QString& folder, int count) {
    // Without this flag the listing run would only be recorded and not carried out, so the model
    // would stay empty.
    w.passRunsOn = true;
    QMimeData list;
    list.setUrls({QUrl::fromLocalFile(folder)});
    // Passing the folder's URL lists the folder together with its contents. The callers' folders
    // hold two files, so three rows are expected.
    w.fileListFlow->GroupFiles_DropObject(&list);
    // The listing runs asynchronously; it is finished once the run state is idle and the GUI timer
    // has stopped. The wait gives up after 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(w.runState.state() == StateIdle && !w.timerGUI->isActive(), 20000);
    ASSERT_EQ(w.fileModel()->size(), count);
    // The box is clicked on its left side at x = 7 rather than set in code, so that its handler
    // runs and re-applies the enable rules.
    QTest::mouseClick(w.chkCreationDate, Qt::LeftButton, {}, QPoint(7, 10));
    ASSERT_FALSE(w.chkCreationDate->isChecked());
  }
};

// ---- option boxes ------------------------------------------------------------------

TEST_F(WinMainDateEntryTest, EveryOptionBoxAndModeSetReappliesTheEnableRules) {
  // Each case gives a control and how many UpdateGUI calls one change of it must cause. The
  // hidden, contents and clear-list boxes must cause none.
  RecordingWinMain& w = build();
  struct Case {
    QAbstractButton* control;
    int calls;  // UpdateGUI calls for one change
  } cases[] = {
      {w.rbtnDateMode(1), 1}, {w.rbtnTimeMode(0), 1}, {w.chkCreationDate, 1}, {w.chkModificationDate, 1},
      {w.chkDate, 1},         {w.ChkTime, 1},         {w.chkFiles, 1},        {w.chkFolders, 1},
      {w.chkAliases, 1},      {w.chkHidden, 0},       {w.chkContents, 0},     {w.chkClearList, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString() + " " + c.control->text().toStdString());
    // Clicking a checked radio button does not uncheck it, so only check boxes are toggled twice;
    // the second click restores the box's first state.
    const bool box = qobject_cast<QCheckBox*>(c.control) != nullptr;
    // A box is clicked off and on again; a radio button is chosen once.
    for (int click = 0; click < (box ? 2 : 1); ++click) {
      const int before = w.updateGuiCalls;
      const bool was = c.control->isChecked();
      // The click lands at x = 7, half way down the control, which hits the button's own area
      // however wide its label is.
      QTest::mouseClick(c.control, Qt::LeftButton, {}, QPoint(7, c.control->height() / 2));
      // Guards the count below: if a click did not change the control, a zero difference would
      // prove nothing.
      ASSERT_NE(c.control->isChecked(), was);
      EXPECT_EQ(w.updateGuiCalls - before, c.calls);
    }
  }
  // The rules followed the choices: "Offset:" dates, "Absolute:" times.
  EXPECT_TRUE(w.stDay->isEnabled());
  EXPECT_FALSE(w.stDate->isEnabled());
  EXPECT_TRUE(w.stHour->isEnabled());
  EXPECT_FALSE(w.stHour1->isEnabled());
}

// ---- arrows ------------------------------------------------------------------------------

TEST_F(WinMainDateEntryTest, TimeArrowsWrapWithinTheirFieldAndLeaveTheOtherFieldsAlone) {
  RecordingWinMain& w = build();
  // Each case chooses its own modes again below; this first choice makes sure both absolute groups
  // are enabled from the start.
  chooseModes(0, 0);
  struct Case {
    const char* arrows;
    bool up = false;
    // The starting time of whichever value the arrows belong to: dd for the offset arrows, d for
    // the others.
    int64_t h = 0, m = 0, s = 0;  // before
    const char* shown[3];         // hour, minute, second fields afterwards
  } cases[] = {
      {.arrows = "udHour", .up = true, .h = 23, .m = 15, .s = 40, .shown = {"00", "15", "40"}},
      {.arrows = "udHour", .m = 15, .s = 40, .shown = {"23", "15", "40"}},
      {.arrows = "udMinute", .h = 7, .s = 5, .shown = {"07", "59", "05"}},
      {.arrows = "udMinute", .up = true, .h = 7, .m = 59, .s = 5, .shown = {"07", "00", "05"}},
      {.arrows = "udSecond", .up = true, .h = 7, .m = 8, .s = 59, .shown = {"07", "08", "00"}},
      {.arrows = "udSecond", .h = 7, .m = 8, .s = 9, .shown = {"07", "08", "08"}},
      {.arrows = "udHour1", .shown = {"23", "00", "00"}},
      {.arrows = "udHour1", .up = true, .h = 23, .m = 30, .shown = {"00", "30", "00"}},
      {.arrows = "udMinute1", .up = true, .h = 1, .m = 59, .s = 59, .shown = {"01", "00", "59"}},
      {.arrows = "udSecond1", .h = 2, .m = 7, .shown = {"02", "07", "59"}},
      {.arrows = "udSecond1", .up = true, .h = 2, .m = 7, .s = 59, .shown = {"02", "07", "00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arrows) + (c.up ? " up" : " down"));
    // Names ending in '1' belong to the offset time fields and dd. For example, "udHour1" gives
    // offset = true, and "udSecond" gives false.
    const bool offset = QByteArray(c.arrows).endsWith('1');
    chooseModes(0, offset ? 1 : 0);
    // The date stays fixed at 2024-03-10, so any carry out of the time fields would show up in
    // sqlDate or in the date field.
    const DateValue start = DateValue::fromFields(2024, 3, 10, c.h, c.m, c.s);
    (offset ? w.dd : w.d) = start;
    // Refreshes every field from the stored values, so the press starts from what the case sets
    // and not from the previous case.
    w.UpdateDate();
    w.UpdateTime();
    w.UpdateTimeOffset();
    // Captured before the press to prove that a wrap, such as 23 up to 00, leaves the date text
    // unchanged.
    const QString dateShown = w.stDate->text();
    press(named<UpDownArrows>(c.arrows), c.up);
    NumberField* fields[3] = {offset ? w.stHour1 : w.stHour, offset ? w.stMinute1 : w.stMinute,
                              offset ? w.stSecond1 : w.stSecond};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fields[i]->text(), QString::fromLatin1(c.shown[i])) << i;
    const DateValue& after = offset ? w.dd : w.d;
    // For example, udHour up from 23:15:40 must show 00:15:40 and keep 2024-03-10, not move on to
    // the 11th.
    EXPECT_EQ(after.sqlDate(), start.sqlDate()) << "nothing carried into the date";
    // The expected time is rebuilt from the three expected field texts, so both the stored value
    // and the display must agree on HH:MM:SS.
    EXPECT_EQ(after.sqlTime(),
              QStringLiteral("%1:%2:%3")
                  .arg(QLatin1String(c.shown[0]), QLatin1String(c.shown[1]), QLatin1String(c.shown[2])));
    EXPECT_EQ(w.stDate->text(), dateShown);
  }
}

TEST_F(WinMainDateEntryTest, DateOffsetArrowsStepWithoutBoundAndHoldAtTheLimits) {
  RecordingWinMain& w = build();
  // Date mode 1 ("Offset:") enables the day, month and year arrows, which press() requires.
  chooseModes(1, 0);
  struct Case {
    const char* arrows;
    bool up = false;
    int64_t before = 0, after = 0;
    const char* shown;
  } cases[] = {
      {.arrows = "udDay", .after = -1, .shown = "-1"},
      {.arrows = "udDay", .up = true, .before = -1, .shown = "0"},
      {.arrows = "udMonth", .up = true, .before = 12, .after = 13, .shown = "13"},
      {.arrows = "udYear", .before = -400, .after = -401, .shown = "-401"},
      {.arrows = "udYear", .up = true, .before = kMax, .after = kMax, .shown = "9223372036854775807"},
      {.arrows = "udYear", .before = kMax, .after = kMax - 1, .shown = "9223372036854775806"},
      {.arrows = "udDay", .before = kMin, .after = kMin, .shown = "-9223372036854775808"},
      {.arrows = "udMonth", .up = true, .before = kMin, .after = kMin + 1, .shown = "-9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arrows) + (c.up ? " up from " : " down from ") + std::to_string(c.before));
    // Binds a reference to the stored offset the arrows change. Any name other than udDay or
    // udMonth is taken to mean the year.
    int64_t& value = QByteArray(c.arrows) == "udDay" ? w.dDay : QByteArray(c.arrows) == "udMonth" ? w.dMonth : w.dYear;
    NumberField* field = QByteArray(c.arrows) == "udDay"     ? w.stDay
                         : QByteArray(c.arrows) == "udMonth" ? w.stMonth
                                                             : w.stYear;
    // All three offsets start at 5, so the loop below can see whether a press touched a
    // neighbouring field; then only the chosen one is set to the case's starting value.
    w.dDay = w.dMonth = w.dYear = 5;
    value = c.before;
    w.UpdateDateOffset();
    press(named<UpDownArrows>(c.arrows), c.up);
    // No wrap and no overflow: up from kMax stays kMax, down from kMax gives kMax - 1, and down
    // from kMin stays kMin.
    EXPECT_EQ(value, c.after);
    EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
    for (NumberField* other : {w.stDay, w.stMonth, w.stYear})
      if (other != field) {
        EXPECT_EQ(other->text(), "5");
      }
  }
}

TEST_F(WinMainDateEntryTest, EitherSignArrowFlipsTheSignAndTwoPressesRestoreIt) {
  RecordingWinMain& w = build();
  // Time mode 1 enables the offset sign arrows. The sign starts as "+", with ddSign set to 1.
  chooseModes(0, 1);
  EXPECT_EQ(w.stPosNeg1->text(), "+");
  // The up arrow and the down arrow both flip the sign, so any two presses in a row restore it.
  press(w.udPosNeg1, true);
  EXPECT_EQ(w.ddSign, -1);
  EXPECT_EQ(w.stPosNeg1->text(), "-");
  press(w.udPosNeg1, true);
  EXPECT_EQ(w.ddSign, 1);
  EXPECT_EQ(w.stPosNeg1->text(), "+");
  press(w.udPosNeg1, false);
  EXPECT_EQ(w.stPosNeg1->text(), "-");
  press(w.udPosNeg1, false);
  EXPECT_EQ(w.stPosNeg1->text(), "+");
  EXPECT_EQ(w.ddSign, 1);
}

// ---- typing ----------------------------------------------------------------------------------

TEST_F(WinMainDateEntryTest, TypedValuesAreStoredAtOnceAndShownAgainOnReturnEnterOrLeaving) {
  RecordingWinMain& w = build();
  enum Finish { Return, Enter, Leave, OtherKey };
  struct Case {
    const char* field;
    // Empty text means Backspace is pressed on the selected text, which leaves the field empty.
    const char* typed;  // replaces the selected text; "" erases it with Backspace
    int64_t stored;     // the property right after the last key
    Finish finish;
    const char* shown;  // the field afterwards
  } cases[] = {
      {"stHour", "7", 7, Return, "07"},
      {"stHour", "19", 19, Enter, "19"},
      {"stMinute", "", 0, Leave, "00"},
      {"stSecond", "5", 5, OtherKey, "5"},
      {"stHour1", "3", 3, Leave, "03"},
      {"stMinute1", "45", 45, Return, "45"},
      {"stSecond1", "", 0, Enter, "00"},
      {"stDay", "007", 7, Return, "7"},
      {"stDay", "", 0, Leave, "0"},
      {"stMonth", "-3", -3, Enter, "-3"},
      {"stMonth", "-", 0, Leave, "0"},
      {"stYear", "12", 12, OtherKey, "12"},
      {"stYear", "99999999999999999999", kMax, Return, "9223372036854775807"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
    const QByteArray name(c.field);
    // Day, month and year are the offset date fields, and names ending in '1' are the offset time
    // fields; each needs its mode chosen so the field is enabled.
    const bool offsetDate = name == "stDay" || name == "stMonth" || name == "stYear";
    const bool offsetTime = name.endsWith('1');
    chooseModes(offsetDate ? 1 : 0, offsetTime ? 1 : 0);
    // Every case starts from the same values, d and dd at 2023-05-06 11:22:33 and all offsets at
    // 44, so nothing stored by an earlier case affects this one.
    w.d = DateValue::fromFields(2023, 5, 6, 11, 22, 33);
    w.dd = DateValue::fromFields(2023, 5, 6, 11, 22, 33);
    w.dDay = w.dMonth = w.dYear = 44;
    w.UpdateDate();
    w.UpdateTime();
    w.UpdateTimeOffset();
    w.UpdateDateOffset();
    auto* field = named<NumberField>(c.field);
    // Selecting the whole text first makes the typed characters replace it rather than add to it.
    enter(field);
    if (*c.typed)
      QTest::keyClicks(field, QString::fromLatin1(c.typed));
    else
      QTest::keyClick(field, Qt::Key_Backspace);
    const DateValue& time = offsetTime ? w.dd : w.d;
    int64_t stored = 0;
    // Picks the property the field writes to: an offset for the date fields, or the hour, minute
    // or second of d or dd for the time fields.
    if (name == "stDay")
      stored = w.dDay;
    else if (name == "stMonth")
      stored = w.dMonth;
    else if (name == "stYear")
      stored = w.dYear;
    else if (name.startsWith("stHour"))
      stored = time.hour();
    else if (name.startsWith("stMinute"))
      stored = time.minute();
    else
      stored = time.second();
    // Stored at once, before any confirmation. For example, "007" stores 7, a lone "-" stores 0,
    // and twenty nines store kMax.
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(field->text(), *c.typed ? QString::fromLatin1(c.typed) : QString()) << "shown as typed until confirmed";
    // The date part is checked only for time fields, because for them a typed value must not
    // change the date.
    if (!offsetDate) {
      EXPECT_EQ(time.sqlDate(), "2023-05-06") << "nothing carried into the date";
    }
    // Return, keypad Enter and leaving the field confirm the value and reformat it ("7" becomes
    // "07"). A plain Left key does not, so "5" stays as it was typed.
    switch (c.finish) {
      case Return:
        QTest::keyClick(field, Qt::Key_Return);
        break;
      case Enter:
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        break;
      case Leave:
        leave(field);
        break;
      case OtherKey:
        QTest::keyClick(field, Qt::Key_Left);
        break;
    }
    EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
    // Return and Enter keep the focus; leaving here makes sure the next case's enter() really
    // moves the focus.
    if (field->hasFocus()) leave(field);
  }
  // The list is empty, so every Return above had to stay inside its field and record no run.
  EXPECT_EQ(w.runs, std::vector<int>{}) << "Return in a field started no run on an empty list";
}

TEST_F(WinMainDateEntryTest, AKeyReleaseStoresWhateverTheTimeFieldShows) {
  RecordingWinMain& w = build();
  // Text that arrived without a key in the field (a paste through the menu)
  // is stored by the next key released in it, whatever the key.
  for (bool offset : {false, true}) {
    chooseModes(0, offset ? 1 : 0);
    // One time field from each mode: the absolute second field and the offset minute field.
    NumberField* field = offset ? w.stMinute1 : w.stSecond;
    DateValue& value = offset ? w.dd : w.d;
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_End, Qt::Key_Home}) {
      SCOPED_TRACE(field->objectName().toStdString() + " " + std::to_string(key));
      value = DateValue::fromFields(2023, 5, 6, 11, 22, 33);
      // setText sends no key events, so nothing is stored yet, as the next line checks.
      field->setText("08");
      EXPECT_EQ(offset ? value.minute() : value.second(), offset ? 22 : 33) << "no key, nothing stored";
      // Keys that do not edit the text still store it when they are released; in both modes "08"
      // becomes 8.
      QTest::keyClick(field, key);
      EXPECT_EQ(offset ? value.minute() : value.second(), 8);
      EXPECT_EQ(field->text(), "08");
    }
  }
}

// A click into the hour field showing 07, then 1 and 2 typed at once: the
// digits replace the text, and the hour is 12, not 17.
TEST_F(WinMainDateEntryTest, TypingRightAfterAClickReplacesTheTimeAndTheDate) {
  // With this locale "3/14/2021" is read as month/day/year.
  const ScopedLocale pin("en_US");
  RecordingWinMain& w = build();
  chooseModes(0, 0);
  w.d = DateValue::fromFields(2023, 5, 6, 7, 22, 33);
  w.UpdateTime();
  // Activating the window makes sure the clicks below reach it and give its fields focus.
  w.activateWindow();
  ASSERT_EQ(w.stHour->text(), "07");
  // A click that leaves the caret at `caret`, before the field's select-all.
  const auto clickInto = [](QLineEdit* field, int caret) {
    field->setCursorPosition(caret);
    const QPoint at = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    field->setCursorPosition(0);
    QTest::mouseClick(field, Qt::LeftButton, {}, at);
    ASSERT_TRUE(field->hasFocus());
    // No selection at this point means the keys are typed before any select-all. Without a
    // replacement rule, the digits would be inserted at the caret.
    ASSERT_FALSE(field->hasSelectedText()) << "typed before the select-all";
  };
  clickInto(w.stHour, 1);  // between the two digits
  QTest::keyClick(w.stHour, '1');
  QTest::keyClick(w.stHour, '2');
  EXPECT_EQ(w.stHour->text(), "12");
  EXPECT_EQ(w.d.hour(), 12);
  // Tab confirms the hour; the full value shows that the date and the other fields kept their
  // values.
  QTest::keyClick(w.stHour, Qt::Key_Tab);
  EXPECT_EQ(w.d.sqlDateTime(), "2023-05-06 12:22:33");

  // The date field alike: a date typed at once replaces the one shown.
  w.UpdateDate();
  // Clicks into the middle of the date text, as was done with the hour.
  clickInto(w.stDate, 2);
  QTest::keyClicks(w.stDate, "3/14/2021");
  EXPECT_EQ(w.stDate->text(), "3/14/2021");
  QTest::keyClick(w.stDate, Qt::Key_Tab);
  // The date is replaced while the time of day set above, 12:22:33, is kept.
  EXPECT_EQ(w.d.sqlDateTime(), "2021-03-14 12:22:33");
}

// ---- the absolute date field and the picker -----------------------------------------------

TEST_F(WinMainDateEntryTest, LeavingTheDateFieldTakesAValidDateSilentlyAndIgnoresAnInvalidOne) {
  RecordingWinMain& w = build();
  chooseModes(0, 0);
  // Records message boxes. The check at the end shows that an invalid date is refused silently.
  MessageRecorder boxes;
  struct Case {
    const char* locale;
    const char* typed;
    const char* d;      // winMain.d afterwards
    const char* shown;  // stDate afterwards
  } cases[] = {
      {"en_US", " 2/29/2024", "2024-02-29 13:45:10", "2/29/2024"},
      {"en_US", "2024-07-04", "2024-07-04 13:45:10", "7/4/2024"},
      {"C", " 29 feb 2024", "2024-02-29 13:45:10", "29 Feb 2024"},
      {"en_US", "2/30/2024", "2023-01-31 13:45:10", "2/30/2024"},
      {"C", "31 feb", "2023-01-31 13:45:10", "31 feb"},
      {"en_US", "1/1/1903", "2023-01-31 13:45:10", "1/1/1903"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
    // A different locale per case: en_US reads both month/day/year and ISO dates, and C reads a
    // day, a month name and a year; leading spaces are accepted.
    ScopedLocale pin(c.locale);
    // The refused entries (2/30/2024, "31 feb", 1/1/1903) must leave this value as it was.
    w.d = DateValue::fromFields(2023, 1, 31, 13, 45, 10);
    w.UpdateDate();
    enter(w.stDate);
    QTest::keyClicks(w.stDate, QString::fromLatin1(c.typed));
    leave(w.stDate);
    EXPECT_EQ(w.d.sqlDateTime(), QString::fromLatin1(c.d));
    // A date that is taken is shown again in the locale's short form; for example, 2024-07-04 is
    // shown as 7/4/2024. A refused one keeps the typed text.
    EXPECT_EQ(w.stDate->text(), QString::fromLatin1(c.shown));
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// Runs `act` on the date picker once it is shown, from inside its modal loop,
// and notes what the picker looked like when it opened.
struct PickerVisit {
  // A timer with a zero interval fires on every pass of the event loop, including the picker's
  // modal loop. Ticks before the picker is visible just return, so the timer keeps trying.
  explicit PickerVisit(std::function<void(WinSetDate&)> act) {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [this, act] {
      WinSetDate* picker = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<WinSetDate*>(top); p && p->isVisible()) picker = p;
      if (!picker) return;
      // Stopping first makes the action run once, even if the picker stays up.
      timer.stop();
      ++opened;
      // Noted before the action runs, so these fields describe the picker as it opened.
      geometry = picker->geometry();
      title = picker->windowTitle();
      flags = picker->windowFlags();
      modality = picker->windowModality();
      iCalMiniCalendar* cal = picker->iCalMiniCalendar1();
      month = cal->currentmonth;
      year = cal->currentyear;
      act(*picker);
      // A picker the action did not close would hang the test: close it, and say so.
      if (picker->isVisible()) {
        leftOpen = true;
        // Reject closes the picker, which ends its modal loop and lets the test go on to record
        // the failure.
        picker->reject();
      }
    });
    timer.start();
  }
  QTimer timer;
  int opened = 0;
  QRect geometry;
  QString title;
  Qt::WindowFlags flags;
  Qt::WindowModality modality = Qt::NonModal;
  int64_t month = 0, year = 0;
  bool leftOpen = false;
};

// Presses the day `day` of the month the calendar shows.
void clickDay(iCalMiniCalendar& cal, int64_t day) {
  // dategrid is indexed by column 1 to 7 and row 1 to 6; the first cell holding `day` is clicked
  // at its centre. For example, column 3 with daywidth 30 gives x = 75.
  for (int col = 1; col <= 7; ++col)
    for (int row = 1; row <= 6; ++row)
      if (cal.dategrid[size_t(col)][size_t(row)] == day) {
        // Rows start below headerbreak, so the y of a cell is headerbreak plus (row - 0.5) times
        // dayheight.
        const QPoint at(int((col - 0.5) * cal.daywidth), int(cal.headerbreak + (row - 0.5) * cal.dayheight));
        QTest::mouseClick(&cal, Qt::LeftButton, {}, at);
        return;
      }
  ADD_FAILURE() << "day " << day << " is not shown";
}

TEST_F(WinMainDateEntryTest, ThePickerOpensOnTheWindowsDateAndTakesAPickedDay) {
  ScopedLocale pin("en_US");
  RecordingWinMain& w = build();
  chooseModes(0, 0);
  MessageRecorder boxes;
  enum Action { Pick15, NextMonthPick15, Cancel, Escape };
  // clang-format off
  struct Case {
    const char* typed;  // typed into stDate before the button, or null
    Action action;
    int64_t month, year;  // the calendar's month when it opened
    const char* d;        // winMain.d afterwards
    const char* shown;    // stDate afterwards
  } cases[] = {
      {.typed = nullptr, .action = NextMonthPick15, .month = 1, .year = 2023, .d = "2023-02-15 10:20:30",
       .shown = "2/15/2023"},
      {.typed = nullptr, .action = Pick15, .month = 1, .year = 2023, .d = "2023-01-15 10:20:30", .shown = "1/15/2023"},
      {.typed = nullptr, .action = Cancel, .month = 1, .year = 2023, .d = "2023-01-31 10:20:30", .shown = "1/31/2023"},
      {.typed = nullptr, .action = Escape, .month = 1, .year = 2023, .d = "2023-01-31 10:20:30", .shown = "1/31/2023"},
      {.typed = "7/4/2019", .action = Cancel, .month = 7, .year = 2019, .d = "2019-07-04 10:20:30",
       .shown = "7/4/2019"},
      {.typed = "7/44/2019", .action = Pick15, .month = 1, .year = 2023, .d = "2023-01-15 10:20:30",
       .shown = "1/15/2023"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed ? c.typed : "-") + " action " + std::to_string(c.action));
    // Each case starts from 31 January 2023, 10:20:30; cancelling or pressing Escape must keep
    // this value.
    w.d = DateValue::fromFields(2023, 1, 31, 10, 20, 30);
    w.UpdateDate();
    // Text set without keys: the picker still opens on it if it is a valid date ("7/4/2019" gives
    // July 2019). An invalid one ("7/44/2019") falls back to d's month, January 2023.
    if (c.typed) w.stDate->setText(QString::fromLatin1(c.typed));
    PickerVisit visit([&](WinSetDate& picker) {
      iCalMiniCalendar& cal = *picker.iCalMiniCalendar1();
      switch (c.action) {
        case NextMonthPick15:
          // The right arrow of the header.
          QTest::mouseClick(&cal, Qt::LeftButton, {}, QPoint(int(cal.width() / 7.0 * 6.5), 15));
          ASSERT_EQ(cal.currentmonth, c.month + 1);
          clickDay(cal, 15);
          break;
        case Pick15:
          clickDay(cal, 15);
          break;
        case Cancel:
          QTest::mouseClick(picker.btnCancel(), Qt::LeftButton);
          break;
        case Escape:
          QTest::keyClick(&picker, Qt::Key_Escape);
          break;
      }
    });
    // The picker runs its modal loop inside this click, so by the time the click returns the visit
    // has acted and the picker is closed.
    QTest::mouseClick(w.btnDate, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(visit.opened, 1);
    EXPECT_FALSE(visit.leftOpen);
    EXPECT_EQ(visit.month, c.month);
    EXPECT_EQ(visit.year, c.year);
    EXPECT_EQ(w.d.sqlDateTime(), QString::fromLatin1(c.d));
    EXPECT_EQ(w.stDate->text(), QString::fromLatin1(c.shown));
    // The sheet: placed 30 px below the window's top, centred on it.
    const QRect main = w.geometry();
    // With the window's width of 758 the sheet's x is main.x() + (758 - 210) / 2 = main.x() + 274,
    // and it is 210 by 254 px.
    EXPECT_EQ(visit.geometry, QRect(main.x() + (main.width() - 210) / 2, main.y() + 30, 210, 254));
    EXPECT_EQ(visit.title, "Set Date and Time");
    EXPECT_FALSE(visit.flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(visit.modality, Qt::WindowModal);
  }
  EXPECT_EQ(w.geometry().width(), 758);  // the designed widths give the offset 274
  EXPECT_TRUE(boxes.shown.empty());
  // A closed picker must not stay behind as a hidden child of the window.
  EXPECT_TRUE(w.findChildren<WinSetDate*>().isEmpty()) << "every picker went when it closed";
}

// At either end of the years a date holds the calendar goes no further; a
// day the date cannot hold (an owner's month beyond them) changes nothing;
// the date stays usable, and a run refuses one that is not.
TEST_F(WinMainDateEntryTest, APickAtEitherEndOfTheYearsLeavesTheDateUsable) {
  ScopedLocale pin("en_US");
  RecordingWinMain& w = build();
  chooseModes(0, 0);
  MessageRecorder boxes;
  enum Action { Arrow, OwnersMonthBeyond };
  // clang-format off
  struct Case {
    const char* what;
    DateValue start;
    Action action;
    int64_t month, year = 0;  // the month the calendar shows before the day is pressed
    bool closes = false;
    const char* d;      // winMain.d afterwards
    const char* shown;  // stDate afterwards
  } cases[] = {
      {.what = "next month after December 9999", .start = DateValue::fromFields(9999, 12, 31, 10, 20, 30),
       .action = Arrow, .month = 12, .year = 9999, .closes = true, .d = "9999-12-15 10:20:30", .shown = "12/15/9999"},
      {.what = "previous month before January of year 1", .start = DateValue::fromFields(1, 1, 1, 10, 20, 30),
       .action = Arrow, .month = 1, .year = 1, .closes = true, .d = "0001-01-15 10:20:30", .shown = "1/15/0001"},
      {.what = "a day of January 10000", .start = DateValue::fromFields(9999, 12, 31, 10, 20, 30),
       .action = OwnersMonthBeyond, .month = 1, .year = 10000, .d = "9999-12-31 10:20:30", .shown = "12/31/9999"},
      {.what = "a day of December of year 0", .start = DateValue::fromFields(1, 1, 1, 10, 20, 30),
       .action = OwnersMonthBeyond, .month = 12, .d = "0001-01-01 10:20:30", .shown = "1/1/0001"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.d = c.start;
    w.UpdateDate();
    w.UpdateTime();
    int64_t month = 0, year = 0;
    PickerVisit visit([&](WinSetDate& picker) {
      iCalMiniCalendar& cal = *picker.iCalMiniCalendar1();
      // A start in 9999 tests the upper end, so the right header arrow is clicked; otherwise the
      // left one, at 0.5/7 of the width.
      const bool forward = c.start.year() == 9999;
      if (c.action == Arrow) {
        const int x = forward ? int(cal.width() / 7.0 * 6.5) : int(cal.width() / 7.0 * 0.5);
        QTest::mouseClick(&cal, Qt::LeftButton, {}, QPoint(x, 15));
      } else {
        // Puts the calendar on a month beyond the years a date holds, and repaints it before
        // clickDay reads dategrid.
        cal.currentmonth = c.month;
        cal.currentyear = c.year;
        cal.repaint();
      }
      // Noted before the day is pressed: at the ends the arrows must leave the calendar on
      // December 9999 or January of year 1.
      month = cal.currentmonth;
      year = cal.currentyear;
      clickDay(cal, 15);
    });
    QTest::mouseClick(w.btnDate, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_EQ(visit.opened, 1);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(year, c.year);
    // A day that cannot be taken leaves the picker open, so PickerVisit closes it and sets
    // leftOpen.
    EXPECT_EQ(visit.leftOpen, !c.closes) << "a day the date cannot hold does not close the picker";
    EXPECT_TRUE(w.d.isValid());
    EXPECT_EQ(w.d.sqlDateTime(), QString::fromLatin1(c.d));
    EXPECT_EQ(w.stDate->text(), QString::fromLatin1(c.shown));
    // Typed dates and the time arrows go on working.
    w.stDate->setFocus(Qt::TabFocusReason);
    w.stDate->selectAll();
    QTest::keyClicks(w.stDate, c.start.year() == 9999 ? "12/30/9999" : "1/2/1904");
    // Shift+Return confirms the typed date; then one press on the hour arrow turns 10 into 11 on
    // the new date.
    QTest::keyClick(w.stDate, Qt::Key_Return, Qt::ShiftModifier);
    press(w.udHour, true);
    EXPECT_EQ(w.d.sqlDateTime(), c.start.year() == 9999 ? "9999-12-30 11:20:30" : "1904-01-02 11:20:30");
    EXPECT_EQ(w.stHour->text(), "11");
  }
  // A time that would carry past the last day a date holds is not taken.
  w.d = DateValue::fromFields(9999, 12, 31, 10, 20, 30);
  // Text set without keys, confirmed by releasing End as in
  // AKeyReleaseStoresWhateverTheTimeFieldShows. Hour 99 on the last day a date holds would carry
  // past it.
  w.stHour->setText("99");
  QTest::keyClick(w.stHour, Qt::Key_End);
  EXPECT_EQ(w.d.sqlDateTime(), "9999-12-31 10:20:30");
  EXPECT_TRUE(boxes.shown.empty());

  // A run refuses a date that is none, with the date message, and starts nothing.
  addRows(1);
  w.UpdateFileCount();
  w.passRunsOn = true;
  // The field is refreshed before d is made invalid, so it still shows 12/31/9999, the text the
  // error message quotes.
  w.UpdateDate();
  w.d = DateValue::fromFields(10000, 1, 15, 10, 20, 30);
  ASSERT_FALSE(w.d.isValid());
  QTest::mouseClick(w.pbGo, Qt::LeftButton);
  // The run request is recorded as mode 0 and then refused, so the state stays idle and the timer
  // never starts.
  EXPECT_EQ(w.runs, std::vector<int>{0});
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Error");
  EXPECT_EQ(boxes.shown[0].text, notADateMessage("12/31/9999"));
  EXPECT_EQ(w.runState.state(), StateIdle);
  EXPECT_FALSE(w.timerGUI->isActive());
}

// ---- drops on "New date:" -------------------------------------------------------------------

class WinMainNewDateDropTest : public WinMainDateEntryTest {
protected:
  void SetUp() override {
    WinMainDateEntryTest::SetUp();
    ASSERT_TRUE(tmp.isValid());
  }
  void TearDown() override {
    // The temporary folder removes names by text: a name that is no UTF-8 goes by its bytes.
    for (const QByteArray& path : files) ::unlink(path.constData());
    WinMainDateEntryTest::TearDown();
  }
  // A file (or folder) whose modification date is `when`.
  QByteArray make(const QByteArray& name, const DateValue& when, bool folder = false) {
    // Paths are kept as bytes, so names that are not valid UTF-8 can be made and later removed.
    const QByteArray path = QFile::encodeName(tmp.path()) + '/' + name;
    if (folder) {
      EXPECT_TRUE(QDir().mkpath(QFile::decodeName(path)));
    } else {
      // POSIX open takes the raw bytes of the name. Only files are remembered for unlinking;
      // folders are left to the temporary folder.
      const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      EXPECT_GE(fd, 0) << path.constData();
      if (fd >= 0) ::close(fd);
      files.push_back(path);
    }
    // The date is set after creating the file, so the creation does not change it.
    EXPECT_TRUE(FileItem(path).setModificationDate(when));
    return path;
  }
  // Drops `data` on the group the way a drag from outside the program arrives.
  void drop(QMimeData& data) {
    QWidget* group = window->GroupNewDate;
    const QPoint at(group->width() / 2, 8);
    // As in a real drag, the drop is only delivered if the group accepts the drag enter; `entered`
    // records that answer for the tests.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(group, &enter);
    entered = enter.isAccepted();
    if (!entered) return;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(group, &dropped);
  }
  void startFrom(RecordingWinMain& w) {
    // A state that differs from everything a taken drop sets: both boxes off, date mode 1, time
    // mode 2, and d on 3 February 2001.
    w.d = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
    w.chkDate->setChecked(false);
    w.ChkTime->setChecked(false);
    w.rbtnDateMode(1)->setChecked(true);
    w.rbtnTimeMode(2)->setChecked(true);
    w.UpdateDate();
    w.UpdateTime();
  }
  // A taken drop turns both boxes on, sets both modes to absolute and shows the new date and time
  // in the fields.
  void expectTaken(RecordingWinMain& w, const DateValue& when) {
    EXPECT_EQ(w.d.sqlDateTime(), when.sqlDateTime());
    EXPECT_TRUE(w.chkDate->isChecked());
    EXPECT_TRUE(w.ChkTime->isChecked());
    EXPECT_TRUE(w.rbtnDateMode(0)->isChecked());
    EXPECT_TRUE(w.rbtnTimeMode(0)->isChecked());
    EXPECT_EQ(w.stDate->text(), formatShortDate(when));
    EXPECT_EQ(w.stHour->text(), twoDigits(when.hour()));
    EXPECT_EQ(w.stMinute->text(), twoDigits(when.minute()));
    EXPECT_EQ(w.stSecond->text(), twoDigits(when.second()));
    EXPECT_TRUE(w.stDate->isEnabled()) << "the enable rules followed the boxes";
    EXPECT_TRUE(w.stHour->isEnabled());
  }
  void expectUnchanged(RecordingWinMain& w) {
    EXPECT_EQ(w.d.sqlDateTime(), "2001-02-03 04:05:06");
    EXPECT_FALSE(w.chkDate->isChecked());
    EXPECT_FALSE(w.ChkTime->isChecked());
    EXPECT_TRUE(w.rbtnDateMode(1)->isChecked());
    EXPECT_EQ(w.stDate->text(), formatShortDate(DateValue::fromFields(2001, 2, 3)));
  }
  QTemporaryDir tmp;
  std::vector<QByteArray> files;
  bool entered = false;
};

TEST_F(WinMainNewDateDropTest, DroppedFilesAndFoldersGiveTheFirstOnesModificationDate) {
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  const DateValue first = DateValue::fromFields(2015, 6, 7, 8, 9, 10);
  const QByteArray a = make("a.txt", first);
  const QByteArray b = make("b.txt", DateValue::fromFields(2016, 1, 1, 1, 1, 1));
  const QByteArray c = make("c.txt", DateValue::fromFields(2017, 1, 1, 1, 1, 1));
  const DateValue folderDate = DateValue::fromFields(2012, 12, 24, 18, 0, 59);
  const QByteArray folder = make("folder", folderDate, /*folder=*/true);
  // A name that is no valid UTF-8 travels percent-encoded in the drag.
  const DateValue oddDate = DateValue::fromFields(2010, 10, 10, 10, 10, 10);
  const QByteArray odd = make("odd \xff\xfe name", oddDate);
  // Percent-encodes every byte except '/', and fromEncoded keeps the bytes, so the URL still names
  // the same file on disk.
  auto url = [](const QByteArray& path) { return QUrl::fromEncoded("file://" + path.toPercentEncoding("/")); };
  struct Case {
    const char* what;
    QList<QUrl> urls;
    DateValue taken;
  } cases[] = {
      {"three files", {url(a), url(b), url(c)}, first},
      {"a folder", {url(folder)}, folderDate},
      {"a web address first", {QUrl("https://example.com/x"), url(folder)}, folderDate},
      {"a name that is no UTF-8", {url(odd)}, oddDate},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    startFrom(w);
    QMimeData data;
    data.setUrls(k.urls);
    drop(data);
    EXPECT_TRUE(entered);
    expectTaken(w, k.taken);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WinMainNewDateDropTest, ARowOfTheListGivesItsItemsDateAndNothingElseChangesTheDate) {
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  const DateValue rowDate = DateValue::fromFields(2018, 4, 5, 23, 59, 58);
  // Rows 0 to 2; row 1 carries rowDate, and the file of row 2 is removed below, so its item no
  // longer exists on disk.
  std::vector<FileListRow> rows(3);
  rows[0].item = FileItem(make("zero", DateValue::fromFields(2000, 1, 1)));
  rows[1].item = FileItem(make("one", rowDate));
  rows[2].item = FileItem(make("gone", DateValue::fromFields(2000, 1, 1)));
  ASSERT_TRUE(QFile::remove(QFile::decodeName(rows[2].item.nativePathBytes())));
  w.fileModel()->appendRows(std::move(rows));
  // Row drag data holds the row index as text under the list's own MIME type. The caller owns the
  // returned object.
  auto rowData = [](const QByteArray& row) {
    auto* data = new QMimeData;
    data->setData(FileListModel::RowDragMimeType, row);
    return data;
  };
  std::unique_ptr<QMimeData> good(rowData("1"));
  startFrom(w);
  // Called directly with the list widget as the source, the way a drag from the list arrives.
  w.GroupNewDate_DropObject(good.get(), w.lFiles);
  expectTaken(w, rowDate);

  // A row that went since the drag began, one that vanished from the disk, a
  // row not from our list, plain text, and nothing at all change nothing.
  std::unique_ptr<QMimeData> text(new QMimeData);
  text->setText("1");
  std::unique_ptr<QMimeData> empty(new QMimeData);
  // Row 3 is past the three rows, -1 is negative, and row 2 names the removed file.
  std::unique_ptr<QMimeData> stale(rowData("3")), negative(rowData("-1")), vanished(rowData("2"));
  QWidget foreign;
  struct Case {
    const char* what;
    QMimeData* data;
    const QObject* source;
  } cases[] = {
      {"stale row", stale.get(), w.lFiles},        {"negative row", negative.get(), w.lFiles},
      {"vanished item", vanished.get(), w.lFiles}, {"foreign source", good.get(), &foreign},
      {"from outside", good.get(), nullptr},       {"plain text", text.get(), w.lFiles},
      {"nothing", empty.get(), w.lFiles},          {"no data", nullptr, w.lFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startFrom(w);
    w.GroupNewDate_DropObject(c.data, c.source);
    expectUnchanged(w);
  }
  // Dragged from outside the program, text and rows are refused at once.
  for (QMimeData* data : {text.get(), good.get()}) {
    drop(*data);
    EXPECT_FALSE(entered);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// A dropped date is the instant it came from, also in the hour the clocks go
// back, where its fields alone would name the first of two instants; once a
// field is edited it is an ordinary local date and time again.
TEST_F(WinMainNewDateDropTest, ADroppedDateKeepsItsInstantUntilAFieldIsEdited) {
  const ScopedTimeZone zone("Europe/Berlin");
  constexpr int64_t kFirst0230 = 1792888200;   // 25 Oct 2026 02:30 CEST
  constexpr int64_t kSecond0230 = 1792891800;  // 25 Oct 2026 02:30 CET, an hour later
  const QString folder = tmp.filePath("tree");
  ASSERT_TRUE(QDir().mkpath(folder));
  QStringList paths;
  // Two empty files in "tree"; listing the folder gives three rows.
  for (const char* name : {"/a.txt", "/b.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    paths << folder + name;
  }
  RecordingWinMain& w = build();
  MessageRecorder boxes;
  ASSERT_NO_FATAL_FAILURE(listForRuns(w, folder, 3));
  // Answers OK to the confirmation box, starts the run and waits for it to finish.
  const auto go = [&] {
    boxes.answers = {0};  // OK in the "Caution" box
    QTest::mouseClick(w.pbGo, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.runState.state() == StateIdle && !w.timerGUI->isActive(), 20000);
  };

  setModificationOf(paths[0], kSecond0230);
  // The second file starts at another time, so the checks below show that every item received the
  // dropped date.
  setModificationOf(paths[1], 1600000000);
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(paths[0])});
  drop(dropped);
  ASSERT_TRUE(entered);
  // The fields alone read 02:30:00, a time that in this zone fits both kFirst0230 and kSecond0230.
  ASSERT_EQ(w.stHour->text() + ':' + w.stMinute->text() + ':' + w.stSecond->text(), "02:30:00");
  go();
  // The run writes the exact dropped instant, the later of the two, to the folder and to both
  // files.
  EXPECT_EQ(modificationSecondsOf(folder), kSecond0230);
  for (const QString& path : paths) EXPECT_EQ(modificationSecondsOf(path), kSecond0230) << path.toStdString();

  // An hour up and down again: the same fields, now a date and time of their own.
  press(w.udHour, true);
  press(w.udHour, false);
  ASSERT_EQ(w.stHour->text(), "02");
  go();
  EXPECT_EQ(modificationSecondsOf(folder), kFirst0230);
  for (const QString& path : paths) EXPECT_EQ(modificationSecondsOf(path), kFirst0230) << path.toStdString();
  for (const auto& box : boxes.shown) EXPECT_EQ(box.title, "Caution");
}

}  // namespace
}  // namespace tide::test

namespace tide::test {
namespace {

// ---- end to end: what the user sets is what the files carry --------------------------------

TEST_F(WinMainDateEntryTest, GoWritesTheDateAndTimeSetInTheFields) {
  ScopedLocale pin("en_US");
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString folder = tmp.filePath("tree");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The folder itself and both of its files are checked after each run.
  std::vector<FileItem> items{FileItem::fromPath(folder)};
  for (const char* name : {"/a.txt", "/b.txt"}) {
    QFile f(folder + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    items.push_back(FileItem::fromPath(folder + name));
  }
  RecordingWinMain& w = build();
  ASSERT_NO_FATAL_FAILURE(listForRuns(w, folder, 3));

  // Enters, types and leaves the field, so each value is confirmed the way a user would confirm
  // it.
  auto type = [this](NumberField* field, const char* text) {
    enter(field);
    QTest::keyClicks(field, QString::fromLatin1(text));
    leave(field);
  };
  struct Case {
    const char* what;
    std::function<void()> set;  // the user's steps
    const char* written;        // every item's modification date afterwards
  } cases[] = {
      {"absolute date and time",
       [&] {
         chooseModes(0, 0);
         enter(w.stDate);
         QTest::keyClicks(w.stDate, "3/14/2021");
         leave(w.stDate);
         type(w.stHour, "9");
         type(w.stMinute, "5");
         press(w.udMinute, true);
         press(w.udMinute, true);
         type(w.stSecond, "58");
         for (int i = 0; i < 3; ++i) press(w.udSecond, true);  // 59, 00, 01: the minute stays
         EXPECT_EQ(w.stDate->text(), "3/14/2021");
         EXPECT_EQ(QStringList({w.stHour->text(), w.stMinute->text(), w.stSecond->text()}).join(':'), "09:07:01");
       },
       "2021-03-14 09:07:01"},
      {"day and month offset, negative time offset",
       [&] {
         // Offsets of +2 days, -1 month and 0 years with a time offset of -03:59:00. From
         // 2020-06-10 12:00:00 this gives 2020-05-12, and 12:00:00 - 3:59:00 = 08:01:00.
         chooseModes(1, 1);
         press(w.udDay, true);
         press(w.udDay, true);
         type(w.stMonth, "-1");
         press(w.udPosNeg1, true);
         type(w.stHour1, "3");
         press(w.udMinute1, false);  // 00 -> 59
         EXPECT_EQ(QStringList({w.stDay->text(), w.stMonth->text(), w.stYear->text()}).join(' '), "2 -1 0");
         EXPECT_EQ(w.stPosNeg1->text() + w.stHour1->text() + ':' + w.stMinute1->text() + ':' + w.stSecond1->text(),
                   "-03:59:00");
       },
       "2020-05-12 08:01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same date on disk, because the offset case is applied to the date
    // the items already carry.
    for (const FileItem& item : items)
      ASSERT_TRUE(item.setModificationDate(DateValue::fromFields(2020, 6, 10, 12, 0, 0)));
    c.set();
    MessageRecorder boxes;
    boxes.answers = {0};  // OK in the "Caution" box
    const size_t runsBefore = w.runs.size();
    QTest::mouseClick(w.pbGo, Qt::LeftButton);
    // Exactly one new run request, so the click was not ignored and was not counted twice.
    ASSERT_EQ(w.runs.size(), runsBefore + 1);
    QTRY_VERIFY_WITH_TIMEOUT(w.runState.state() == StateIdle && !w.timerGUI->isActive(), 20000);
    // The only box shown is the confirmation; any error box would also be counted here.
    ASSERT_EQ(boxes.shown.size(), 1u) << "only the confirmation";
    EXPECT_EQ(boxes.shown[0].title, "Caution");
    for (const FileItem& item : items) {
      SCOPED_TRACE(item.nativePath().toStdString());
      const std::optional<DateValue> onDisk = item.modificationDate();
      ASSERT_TRUE(onDisk.has_value());
      EXPECT_EQ(onDisk->sqlDateTime(), QString::fromLatin1(c.written));
    }
  }
}

}  // namespace
}  // namespace tide::test

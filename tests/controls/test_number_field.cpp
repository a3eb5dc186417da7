// The numeric field on a real, shown widget: typed keys, every paste path,
// Value, the key hooks and the deferred select-all.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <variant>

#include "controls/DelayedSelectAll.h"
#include "controls/NumberField.h"
#include "platform/MenuBarModel.h"

using tide::NumberField;

namespace {

struct Rules {
  bool decimals = false;
  bool limit = false;
  double min = 0;
  double max = 0;
};
const Rules kFree{};                                                         // the date-offset fields
const Rules kHour{.limit = true, .min = 0, .max = 23};                       // the hour fields
const Rules kSigned{.limit = true, .min = -10, .max = 10};                   // a range that holds negatives
const Rules kDecimal{.decimals = true, .limit = true, .min = 1, .max = 10};  // decimals with a range starting at 1
const Rules kDecimalFree{.decimals = true};

// Returns once every select-all scheduled so far has come due: timers fire
// in the order they come due, however late the loop gets to them, and one
// started after them that comes due past the latest moment theirs can (a
// coarse timer may come up to a twentieth of its delay late) fires after them.
void waitPastPendingSelectAlls() {
  bool due = false;
  constexpr int kLatestDue = tide::DelayedSelectAll::kDelayMs + tide::DelayedSelectAll::kDelayMs / 20 + 1;
  QTimer::singleShot(kLatestDue, Qt::PreciseTimer, [&due] { due = true; });
  ASSERT_TRUE(QTest::qWaitFor([&due] { return due; }));
}

// A key to type: a character or a Qt key code.
using Key = std::variant<char, Qt::Key>;

struct Typed {
  const char* name;
  Rules rules;
  const char* text;
  int selStart = 0;  // caret, or start of the selection
  int selLen = 0;    // -1: select all
  std::vector<Key> keys;
  const char* expected;
};

class NumberFieldTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    field = new NumberField(host.get());
    other = new NumberField(host.get());
    other->move(0, 30);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }
  void prepare(const Rules& r, const QString& text, int selStart, int selLen) {
    field->AllowDecimals = r.decimals;
    field->LimitRange = r.limit;
    field->MinVal = r.min;
    field->MaxVal = r.max;
    field->setText(text);
    if (selLen < 0)
      field->selectAll();
    else if (selLen == 0)
      field->setCursorPosition(selStart);
    else
      field->setSelection(selStart, selLen);
  }
  std::unique_ptr<QWidget> host;
  NumberField* field = nullptr;
  NumberField* other = nullptr;
};

TEST_F(NumberFieldTest, TypedKeysFollowTheFilter) {
  // clang-format off
  const std::vector<Typed> cases = {
      {.name = "hour, all selected: 2, 3, then 4 refused", .rules = kHour, .text = "00", .selLen = -1,
       .keys = {'2', '3', '4'}, .expected = "23"},
      {.name = "hour, caret between zeros: 1 accepted", .rules = kHour, .text = "00", .selStart = 1, .keys = {'1'},
       .expected = "010"},
      {.name = "hour, caret between zeros: 9 refused (90)", .rules = kHour, .text = "00", .selStart = 1, .keys = {'9'},
       .expected = "00"},
      {.name = "free: minus at the start, a second one refused", .rules = kFree, .text = "5", .keys = {'-', '-'},
       .expected = "-5"},
      {.name = "free: minus not at the start refused", .rules = kFree, .text = "5", .selStart = 1, .keys = {'-'},
       .expected = "5"},
      {.name = "range from 0: minus refused even when empty", .rules = kHour, .text = "", .keys = {'-'},
       .expected = ""},
      {.name = "range holding 0 and negatives: lone minus accepted", .rules = kSigned, .text = "", .keys = {'-', '3'},
       .expected = "-3"},
      {.name = "range below min refused", .rules = kSigned, .text = "-", .selStart = 1, .keys = {'1', '1'},
       .expected = "-1"},
      {.name = "digit at the start of a negative refused", .rules = kFree, .text = "-3", .keys = {'7'},
       .expected = "-3"},
      {.name = "all of -3 selected: digit refused", .rules = kFree, .text = "-3", .selLen = -1, .keys = {'7'},
       .expected = "-3"},
      {.name = "all of -3 selected: minus refused", .rules = kFree, .text = "-3", .selLen = -1, .keys = {'-'},
       .expected = "-3"},
      {.name = "all of -3 selected: Backspace empties", .rules = kFree, .text = "-3", .selLen = -1,
       .keys = {Qt::Key_Backspace}, .expected = ""},
      {.name = "all of -3 selected: Delete empties", .rules = kSigned, .text = "-3", .selLen = -1,
       .keys = {Qt::Key_Delete}, .expected = ""},
      {.name = "decimal point: one only", .rules = kDecimalFree, .text = "5", .selStart = 1, .keys = {'.', '.', '2'},
       .expected = "5.2"},
      {.name = "decimal point never range tested (.5 below min 1)", .rules = kDecimal, .text = "5", .keys = {'.'},
       .expected = ".5"},
      {.name = "no decimals: point and comma refused", .rules = kFree, .text = "5", .selStart = 1, .keys = {'.', ','},
       .expected = "5"},
      {.name = "letters, blank and plus refused", .rules = kFree, .text = "", .keys = {'a', ' ', '+', 'Z'},
       .expected = ""},
      {.name = "Backspace at the start removes nothing", .rules = kHour, .text = "00", .keys = {Qt::Key_Backspace},
       .expected = "00"},
      {.name = "Backspace leaving 24 above 23 refused", .rules = kHour, .text = "240", .selStart = 3,
       .keys = {Qt::Key_Backspace}, .expected = "240"},
      {.name = "Backspace leaving 10 (in range) accepted", .rules = kHour, .text = "100", .selStart = 3,
       .keys = {Qt::Key_Backspace}, .expected = "10"},
      {.name = "select all and Backspace accepted (value 0)", .rules = kHour, .text = "100", .selLen = -1,
       .keys = {Qt::Key_Backspace}, .expected = ""},
      {.name = "Delete in range accepted", .rules = kHour, .text = "23", .keys = {Qt::Key_Delete}, .expected = "3"},
      {.name = "Delete leaving a value above the range refused", .rules = kHour, .text = "240", .selStart = 2,
       .keys = {Qt::Key_Delete}, .expected = "240"},
      {.name = "Home, End and arrows pass", .rules = kHour, .text = "12", .selStart = 2,
       .keys = {Qt::Key_Home, '0', Qt::Key_End, Qt::Key_Left, Qt::Key_Right}, .expected = "012"},
      {.name = "Up, Down, Return, Escape do nothing", .rules = kHour, .text = "12", .selStart = 2,
       .keys = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape}, .expected = "12"},
      {.name = "max itself allowed", .rules = kHour, .text = "2", .selStart = 1, .keys = {'3'}, .expected = "23"},
  };
  // clang-format on
  for (const Typed& c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.rules, QString::fromLatin1(c.text), c.selStart, c.selLen);
    for (const Key& k : c.keys) {
      if (std::holds_alternative<char>(k))
        QTest::keyClick(field, std::get<char>(k));
      else
        QTest::keyClick(field, std::get<Qt::Key>(k));
    }
    EXPECT_EQ(field->text().toStdString(), c.expected);
  }
}

TEST_F(NumberFieldTest, KeyDownHookCanRefuseMoreButNeverLess) {
  prepare(kFree, "", 0, 0);
  field->KeyDown = [](const QString& k) { return k.size() == 1 && k[0].isDigit(); };
  QTest::keyClick(field, '5');
  EXPECT_EQ(field->text(), "");
  field->KeyDown = [](const QString&) { return false; };
  QTest::keyClicks(field, "a7");
  EXPECT_EQ(field->text(), "7");
  // The hook sees every key as its key character.
  QStringList seen;
  field->KeyDown = [&](const QString& k) {
    seen << k;
    return false;
  };
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClick(field, Qt::Key_Left);
  EXPECT_EQ(seen, (QStringList{QString(QChar(8)), QString(QChar(28))}));
}

TEST_F(NumberFieldTest, KeyUpReportsReturnAndEnterAsTheirCharacters) {
  prepare(kHour, "5", 1, 0);
  QSignalSpy spy(field, &NumberField::KeyUp);
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Enter);
  QTest::keyClick(field, '7');
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy[0][0].toString(), QString(QChar(13)));
  EXPECT_EQ(spy[1][0].toString(), QString(QChar(3)));
  EXPECT_EQ(spy[2][0].toString(), "7");
}

// Every way pasted or dropped text enters the field.
enum class PastePath {
  CtrlV,
  ShiftInsert,
  EditPasteMenu,
  PasteSlot,
  MenuFallback,
  ContextMenu,
  Drop,
  InputMethod,
  KeyText
};

void pasteBy(PastePath path, NumberField* f, const QString& text) {
  QApplication::clipboard()->setText(text);
  switch (path) {
    case PastePath::CtrlV:
      QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
      break;
    case PastePath::ShiftInsert:
      QTest::keyClick(f, Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case PastePath::EditPasteMenu:
      EXPECT_TRUE(f->EditPaste_Action());  // handled: no unchecked paste may follow
      break;
    case PastePath::PasteSlot:
      // A paste asked by slot name, as a generic Edit > Paste fallback would.
      QMetaObject::invokeMethod(f, "paste");
      break;
    case PastePath::MenuFallback: {
      // Edit > Paste in a window that binds no handler to the field: the menu's standard paste.
      tide::MenuBarModel model;
      model.addMenu("EditMenu", "&Edit");
      model.addItem("EditMenu",
                    {"EditPaste", "&Paste", "Ctrl+V", true, tide::MenuKind::Normal, tide::StandardEdit::Paste});
      f->window()->activateWindow();
      f->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([f] { return QApplication::focusWidget() == f; }));
      EXPECT_TRUE(model.dispatch("EditPaste"));
      break;
    }
    case PastePath::ContextMenu: {
      std::unique_ptr<QMenu> menu(f->createCheckedContextMenu());
      QAction* paste = nullptr;
      for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("edit-paste")) paste = a;
      ASSERT_NE(paste, nullptr);
      paste->trigger();
      break;
    }
    case PastePath::Drop: {
      // Dropped at the end of the text (the selection stays; a drop inserts).
      f->deselect();
      f->setCursorPosition(int(f->text().size()));
      QMimeData mime;
      mime.setText(text);
      const QPoint at(f->width() - 2, f->height() / 2);
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f, &enter);
      QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(f, &drop);
      break;
    }
    case PastePath::KeyText: {
      // One key event that brings several characters (some input tools send them so).
      QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
      QApplication::sendEvent(f, &ev);
      break;
    }
    case PastePath::InputMethod: {
      QInputMethodEvent ev;
      ev.setCommitString(text);
      QApplication::sendEvent(f, &ev);
      break;
    }
  }
}

TEST_F(NumberFieldTest, EveryPastePathPassesTheSameCheck) {
  struct Case {
    const char* name;
    Rules rules;
    const char* before;  // all of it selected (a drop inserts at the end instead)
    const char* clip;
    const char* after;
    const char* afterDrop;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "numeric within range", .rules = kHour, .before = "00", .clip = "12", .after = "12",
       .afterDrop = "0012"},
      {.name = "letters refused", .rules = kHour, .before = "00", .clip = "abc", .after = "00", .afterDrop = "00"},
      {.name = "99 into an hour field refused", .rules = kHour, .before = "00", .clip = "99", .after = "00",
       .afterDrop = "00"},
      {.name = "minus into an hour field refused", .rules = kHour, .before = "00", .clip = "-5", .after = "00",
       .afterDrop = "00"},
      {.name = "decimal without decimals refused", .rules = kHour, .before = "", .clip = "1.5", .after = "",
       .afterDrop = ""},
      {.name = "partly numeric refused", .rules = kFree, .before = "", .clip = "12abc", .after = "", .afterDrop = ""},
      {.name = "negative into a free field", .rules = kFree, .before = "", .clip = "-5", .after = "-5",
       .afterDrop = "-5"},
      {.name = "surrounding blanks and line end trimmed", .rules = kFree, .before = "", .clip = " 42\n", .after = "42",
       .afterDrop = "42"},
      {.name = "decimal into a decimal field", .rules = kDecimalFree, .before = "", .clip = "2.25", .after = "2.25",
       .afterDrop = "2.25"},
  };
  // clang-format on
  const std::vector<std::pair<PastePath, const char*>> paths = {
      {PastePath::CtrlV, "Ctrl+V"},
      {PastePath::ShiftInsert, "Shift+Insert"},
      {PastePath::EditPasteMenu, "Edit>Paste"},
      {PastePath::PasteSlot, "paste slot"},
      {PastePath::MenuFallback, "Edit>Paste without a bound handler"},
      {PastePath::ContextMenu, "context menu"},
      {PastePath::Drop, "drop"},
      {PastePath::InputMethod, "input method"},
      {PastePath::KeyText, "several characters in one key"},
  };
  for (const auto& [path, pathName] : paths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pathName) + ": " + c.name);
      prepare(c.rules, QString::fromLatin1(c.before), 0, -1);
      pasteBy(path, field, QString::fromLatin1(c.clip));
      EXPECT_EQ(field->text().toStdString(), path == PastePath::Drop ? c.afterDrop : c.after);
    }
  }
}

TEST_F(NumberFieldTest, MiddleClickPastesTheSelectionThroughTheCheck) {
  QClipboard* cb = QApplication::clipboard();
  if (!cb->supportsSelection()) GTEST_SKIP() << "this platform has no selection clipboard";
  prepare(kHour, "", 0, 0);
  cb->setText("99", QClipboard::Selection);
  QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(5, 5));
  EXPECT_EQ(field->text(), "");
  cb->setText("12", QClipboard::Selection);
  QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(5, 5));
  EXPECT_EQ(field->text(), "12");
}

TEST_F(NumberFieldTest, ValueReadsTheLeadingNumber) {
  const std::vector<std::pair<const char*, double>> cases = {
      {"", 0}, {"-", 0}, {"007", 7}, {"-12", -12}, {"12abc", 12}, {"2.5", 2.5}, {"abc", 0},
  };
  for (const auto& [text, value] : cases) {
    field->setText(QString::fromLatin1(text));
    EXPECT_EQ(field->Value(), value) << text;
  }
  // Far beyond any integer: a finite number, no overflow.
  field->setText(QString(400, QChar(u'9')));
  EXPECT_TRUE(std::isfinite(field->Value()));
  EXPECT_GT(field->Value(), 1e300);
}

TEST_F(NumberFieldTest, SelectsAllAfterEachFocusGain) {
  field->setText("12");
  other->setText("34");
  field->setCursorPosition(1);
  other->setCursorPosition(1);
  host->activateWindow();
  field->setFocus(Qt::OtherFocusReason);
  other->setFocus(Qt::OtherFocusReason);  // the focus moves on before the first call comes due
  EXPECT_FALSE(field->hasSelectedText());
  EXPECT_FALSE(other->hasSelectedText());
  QTRY_COMPARE(other->selectedText(), QString("34"));
  QTRY_COMPARE(field->selectedText(), QString("12"));
}

// Digits typed right after the field gets the focus, before its select-all
// comes due, replace the text as they would a moment later: none goes in at
// the caret a click left, and the select-all that comes due afterwards does
// not select the typed digits again.
TEST_F(NumberFieldTest, DigitsTypedBeforeTheSelectAllReplaceTheText) {
  const struct {
    const char* how;
    Qt::FocusReason reason;
    int caret;  // where the focus left the caret
  } cases[] = {
      {"a click between the digits", Qt::MouseFocusReason, 1},
      {"a click at the end", Qt::MouseFocusReason, 2},
      {"a click at the start", Qt::MouseFocusReason, 0},
      {"the Tab key", Qt::TabFocusReason, 2},
      {"a shortcut", Qt::ShortcutFocusReason, 0},
  };
  host->activateWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    other->setFocus(Qt::OtherFocusReason);
    waitPastPendingSelectAlls();  // the other field's own select-all is done with
    prepare(kHour, "07", 0, 0);
    if (c.reason == Qt::MouseFocusReason) {
      QTest::mousePress(field, Qt::LeftButton, {}, QPoint(2, field->height() / 2));
      QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(2, field->height() / 2));
    } else {
      field->setFocus(c.reason);
    }
    ASSERT_TRUE(field->hasFocus());
    field->deselect();
    field->setCursorPosition(c.caret);
    QTest::keyClick(field, '1');
    QTest::keyClick(field, '2');
    EXPECT_EQ(field->text(), "12");
    waitPastPendingSelectAlls();
    EXPECT_FALSE(field->hasSelectedText());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "1") << "the caret stays after the typed digits";
  }
}

TEST_F(NumberFieldTest, PendingSelectAllOutlivesNoField) {
  auto* doomed = new NumberField(host.get());
  doomed->setText("5");
  doomed->setFocus(Qt::OtherFocusReason);
  delete doomed;
  // The deferred call of the deleted field comes due first (same delay, scheduled
  // earlier) while the loop waits for the other field's call: nothing happens.
  other->setText("9");
  other->setFocus(Qt::OtherFocusReason);
  QTRY_COMPARE(other->selectedText(), QString("9"));
}

}  // namespace

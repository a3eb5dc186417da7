// The main window's handlers of the "Date(s) to change", "New date" and list
// filter boxes: the enable rules after every option change, the date-offset,
// time and time-offset fields with their arrows, the absolute date field with
// its calendar button, and drops on the new-date group. None of them shows a
// message; a run validates the absolute date again, with messages.
#include "mainwindow/MainWindow.h"

#include "platform/core/TextNumber.h"
#include "setup/FileListView.h"
#include "setup/WinSetDate.h"
#include "setup/core/DateText.h"
#include "setup/core/FileListModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QUrl>
#include <optional>

namespace tide {
namespace {

// Hands one object's events to a function before the object sees them (the
// date field's focus changes, drags over the new-date group).
class EventHook : public QObject {
public:
  // The hook lives as long as `owner`; the filter goes with it.
  EventHook(QObject* target, QObject* owner, std::function<bool(QEvent*)> handler)
      : QObject(owner), mHandler(std::move(handler)) {
    target->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override { return mHandler(e); }

private:
  std::function<bool(QEvent*)> mHandler;
};

// Return (13) or Enter (3) as the numeric fields report a released key.
bool isReturnOrEnter(const QString& key) {
  return !key.isEmpty() &&
         (key.at(0).unicode() == NumberField::CharReturn || key.at(0).unicode() == NumberField::CharEnter);
}

enum class TimeUnit { Hour, Minute, Second };

int64_t unitValue(const DateValue& v, TimeUnit u) {
  switch (u) {
    case TimeUnit::Hour:
      return v.hour();
    case TimeUnit::Minute:
      return v.minute();
    case TimeUnit::Second:
      return v.second();
  }
  return 0;
}

void setUnit(DateValue& v, TimeUnit u, int64_t value) {
  switch (u) {
    case TimeUnit::Hour:
      v.setHour(value);
      break;
    case TimeUnit::Minute:
      v.setMinute(value);
      break;
    case TimeUnit::Second:
      v.setSecond(value);
      break;
  }
}

// An arrow step that wraps within the unit (23 + 1 is 0 of the same day), so
// nothing carries into or borrows from the larger fields.
void stepWrapping(DateValue& v, TimeUnit u, int step) {
  const int64_t n = u == TimeUnit::Hour ? 24 : 60;
  const int64_t current = unitValue(v, u);
  setUnit(v, u, (current + (step > 0 ? 1 : n - 1)) % n);
}

// A time field's value: the field's Value() as a whole number. The field keeps
// typed text within its range, so the date never carries; pasted text may be
// out of range and carry, but never past the years a date can hold: such a
// value is not taken and the date stays as it was.
void takeTimeField(DateValue& v, TimeUnit u, const NumberField* field) {
  DateValue next = v;
  setUnit(next, u, valInt(field->text()));
  if (next.isValid()) v = next;
}

bool isReturnOrEnterKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

using Handler = void (winMain::*)();
using KeyHandler = void (winMain::*)(const QString&);

void connectArrows(winMain* w, UpDownArrows* arrows, Handler up, Handler down, QObject* ctx) {
  QObject::connect(arrows, &UpDownArrows::up, ctx, [w, up] { (w->*up)(); });
  QObject::connect(arrows, &UpDownArrows::down, ctx, [w, down] { (w->*down)(); });
}

// A numeric field's released keys and its loss of focus.
void connectField(winMain* w, NumberField* field, KeyHandler keyUp, Handler lostFocus, QObject* ctx) {
  QObject::connect(field, &NumberField::KeyUp, ctx, [w, keyUp](const QString& key) { (w->*keyUp)(key); });
  QObject::connect(field, &NumberField::LostFocus, ctx, [w, lostFocus] { (w->*lostFocus)(); });
}

}  // namespace

// ---- wiring -------------------------------------------------------------------
// Every handler has mDateEntry as its context.

void winMain::ConnectDateEntryHandlers() {
  ConnectOptionHandlers();
  ConnectDateOffsetHandlers();
  ConnectTimeHandlers();
  ConnectTimeOffsetHandlers();
  ConnectDateFieldHandlers();
  GroupNewDate_Open();
}

void winMain::ConnectOptionHandlers() {
  QObject* ctx = &mDateEntry;
  connect(chkCreationDate, &QCheckBox::toggled, ctx, [this] { chkCreationDate_Action(); });
  connect(chkModificationDate, &QCheckBox::toggled, ctx, [this] { chkModificationDate_Action(); });
  connect(chkDate, &QCheckBox::toggled, ctx, [this] { chkDate_Action(); });
  connect(ChkTime, &QCheckBox::toggled, ctx, [this] { ChkTime_Action(); });
  connect(chkFiles, &QCheckBox::toggled, ctx, [this] { chkFiles_Action(); });
  connect(chkFolders, &QCheckBox::toggled, ctx, [this] { chkFolders_Action(); });
  connect(chkAliases, &QCheckBox::toggled, ctx, [this] { chkAliases_Action(); });
  // A set raises its Action for the newly chosen member only.
  connect(rbtnDateModeSet, &QButtonGroup::idToggled, ctx, [this](int, bool on) {
    if (on) rbtnDateMode_Action();
  });
  connect(rbtnTimeModeSet, &QButtonGroup::idToggled, ctx, [this](int, bool on) {
    if (on) rbtnTimeMode_Action();
  });
}

void winMain::ConnectDateOffsetHandlers() {
  QObject* ctx = &mDateEntry;
  connectArrows(this, udDay, &winMain::udDay_Up, &winMain::udDay_Down, ctx);
  connectArrows(this, udMonth, &winMain::udMonth_Up, &winMain::udMonth_Down, ctx);
  connectArrows(this, udYear, &winMain::udYear_Up, &winMain::udYear_Down, ctx);
  connect(stDay, &QLineEdit::textChanged, ctx, [this] { stDay_TextChange(); });
  connect(stMonth, &QLineEdit::textChanged, ctx, [this] { stMonth_TextChange(); });
  connect(stYear, &QLineEdit::textChanged, ctx, [this] { stYear_TextChange(); });
  connectField(this, stDay, &winMain::stDay_KeyUp, &winMain::stDay_LostFocus, ctx);
  connectField(this, stMonth, &winMain::stMonth_KeyUp, &winMain::stMonth_LostFocus, ctx);
  connectField(this, stYear, &winMain::stYear_KeyUp, &winMain::stYear_LostFocus, ctx);
}

void winMain::ConnectTimeHandlers() {
  QObject* ctx = &mDateEntry;
  // A time field's value is taken as soon as a key has gone in, not when it
  // is released: a run, a click or leaving the field before the release
  // already sees what the field shows.
  connect(stHour, &NumberField::KeyPressed, ctx, [this] { takeTimeField(d, TimeUnit::Hour, stHour); });
  connect(stMinute, &NumberField::KeyPressed, ctx, [this] { takeTimeField(d, TimeUnit::Minute, stMinute); });
  connect(stSecond, &NumberField::KeyPressed, ctx, [this] { takeTimeField(d, TimeUnit::Second, stSecond); });
  connectField(this, stHour, &winMain::stHour_KeyUp, &winMain::stHour_LostFocus, ctx);
  connectField(this, stMinute, &winMain::stMinute_KeyUp, &winMain::stMinute_LostFocus, ctx);
  connectField(this, stSecond, &winMain::stSecond_KeyUp, &winMain::stSecond_LostFocus, ctx);
  connectArrows(this, udHour, &winMain::udHour_Up, &winMain::udHour_Down, ctx);
  connectArrows(this, udMinute, &winMain::udMinute_Up, &winMain::udMinute_Down, ctx);
  connectArrows(this, udSecond, &winMain::udSecond_Up, &winMain::udSecond_Down, ctx);
}

void winMain::ConnectTimeOffsetHandlers() {
  QObject* ctx = &mDateEntry;
  // Taken on the key press too, as the time fields are.
  connect(stHour1, &NumberField::KeyPressed, ctx, [this] { takeTimeField(dd, TimeUnit::Hour, stHour1); });
  connect(stMinute1, &NumberField::KeyPressed, ctx, [this] { takeTimeField(dd, TimeUnit::Minute, stMinute1); });
  connect(stSecond1, &NumberField::KeyPressed, ctx, [this] { takeTimeField(dd, TimeUnit::Second, stSecond1); });
  connectField(this, stHour1, &winMain::stHour1_KeyUp, &winMain::stHour1_LostFocus, ctx);
  connectField(this, stMinute1, &winMain::stMinute1_KeyUp, &winMain::stMinute1_LostFocus, ctx);
  connectField(this, stSecond1, &winMain::stSecond1_KeyUp, &winMain::stSecond1_LostFocus, ctx);
  connectArrows(this, udHour1, &winMain::udHour1_Up, &winMain::udHour1_Down, ctx);
  connectArrows(this, udMinute1, &winMain::udMinute1_Up, &winMain::udMinute1_Down, ctx);
  connectArrows(this, udSecond1, &winMain::udSecond1_Up, &winMain::udSecond1_Down, ctx);
  connectArrows(this, udPosNeg1, &winMain::udPosNeg1_Up, &winMain::udPosNeg1_Down, ctx);
}

void winMain::ConnectDateFieldHandlers() {
  QObject* ctx = &mDateEntry;
  new EventHook(stDate, ctx, [this](QEvent* e) {
    // A focus change to a popup (the field's context menu) is not leaving the field.
    if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
      stDate_GotFocus();
    else if (e->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
      stDate_LostFocus();
    else if (e->type() == QEvent::KeyPress) {
      // A key typed before the select-all came due acts on the selected text,
      // as it would a moment later, so the first characters typed replace the
      // date instead of going in where the click left the caret.
      mStDateSelectAll.applyEarly(stDate);
      if (isReturnOrEnterKey(static_cast<QKeyEvent*>(e))) return stDate_ReturnPressed();
    }
    return false;
  });
  connect(btnDate, &ButtonCanvas::Action, ctx, [this] { btnDate_Action(); });
}

// ---- option boxes and mode sets ------------------------------------------------------

void winMain::chkCreationDate_Action() { UpdateGUI(); }
void winMain::chkModificationDate_Action() { UpdateGUI(); }
void winMain::chkDate_Action() { UpdateGUI(); }
void winMain::ChkTime_Action() { UpdateGUI(); }
void winMain::chkFiles_Action() { UpdateGUI(); }
void winMain::chkFolders_Action() { UpdateGUI(); }
void winMain::chkAliases_Action() { UpdateGUI(); }
void winMain::rbtnDateMode_Action() { UpdateGUI(); }
void winMain::rbtnTimeMode_Action() { UpdateGUI(); }

// ---- date offsets ----------------------------------------------------------------------
// Without bound and without wrap-over; at the 64-bit limits the value stays.

void winMain::udDay_Up() {
  dDay = saturatingAdd(dDay, 1);
  UpdateDateOffset();
}
void winMain::udDay_Down() {
  dDay = saturatingAdd(dDay, -1);
  UpdateDateOffset();
}
void winMain::udMonth_Up() {
  dMonth = saturatingAdd(dMonth, 1);
  UpdateDateOffset();
}
void winMain::udMonth_Down() {
  dMonth = saturatingAdd(dMonth, -1);
  UpdateDateOffset();
}
void winMain::udYear_Up() {
  dYear = saturatingAdd(dYear, 1);
  UpdateDateOffset();
}
void winMain::udYear_Down() {
  dYear = saturatingAdd(dYear, -1);
  UpdateDateOffset();
}

// Every change of the text, typed, pasted or written back, is stored at once;
// the text itself stays as entered until Return, Enter or leaving the field.
void winMain::stDay_TextChange() { dDay = valInt(stDay->text()); }
void winMain::stMonth_TextChange() { dMonth = valInt(stMonth->text()); }
void winMain::stYear_TextChange() { dYear = valInt(stYear->text()); }

void winMain::stDay_KeyUp(const QString& key) {
  if (isReturnOrEnter(key)) UpdateDateOffset();
}
void winMain::stMonth_KeyUp(const QString& key) { stDay_KeyUp(key); }
void winMain::stYear_KeyUp(const QString& key) { stDay_KeyUp(key); }

void winMain::stDay_LostFocus() { UpdateDateOffset(); }
void winMain::stMonth_LostFocus() { UpdateDateOffset(); }
void winMain::stYear_LostFocus() { UpdateDateOffset(); }

// ---- absolute time of day -------------------------------------------------------------

void winMain::stHour_KeyUp(const QString& key) {
  if (isReturnOrEnter(key)) UpdateTime();
}
void winMain::stMinute_KeyUp(const QString& key) { stHour_KeyUp(key); }
void winMain::stSecond_KeyUp(const QString& key) { stHour_KeyUp(key); }
void winMain::stHour_LostFocus() { UpdateTime(); }
void winMain::stMinute_LostFocus() { UpdateTime(); }
void winMain::stSecond_LostFocus() { UpdateTime(); }

void winMain::udHour_Up() {
  stepWrapping(d, TimeUnit::Hour, 1);
  UpdateTime();
}
void winMain::udHour_Down() {
  stepWrapping(d, TimeUnit::Hour, -1);
  UpdateTime();
}
void winMain::udMinute_Up() {
  stepWrapping(d, TimeUnit::Minute, 1);
  UpdateTime();
}
void winMain::udMinute_Down() {
  stepWrapping(d, TimeUnit::Minute, -1);
  UpdateTime();
}
void winMain::udSecond_Up() {
  stepWrapping(d, TimeUnit::Second, 1);
  UpdateTime();
}
void winMain::udSecond_Down() {
  stepWrapping(d, TimeUnit::Second, -1);
  UpdateTime();
}

// ---- time offset --------------------------------------------------------------------------

void winMain::stHour1_KeyUp(const QString& key) {
  if (isReturnOrEnter(key)) UpdateTimeOffset();
}
void winMain::stMinute1_KeyUp(const QString& key) { stHour1_KeyUp(key); }
void winMain::stSecond1_KeyUp(const QString& key) { stHour1_KeyUp(key); }
void winMain::stHour1_LostFocus() { UpdateTimeOffset(); }
void winMain::stMinute1_LostFocus() { UpdateTimeOffset(); }
void winMain::stSecond1_LostFocus() { UpdateTimeOffset(); }

void winMain::udHour1_Up() {
  stepWrapping(dd, TimeUnit::Hour, 1);
  UpdateTimeOffset();
}
void winMain::udHour1_Down() {
  stepWrapping(dd, TimeUnit::Hour, -1);
  UpdateTimeOffset();
}
void winMain::udMinute1_Up() {
  stepWrapping(dd, TimeUnit::Minute, 1);
  UpdateTimeOffset();
}
void winMain::udMinute1_Down() {
  stepWrapping(dd, TimeUnit::Minute, -1);
  UpdateTimeOffset();
}
void winMain::udSecond1_Up() {
  stepWrapping(dd, TimeUnit::Second, 1);
  UpdateTimeOffset();
}
void winMain::udSecond1_Down() {
  stepWrapping(dd, TimeUnit::Second, -1);
  UpdateTimeOffset();
}

void winMain::udPosNeg1_Up() {
  ddSign = -ddSign;
  UpdateTimeOffset();
}
void winMain::udPosNeg1_Down() { udPosNeg1_Up(); }

// ---- absolute date and the picker ----------------------------------------------------------

void winMain::stDate_GotFocus() { mStDateSelectAll.schedule(stDate); }

void winMain::stDate_LostFocus() { parseDateField(false); }

bool winMain::stDate_ReturnPressed() {
  // Return or Enter, with Shift or without, validates the entry as leaving the
  // field does, and goes no further: it never presses the default button.
  parseDateField(false);
  return true;
}

void winMain::btnDate_Action() {
  // A valid date typed but not yet taken is where the picker opens.
  parseDateField(false);
  QPointer<WinSetDate> picker = new WinSetDate(this, d, [this] { UpdateDate(); });
  placeOnWindow(picker);
  picker->exec();
  delete picker;  // a new picker for every opening
}

// ---- drops on "New date:" -----------------------------------------------------------------

void winMain::GroupNewDate_Open() {
  GroupNewDate->setAcceptDrops(true);
  new EventHook(GroupNewDate, &mDateEntry, [this](QEvent* e) {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Files and folders of every kind, and rows of this program's own list.
        auto* drag = static_cast<QDragMoveEvent*>(e);
        const QMimeData* data = drag->mimeData();
        const bool row =
            drag->source() == lFiles && data && data->hasFormat(QString::fromLatin1(FileListModel::RowDragMimeType));
        if (data && (data->hasUrls() || row)) {
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        GroupNewDate_DropObject(drop->mimeData(), drop->source());
        return true;
      }
      default:
        return false;
    }
  });
}

void winMain::GroupNewDate_DropObject(const QMimeData* data, const QObject* source) {
  if (!data) return;
  FileItem item;
  if (data->hasUrls()) {
    // The first local file counts; the others are ignored.
    for (const QUrl& url : data->urls()) {
      item = FileItem::fromLocalUrl(url);
      if (!item.isNull()) break;
    }
  } else if (source && source == lFiles) {
    // A row of our own list, named by its index; a row that has gone since the
    // drag began names nothing.
    const QString rowText = QString::fromLatin1(data->data(QString::fromLatin1(FileListModel::RowDragMimeType)));
    if (!rowText.isEmpty()) {
      const int64_t row = valInt(rowText);
      if (row >= 0 && row < fileModel()->size()) item = fileModel()->row(row).item;
    }
  }
  if (item.isNull()) return;
  // An item that vanished since it was listed or dropped keeps the date as it was.
  const std::optional<DateValue> modified = item.modificationDate();
  if (!modified || !modified->isValid()) return;
  d = *modified;
  // Each change raises the control's own handler, which re-applies the enable rules.
  chkDate->setChecked(true);
  ChkTime->setChecked(true);
  rbtnDateMode(0)->setChecked(true);
  rbtnTimeMode(0)->setChecked(true);
  UpdateDate();
  UpdateTime();
}

}  // namespace tide

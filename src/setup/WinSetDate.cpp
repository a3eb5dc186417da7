#include "setup/WinSetDate.h"

#include "controls/ControlTable.h"
#include "controls/iCalMiniCalendar.h"

#include <QKeyEvent>
#include <QPushButton>

namespace tide {

namespace {

enum class Kind { Button, Calendar };

// The calendar takes no focus (it is clicked), so Cancel is the sheet's one tab stop.
// clang-format off
constexpr ControlRow<Kind> kControls[] = {
  {"btnCancel", Kind::Button, {65, 214, 80, 20}, kAnchorLT, "Cancel"},
  {"iCalMiniCalendar1", Kind::Calendar, {14, 14, 182, 188}, kAnchorLT},
};
// clang-format on

QWidget* makeControl(const ControlRow<Kind>& row, QWidget* parent) {
  switch (row.kind) {
    case Kind::Button: {
      auto* b = new QPushButton(QString::fromUtf8(row.caption), parent);
      b->setAutoDefault(false);
      b->setDefault(false);
      return b;
    }
    case Kind::Calendar: {
      auto* c = new iCalMiniCalendar(parent);
      c->setFocusPolicy(Qt::NoFocus);
      return c;
    }
  }
  return nullptr;
}

}  // namespace

WinSetDate::WinSetDate(QWidget* mainWindow, DateValue& d, std::function<void()> updateDate)
    : QDialog(mainWindow), mWinMain(mainWindow), mD(d), mUpdateDate(std::move(updateDate)) {
  Layout();
  CreateControls();
}

void WinSetDate::Layout() {
  setObjectName(QStringLiteral("WinSetDate"));
  setWindowTitle(QStringLiteral("Set Date and Time"));
  // A sheet of its opener: a title, but no close, minimise or maximise box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::WindowModal);
  setFixedSize(kWidth, kHeight);
  setSizeGripEnabled(false);
}

void WinSetDate::CreateControls() {
  auto* anchors = new AnchoredControls(this);
  const std::vector<QWidget*> made = anchors->build(kControls, QSize(kWidth, kHeight), makeControl);
  anchors->orderTabs(kControls, made);
  mBtnCancel = controlNamed<QPushButton>(made, "btnCancel");
  mCalendar = controlNamed<iCalMiniCalendar>(made, "iCalMiniCalendar1");

  mCalendar->mondaystart = false;
  mCalendar->textfont = QStringLiteral("System");
  // The opener's day, as values: the calendar opens on its month and marks it.
  mCalendar->setCurrentDate(mD);

  connect(mBtnCancel, &QPushButton::clicked, this, [this] { btnCancel_Action(); });
  connect(mCalendar, &iCalMiniCalendar::DateSelected, this, [this] { iCalMiniCalendar1_DateSelected(); });
}

void WinSetDate::btnCancel_Action() { QDialog::reject(); }

void WinSetDate::iCalMiniCalendar1_DateSelected() {
  const std::optional<DateValue> picked = mCalendar->selectedDateValue();
  if (!picked) return;
  // Only the calendar date changes: the time of day and GMT offset stay. A
  // day the date cannot hold changes nothing, and the picker stays open.
  DateValue next = mD;
  next.setCalendarDate(*picked);
  if (!next.isValid()) return;
  mD = next;
  if (mUpdateDate) mUpdateDate();
  accept();
}

void WinSetDate::reject() { btnCancel_Action(); }

void WinSetDate::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    mBtnCancel->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace tide

#pragma once
// The date picker: a small window-modal sheet with a month calendar. A click
// on a day copies that day into the opener's absolute date (its time of day
// stays), has the opener show the date again and closes the picker; Cancel
// and Escape close it without a change. The opener creates a new picker for
// every opening, places it and shows it; the picker neither places nor shows
// itself.
#include "platform/core/DateValue.h"

#include <QDialog>
#include <functional>

class QPushButton;

namespace tide {

class iCalMiniCalendar;

class WinSetDate : public QDialog {
  Q_OBJECT
public:
  // `mainWindow` is the opener and the sheet's parent; `d` its absolute date,
  // which must outlive the picker; `updateDate` shows `d` in the opener's date field.
  WinSetDate(QWidget* mainWindow, DateValue& d, std::function<void()> updateDate);

  QWidget* mainWindow() const { return mWinMain; }
  QPushButton* btnCancel() const { return mBtnCancel; }
  iCalMiniCalendar* iCalMiniCalendar1() const { return mCalendar; }

  virtual void btnCancel_Action();
  virtual void iCalMiniCalendar1_DateSelected();

  // The window as designed: its content size.
  static constexpr int kWidth = 210;
  static constexpr int kHeight = 254;

  // Escape presses Cancel; so does any other way of rejecting the sheet.
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* e) override;

private:
  void Layout();
  void CreateControls();

  QWidget* mWinMain;
  DateValue& mD;
  std::function<void()> mUpdateDate;
  QPushButton* mBtnCancel = nullptr;
  iCalMiniCalendar* mCalendar = nullptr;
};

}  // namespace tide

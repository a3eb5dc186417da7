#pragma once
// A small month calendar drawn entirely in code: a header with the month's
// name, the year and two arrows, weekday labels, and a 7 x 6 grid in which the
// previous and the next month's days fill the cells around the shown month.
// It marks the owner's date (CurrentDate) and the day last pressed
// (SelectedDate); pressing a day of the shown month selects it and emits
// DateSelected; the arrows and the wheel step the month.
//
// An owner may close (or deleteLater) its window from the DateSelected slot:
// the press handler touches nothing of the control after emitting.
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "controls/Graphics.h"
#include "controls/core/CalendarMath.h"
#include "platform/core/DateValue.h"

namespace tide {

// A calendar day; only year, month and day matter to the calendar.
struct CalendarDay {
  int64_t year = 0;
  int64_t month = 0;
  int64_t day = 0;
  friend bool operator==(const CalendarDay&, const CalendarDay&) = default;
  static CalendarDay of(const DateValue& d) { return {d.year(), d.month(), d.day()}; }
  static CalendarDay today();  // through the injectable clock, local time
};

class iCalMiniCalendar : public QWidget {
  Q_OBJECT
public:
  explicit iCalMiniCalendar(QWidget* parent = nullptr);

  // The owner's date: its month is shown at open, its day is marked whenever
  // its month is shown. None at open: today. The control never changes it.
  std::optional<CalendarDay> CurrentDate;
  // The day last pressed; none until the first press on a day.
  std::optional<CalendarDay> SelectedDate;
  void setCurrentDate(const DateValue& d) { CurrentDate = CalendarDay::of(d); }
  // The selected day as a date at midnight (use DateValue::setCalendarDate to
  // copy it into another date without touching its time).
  std::optional<DateValue> selectedDateValue() const {
    if (!SelectedDate) return std::nullopt;
    return DateValue::fromFields(SelectedDate->year, SelectedDate->month, SelectedDate->day);
  }

  // The years a date value holds: the arrows and the wheel stop at January of
  // the first and December of the last, so every day pressed is a date.
  static constexpr int64_t kFirstYear = 1;
  static constexpr int64_t kLastYear = 9999;

  int64_t currentmonth = 0;  // 1..12 once open
  int64_t currentyear = 0;
  bool mondaystart = false;
  QString textfont;         // chosen at open
  DateGrid dategrid{};      // [column 0..7][row 0..6]; rewritten by every Draw
  QStringList months;       // 14 empty entries; from open: "", "January" .. "December"
  int64_t headerbreak = 0;  // top of the first grid row
  double daywidth = 0;      // width / 7
  double dayheight = 0;     // (height - headerbreak) / 6
  int64_t textsize = 0;     // not used
  QString weekdays;         // not used

  // Runs the opening once (CurrentDate default, pictures, shown month, month
  // names, font, geometry). Called automatically before the control is first
  // shown; an owner may call it earlier.
  void open();
  bool isOpen() const { return mOpened; }

  virtual bool Event_MouseDown(int64_t x, int64_t y);  // always true
  virtual void Event_Open();
  virtual void Event_Paint(Graphics& g);
  virtual bool Event_MouseWheel(int64_t x, int64_t y, int64_t deltaX, int64_t deltaY);  // always false
  virtual QString MonthName(int64_t month) const;
  virtual int64_t DaysOfMonth(int64_t month, int64_t year) const;
  // Draws the whole control for month/year (-1: CurrentDate's) and recomputes
  // headerbreak, daywidth, dayheight and dategrid.
  virtual void Draw(int64_t month, int64_t year, Graphics& g);

  // The ten pictures built from their pixel strings (null before open).
  const QImage& picture(int index) const { return mPics[size_t(index)]; }
  enum PictureIndex {
    HeaderBg,
    Hilight,
    ShadowLeft,
    ShadowRight,
    ShadowTop,
    ShadowBottom,
    ShadowUL,
    ShadowUR,
    ShadowLL,
    ShadowLR,
    PictureCount
  };
  // Builds one picture from a pixel string: opaque, 32-bit; null when malformed.
  static QImage pictureFromPixelString(QStringView text);

signals:
  void DateSelected();

protected:
  virtual void loadpics();
  virtual bool FontAvailable(const QString& name) const;
  // The installed font families (tests inject their own list).
  virtual QStringList installedFonts() const;
  // The installed family the system draws when asked for `name`.
  virtual QString familyDrawnFor(const QString& name) const;

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // headerbreak, daywidth and dayheight for the current size (from open and resize on).
  void computeGeometry(int w, int h);
  void stepMonth(int delta);
  void repaintNow();

  std::array<QImage, PictureCount> mPics;
  bool mOpened = false;
};

}  // namespace tide

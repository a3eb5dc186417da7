#include "controls/core/CalendarMath.h"

namespace tide {

namespace {

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 2000-01-01 (a Saturday) for a year 2000..2399.
int64_t daysFrom2000(int64_t y, int64_t m, int64_t d) {
  int64_t days = 0;
  for (int64_t yy = 2000; yy < y; ++yy) days += isLeap(yy) ? 366 : 365;
  for (int64_t mm = 1; mm < m; ++mm) days += daysOfMonth(mm, y);
  return days + (d - 1);
}

}  // namespace

int64_t daysOfMonth(int64_t month, int64_t year) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return isLeap(year) ? 29 : 28;
    default:
      return 0;
  }
}

int dayOfWeek(int64_t year, int64_t month, int64_t day) {
  // The Gregorian calendar repeats every 400 years (146097 days, a whole
  // number of weeks), so any year maps onto 2000..2399 without overflow.
  int64_t y = year % 400;
  if (y < 0) y += 400;
  y += 2000;
  if (month < 1 || month > 12) month = 1;
  const int64_t dim = daysOfMonth(month, y);
  if (day < 1) day = 1;
  if (day > dim) day = dim;
  const int64_t days = daysFrom2000(y, month, day);
  // 2000-01-01 was a Saturday (7).
  return static_cast<int>((days + 6) % 7) + 1;
}

DateGrid monthDateGrid(int64_t month, int64_t year, bool mondayStart) {
  DateGrid grid{};
  const int64_t n = daysOfMonth(month, year);
  if (n == 0) return grid;
  int64_t col = dayOfWeek(year, month, 1);
  if (mondayStart) col = col == 1 ? 7 : col - 1;
  int64_t row = 1;
  for (int64_t l = 1; l <= n && row <= 6; ++l) {
    grid[std::size_t(col)][std::size_t(row)] = l;
    if (++col > 7) {
      col = 1;
      ++row;
    }
  }
  return grid;
}

}  // namespace tide

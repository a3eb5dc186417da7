/*
 * Turns the compiler's date and time texts into wall-clock seconds counted from 1904-01-01. The
 * fields are parsed by fixed position, and the day count comes from a civil-date formula, as a
 * difference of two day numbers. No time zone is applied. The program's own build stamp is
 * computed once and then reused.
 */
#include "app/core/BuildStamp.h"

#include <cstring>

namespace tide {
namespace {

bool digits(const char* s, int count, int64_t& out) {
  out = 0;
  for (int i = 0; i < count; ++i) {
    const char c = s[i];
    // Blanks count only before the first nonzero digit: " 5" reads as 5.
    if (c == ' ' && out == 0) continue;  // the compiler pads single-digit days with a blank
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so a leap day falls at the end of the year: January and February
  // belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March, where month 3 gives 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t buildStampSeconds(const char* date, const char* time) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!date || !time || std::strlen(date) != 11 || std::strlen(time) != 8) return -1;
  int64_t month = 0;
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(date, months[i], 3) == 0) month = i + 1;
  int64_t day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (month == 0 || date[3] != ' ' || date[6] != ' ' || !digits(date + 4, 2, day) || !digits(date + 7, 4, year) ||
      time[2] != ':' || time[5] != ':' || !digits(time, 2, hour) || !digits(time + 3, 2, minute) ||
      !digits(time + 6, 2, second))
    return -1;
  // A second of 60 is accepted for a leap second.
  if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return -1;
  // Example: "Jan  2 1904" with "00:00:01" is one day after the origin, so the result is 86401.
  const int64_t days = daysFromCivil(year, month, day) - daysFromCivil(1904, 1, 1);
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

int64_t buildDateSeconds() {
  // Computed on first use; the static keeps the result for every later call.
  static const int64_t seconds = buildStampSeconds(__DATE__, __TIME__);
  return seconds;
}

}  // namespace tide

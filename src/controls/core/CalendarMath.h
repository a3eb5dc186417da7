#pragma once
// Proleptic Gregorian arithmetic of the month calendar, for any year the
// arrows can reach (int64, no overflow).
#include <array>
#include <cstddef>
#include <cstdint>

namespace tide {

// Days of a month; 0 for a month number outside 1..12.
int64_t daysOfMonth(int64_t month, int64_t year);
// Day of the week of a date, 1 Sunday .. 7 Saturday (day 1..31 of month 1..12).
int dayOfWeek(int64_t year, int64_t month, int64_t day);

// The calendar's day table: [column 0..7][row 0..6]; the shown month's day
// numbers in columns 1..7, rows 1..6; 0 everywhere else.
using DateGrid = std::array<std::array<int64_t, 7>, 8>;
// The table for a month as the calendar lays it out (month 1..12, else all 0).
DateGrid monthDateGrid(int64_t month, int64_t year, bool mondayStart);

}  // namespace tide

#pragma once
// Texts of the new-date fields: the absolute date in the locale's short form,
// the two-digit time fields, the date offsets and the sign of the time
// offset, and the one place where typed text becomes a calendar date.
//
// The short form is the locale's own short-date format with a two-digit year
// widened to four digits, both for writing and for parsing, so the text we
// write always parses back to the same day (en_US "M/d/yy" alone would turn
// 2019 into 1919). Everything uses QLocale() so tests can pin the locale
// with QLocale::setDefault.
#include "platform/core/DateValue.h"
#include "platform/core/LineEnd.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <cstdint>

namespace tide {

// The locale's short-date format with its year always four digits.
QString shortDateFormat(const QLocale& locale = QLocale());
QString formatShortDate(const DateValue& date, const QLocale& locale = QLocale());

// A date format whose day ("dd") and month ("MM") take one or two digits.
QString lenientDayAndMonth(const QString& format);

// The C library's short date for the locale's name (what strftime's %x
// writes, "%d/%m/%y" in en_GB) as a Qt date format; empty where the system
// has no such locale or its form does not name one day.
QString systemShortDateFormat(const QLocale& locale = QLocale());

// Reads a typed date: surrounding blanks are ignored; the widened short form
// comes first, then the locale's own short form, then the system's, each also
// with a day and month of one or two digits, then ISO "yyyy-MM-dd"; the first
// that reads the text decides. A two-digit year is one of the 100 years
// around the current one (50 before it, 49 after). Invalid QDate when none fits.
QDate parseShortDate(const QString& text, const QLocale& locale = QLocale());

enum class DateFieldResult { Taken, NotADate, YearTooEarly };

// Takes the text of the absolute date field into `date`: on success only its
// year, month and day change (time of day and GMT offset stay). On refusal
// `date` is untouched and `message` (when given) receives the text to show.
// A `date` that is no usable date takes nothing: the text is refused as no date.
DateFieldResult takeAbsoluteDate(const QString& text, DateValue& date, QString* message = nullptr,
                                 const QLocale& locale = QLocale());

// The two refusal messages of the absolute date field.
QString notADateMessage(const QString& fieldText);
QString yearTooEarlyMessage(int64_t year);

// The earliest year the absolute date may have.
inline constexpr int64_t kEarliestYear = 1904;

// "00" number format: at least two digits ("07", "23", "123", "-5" -> "-05").
QString twoDigits(int64_t value);
// A date offset as plain decimal ("0", "-3", "400").
QString offsetText(int64_t value);
// The sign field of the time offset: "+" for a positive sign, "-" otherwise.
QString signText(int64_t sign);

}  // namespace tide

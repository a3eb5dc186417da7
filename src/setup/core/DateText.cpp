#include "setup/core/DateText.h"

namespace tide {

QString shortDateFormat(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  QString out;
  out.reserve(format.size() + 2);
  bool quoted = false;
  for (qsizetype i = 0; i < format.size();) {
    const QChar c = format.at(i);
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      out += c;
      ++i;
      continue;
    }
    if (!quoted && c == QLatin1Char('y')) {
      qsizetype run = 0;
      while (i + run < format.size() && format.at(i + run) == QLatin1Char('y')) ++run;
      out += QStringLiteral("yyyy");
      i += run;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

QString formatShortDate(const DateValue& date, const QLocale& locale) {
  const QDate day(static_cast<int>(date.year()), static_cast<int>(date.month()), static_cast<int>(date.day()));
  return locale.toString(day, shortDateFormat(locale));
}

QDate parseShortDate(const QString& text, const QLocale& locale) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  QDate day = locale.toDate(t, shortDateFormat(locale));
  if (day.isValid()) return day;
  const QString own = locale.dateFormat(QLocale::ShortFormat);
  day = locale.toDate(t, own);
  if (day.isValid()) {
    // Qt reads a two-digit year as 19xx; typed short years mean the century
    // around today, as the desktop's own date settings usually do.
    if (own.count(QLatin1Char('y')) < 4 && day.year() < 1930) day = day.addYears(100);
    return day;
  }
  return QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
}

QString notADateMessage(const QString& fieldText) {
  return QStringLiteral("Absolute Date: \"") + fieldText + QStringLiteral("\" is not a valid date.") + kLineEnd +
         kLineEnd +
         QStringLiteral(
             "Please enter the date in the format specified in the \"Date and Time\" system settings of "
             "your computer.");
}

QString yearTooEarlyMessage(int64_t year) {
  return QStringLiteral("Absolute Date: \"") + QString::number(year) + QStringLiteral("\" is not a valid year.") +
         kLineEnd + kLineEnd + QStringLiteral("The year can not be earlier than 1904.");
}

DateFieldResult takeAbsoluteDate(const QString& text, DateValue& date, QString* message, const QLocale& locale) {
  const QDate day = parseShortDate(text, locale);
  if (!day.isValid()) {
    if (message) *message = notADateMessage(text);
    return DateFieldResult::NotADate;
  }
  if (day.year() < kEarliestYear) {
    if (message) *message = yearTooEarlyMessage(day.year());
    return DateFieldResult::YearTooEarly;
  }
  date.setCalendarDate(DateValue::fromFields(day.year(), day.month(), day.day()));
  return DateFieldResult::Taken;
}

QString twoDigits(int64_t value) {
  QString digits = QString::number(value);
  const bool negative = value < 0;
  if (negative) digits.remove(0, 1);
  digits = digits.rightJustified(2, QLatin1Char('0'));
  return negative ? QLatin1Char('-') + digits : digits;
}

QString offsetText(int64_t value) { return QString::number(value); }

QString signText(int64_t sign) { return sign > 0 ? QStringLiteral("+") : QStringLiteral("-"); }

}  // namespace tide

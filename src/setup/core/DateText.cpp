#include "setup/core/DateText.h"

namespace tide {

namespace {

// Rewrites each run of one letter outside quoted text; quoted text and its
// quotes stay as they are.
template <typename Rewrite>
QString rewriteRuns(const QString& format, Rewrite rewrite) {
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
    qsizetype run = 1;
    while (i + run < format.size() && format.at(i + run) == c) ++run;
    const QString piece = format.mid(i, run);
    out += quoted ? piece : rewrite(c, piece);
    i += run;
  }
  return out;
}

}  // namespace

QString shortDateFormat(const QLocale& locale) {
  return rewriteRuns(locale.dateFormat(QLocale::ShortFormat), [](QChar c, const QString& piece) {
    return c == QLatin1Char('y') ? QStringLiteral("yyyy") : piece;
  });
}

QString formatShortDate(const DateValue& date, const QLocale& locale) {
  const QDate day(static_cast<int>(date.year()), static_cast<int>(date.month()), static_cast<int>(date.day()));
  return locale.toString(day, shortDateFormat(locale));
}

QString lenientDayAndMonth(const QString& format) {
  return rewriteRuns(format, [](QChar c, const QString& piece) {
    // Exactly two: "ddd" and "MMM" are names, which stay as they are.
    return piece.size() == 2 && (c == QLatin1Char('d') || c == QLatin1Char('M')) ? QString(c) : piece;
  });
}

QDate parseShortDate(const QString& text, const QLocale& locale) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // Each form as the locale writes it first, then with a day and month of one
  // or two digits, as users type them ("1.3.2026" where the form is "01.03.2026").
  const QString wide = shortDateFormat(locale);
  for (const QString& format : {wide, lenientDayAndMonth(wide)}) {
    const QDate day = locale.toDate(t, format);
    if (day.isValid()) return day;
  }
  const QString own = locale.dateFormat(QLocale::ShortFormat);
  for (const QString& format : {own, lenientDayAndMonth(own)}) {
    QDate day = locale.toDate(t, format);
    if (!day.isValid()) continue;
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
  // The day and the date's own time of day must make a date the program can
  // hold; the date taken is never left unusable, and one that already is
  // gives no run a date.
  DateValue next = date;
  next.setCalendarDate(DateValue::fromFields(day.year(), day.month(), day.day()));
  if (!next.isValid()) {
    if (message) *message = notADateMessage(text);
    return DateFieldResult::NotADate;
  }
  date = next;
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

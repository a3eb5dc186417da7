#include "setup/core/DateText.h"

#include <langinfo.h>
#include <locale.h>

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

namespace {

// The length of the format's year ("yy": 2, "yyyy": 4), 0 without one.
qsizetype yearLength(const QString& format) {
  qsizetype length = 0;
  rewriteRuns(format, [&](QChar c, const QString& piece) {
    if (c == QLatin1Char('y')) length = piece.size();
    return piece;
  });
  return length;
}

// The year of the 100 around `currentYear` (50 before it, 49 after) that ends
// in the two digits of `year`.
int yearAround(int year, int64_t currentYear) {
  const int64_t first = currentYear - 50;
  return static_cast<int>(first + ((year - first) % 100 + 100) % 100);
}

// Reads `text` in one date format; a two-digit year is one of the 100 years
// around the current one.
QDate readDate(const QString& text, const QString& format, const QLocale& locale, int64_t currentYear) {
  QDate day = locale.toDate(text, format);
  if (yearLength(format) != 2) return day;
  if (!day.isValid()) {
    // Qt checks the day in the 1900s, where "00" had no 29 February although
    // 2000 had one: read such a text with that day taken as given.
    const QString without29 = rewriteRuns(format, [&](QChar c, const QString& piece) {
      return c == QLatin1Char('d') && piece.size() <= 2 ? QLatin1Char('\'') + locale.toString(29) + QLatin1Char('\'')
                                                        : piece;
    });
    const QDate february = locale.toDate(text, without29);
    if (!february.isValid() || february.month() != 2) return {};
    return QDate(yearAround(february.year(), currentYear), 2, 29);
  }
  return QDate(yearAround(day.year(), currentYear), day.month(), day.day());
}

// A date pattern of the C library (strftime's) as a Qt date format; empty
// when it holds a conversion with no Qt counterpart or does not name one day
// (a day, a month and a year).
QString qtDateFormat(const QString& pattern) {
  struct Conversion {
    char16_t letter;
    const char* format;
    bool day, month, year;  // what it names
  };
  static constexpr Conversion kConversions[] = {
      {u'd', "dd", true, false, false},    {u'e', "d", true, false, false},      {u'm', "MM", false, true, false},
      {u'b', "MMM", false, true, false},   {u'h', "MMM", false, true, false},    {u'B', "MMMM", false, true, false},
      {u'y', "yy", false, false, true},    {u'Y', "yyyy", false, false, true},   {u'a', "ddd", false, false, false},
      {u'A', "dddd", false, false, false}, {u'D', "MM/dd/yy", true, true, true}, {u'F', "yyyy-MM-dd", true, true, true},
      {u'%', "%", false, false, false},
  };
  QString out;
  bool day = false, month = false, year = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    if (c != QLatin1Char('%')) {
      // Letters are text to Qt only when quoted.
      if (c == QLatin1Char('\''))
        out += QStringLiteral("''");
      else if (c.isLetter())
        out += QLatin1Char('\'') + c + QLatin1Char('\'');
      else
        out += c;
      continue;
    }
    if (++i == pattern.size()) return {};
    const Conversion* found = nullptr;
    for (const Conversion& conversion : kConversions)
      if (conversion.letter == pattern.at(i).unicode()) found = &conversion;
    if (!found) return {};
    out += QLatin1String(found->format);
    day = day || found->day;
    month = month || found->month;
    year = year || found->year;
  }
  return day && month && year ? out : QString();
}

}  // namespace

QString systemShortDateFormat(const QLocale& locale) {
  const QByteArray name = locale.name().toLatin1();
  for (const QByteArray& candidate : {name + ".UTF-8", name}) {
    const locale_t system = ::newlocale(LC_TIME_MASK, candidate.constData(), locale_t(nullptr));
    if (!system) continue;
    const QString pattern = QString::fromUtf8(::nl_langinfo_l(D_FMT, system));
    ::freelocale(system);
    return qtDateFormat(pattern);
  }
  return {};
}

QDate parseShortDate(const QString& text, const QLocale& locale) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  const int64_t currentYear = DateValue::now().year();
  // Each form as it is written first, then with a day and month of one or
  // two digits, as users type them ("1.3.2026" where the form is "01.03.2026").
  const QString wide = shortDateFormat(locale);
  const QString own = locale.dateFormat(QLocale::ShortFormat);
  const QString system = systemShortDateFormat(locale);
  for (const QString& form : {wide, own, system}) {
    if (form.isEmpty()) continue;
    for (const QString& format : {form, lenientDayAndMonth(form)}) {
      const QDate day = readDate(t, format, locale, currentYear);
      if (day.isValid()) return day;
    }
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

#include "platform/core/Environment.h"
#include "setup/DateFieldInput.h"
#include "setup/core/DateText.h"
#include "support/MessageRecorder.h"
#include "support/QtPrinters.h"
#include "support/RunTool.h"
#include "support/ScopedLocale.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tide;
using tide::test::ScopedLocale;

namespace {

QString ymd(const DateValue& d) { return d.sqlDateTime(); }

// The current moment pinned to noon of 1 July of `year` (UTC; any zone
// keeps the year), for as long as it lives.
env::ScopedOverrides clockInYear(int64_t year) {
  env::Overrides o;
  o.wallClock = [year](int64_t& s, int64_t& ns) {
    s = QDateTime(QDate(static_cast<int>(year), 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    ns = 0;
  };
  return env::ScopedOverrides(o);
}

// A typed date row: the year of "now", the locale, the text and the day taken
// ("" when refused as no date; a year below 1904 is refused with its message).
struct TypedCase {
  int64_t now;
  const char* locale;
  const char* text;
  const char* taken;
};

void expectTaken(const TypedCase& c) {
  SCOPED_TRACE(testing::Message() << c.now << " " << c.locale << " \"" << c.text << "\"");
  const auto clock = clockInYear(c.now);
  ScopedLocale pin(c.locale);
  DateValue d = DateValue::fromFields(2023, 1, 31, 13, 45, 10);
  const QDate day = parseShortDate(QString::fromUtf8(c.text));
  if (!*c.taken) {
    EXPECT_FALSE(day.isValid()) << day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(takeAbsoluteDate(QString::fromUtf8(c.text), d), DateFieldResult::NotADate);
    return;
  }
  EXPECT_EQ(day.toString(Qt::ISODate), QLatin1String(c.taken));
  const DateFieldResult result = takeAbsoluteDate(QString::fromUtf8(c.text), d);
  EXPECT_EQ(result, day.year() < kEarliestYear ? DateFieldResult::YearTooEarly : DateFieldResult::Taken);
  if (result == DateFieldResult::Taken) {
    EXPECT_EQ(d.sqlDate(), QLatin1String(c.taken));
  }
}

}  // namespace

// The text written for a date reads back as the same day in every locale,
// with a four-digit year, and only the calendar date of the target changes.
TEST(DateText, ShortDateRoundTripsInEveryLocale) {
  const char* locales[] = {"en_US", "en_GB", "de_DE", "C", "ko_KR", "ar_EG", "fa_IR", "th_TH", "hu_HU", "ja_JP"};
  struct Day {
    int64_t y, m, d;
  } days[] = {{2019, 7, 4}, {1904, 1, 1}, {2024, 2, 29}};
  for (const char* name : locales) {
    ScopedLocale pin(name);
    for (const Day& day : days) {
      SCOPED_TRACE(
          QStringLiteral("%1 %2-%3-%4").arg(QLatin1String(name)).arg(day.y).arg(day.m).arg(day.d).toStdString());
      const QString text = formatShortDate(DateValue::fromFields(day.y, day.m, day.d, 23, 59, 59));
      // Four year digits, in the locale's own digits.
      EXPECT_TRUE(text.contains(QLocale().toString(QDate(static_cast<int>(day.y), 1, 1), QStringLiteral("yyyy"))))
          << text.toStdString();
      DateValue target = DateValue::fromFields(2001, 3, 31, 13, 45, 10);
      target.setGmtOffset(2);
      QString message;
      ASSERT_EQ(takeAbsoluteDate(text, target, &message), DateFieldResult::Taken) << text.toStdString();
      EXPECT_EQ(target.year(), day.y);
      EXPECT_EQ(target.month(), day.m);
      EXPECT_EQ(target.day(), day.d);
      EXPECT_EQ(target.sqlTime(), QStringLiteral("13:45:10"));
      EXPECT_EQ(target.gmtOffset(), 2.0);
      EXPECT_TRUE(message.isEmpty());
    }
  }
}

// What else a typed date may look like, and what is refused with which message.
TEST(DateText, ParsingAcceptsTheUsualFormsAndRefusesWithTheMessages) {
  ScopedLocale pin("en_US");
  struct Case {
    const char* text;
    DateFieldResult result;
    const char* taken;    // the date afterwards (time of day kept)
    const char* message;  // the refusal text
  } cases[] = {
      {"7/4/2019", DateFieldResult::Taken, "2019-07-04 13:45:10", ""},
      {"  07/04/2019 \t", DateFieldResult::Taken, "2019-07-04 13:45:10", ""},
      {"2019-07-04", DateFieldResult::Taken, "2019-07-04 13:45:10", ""},
      {"7/4/19", DateFieldResult::Taken, "2019-07-04 13:45:10", ""},     // the locale's own short form
      {"2/15/2023", DateFieldResult::Taken, "2023-02-15 13:45:10", ""},  // from 31 January
      {"1/1/1904", DateFieldResult::Taken, "1904-01-01 13:45:10", ""},
      {"12/31/1903", DateFieldResult::YearTooEarly, "2023-01-31 13:45:10",
       "Absolute Date: \"1903\" is not a valid year.\n\nThe year can not be earlier than 1904."},
      {"1/1/0019", DateFieldResult::YearTooEarly, "2023-01-31 13:45:10",
       "Absolute Date: \"19\" is not a valid year.\n\nThe year can not be earlier than 1904."},
      {"abc", DateFieldResult::NotADate, "2023-01-31 13:45:10",
       "Absolute Date: \"abc\" is not a valid date.\n\nPlease enter the date in the format specified in the \"Date "
       "and Time\" system settings of your computer."},
      {" 2/30/2019", DateFieldResult::NotADate, "2023-01-31 13:45:10",
       "Absolute Date: \" 2/30/2019\" is not a valid date.\n\nPlease enter the date in the format specified in the "
       "\"Date and Time\" system settings of your computer."},
      {"", DateFieldResult::NotADate, "2023-01-31 13:45:10",
       "Absolute Date: \"\" is not a valid date.\n\nPlease enter the date in the format specified in the \"Date and "
       "Time\" system settings of your computer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DateValue d = DateValue::fromFields(2023, 1, 31, 13, 45, 10);
    QString message;
    EXPECT_EQ(takeAbsoluteDate(QString::fromUtf8(c.text), d, &message), c.result);
    EXPECT_EQ(ymd(d), QString::fromLatin1(c.taken));
    EXPECT_EQ(message, QString::fromUtf8(c.message));
  }
}

// Users type the day and the month without their leading zeros: every
// locale's short form takes them so, and the zeros stay welcome.
TEST(DateText, DayAndMonthWithoutLeadingZerosInEveryLocale) {
  struct Case {
    const char* locale;
    const char* text;
    const char* taken;  // empty: refused as no date
  } cases[] = {
      {"de_DE", "1.3.2026", "2026-03-01 13:45:10"},
      {"de_DE", "01.3.2026", "2026-03-01 13:45:10"},
      {"de_DE", "1.03.2026", "2026-03-01 13:45:10"},
      {"de_DE", "01.03.2026", "2026-03-01 13:45:10"},
      {"de_DE", "1.3.26", "2026-03-01 13:45:10"},
      {"de_DE", "29.2.2024", "2024-02-29 13:45:10"},
      {"de_DE", "1.13.2026", ""},
      {"de_DE", "32.1.2026", ""},
      {"de_DE", "1.3", ""},
      {"en_US", "3/1/2026", "2026-03-01 13:45:10"},
      {"en_US", "03/01/2026", "2026-03-01 13:45:10"},
      {"en_GB", "1/3/2026", "2026-03-01 13:45:10"},
      {"fr_FR", "1/3/2026", "2026-03-01 13:45:10"},
      {"nl_NL", "1-3-2026", "2026-03-01 13:45:10"},
      {"ja_JP", "2026/3/1", "2026-03-01 13:45:10"},
      {"sv_SE", "2026-3-1", "2026-03-01 13:45:10"},
      {"it_IT", "1/3/26", "2026-03-01 13:45:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    ScopedLocale pin(c.locale);
    DateValue d = DateValue::fromFields(2023, 1, 31, 13, 45, 10);
    const DateFieldResult result = takeAbsoluteDate(QString::fromLatin1(c.text), d);
    EXPECT_EQ(result, *c.taken ? DateFieldResult::Taken : DateFieldResult::NotADate);
    EXPECT_EQ(ymd(d), *c.taken ? QString::fromLatin1(c.taken) : QStringLiteral("2023-01-31 13:45:10"));
  }
  // Every locale: the text written for 1 March 2026 with the zeros of "01" and
  // "03" taken out, in the locale's own digits, reads as that day.
  for (const QLocale& locale :
       QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    // Qt reads no digits beyond the Basic Multilingual Plane (Chakma, Adlam):
    // those locales read back no date at all, with or without zeros.
    if (locale.zeroDigit().size() > 1) continue;
    const QString written = formatShortDate(DateValue::fromFields(2026, 3, 1), locale);
    QString typed = written;
    for (int digit : {1, 3}) {
      const QString one = locale.toString(digit);
      typed.replace(locale.zeroDigit() + one, one);
    }
    SCOPED_TRACE((locale.name() + " " + written + " typed " + typed).toStdString());
    EXPECT_EQ(parseShortDate(written, locale), QDate(2026, 3, 1));
    EXPECT_EQ(parseShortDate(typed, locale), QDate(2026, 3, 1));
  }
}

TEST(DateText, LeapDayTakenFromALongerMonth) {
  ScopedLocale pin("de_DE");
  DateValue d = DateValue::fromFields(2024, 3, 31, 8, 0, 5);
  EXPECT_EQ(formatShortDate(DateValue::fromFields(2024, 2, 29)), QStringLiteral("29.02.2024"));
  ASSERT_EQ(takeAbsoluteDate(QStringLiteral("29.02.2024"), d), DateFieldResult::Taken);
  EXPECT_EQ(ymd(d), QStringLiteral("2024-02-29 08:00:05"));
}

TEST(DateText, FieldTexts) {
  struct {
    int64_t v;
    const char* two;
    const char* plain;
  } cases[] = {{0, "00", "0"},      {7, "07", "7"},    {23, "23", "23"},
               {400, "400", "400"}, {-3, "-03", "-3"}, {INT64_MIN, "-9223372036854775808", "-9223372036854775808"}};
  for (const auto& c : cases) {
    EXPECT_EQ(twoDigits(c.v), QLatin1String(c.two));
    EXPECT_EQ(offsetText(c.v), QLatin1String(c.plain));
  }
  EXPECT_EQ(signText(1), QStringLiteral("+"));
  EXPECT_EQ(signText(-1), QStringLiteral("-"));
  EXPECT_EQ(signText(0), QStringLiteral("-"));
}

// The field helper shows its refusal in an "Error" box only when asked, and
// never touches the date then.
TEST(DateText, FieldRefusalShowsTheErrorBoxOnlyWhenAsked) {
  ScopedLocale pin("en_GB");
  test::MessageRecorder boxes;
  DateValue d = DateValue::fromFields(2020, 5, 6, 7, 8, 9);
  EXPECT_FALSE(takeDateFieldText(QStringLiteral("01/01/1903"), d, false));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(takeDateFieldText(QStringLiteral("01/01/1903"), d, true));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Error"));
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Stop);
  EXPECT_EQ(boxes.shown[0].buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(boxes.shown[0].text,
            QStringLiteral("Absolute Date: \"1903\" is not a valid year.\n\nThe year can not be earlier than 1904."));
  EXPECT_EQ(ymd(d), QStringLiteral("2020-05-06 07:08:09"));
  EXPECT_TRUE(takeDateFieldText(QStringLiteral("04/07/2019"), d, true));
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(ymd(d), QStringLiteral("2019-07-04 07:08:09"));
}

// A two-digit year is one of the 100 years around the current one, 50 before
// it and 49 after, whatever the year is now; four digits are the year as
// typed. The C locale's short form is the C library's "%m/%d/%y".
TEST(DateText, TwoDigitYearsAreTheHundredYearsAroundToday) {
  const TypedCase cases[] = {
      {2026, "en_US", "1/1/30", "2030-01-01"},   {2026, "en_US", "7/4/19", "2019-07-04"},
      {2026, "en_US", "1/1/76", "1976-01-01"},   {2026, "en_US", "12/31/75", "2075-12-31"},
      {2026, "en_US", "2/29/00", "2000-02-29"},  {2026, "en_US", "2/29/01", ""},
      {2026, "en_US", "1/1/1930", "1930-01-01"}, {2026, "en_US", "1/1/2099", "2099-01-01"},
      {2026, "en_US", "1/1/0030", "0030-01-01"}, {2026, "de_DE", "1.3.30", "2030-03-01"},
      {2031, "en_US", "6/15/31", "2031-06-15"},  {2031, "en_US", "1/1/80", "2080-01-01"},
      {2031, "en_US", "1/1/81", "1981-01-01"},   {1990, "en_US", "1/1/39", "2039-01-01"},
      {1990, "en_US", "1/1/40", "1940-01-01"},   {2100, "en_US", "1/1/50", "2050-01-01"},
      {2100, "en_US", "1/1/49", "2149-01-01"},   {2100, "en_US", "2/29/00", ""},
      {2026, "C", "12/15/26", "2026-12-15"},     {2026, "C", "1/1/30", "2030-01-01"},
      {2026, "C", "15 Dec 2026", "2026-12-15"},
  };
  for (const TypedCase& c : cases) expectTaken(c);
  // What the field is given to show reads back as the same day, in the
  // years around today and far from them.
  for (const char* name : {"en_US", "de_DE", "it_IT", "C"}) {
    ScopedLocale pin(name);
    const auto clock = clockInYear(2026);
    for (const DateValue& day :
         {DateValue::fromFields(1904, 1, 1), DateValue::fromFields(1975, 12, 31), DateValue::fromFields(2030, 1, 1),
          DateValue::fromFields(2076, 1, 1), DateValue::fromFields(9999, 12, 31)}) {
      const QString written = formatShortDate(day);
      EXPECT_EQ(parseShortDate(written).toString(Qt::ISODate), day.sqlDate()) << name << " " << written.toStdString();
    }
  }
}

// The short date the system itself writes (strftime's %x, "25/10/26" in
// en_GB where the locale's own form has four year digits) is taken too,
// with its two-digit year around today, and with the letters a form may hold.
TEST(DateText, TheSystemsOwnShortDateIsTaken) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
  for (const char* name : {"en_GB", "ja_JP"}) {
    QString output;
    const QString compiled = dir.filePath(QLatin1String(name) + QStringLiteral(".UTF-8"));
    if (localedef.isEmpty() || !test::runTool(localedef,
                                              {QStringLiteral("-i"), QLatin1String(name), QStringLiteral("-f"),
                                               QStringLiteral("UTF-8"), compiled},
                                              &output))
      GTEST_SKIP() << "the locale " << name << " cannot be made here: " << output.toStdString();
  }
  test::ScopedLocalePath path(dir.path().toLocal8Bit());
  EXPECT_EQ(systemShortDateFormat(QLocale(QStringLiteral("en_GB"))), QStringLiteral("dd/MM/yy"));
  EXPECT_EQ(systemShortDateFormat(QLocale(QStringLiteral("ja_JP"))), QStringLiteral("yyyy'年'MM'月'dd'日'"));
  EXPECT_EQ(systemShortDateFormat(QLocale::c()), QStringLiteral("MM/dd/yy"));
  const TypedCase cases[] = {
      {2026, "en_GB", "25/10/26", "2026-10-25"},   {2026, "en_GB", "1/1/30", "2030-01-01"},
      {2026, "en_GB", "29/02/00", "2000-02-29"},   {2026, "en_GB", "25/10/2026", "2026-10-25"},
      {2026, "en_GB", "25/10/0026", "0026-10-25"}, {2026, "en_GB", "10/25/26", ""},
      {2031, "en_GB", "25/10/31", "2031-10-25"},   {2026, "ja_JP", "2026年10月25日", "2026-10-25"},
      {2026, "ja_JP", "2026/10/25", "2026-10-25"},
  };
  for (const TypedCase& c : cases) expectTaken(c);
}

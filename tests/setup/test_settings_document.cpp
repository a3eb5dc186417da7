// The settings document's text: building it from the window's choices and
// reading it back line by line, with the conversions of each value.
#include "setup/core/SettingsDocument.h"
#include "support/QtPrinters.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>

#include <limits>

namespace tide::test {
namespace {

using settings::Key;

// The state of the document the help describes: 4 July 2019 14:05:09, offsets
// -3 days and 1 month, a time offset of minus 2 minutes 5 seconds.
RunChoices workedExample() {
  RunChoices c = RunChoices::none();
  c.filters.files = true;
  c.filters.folders = true;
  c.filters.contents = true;
  c.creationDate = true;
  c.modificationDate = true;
  c.date = true;
  c.dateMode = DateModeAbsolute;
  c.dates.d = DateValue::fromFields(2019, 7, 4, 14, 5, 9);
  c.dates.dDay = -3;
  c.dates.dMonth = 1;
  c.time = true;
  c.timeMode = TimeModeOffset;
  c.dates.dd = DateValue::fromFields(2000, 1, 1, 0, 2, 5);
  c.dates.ddSign = -1;
  return c;
}

const QStringList kWorkedExampleLines = {
    "Files=true",         "Folders=true",          "Aliases=false",   "Hidden=false", "Contents=true",
    "CreationDate=true",  "ModificationDate=true", "Date=true",       "DateMode=0",   "DateValue=2019/07/04",
    "DateOffset=-3",      "MonthOffset=1",         "YearOffset=0",    "Time=true",    "TimeMode=1",
    "TimeValue=14:05:09", "TimeOffset=-125",       "ClearList=false",
};

TEST(SettingsDocument, WorkedExampleAndItsDefaultForm) {
  const QString full = settings::buildText(workedExample(), false);
  EXPECT_EQ(full, kWorkedExampleLines.join("\r\n"));
  EXPECT_FALSE(full.endsWith("\n"));
  QStringList withoutAbsolute = kWorkedExampleLines;
  withoutAbsolute.removeAll("DateValue=2019/07/04");
  withoutAbsolute.removeAll("TimeValue=14:05:09");
  const QString forDefault = settings::buildText(workedExample(), true);
  EXPECT_EQ(forDefault, withoutAbsolute.join("\r\n"));
  EXPECT_EQ(forDefault.split("\r\n").size(), 16);
  // Every line read back, in order, with the values as written.
  const auto lines = settings::readLines(full);
  ASSERT_EQ(lines.size(), 18u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].key, Key(i));
    EXPECT_EQ(settings::keyName(lines[i].key) + "=" + lines[i].value, kWorkedExampleLines[qsizetype(i)]);
  }
}

// Every key reads back into the choice it was written from, and a value that
// names nothing a choice can take leaves the choices as they were.
TEST(SettingsDocument, LinesReadBackIntoTheChoices) {
  RunChoices read;  // the designed state, far from the example in every key
  read.dates.d = DateValue::fromFields(2001, 2, 3, 4, 5, 6);
  read.dates.dd = DateValue::fromFields(2000, 1, 1, 9, 9, 9);
  for (const settings::Line& line : settings::readLines(settings::buildText(workedExample(), false)))
    EXPECT_TRUE(settings::readLine(line, read)) << settings::keyName(line.key).toStdString();
  EXPECT_EQ(read, workedExample());

  const std::pair<Key, const char*> refused[] = {
      {Key::DateMode, "3"},
      {Key::TimeMode, "-1"},
      {Key::DateValue, "99999999999/1/1"},
      {Key::TimeValue, "99999999999999:0:0"},
  };
  for (const auto& [key, value] : refused) {
    RunChoices c = workedExample();
    EXPECT_FALSE(settings::readLine({key, value}, c)) << value;
    EXPECT_EQ(c, workedExample()) << value;
  }
}

TEST(SettingsDocument, ValueForms) {
  RunChoices c = RunChoices::none();
  c.dates.d = DateValue::fromFields(812, 3, 9, 7, 0, 3);  // a year below 1000 still shows four digits
  c.dateMode = DateMode(7);                               // no member 0 or 1 on: "2"
  c.timeMode = TimeModeNone;
  c.dates.dYear = std::numeric_limits<int64_t>::min();
  c.dates.dd = DateValue::fromFields(2000, 1, 1, 0, 0, 0);
  c.dates.ddSign = -1;  // 00:00:00 writes 0 whatever its sign
  const QString text = settings::buildText(c, false);
  EXPECT_TRUE(text.contains("\r\nDateMode=2\r\n"));
  EXPECT_TRUE(text.contains("\r\nTimeMode=2\r\n"));
  EXPECT_TRUE(text.contains("\r\nDateValue=0812/03/09\r\n"));
  EXPECT_TRUE(text.contains("\r\nTimeValue=07:00:03\r\n"));
  EXPECT_TRUE(text.contains("\r\nYearOffset=-9223372036854775808\r\n"));
  EXPECT_TRUE(text.contains("\r\nTimeOffset=0\r\n"));
  for (const QChar ch : text) EXPECT_LT(ch.unicode(), 0x80);
}

TEST(SettingsDocument, ReadingLinesAndBooleans) {
  struct Case {
    const char* text;
    std::vector<std::pair<Key, QString>> lines;
  };
  const Case cases[] = {
      {" files = TRUE ", {{Key::Files, "TRUE"}}},
      {"Files=yes\nFiles=1", {{Key::Files, "yes"}, {Key::Files, "1"}}},
      {"ClearList", {{Key::ClearList, ""}}},
      {"Files=true=false", {{Key::Files, "true"}}},
      {"Foo=1\n   \n\nFiles=false", {{Key::Files, "false"}}},
      {"Date=true\rDate=false\r\nTime=true\n", {{Key::Date, "true"}, {Key::Date, "false"}, {Key::Time, "true"}}},
      {"", {}},
      {"=true\n DateMode = 1.9 ", {{Key::DateMode, "1.9"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto lines = settings::readLines(QString::fromUtf8(c.text));
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].key, c.lines[i].first);
      EXPECT_EQ(lines[i].value, c.lines[i].second);
    }
  }
  for (const char* t : {"true", "TRUE", "True"}) EXPECT_TRUE(settings::c_str2bool(t)) << t;
  for (const char* t : {"", "1", "yes", "false", " true", "truex"}) EXPECT_FALSE(settings::c_str2bool(t)) << t;
  EXPECT_EQ(settings::c_bool2str(true), "true");
  EXPECT_EQ(settings::c_bool2str(false), "false");
}

TEST(SettingsDocument, NumbersAndModes) {
  const std::pair<const char*, int64_t> numbers[] = {
      {"-3", -3},
      {"abc", 0},
      {"1.9", 1},
      {"-1.9", -1},
      {"12abc", 12},
      {"99999999999999999999", std::numeric_limits<int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& [text, n] : numbers) EXPECT_EQ(settings::number(text), n) << text;
  EXPECT_EQ(settings::radioMember("1.9"), 1);
  EXPECT_EQ(settings::radioMember("0"), 0);
  EXPECT_EQ(settings::radioMember("2"), 2);
  EXPECT_EQ(settings::radioMember("3"), std::nullopt);
  EXPECT_EQ(settings::radioMember("-1"), std::nullopt);
  EXPECT_EQ(settings::radioMember("abc"), 0);  // no number reads as 0
}

TEST(SettingsDocument, TimeOffsets) {
  struct Case {
    const char* value;
    int64_t sign;
    const char* time;
  };
  const Case cases[] = {
      {"-125", -1, "00:02:05"},   {"86461", 1, "00:01:01"},  // whole days drop out
      {"0", 1, "00:00:00"},       {"-0", 1, "00:00:00"},
      {"-86400", -1, "00:00:00"}, {"-9223372036854775808", -1, "15:30:08"},
      {"abc", 1, "00:00:00"},
  };
  for (const Case& c : cases) {
    DateValue dd = DateValue::fromFields(2000, 1, 1, 9, 9, 9);
    int64_t sign = 0;
    settings::takeTimeOffset(c.value, dd, sign);
    EXPECT_EQ(sign, c.sign) << c.value;
    EXPECT_EQ(dd.sqlTime(), c.time) << c.value;
  }
}

TEST(SettingsDocument, AbsoluteDateAndTimeValues) {
  struct Case {
    const char* value;
    bool date;  // a DateValue line, else a TimeValue line
    const char* result;
  };
  const DateValue start = DateValue::fromFields(2024, 1, 31, 8, 15, 0);
  const Case cases[] = {
      {"2023/02/10", true, "2023-02-10 08:15:00"},
      {"2023/13/01", true, "2024-01-01 08:15:00"},   // month 13 is January of the next year
      {"2023/03/00", true, "2023-02-28 08:15:00"},   // day 0 is the last day of the month before
      {"2023", true, "2022-11-30 08:15:00"},         // missing fields count 0
      {"10000/01/01", true, "2024-01-31 08:15:00"},  // beyond what a date holds: unchanged
      {"99999999999999999999/1/1", true, "2024-01-31 08:15:00"},
      {"14:05:09", false, "2024-01-31 14:05:09"},
      {"25:61:61", false, "2024-02-01 02:02:01"},  // carries into the next larger unit
      {"7", false, "2024-01-31 07:00:00"},
  };
  for (const Case& c : cases) {
    DateValue d = start;
    const bool taken = c.date ? settings::takeDateValue(c.value, d) : settings::takeTimeValue(c.value, d);
    EXPECT_EQ(d.sqlDateTime(), c.result) << c.value;
    EXPECT_EQ(taken, d != start) << c.value;
  }
}

// Random texts built from the characters documents are made of: reading and
// applying them must never crash or overflow (the sanitizers watch).
TEST(SettingsDocument, RandomTextsAreReadSafely) {
  const QString alphabet = QStringLiteral("=\r\n :/-+.0123456789eEaTtrufslDdMmoOVvY\t\x01\xff");
  QRandomGenerator rng(20261214);
  for (int round = 0; round < 3000; ++round) {
    QString text;
    const int length = int(rng.bounded(120));
    for (int i = 0; i < length; ++i) text += alphabet[qsizetype(rng.bounded(int(alphabet.size())))];
    if (round % 3 == 0) text = "DateValue=" + text;
    if (round % 3 == 1) text = "TimeOffset=" + text;
    DateValue d = DateValue::fromFields(2020, 2, 29, 12, 0, 0);
    DateValue dd;
    int64_t sign = 1;
    for (const settings::Line& line : settings::readLines(text)) {
      settings::takeDateValue(line.value, d);
      settings::takeTimeValue(line.value, d);
      settings::takeTimeOffset(line.value, dd, sign);
      settings::radioMember(line.value);
    }
    EXPECT_TRUE(d.isValid());
    EXPECT_TRUE(sign == 1 || sign == -1);
  }
}

}  // namespace
}  // namespace tide::test

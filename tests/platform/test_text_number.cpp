/*
 * Checks the text-to-number readers. val takes a text's leading number as a double, and valInt
 * takes it as a 64-bit whole number that sticks at the int64 limits instead of wrapping.
 * saturatingAdd and saturatingMul clamp the same way. The last test builds a German locale with
 * localedef in a temporary folder and checks that a point still reads as the decimal mark under
 * it.
 */
#include "platform/core/TextNumber.h"
#include "support/RunTool.h"
#include "support/ScopedLocale.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <clocale>
#include <string>

#include <gtest/gtest.h>
#include <limits>

using namespace tide;

TEST(TextNumber, LeadingNumberTable) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"", 0},        {"-", 0},    {"abc", 0},    {"007", 7}, {"-12", -12}, {"12abc", 12},
      {" 3.5x", 3.5}, {".5", 0.5}, {"1e3", 1000}, {"1e", 1},  {"+4", 4},    {"1,5", 1},
  };
  // The cases show that only the leading number counts: "1,5" gives 1, "1e" gives 1 because the
  // exponent has no digits, and text with no leading number gives 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(val(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// Whole numbers keep every digit up to the limits, also where a double cannot
// hold them, so a large number written out reads back as itself.
TEST(TextNumber, WholeNumbersAreExactUpToTheLimits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"2.9", 2},
      {"-2.9", -2},
      {"", 0},
      {"-", 0},
      {"1e3", 1000},
      {"9007199254740993", 9007199254740993},
      {"9223372036854775806", kMax - 1},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"-9223372036854775807", kMin + 1},
      {"-9223372036854775808", kMin},
      {"-9223372036854775809", kMin},
      {" 9223372036854775806.99x", kMax - 1},
      {"9223372036854775806e0", kMax},
      {"1.5e30", kMax},
      {"-1e30", kMin},
  };
  // Fractions are cut toward zero, so "-2.9" gives -2. Values past either limit stay at that
  // limit, so "9223372036854775808" gives kMax.
  for (const auto& c : cases) EXPECT_EQ(valInt(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(TextNumber, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(valInt("99999999999999999999999"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(valInt("-99999999999999999999999"), std::numeric_limits<int64_t>::min());
  // An overflowing double gives the largest finite double, not infinity.
  EXPECT_EQ(val("1e999"), std::numeric_limits<double>::max());
  EXPECT_EQ(saturatingAdd(std::numeric_limits<int64_t>::max(), 1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturatingMul(std::numeric_limits<int64_t>::min(), 2), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(saturatingMul(-3, 4), -12);
}

// Qt installs the environment's locale in the C library at start; a comma
// decimal there must not change how numbers are read from text.
TEST(TextNumber, ReadsTheSameUnderACommaDecimalLocale) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString output;
  const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
  // A missing localedef or a failed build skips the test instead of failing it, and prints the
  // tool's output.
  if (localedef.isEmpty() ||
      !tide::test::runTool(localedef, {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")}, &output))
    GTEST_SKIP() << "no German locale can be made here: " << output.toStdString();
  tide::test::ScopedLocalePath path(dir.path().toLocal8Bit());
  tide::test::ScopedCLocale german("de_DE.UTF-8");
  // These two checks make sure the comma locale is really in effect, so a pass cannot come from
  // the plain C locale.
  ASSERT_EQ(std::string(setlocale(LC_ALL, nullptr)), "de_DE.UTF-8");
  ASSERT_EQ(std::string(localeconv()->decimal_point), ",");
  EXPECT_DOUBLE_EQ(val("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(val("2.5e3x"), 2500.0);
}

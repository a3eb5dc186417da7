// Version numbers, version texts and the rights notice.
#include "platform/core/Environment.h"
#include "update/core/AboutModule.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace tide::test {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(AboutModule, VersionTexts) {
  struct Case {
    VersionParts parts;
    const char* shortForm;
    const char* longForm;
  };
  const Case cases[] = {
      {{1, 4, 0, 0, 2, 90}, "1.4.0 Dev2 (Build 90)", "1.4.0 Dev2 (Build 90), 64-bit"},
      {{1, 4, 0, 1, 1, 90}, "1.4.0a1 (Build 90)", "1.4.0a1 (Build 90), 64-bit"},
      {{1, 4, 0, 2, 3, 90}, "1.4.0b3 (Build 90)", "1.4.0b3 (Build 90), 64-bit"},
      {{1, 3, 1, 3, 1, 87}, "1.3.1 (Build 87)", "1.3.1 (Build 87), 64-bit"},
      {{1, 3, 1, 5, 4, 87}, "1.3.1 (Build 87)", "1.3.1 (Build 87), 64-bit"},  // unknown stage
      {{1, 3, 1, -1, 4, 87}, "1.3.1 (Build 87)", "1.3.1 (Build 87), 64-bit"},
      {{-1, 0, 12, 2, -3, 7}, "-1.0.12b-3 (Build 7)", "-1.0.12b-3 (Build 7), 64-bit"},
      {{kMax, 0, 0, 3, 1, kMin},
       "9223372036854775807.0.0 (Build -9223372036854775808)",
       "9223372036854775807.0.0 (Build -9223372036854775808), 64-bit"},
      {{}, "Invalid Version", "Invalid Version"},
      {{1, 3, 1, 3, 1}, "Invalid Version", "Invalid Version"},
      {{1, 3, 1, 3, 1, 87, 0}, "Invalid Version", "Invalid Version"},
  };
  // The long forms hard-code ", 64-bit", so the table holds only where pointers are 8 bytes. Any
  // other build stops at compile time instead of failing every row.
  static_assert(sizeof(void*) == 8, "the table expects a 64-bit build");
  for (const Case& c : cases) {
    // The trace shows the expected short form. Three rows share "Invalid Version" and several
    // share "1.3.1 (Build 87)", so a failure in those rows names the form but not which row
    // failed.
    SCOPED_TRACE(c.shortForm);
    // The rows show how VersionString works. The first three parts are printed with dots. The
    // fourth picks a suffix: 0 gives " Dev", 1 gives "a", 2 gives "b", and the fifth part follows
    // it. The fourth part 3, and also unknown values such as 5 or -1, print no suffix and drop the
    // fifth part. The sixth part is the build number. Any count of parts other than six gives
    // "Invalid Version".
    EXPECT_EQ(AboutModule::VersionString(c.parts, false), c.shortForm);
    EXPECT_EQ(AboutModule::VersionString(c.parts, true), c.longForm);
  }
}

// Pins the version the running build reports, so this test changes with each release.
// ShortVersionString joins all six parts with dots, even where VersionString drops the suffix of a
// final stage.
TEST(AboutModule, RunningVersion) {
  EXPECT_EQ(AboutModule::CurrentVersion(), (VersionParts{1, 3, 1, 3, 1, 87}));
  EXPECT_EQ(AboutModule::ShortVersionString(), "1.3.1.3.1.87");
  EXPECT_EQ(AboutModule::VersionString(AboutModule::CurrentVersion(), true), "1.3.1 (Build 87), 64-bit");
}

TEST(AboutModule, VersionNumberOrdersVersionsAndNeverOverflows) {
  using AboutModule::VersionNumber;
  // Each part takes three decimal places of one int64. So {1,3,1,3,1,87} reads as 1 003 001 003
  // 001 087. A wrong count of parts folds to 0.
  EXPECT_EQ(VersionNumber({1, 3, 1, 3, 1, 87}), 1003001003001087);
  for (const VersionParts& wrong : {VersionParts{}, VersionParts{1, 3, 1, 3, 1}, VersionParts{1, 3, 1, 3, 1, 87, 1}})
    EXPECT_EQ(VersionNumber(wrong), 0);
  // A part above 999 carries into the next place.
  EXPECT_EQ(VersionNumber({1, 0, 1000, 3, 1, 87}), VersionNumber({1, 1, 0, 3, 1, 87}));
  // Comparing the folded numbers orders versions. A later build beats an earlier one, and a later
  // third part beats any build of an earlier one.
  EXPECT_GT(VersionNumber({1, 3, 1, 3, 1, 88}), VersionNumber({1, 3, 1, 3, 1, 87}));
  EXPECT_GT(VersionNumber({1, 3, 2, 0, 1, 1}), VersionNumber({1, 3, 1, 3, 1, 99}));
  // Numbers too large for the fold saturate (this runs under UBSan).
  EXPECT_EQ(VersionNumber({kMax, 0, 0, 0, 0, 0}), kMax);
  // 10000000 shifted five places of three digits is 10^22, far beyond the int64 limit of about
  // 9.22e18, so the fold gives kMax.
  EXPECT_EQ(VersionNumber({10000000, 0, 0, 0, 0, 0}), kMax);
  // Negative parts saturate the same way downward, whether the first part or the last one
  // underflows.
  EXPECT_EQ(VersionNumber({kMin, 0, 0, 0, 0, 0}), kMin);
  EXPECT_EQ(VersionNumber({0, 0, 0, 0, 0, kMin}), kMin);
  // 9223 shifted by 10^15 gives 9.223e18, which still fits below kMax. A saturated larger version
  // therefore still sorts above it.
  EXPECT_GT(VersionNumber({10000000, 0, 0, 0, 0, 0}), VersionNumber({9223, 0, 0, 0, 0, 0}));
}

// The year in the notice comes from the wall clock that the environment overrides supply. A later
// year gives a range from the fixed first year. The same year gives one year. An earlier clock
// gives only its own year, never a reversed range.
TEST(AboutModule, RightsNoticeYearsFollowTheClock) {
  struct Case {
    int64_t unixSeconds;  // mid-year, so no time zone moves the year
    QString years;
  };
  const Case cases[] = {
      {1562932800, "2009 - 2019"},  // 2019-07-12
      {1247400000, "2009"},         // 2009-07-12
      {1121140800, "2005"},         // 2005-07-12: a clock set before the first release
      {4118932800, "2009 - 2100"},  // 2100-07-10
  };
  env::Overrides o;
  int64_t now = 0;
  // The override captures now by reference, so each row only has to assign now before asking for
  // the string, while the override stays installed.
  o.wallClock = [&](int64_t& s, int64_t& ns) {
    s = now;
    ns = 0;
  };
  const env::ScopedOverrides clock(o);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.years.toStdString());
    now = c.unixSeconds;
    EXPECT_EQ(AboutModule::CopyrightString(),
              QString("Copyright \u00A9 ") + c.years + " Orvanel\nAll rights reserved.");
  }
}

TEST(AboutModule, VersionFileOnlyInDevelopmentBuilds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  env::Overrides o;
  // The executable path points into the temporary directory. WriteVersionFile then writes beside
  // it, with the name's extension replaced by ".ver".
  o.executablePath = [&] { return dir.filePath("Tidemarker"); };
  {
    const env::ScopedOverrides program(o);
    // The inner block ends the override before the file is checked, so the check does not depend
    // on the override still being installed.
    AboutModule::WriteVersionFile();
  }
  QFile file(dir.filePath("Tidemarker.ver"));
#ifdef NDEBUG
  // Release builds must not leave the file. Debug builds must write exactly the dotted six-part
  // short version.
  EXPECT_FALSE(file.exists());
#else
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "1.3.1.3.1.87");
#endif
}

}  // namespace
}  // namespace tide::test

// Names set into the program's own words: isolated, mended where their own
// direction controls would reach out, shown as they are beside words that
// keep their order, and copied out without the marks.
#include "platform/core/BidiIsolate.h"
#include "support/QtPrinters.h"
#include "support/VisualOrder.h"

#include <gtest/gtest.h>

namespace tide::test {
namespace {

const QString kFsi(QChar(0x2068)), kPdi(QChar(0x2069)), kLri(QChar(0x2066)), kRli(QChar(0x2067)), kRlo(QChar(0x202E)),
    kParagraph(QChar(0x2029));
const QString kHebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");          // shalom
const QString kArabic = QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1");  // taqrir

TEST(BidiIsolate, NamesAreIsolatedAndMendedSoNothingOfThemReachesOut) {
  const struct {
    const char* what;
    QString name;
    QString isolated;
    QString copied;  // what copying the isolated name gives
  } cases[] = {
      {"a plain name", "holiday.jpg", kFsi + "holiday.jpg" + kPdi, "holiday.jpg"},
      {"an empty name", "", "", ""},
      {"an override at the start", kRlo + "gpj.exe_invoice", kFsi + kRlo + "gpj.exe_invoice" + kPdi,
       kRlo + "gpj.exe_invoice"},
      {"right-to-left letters", kHebrew + " 2.txt", kFsi + kHebrew + " 2.txt" + kPdi, kHebrew + " 2.txt"},
      {"isolates of its own, closed", "a" + kLri + "b" + kPdi + "c", kFsi + "a" + kLri + "b" + kPdi + "c" + kPdi,
       "a" + kLri + "b" + kPdi + "c"},
      {"starting with an isolate of its own", kFsi + "x" + kPdi + "y", kFsi + kFsi + "x" + kPdi + "y" + kPdi,
       kFsi + "x" + kPdi + "y"},
      // Mended: as shown, the stray closing mark is gone and the open isolate closed.
      {"a closing mark that closes nothing", kPdi + kRlo + "gpj.exe", kFsi + kRlo + "gpj.exe" + kPdi, kRlo + "gpj.exe"},
      {"an isolate left open", kRli + kArabic, kFsi + kRli + kArabic + kPdi + kPdi, kRli + kArabic + kPdi},
      {"line breaks", "one\n" + kRlo + "two\r\nthree",
       kFsi + "one" + kPdi + "\n" + kFsi + kRlo + "two" + kPdi + "\r\n" + kFsi + "three" + kPdi,
       "one\n" + kRlo + "two\r\nthree"},
      {"a paragraph separator", "a" + kParagraph + kPdi + "b", kFsi + "a" + kPdi + kParagraph + kFsi + "b" + kPdi,
       "a" + kParagraph + "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isolated(c.name), c.isolated);
    EXPECT_EQ(withoutIsolation(c.isolated), c.copied);
    // The same from UTF-8, appended to what is there.
    QByteArray utf8 = "x: ";
    appendIsolated(utf8, c.name.toUtf8());
    EXPECT_EQ(utf8, "x: " + c.isolated.toUtf8());
  }
}

TEST(BidiIsolate, CopyingTakesOnlyTheMarksAroundNames) {
  const QString line = isolated(kRlo + "gpj.exe_invoice") +
                       ": Unable to change Creation Date. (Path: " + isolated("/home/" + kHebrew) + ")";
  EXPECT_EQ(withoutIsolation(line),
            kRlo + "gpj.exe_invoice: Unable to change Creation Date. (Path: /home/" + kHebrew + ")");
  // A part of the line: the marks are told from the whole line.
  const qsizetype path = line.indexOf("/home");
  EXPECT_EQ(withoutIsolation(line, path - 1, line.size()), "/home/" + kHebrew + ")");
  EXPECT_EQ(withoutIsolation(line, 0, 3), kRlo + "g");
  EXPECT_EQ(withoutIsolation(line, 5, 2), "");
  // Isolates that are not ours (no FIRST STRONG ISOLATE outside) stay.
  EXPECT_EQ(withoutIsolation(kLri + "a" + kPdi + " b"), kLri + "a" + kPdi + " b");
  EXPECT_EQ(withoutIsolation(kPdi + "a"), kPdi + "a");
}

// Laid out as a line reads (left to right) and as a text that takes the
// direction of its first letter, each name shows exactly as it shows on its
// own, and the words before and after it stay as they are.
TEST(BidiIsolate, NamesShowAsTheyAreBesideWordsInTheirOrder) {
  const QString names[] = {
      kRlo + "gpj.exe_invoice", kHebrew + ".txt",      kHebrew + " 2024 final", kArabic + " 12.pdf",
      kPdi + kRlo + "gpj.exe",  kRli + kHebrew + " 7", "plain name.txt",
  };
  const struct {
    QString before, after;
  } sentences[] = {
      {"You are about to change the creation date of \"", "\". "},
      {"", ": Unable to change Creation Date. (Path: /tmp/x)"},
      {"", ""},
  };
  for (const QString& name : names) {
    for (const auto& s : sentences) {
      for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
        SCOPED_TRACE((s.before + name + s.after).toStdString() + (direction == Qt::LeftToRight ? " LTR" : " auto"));
        const QString expected = visualOrder(s.before, Qt::LeftToRight) +
                                 nameAsShown(withoutIsolation(isolated(name))) + visualOrder(s.after, Qt::LeftToRight);
        EXPECT_EQ(visualOrder(s.before + isolated(name) + s.after, direction), expected);
      }
    }
  }
  // Not isolated, the override turns the words after the name around, and
  // the right-to-left name the whole line.
  const QString overridden = "of \"" + kRlo + "gpj.exe_invoice\". ";
  EXPECT_NE(visualOrder(overridden, Qt::LeftToRight), "of \"" + nameAsShown(kRlo + "gpj.exe_invoice") + "\". ");
  const QString rtlFirst = kHebrew + ": Unable";
  EXPECT_NE(visualOrder(rtlFirst, Qt::LayoutDirectionAuto), nameAsShown(kHebrew) + ": Unable");
}

}  // namespace
}  // namespace tide::test

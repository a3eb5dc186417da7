// Names set into the program's own words: isolated with none of their own
// characters dropped, balanced where their own direction controls would reach
// out, quoted where they hold a line break or another control character, shown
// as they are beside words that keep their order, and copied out exactly.
#include "platform/core/BidiIsolate.h"
#include "support/QtPrinters.h"
#include "support/RunTool.h"
#include "support/TempDir.h"
#include "support/VisualOrder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tide::test {
namespace {

const QString kFsi(QChar(0x2068)), kPdi(QChar(0x2069)), kLri(QChar(0x2066)), kRli(QChar(0x2067)), kRlo(QChar(0x202E)),
    kParagraph(QChar(0x2029)), kLine(QChar(0x2028)), kNel(QChar(0x0085));
const QString kHebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");          // shalom
const QString kArabic = QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1");  // taqrir

// An escape as shown: read left to right as one, whatever is around it.
QString escape(const char* text) { return kLri + QString::fromLatin1(text) + kPdi; }

const struct NameCase {
  const char* what;
  QString name;
  QString shown;   // isolated(name)
  QString copied;  // what copying the shown name gives: the name, or its quoted form
} kNames[] = {
    {"a plain name", "holiday.jpg", kFsi + "holiday.jpg" + kPdi, "holiday.jpg"},
    {"an empty name", "", "", ""},
    {"an override at the start", kRlo + "gpj.exe_invoice", kFsi + kRlo + "gpj.exe_invoice" + kPdi,
     kRlo + "gpj.exe_invoice"},
    {"right-to-left letters", kHebrew + " 2.txt", kFsi + kHebrew + " 2.txt" + kPdi, kHebrew + " 2.txt"},
    {"a backslash and quotes, nothing to quote", "it's a\\b \"c\".txt", kFsi + "it's a\\b \"c\".txt" + kPdi,
     "it's a\\b \"c\".txt"},
    {"isolates of its own, closed", "a" + kLri + "b" + kPdi + "c", kFsi + "a" + kLri + "b" + kPdi + "c" + kPdi,
     "a" + kLri + "b" + kPdi + "c"},
    {"starting with an isolate of its own", kFsi + "x" + kPdi + "y", kFsi + kFsi + "x" + kPdi + "y" + kPdi,
     kFsi + "x" + kPdi + "y"},
    // Balanced by adding: an isolate left open is closed, a closing mark that
    // closes nothing of the name's gets one of ours to close. Copied, only the name.
    {"an isolate left open", "a" + kLri + "b.txt", kFsi + "a" + kLri + "b.txt" + kPdi + kPdi, "a" + kLri + "b.txt"},
    {"a right-to-left isolate left open", kRli + kArabic, kFsi + kRli + kArabic + kPdi + kPdi, kRli + kArabic},
    {"two isolates left open", kLri + kLri + "x", kFsi + kLri + kLri + "x" + kPdi + kPdi + kPdi, kLri + kLri + "x"},
    {"a closing mark that closes nothing", "a" + kPdi + "b.txt", kFsi + "a" + kFsi + kPdi + "b.txt" + kPdi,
     "a" + kPdi + "b.txt"},
    {"a stray closing mark before an override", kPdi + kRlo + "gpj.exe", kFsi + kFsi + kPdi + kRlo + "gpj.exe" + kPdi,
     kPdi + kRlo + "gpj.exe"},
    {"one closing mark too many", kLri + "a" + kPdi + kPdi + "b", kFsi + kLri + "a" + kPdi + kFsi + kPdi + "b" + kPdi,
     kLri + "a" + kPdi + kPdi + "b"},
    // Quoted as the shell quotes it; each line isolated on its own.
    {"a line break", "line1\nline2.txt", "$'" + kFsi + "line1" + kPdi + escape("\\n") + kFsi + "line2.txt" + kPdi + "'",
     "$'line1\\nline2.txt'"},
    {"line breaks and an override on the second line", "one\n" + kRlo + "two\r\nthree",
     "$'" + kFsi + "one" + kPdi + escape("\\n") + kFsi + kRlo + "two" + kPdi + escape("\\r") + escape("\\n") + kFsi +
         "three" + kPdi + "'",
     "$'one\\n" + kRlo + "two\\r\\nthree'"},
    {"an isolate left open before a line break", kRli + "a\nb",
     "$'" + kFsi + kRli + "a" + kPdi + kPdi + escape("\\n") + kFsi + "b" + kPdi + "'", "$'" + kRli + "a\\nb'"},
    {"a paragraph separator, then a stray closing mark", "a" + kParagraph + kPdi + "b",
     "$'" + kFsi + "a" + kPdi + escape("\\u2029") + kFsi + kFsi + kPdi + "b" + kPdi + "'", "$'a\\u2029" + kPdi + "b'"},
    {"a line separator and a next line", "a" + kLine + "b" + kNel,
     "$'" + kFsi + "a" + escape("\\u2028") + "b" + kPdi + escape("\\u0085") + "'", "$'a\\u2028b\\u0085'"},
    {"a tab, a vertical tab, a form feed", "a\tb\vc\fd",
     "$'" + kFsi + "a" + escape("\\t") + "b" + escape("\\v") + "c" + escape("\\f") + "d" + kPdi + "'",
     "$'a\\tb\\vc\\fd'"},
    // Escapes as long as the shell reads them, whatever follows: "a" is a hex digit.
    {"other control characters",
     QString::fromLatin1("\x01"
                         "a\x1b\x7f") +
         "1",
     "$'" + escape("\\x01") + kFsi + "a" + escape("\\e") + escape("\\x7F") + "1" + kPdi + "'", "$'\\x01a\\e\\x7F1'"},
    {"a quote and a backslash beside a line break", "it's\\\n",
     "$'" + kFsi + "it" + escape("\\'") + "s" + escape("\\\\") + kPdi + escape("\\n") + "'", "$'it\\'s\\\\\\n'"},
    {"starting with the quoted form's opening", "$'x'",
     "$'" + kFsi + "$" + escape("\\'") + "x" + escape("\\'") + kPdi + "'", "$'$\\'x\\''"},
};

TEST(BidiIsolate, NamesAreBalancedByAddingAndCopiedExactly) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isolated(c.name), c.shown);
    // In a line of the program's words, from UTF-8 and from text alike.
    for (bool fromText : {false, true}) {
      QByteArray line = "x: ";
      if (fromText)
        appendMarkedName(line, QStringView(c.name));
      else
        appendMarkedName(line, QByteArrayView(c.name.toUtf8()));
      line += " (y)";
      EXPECT_EQ(shownLine(line), "x: " + c.shown + " (y)");
      EXPECT_EQ(copiedLine(line), "x: " + c.copied + " (y)");
      // The name alone, selected as it is shown.
      EXPECT_EQ(copiedLine(line, 3, 3 + c.shown.size()), c.copied);
    }
  }
}

// Pasted into a shell, the quoted form names the file: the shell itself turns
// it back into the name's bytes.
TEST(BidiIsolate, AQuotedNameIsTheNameToTheShell) {
  TempDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString out = tmp.path() + QStringLiteral("/names");
  QString script = QStringLiteral("printf '%s\\0'");
  QByteArray expected;
  for (const NameCase& c : kNames) {
    QByteArray line;
    appendMarkedName(line, QStringView(c.name));
    const QString copied = copiedLine(line);
    if (!copied.startsWith(u"$'")) continue;
    script += u' ' + copied;
    expected += c.name.toUtf8() + '\0';
  }
  script += QStringLiteral(" >'%1'").arg(out);
  const ToolRun bash =
      runToolWith(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script}, {{"LC_ALL", "C.UTF-8"}});
  ASSERT_TRUE(bash.exited && bash.status == 0) << bash.output.toStdString();
  QFile names(out);
  ASSERT_TRUE(names.open(QIODevice::ReadOnly));
  EXPECT_EQ(names.readAll().toHex(' '), expected.toHex(' '));
}

TEST(BidiIsolate, CopyingGivesTheWordsAndNamesOfTheRangeShown) {
  QByteArray marked;
  appendMarkedName(marked, QStringView(QString(kRlo + "gpj.exe_invoice")));
  marked += ": Unable to change Creation Date. (Path: ";
  appendMarkedName(marked, QStringView(QString("/home/" + kHebrew)));
  marked += ")";
  const QString line = shownLine(marked);
  EXPECT_EQ(line, isolated(kRlo + "gpj.exe_invoice") +
                      ": Unable to change Creation Date. (Path: " + isolated("/home/" + kHebrew) + ")");
  EXPECT_EQ(copiedLine(marked),
            kRlo + "gpj.exe_invoice: Unable to change Creation Date. (Path: /home/" + kHebrew + ")");
  // A part of the line: positions are those of the line as shown.
  const qsizetype path = line.indexOf("/home");
  EXPECT_EQ(copiedLine(marked, path - 1, line.size()), "/home/" + kHebrew + ")");
  EXPECT_EQ(copiedLine(marked, path, path + 5), "/home");
  EXPECT_EQ(copiedLine(marked, 0, 3), kRlo + "g");
  EXPECT_EQ(copiedLine(marked, 5, 2), "");
  EXPECT_EQ(copiedLine(marked, line.size(), -1), "");
  // A line with no name marked in it is shown and copied as it is, the
  // isolates it holds included: none of them is ours.
  const QString plain = kFsi + "a" + kPdi + " b " + kLri + "c";
  EXPECT_EQ(shownLine(plain.toUtf8()), plain);
  EXPECT_EQ(copiedLine(plain.toUtf8()), plain);
  EXPECT_EQ(copiedLine(plain.toUtf8(), 1, 3), "a" + kPdi);
  // A name that is not UTF-8 is marked as decoding shows it.
  QByteArray invalid;
  appendMarkedName(invalid, QByteArrayView("a\xFE\xFF"
                                           "b"));
  EXPECT_EQ(shownLine(invalid), isolated(QString::fromUtf8("a\xFE\xFF"
                                                           "b")));
}

// Laid out as a line reads (left to right) and as a text that takes the
// direction of its first letter, each name shows exactly as it shows on its
// own (a quoted one line by line between its quotes and escapes), and the
// words before and after it stay as they are.
TEST(BidiIsolate, NamesShowAsTheyAreBesideWordsInTheirOrder) {
  const struct {
    QString name;
    QStringList parts;  // from left to right, each showing as it shows on its own
  } names[] = {
      {kRlo + "gpj.exe_invoice", {kRlo + "gpj.exe_invoice"}},
      {kHebrew + ".txt", {kHebrew + ".txt"}},
      {kHebrew + " 2024 final", {kHebrew + " 2024 final"}},
      {kArabic + " 12.pdf", {kArabic + " 12.pdf"}},
      {"plain name.txt", {"plain name.txt"}},
      {kRli + kHebrew + " 7", {kRli + kHebrew + " 7"}},
      {"a" + kLri + "b.txt", {"a" + kLri + "b.txt"}},
      {"a" + kPdi + "b.txt", {"a" + kPdi + "b.txt"}},
      {kPdi + kRlo + "gpj.exe", {kPdi + kRlo + "gpj.exe"}},
      {"x" + kPdi + kRlo + "gpj.exe", {"x" + kPdi + kRlo + "gpj.exe"}},
      {kHebrew + kPdi + "x", {kHebrew + kPdi + "x"}},
      {kLri + "a" + kPdi + kPdi + kRlo + "b c", {kLri + "a" + kPdi + kPdi + kRlo + "b c"}},
      {"line1\nline2.txt", {"$'", "line1", "\\n", "line2.txt", "'"}},
      {kHebrew + "\n" + kRlo + "gpj.exe", {"$'", kHebrew, "\\n", kRlo + "gpj.exe", "'"}},
      {kRlo + "ab\r\n" + kHebrew + " 2", {"$'", kRlo + "ab", "\\r\\n", kHebrew + " 2", "'"}},
      {"a" + kParagraph + kPdi + kRlo + "b c", {"$'", "a", "\\u2029", kPdi + kRlo + "b c", "'"}},
      {"a\tb", {"$'", "a", "\\t", "b", "'"}},
      {kHebrew + "\tx", {"$'", "x", "\\t", kHebrew, "'"}},
      {kRlo + "ab\ncd", {"$'", kRlo + "ab", "\\n", "cd", "'"}},
  };
  const struct {
    QString before, after;
  } sentences[] = {
      {"You are about to change the creation date of \"", "\". "},
      {"", ": Unable to change Creation Date. (Path: /tmp/x)"},
      {"", ""},
  };
  for (const auto& n : names) {
    QString nameShown;
    for (const QString& part : n.parts) nameShown += nameAsShown(part);
    for (const auto& s : sentences) {
      for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
        SCOPED_TRACE((s.before + n.name + s.after).toStdString() + (direction == Qt::LeftToRight ? " LTR" : " auto"));
        const QString expected =
            visualOrder(s.before, Qt::LeftToRight) + nameShown + visualOrder(s.after, Qt::LeftToRight);
        EXPECT_EQ(visualOrder(s.before + isolated(n.name) + s.after, direction), expected);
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

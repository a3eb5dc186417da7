// Lines kept compactly for the error log: what goes in comes out unchanged,
// whatever its characters or length, and the run state hands them over once.
#include "run/core/RunState.h"
#include "run/core/TextLines.h"

#include <gtest/gtest.h>

namespace tide::test {
namespace {

TEST(TextLines, KeepEveryLineUnchanged) {
  const QString longLine = QString(3'000'000, QChar(u'x')) + QStringLiteral("end");
  const QStringList cases[] = {
      {},
      {QString()},
      {QStringLiteral("a: one"), QString(), QStringLiteral("c: three")},
      {QStringLiteral("Résumé – 履歴書.txt: Unable to change Creation Date. (Path: /home/ünï)"), QStringLiteral("😀")},
      {QStringLiteral("before"), longLine, QStringLiteral("after")},  // longer than a block
  };
  for (const QStringList& lines : cases) {
    TextLines t = TextLines::fromStringList(lines);
    EXPECT_EQ(t.size(), lines.size());
    EXPECT_EQ(t.toStringList(), lines);
    for (qsizetype i = 0; i < lines.size(); ++i) EXPECT_EQ(t.utf8(i), lines[i].toUtf8());
    EXPECT_TRUE(t.utf8(lines.size()).isEmpty());  // past the end: nothing
    TextLines moved = std::move(t);
    EXPECT_EQ(moved.toStringList(), lines);
    moved.clear();
    EXPECT_TRUE(moved.empty());
  }
  // Many lines across many blocks.
  TextLines many;
  for (int i = 0; i < 200000; ++i) many.append(QStringLiteral("item%1: Unable to change Modification Date.").arg(i));
  ASSERT_EQ(many.size(), 200000);
  EXPECT_EQ(many.line(0), QStringLiteral("item0: Unable to change Modification Date."));
  EXPECT_EQ(many.line(199999), QStringLiteral("item199999: Unable to change Modification Date."));
}

TEST(TextLines, TheRunStateHandsItsLinesOverOnce) {
  RunState state;
  state.appendError(QStringLiteral("a: one"));
  state.appendError(QStringLiteral("b: two"));
  EXPECT_EQ(state.errorCount(), 2u);
  EXPECT_EQ(state.errorLog(), (QStringList{"a: one", "b: two"}));
  TextLines taken = state.takeErrorLines();
  EXPECT_EQ(taken.toStringList(), (QStringList{"a: one", "b: two"}));
  EXPECT_EQ(state.errorCount(), 0u);
  EXPECT_TRUE(state.errorLog().isEmpty());
}

}  // namespace
}  // namespace tide::test

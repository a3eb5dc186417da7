// The error-log window: its designed texts and layout, the messages one per
// line, and both ways of closing it.
#include "run/winErrLog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace tide;

namespace {

// Shows the messages and, once the window is up, runs `inside` on it.
void showAndThen(const QStringList& messages, std::function<void(winErrLog*)> inside) {
  winErrLog* w = winErrLog::instance();
  bool ran = false;
  QTimer::singleShot(0, w, [&] {
    ran = true;
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isModal());
    inside(w);
  });
  w->ShowErrors(messages);  // returns once the window is closed
  EXPECT_TRUE(ran);
}

}  // namespace

TEST(ErrLogWindow, TextsLayoutAndDismiss) {
  QPointer<winErrLog> first;
  showAndThen({QStringLiteral("a: one"), QStringLiteral("b: two"), QStringLiteral("c: three")}, [&](winErrLog* w) {
    first = w;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Error Log"));
    EXPECT_EQ(w->labErr()->text(), QStringLiteral("The following Errors occured while applying the date changes:"));
    EXPECT_EQ(w->PushButton1()->text(), QStringLiteral("Dismiss"));
    EXPECT_TRUE(w->PushButton1()->isDefault());
    EXPECT_TRUE(w->txtErr()->isReadOnly());
    EXPECT_EQ(w->txtErr()->toPlainText(), QStringLiteral("a: one\nb: two\nc: three\n"));
    EXPECT_EQ(w->size(), QSize(600, 400));
    EXPECT_EQ(w->txtErr()->geometry(), QRect(20, 46, 560, 302));
    EXPECT_EQ(w->PushButton1()->geometry(), QRect(500, 360, 80, 20));
    EXPECT_EQ(w->labErr()->geometry(), QRect(20, 14, 560, 20));

    // Only the text follows the window.
    w->resize(800, 500);
    EXPECT_EQ(w->txtErr()->geometry(), QRect(20, 46, 760, 402));
    EXPECT_EQ(w->PushButton1()->geometry(), QRect(500, 360, 80, 20));
    EXPECT_EQ(w->labErr()->geometry(), QRect(20, 14, 560, 20));

    // Escape is no cancel key here.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(w->PushButton1(), Qt::LeftButton);
  });

  // The next use gets a new window holding only its own messages, at the
  // designed size; its close button ends it like "Dismiss".
  showAndThen({QStringLiteral("only this")}, [&](winErrLog* w) {
    EXPECT_NE(w, first.data());
    EXPECT_EQ(w->size(), QSize(600, 400));
    EXPECT_EQ(w->txtErr()->toPlainText(), QStringLiteral("only this\n"));
    w->close();
  });
}

TEST(ErrLogWindow, ManyLinesShownWhole) {
  QStringList lines;
  for (int i = 0; i < 100000; ++i)
    lines << QStringLiteral("item%1: Unable to change Modification Date. (Path: /x)").arg(i);
  showAndThen(lines, [&](winErrLog* w) {
    EXPECT_EQ(w->txtErr()->document()->blockCount(), 100001);  // the last line end opens an empty block
    EXPECT_EQ(w->txtErr()->document()->findBlockByNumber(99999).text(), lines.last());
    w->close();
  });
}

// The error-log window: its designed texts and layout, the messages one per
// line, reading, selecting and copying them, and both ways of closing it.
#include "run/winErrLog.h"

#include "DateWorkerSupport.h"
#include "support/TempDir.h"
#include "support/VisualOrder.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace tide;

namespace {

// Shows the messages (a list of texts, or lines as a run hands them over)
// and, once the window is up, runs `inside` on it.
template <typename Lines = QStringList>
void showAndThen(Lines messages, std::function<void(winErrLog*)> inside) {
  winErrLog* w = winErrLog::instance();
  bool ran = false;
  QTimer::singleShot(0, w, [&] {
    ran = true;
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isModal());
    inside(w);
  });
  w->ShowErrors(std::move(messages));  // returns once the window is closed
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

    // Escape leaves the log as "Dismiss" does, from the text too.
    w->txtErr()->setFocus();
    QTest::keyClick(w->txtErr(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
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
  QPointer<winErrLog> shown;
  showAndThen(lines, [&](winErrLog* w) {
    shown = w;
    EXPECT_EQ(w->txtErr()->lineCount(), 100000);
    EXPECT_EQ(w->txtErr()->line(0), lines.first());
    EXPECT_EQ(w->txtErr()->line(99999), lines.last());
    // End shows the last lines, Home the first again.
    TextLinesView* text = w->txtErr();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_End);
    EXPECT_EQ(text->firstVisibleLine(), text->verticalScrollBar()->maximum());
    EXPECT_GT(text->firstVisibleLine(), 99950);
    EXPECT_LT(text->firstVisibleLine(), 100000);
    QTest::keyClick(text, Qt::Key_PageUp);
    EXPECT_LT(text->firstVisibleLine(), text->verticalScrollBar()->maximum());
    QTest::keyClick(text, Qt::Key_Home);
    EXPECT_EQ(text->firstVisibleLine(), 0);
    w->close();
  });
  // Closed, the window is gone with its lines.
  EXPECT_TRUE(shown.isNull());
}

TEST(ErrLogWindow, LinesCanBeSelectedAndCopied) {
  const QStringList lines{QStringLiteral("alpha.txt: Unable to change Creation Date. (Path: /a)"),
                          QStringLiteral("beta.txt: Unable to change Modification Date. (Path: /b)"),
                          QStringLiteral("gamma.txt: item is NIL")};
  showAndThen(lines, [&](winErrLog* w) {
    TextLinesView* text = w->txtErr();
    text->setFocus();
    QWidget* area = text->viewport();
    const int lineHeight = text->fontMetrics().lineSpacing();
    const QPoint firstLine(6, 4 + lineHeight / 2);
    struct Case {
      const char* what;
      std::function<void()> select;
      QString expected;
    } cases[] = {
        {"Ctrl+A selects every line with its line end", [&] { QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier); },
         lines.join(u'\n') + u'\n'},
        {"a drag from the first line's start into the third line",
         [&] {
           QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, firstLine);
           QMouseEvent move(QEvent::MouseMove, QPointF(2000, 4 + 2 * lineHeight + lineHeight / 2),
                            area->mapToGlobal(QPointF(2000, 4 + 2 * lineHeight + lineHeight / 2)), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(area, &move);
           QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(2000, 4 + 2 * lineHeight + lineHeight / 2));
         },
         lines[0] + u'\n' + lines[1] + u'\n' + lines[2]},
        {"Shift+click extends from the press into the second line",
         [&] {
           QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, firstLine);
           QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(2000, 4 + lineHeight + lineHeight / 2));
         },
         lines[0] + u'\n' + lines[1]},
        {"a double click selects a word", [&] { QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, firstLine); },
         QStringLiteral("alpha.txt:")},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      QApplication::clipboard()->clear();
      c.select();
      EXPECT_EQ(text->selectedText(), c.expected);
      QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
      EXPECT_EQ(QApplication::clipboard()->text(), c.expected);
      EXPECT_TRUE(w->isVisible());  // neither key closed the window
    }
    // The text is read-only: typing changes nothing.
    QTest::keyClicks(text, "xyz");
    EXPECT_EQ(text->toPlainText(), lines.join(u'\n') + u'\n');
    w->close();
  });
}

// A path of about 4,000 characters makes a line many times taller than the
// log. Every way of stepping through the text (arrow keys, the wheel, the
// scroll bar's arrows, pages) moves by wrapped rows: each view starts no
// later than the previous one ended, so no part of the long line is skipped,
// and the last view ends with the text's end.
TEST(ErrLogWindow, ALineTallerThanTheLogIsReadRowByRow) {
  QString path = QStringLiteral("/srv");
  for (int i = 0; path.size() < 4000; ++i) path += QStringLiteral("/folder%1").arg(i, 4, 10, QChar(u'0'));
  const QStringList lines{QStringLiteral("first.txt: Unable to change Creation Date. (Path: /a)"),
                          QStringLiteral("deep.txt: Unable to change Modification Date. (Path: %1)").arg(path),
                          QStringLiteral("last.txt: item is NIL")};
  showAndThen(lines, [&](winErrLog* w) {
    TextLinesView* text = w->txtErr();
    text->setFocus();
    QWidget* area = text->viewport();
    QScrollBar* bar = text->verticalScrollBar();
    const QString all = text->toPlainText();
    // What the log shows: from its top-left corner to its bottom-right one, as a user selects it.
    const auto shownSpan = [&] {
      QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
      QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(area->width() - 1, area->height() - 1));
      const QString shown = text->selectedText();
      const qsizetype at = all.indexOf(shown);
      EXPECT_GE(at, 0);
      return std::pair<qsizetype, qsizetype>{at, at + shown.size()};
    };
    const auto wheel = [&](int angle) {
      const QPointF centre(area->width() / 2.0, area->height() / 2.0);
      QWheelEvent e(centre, area->mapToGlobal(centre), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(area, &e);
    };
    struct Case {
      const char* what;
      bool down;
      std::function<void()> step;
    } cases[] = {
        {"Down arrow key", true, [&] { QTest::keyClick(text, Qt::Key_Down); }},
        {"the wheel", true, [&] { wheel(-120); }},
        {"the scroll bar's down arrow", true, [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }},
        {"Page Down", true, [&] { QTest::keyClick(text, Qt::Key_PageDown); }},
        {"Up arrow key", false, [&] { QTest::keyClick(text, Qt::Key_Up); }},
        {"the wheel upwards", false, [&] { wheel(120); }},
        {"Page Up", false, [&] { QTest::keyClick(text, Qt::Key_PageUp); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      QTest::keyClick(text, c.down ? Qt::Key_Home : Qt::Key_End);
      auto span = shownSpan();
      if (c.down)
        EXPECT_EQ(span.first, 0);
      else
        EXPECT_EQ(all.mid(span.second).trimmed(), QString()) << "End shows the text's end";
      int steps = 0;
      for (; steps < 1000; ++steps) {
        c.step();
        const auto next = shownSpan();
        if (next == span) break;  // the end is reached
        if (c.down) {
          EXPECT_GT(next.first, span.first);
          EXPECT_LE(next.first, span.second) << "text between two views was never shown";
        } else {
          EXPECT_LT(next.first, span.first);
          EXPECT_GE(next.second, span.first) << "text between two views was never shown";
        }
        span = next;
      }
      EXPECT_GE(steps, 2);
      if (c.down)
        EXPECT_EQ(all.mid(span.second).trimmed(), QString()) << "the last view ends with the text";
      else
        EXPECT_EQ(span.first, 0);
    }

    // Copying a selection made inside the long line still gives exactly the selected text.
    QTest::keyClick(text, Qt::Key_Home);
    for (int i = 0; i < 8; ++i) QTest::keyClick(text, Qt::Key_Down);
    EXPECT_EQ(text->firstVisibleLine(), 1);
    EXPECT_GT(text->firstVisibleRow(), 0);
    const auto span = shownSpan();
    QApplication::clipboard()->clear();
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), all.mid(span.first, span.second - span.first));
    w->close();
  });
}

// The lines of a run over items whose names turn text around, are written
// right to left, leave an isolate open, close one they never opened or hold a
// line break: each line reads left to right, each name shows as it does on
// its own (one with a line break quoted, line by line), and the words after
// it keep their order. Copying gives one line per item, with the names and
// the folder as they are on disk (the quoted form where it is shown quoted).
TEST(ErrLogWindow, NamesShowAsTheyAreAndTheWordsKeepTheirOrder) {
  tide::test::TempDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString rlo(QChar(0x202E)), lri(QChar(0x2066)), pdi(QChar(0x2069));
  const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  const struct {
    QString name;
    QStringList shown;  // each part as it shows on its own, one after the other
    QString copied;
  } cases[] = {
      {rlo + "gpj.exe_invoice", {rlo + "gpj.exe_invoice"}, rlo + "gpj.exe_invoice"},
      {hebrew + ".txt", {hebrew + ".txt"}, hebrew + ".txt"},
      {QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 12.pdf"),
       {QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 12.pdf")},
       QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 12.pdf")},
      {"plain.txt", {"plain.txt"}, "plain.txt"},
      {"a" + lri + "b.txt", {"a" + lri + "b.txt"}, "a" + lri + "b.txt"},
      {"a" + pdi + "b.txt", {"a" + pdi + "b.txt"}, "a" + pdi + "b.txt"},
      {"c" + pdi + rlo + "gpj.exe", {"c" + pdi + rlo + "gpj.exe"}, "c" + pdi + rlo + "gpj.exe"},
      {"line1\nline2.txt", {"$'", "line1", "\\n", "line2.txt", "'"}, "$'line1\\nline2.txt'"},
      {hebrew + "\n" + rlo + "x.txt",
       {"$'", hebrew, "\\n", rlo + "x.txt", "'"},
       "$'" + hebrew + "\\n" + rlo + "x.txt'"},
  };
  std::vector<FileItem> items;
  for (const auto& c : cases) items.push_back(tide::test::makeFile(tmp.path() + u'/' + c.name));
  // Creation dates cannot be written here: every item gets its line.
  auto s = tide::test::snapshotOf(RunModeNormal, items);
  s->choices.date = true;
  s->choices.creationDate = true;
  s->choices.dateMode = DateModeAbsolute;
  s->choices.dates.d = tide::test::at(2001, 2, 3);
  RunState rs;
  rs.setState(StateDateRunning);
  rs.startDateRun(s);
  rs.joinWorkers();
  TextLines lines = rs.takeErrorLines();
  ASSERT_EQ(lines.size(), std::ssize(cases));
  const QString words = QStringLiteral(": Unable to change Creation Date. (Path: ") + tmp.path() + u')';

  showAndThen(std::move(lines), [&](winErrLog* w) {
    w->resize(1600, 400);  // every line on one row
    QString copied;
    for (qsizetype i = 0; i < std::ssize(cases); ++i) {
      SCOPED_TRACE(cases[i].name.toStdString());
      const std::unique_ptr<QTextLayout> layout = w->txtErr()->layoutOf(i);
      ASSERT_EQ(layout->lineCount(), 1);
      QString name;
      for (const QString& part : cases[i].shown) name += tide::test::nameAsShown(part);
      EXPECT_EQ(tide::test::visualOrder(*layout), name + tide::test::visualOrder(words, Qt::LeftToRight));
      EXPECT_EQ(layout->textOption().textDirection(), Qt::LeftToRight);
      copied += cases[i].copied + words + u'\n';
    }
    w->txtErr()->setFocus();
    QTest::keyClick(w->txtErr(), Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(w->txtErr(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), copied);
    EXPECT_EQ(QApplication::clipboard()->text().count(u'\n'), std::ssize(cases));
    EXPECT_EQ(w->txtErr()->toPlainText(), copied);
    w->close();
  });
}

// Message boxes whose text is taller than the screen, for real: each case
// starts this binary again on an offscreen screen of its own size and scale,
// where the child shows the boxes the program shows with such texts and
// checks that each box and its buttons lie inside the screen's free area,
// that its text scrolls and holds every word asked for, and that Enter and
// Escape answer as in any box. A box that fits stays the platform's own.
#include "app/App.h"
#include "platform/MessageService.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/Environment.h"
#include "setup/FileListController.h"
#include "setup/core/FolderWalker.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestApp.h"
#include "support/WhenBoxShows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tide::test {
namespace {

constexpr char kChildScreen[] = "TIDE_TEST_BOX_SCREEN";  // "small" or "large"

// What a user sees of a box: where it stands, its buttons, its words and
// whether they scroll. Read once the box is on the screen.
struct BoxSeen {
  bool shown = false;
  QRect frame;
  bool inside = false;        // the frame within the free area
  bool buttonsInside = true;  // every button whole within the box
  bool scrolls = false;       // the text in a scrolling area taller than its view
  bool wholeTextReached = false;
  bool textTakesFocus = false;  // Tab reached the text
  QString text, explanation;    // as shown, without the break opportunities added
};

QString withoutBreaks(QString s) { return s.remove(QChar(0x200B)); }

std::string where(const QRect& r) {
  return QStringLiteral("frame at %1,%2, %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

void look(QMessageBox* box, BoxSeen& seen) {
  seen.shown = QTest::qWaitForWindowExposed(box);
  const QRect free = box->screen()->availableGeometry();
  seen.frame = box->frameGeometry();
  seen.inside = free.contains(seen.frame);
  for (QAbstractButton* b : box->buttons())
    seen.buttonsInside =
        seen.buttonsInside && b->isVisible() && box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size()));
  const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  if (label) seen.text = withoutBreaks(label->text());
  if (info) seen.explanation = withoutBreaks(info->text());
  auto* area = box->findChild<QScrollArea*>();
  if (!area || !label) return;
  QScrollBar* bar = area->verticalScrollBar();
  seen.scrolls = bar->maximum() > 0 && label->isVisibleTo(area);
  // At the end of the scroll the last line of the text is in view.
  const QLabel* last = info ? info : label;
  bar->setValue(bar->maximum());
  const QPoint bottom = last->mapTo(area->viewport(), QPoint(0, last->height() - last->contentsMargins().bottom()));
  bar->setValue(0);
  const QPoint top = label->mapTo(area->viewport(), QPoint(0, 0));
  seen.wholeTextReached = top.y() >= 0 && bottom.y() <= area->viewport()->height() + 1;
}

// Shows the box through the message service, looks at it and answers with `key`.
int showAndAnswer(const std::function<int()>& show, Qt::Key key, BoxSeen& seen, bool tabFirst = false) {
  WhenBoxShows user([&](QMessageBox* box) {
    look(box, seen);
    // Tab reaches the text, where the arrow keys scroll it.
    if (tabFirst) {
      auto* area = box->findChild<QScrollArea*>();
      for (int i = 0; i < 8 && area && QApplication::focusWidget() != area; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Tab);
      seen.textTakesFocus = area && QApplication::focusWidget() == area;
    }
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == box ? focus : box, key);
    if (box->isVisible()) box->done(-1);  // the key did nothing: the test goes on
  });
  return show();
}

TEST(SmallScreenBoxChild, BoxesKeepToTheFreeArea) {
  const QString kind = qEnvironmentVariable(kChildScreen);
  if (kind.isEmpty()) GTEST_SKIP() << "run by SmallScreenBoxes with a screen of its own";
  const bool small = kind == "small";

  // 25 folders with names of 250 characters that could not be read.
  QStringList folders;
  for (int i = 0; i < 25; ++i)
    folders << QStringLiteral("/home/someone/Pictures/%1 ").arg(i, 2, 10, QChar(u'0')) + QString(246, u'p');
  const QString unreadable = FolderWalker::unreadableMessage(folders, FileListController::elideForMessage);
  {
    SCOPED_TRACE("unreadable folders");
    BoxSeen seen;
    showAndAnswer([&] { return MessageService::show(MessageRequest{.text = unreadable}); }, Qt::Key_Return, seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.inside) << where(seen.frame);
    EXPECT_TRUE(seen.buttonsInside);
    EXPECT_EQ(seen.text, unreadable);
    EXPECT_EQ(seen.scrolls, small);
    if (small) {
      EXPECT_TRUE(seen.wholeTextReached);
    }
  }

  // A settings document of 4,026 characters named on the command line that does not exist.
  const QString missing = QStringLiteral("/home/someone/") + QString(3999, u'd') + QStringLiteral("/settings.tmk");
  ASSERT_EQ(missing.size(), 4026);
  {
    SCOPED_TRACE("settings file");
    env::Overrides o;
    o.commandLine = [&] { return QStringList{QStringLiteral("Tidemarker"), missing}; };
    const env::ScopedOverrides commandLine(o);
    BoxSeen seen;
    showAndAnswer(
        [&] {
          App()->Event_OpenDocument(FileItem::fromPath(missing));
          return 0;
        },
        Qt::Key_Escape, seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.inside) << where(seen.frame);
    EXPECT_TRUE(seen.buttonsInside);
    EXPECT_EQ(seen.text, "Error opening settings file.\n\n" + isolated(missing) + " does not exist.");
    if (small) {
      EXPECT_TRUE(seen.scrolls);
      EXPECT_TRUE(seen.wholeTextReached);
    }
  }

  // A text and an explanation of many lines, OK by default and Cancel on
  // Escape: both keys answer as they do in any box, also from the text.
  QStringList many;
  for (int i = 0; i < 40; ++i) many << QStringLiteral("Line %1 of a long text.").arg(i);
  const MessageRequest twoParts{.text = many.join(u'\n'),
                                .explanation = many.join(u'\n'),
                                .buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")},
                                .defaultButton = 0,
                                .cancelButton = 1,
                                .icon = MessageIcon::Caution};
  const struct {
    Qt::Key key;
    bool tabFirst;
    int answer;
  } keys[] = {{Qt::Key_Return, false, 0}, {Qt::Key_Escape, false, 1}, {Qt::Key_Return, true, 0}};
  for (const auto& k : keys) {
    SCOPED_TRACE(testing::Message() << "text and explanation, key " << k.key << (k.tabFirst ? " after Tab" : ""));
    BoxSeen seen;
    EXPECT_EQ(showAndAnswer([&] { return MessageService::show(twoParts); }, k.key, seen, k.tabFirst), k.answer);
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.inside) << where(seen.frame);
    EXPECT_TRUE(seen.buttonsInside);
    EXPECT_EQ(seen.text, twoParts.text);
    EXPECT_EQ(seen.explanation, twoParts.explanation);
    EXPECT_TRUE(seen.scrolls);
    EXPECT_TRUE(seen.wholeTextReached);
    EXPECT_EQ(seen.textTakesFocus, k.tabFirst);
  }

  // A box that fits is the platform's own, its text where the platform puts it.
  bool own = false;
  WhenBoxShows user([&](QMessageBox* box) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    own = box->findChild<QScrollArea*>() == nullptr &&
          box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->parentWidget() == box;
    box->buttons().value(0)->click();
  });
  MessageService::inform(QStringLiteral("Please select item(s) first"));
  EXPECT_TRUE(own);
}

// The screens' free areas, in the program's own (device-independent) pixels.
TEST(SmallScreenBoxes, BoxesKeepToTheFreeAreaOfTheScreen) {
  const ChildScreen screens[] = {
      {"1024 x 600 under a 24 px panel", 1024, 576, 1.0, "small"},
      {"800 x 600", 800, 600, 1.0, "small"},
      {"1366 x 768 under a 32 px panel at 125 %", 1093, 589, 1.25, "small"},
      {"1920 x 1080 under a 48 px panel at 200 %", 960, 516, 2.0, "small"},
      {"1920 x 1080", 1920, 1080, 1.0, "large"},
  };
  TempDir dir;
  expectChildTestPassesOnScreens("SmallScreenBoxChild.BoxesKeepToTheFreeArea", kChildScreen, screens, dir.path());
}

}  // namespace
}  // namespace tide::test

// The Caution box before a run, as the one message service shows it for
// real (offscreen): names whose words are wider than the box can be.
#include "platform/MessageService.h"
#include "run/core/RunModes.h"
#include "run/core/RunRules.h"
#include "support/VisualOrder.h"
#include "support/WhenBoxShows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace tide::test {
namespace {

// The Caution box before a run of one item shows that item's whole name, its
// end included, for names of any length and script; a name that fits keeps
// exactly the text asked for.
TEST(CautionBox, CautionBoxShowsTheWholeNameWhateverItsLength) {
  const struct {
    const char* what;
    QString name;
    bool fitsOnALine;
  } cases[] = {
      {"a short name", QStringLiteral("holiday.jpg"), true},
      {"249 characters without a blank", QString(245, u'a') + QStringLiteral(".txt"), false},
      {"without a blank, letters of two code units and combining marks",
       QString::fromUtf8("\xF0\x9D\x90\x80").repeated(40) + QString::fromUtf8("e\xCC\x81").repeated(60) + ".pdf",
       false},
      {"a long name with blanks and one long part",
       QStringLiteral("my photos ") + QString(200, u'x') + QStringLiteral(" final.png"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = confirmationText(RunModeNormal, true, true, 1, c.name);
    QString shown;
    bool fits = false;
    bool answered = false;
    WhenBoxShows user([&](QMessageBox* box) {
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (label) {
        shown = label->text();
        const QRect room = label->contentsRect();
        const QRect laidOut =
            QFontMetrics(label->font()).boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, shown);
        const QRect onScreen = box->screen()->availableGeometry();
        fits = laidOut.width() <= room.width() && laidOut.height() <= room.height() &&
               box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())) &&
               box->width() <= onScreen.width();
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "Cancel") b->click();
      answered = true;
    });
    EXPECT_FALSE(MessageService::confirm(text));
    ASSERT_TRUE(answered);
    EXPECT_TRUE(fits) << shown.size();
    // Only break opportunities were added: the name is there whole, to its closing quote.
    QString withoutBreaks = shown;
    withoutBreaks.remove(QChar(0x200B));
    EXPECT_EQ(withoutBreaks, text);
    EXPECT_EQ(shown == text, c.fitsOnALine);
  }
}

// A name that turns text around, is written right to left or closes an
// isolate it never opened shows in the Caution box as it does on its own, and
// the sentence's words around it keep their order, laid out left to right or
// in the direction of the text's first letter. A name holding a line break
// keeps the sentence on its line: it shows quoted, its break as \n.
TEST(CautionBox, NamesThatTurnTextAroundShowAsTheyAre) {
  const QString rlo(QChar(0x202E)), pdi(QChar(0x2069));
  const struct {
    QString name;
    QStringList parts;  // each shows as it shows on its own, one after the other
  } names[] = {
      {rlo + QStringLiteral("gpj.exe_invoice"), {rlo + QStringLiteral("gpj.exe_invoice")}},
      {QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2024.txt"),
       {QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 2024.txt")}},
      {QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1.pdf"),
       {QString::fromUtf8("\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1.pdf")}},
      {"a" + pdi + rlo + "gpj.exe", {"a" + pdi + rlo + "gpj.exe"}},
      {"line1\n" + rlo + "line2.txt", {"$'", "line1", "\\n", rlo + "line2.txt", "'"}},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name.toStdString());
    const QString text = confirmationText(RunModeNormal, true, false, 1, n.name);
    QString shown;
    WhenBoxShows user([&](QMessageBox* box) {
      if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) shown = label->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "Cancel") b->click();
    });
    EXPECT_FALSE(MessageService::confirm(text));
    EXPECT_EQ(shown, text);
    const QStringList lines = shown.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    QString nameShown;
    for (const QString& part : n.parts) nameShown += nameAsShown(part);
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::LayoutDirectionAuto}) {
      EXPECT_EQ(visualOrder(lines[2], direction),
                visualOrder(QStringLiteral("You are about to change the creation date of \""), Qt::LeftToRight) +
                    nameShown + visualOrder(QStringLiteral("\". "), Qt::LeftToRight));
    }
  }
}

}  // namespace
}  // namespace tide::test

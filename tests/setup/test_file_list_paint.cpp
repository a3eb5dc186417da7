// Pixels of file list rows painted by the delegate onto an offscreen image:
// stripes, separators, the selection gradient in its four colour sets, the
// icon slot and text offset by level, and the text style of each kind.
#include "setup/FileListDelegate.h"

#include "platform/Desktop.h"
#include "setup/core/FileListModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>
#include <optional>

namespace tide::test {
namespace {

constexpr int kW = 200;
constexpr int kH = 18;
constexpr QRgb kBase = 0xFFFFFFFF;

QColor iconColour(FileListDelegate::IconKind k) {
  switch (k) {
    case FileListDelegate::IconKind::Folder:
      return QColor(0xFF0000);
    case FileListDelegate::IconKind::FolderAlias:
      return QColor(0x00FF00);
    case FileListDelegate::IconKind::File:
      return QColor(0x0000FF);
    case FileListDelegate::IconKind::FileAlias:
      return QColor(0xFFFF00);
  }
  return {};
}

struct Painter {
  FileListModel model;
  FileListDelegate delegate;
  bool dark = false;
  std::optional<desktop::ScopedOverrides> darkMode;

  Painter() {
    delegate.setIconSource([](FileListDelegate::IconKind k, qreal) {
      QPixmap pm(16, 16);
      pm.fill(iconColour(k));
      return pm;
    });
    desktop::Overrides o;
    o.darkMode = [this] { return dark; };
    darkMode.emplace(o);
  }

  void addRow(const QString& name, int level, uint8_t flags) {
    FileListRow r;
    r.item = FileItem::fromPath("/x/" + name);
    r.level = level;
    r.flags = flags;
    std::vector<FileListRow> rows{r};
    model.appendRows(std::move(rows));
  }

  // Paints one cell of `row`, `column` into a fresh white image of kW x kH.
  QImage cell(int row, int column, bool selected, bool active = true) {
    QImage img(kW, kH, QImage::Format_ARGB32);
    img.fill(kBase);
    QPainter p(&img);
    QStyleOptionViewItem opt;
    opt.rect = QRect(0, 0, kW, kH);
    opt.state = QStyle::State_Enabled;
    if (selected) opt.state |= QStyle::State_Selected;
    if (active) opt.state |= QStyle::State_Active;
    opt.palette = QApplication::palette();
    opt.palette.setColor(QPalette::Text, Qt::black);
    opt.palette.setColor(QPalette::HighlightedText, Qt::white);
    QFont f("DejaVu Sans", 9);
    f.setStyleStrategy(QFont::NoAntialias);
    opt.font = f;
    delegate.paint(&p, opt, model.index(row, column));
    p.end();
    return img;
  }
};

QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// Leftmost x of a pixel of the given colour in rows 2..15, or -1.
int leftmostInk(const QImage& img, QRgb colour, int fromX = 0) {
  for (int x = fromX; x < img.width(); ++x)
    for (int y = 2; y < kH - 2; ++y)
      if (rgb(img, x, y) == colour) return x;
  return -1;
}

TEST(FileListPaint, BackgroundsStripesAndSeparatorsInLightAndDark) {
  struct Case {
    const char* name;
    bool dark = false;
    int row = 0;
    int column;
    QRgb fill;       // at (100, 9), away from text in date cells without dates
    QRgb rightEdge;  // at (kW - 1, 9)
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "even row, name column: stripe and separator", .column = 1, .fill = 0xECF3FE, .rightEdge = 0xD9D9D9},
      {.name = "odd row: the list's own background", .row = 1, .column = 1, .fill = 0xFFFFFF, .rightEdge = 0xD9D9D9},
      {.name = "last column: no separator", .column = 2, .fill = 0xECF3FE, .rightEdge = 0xECF3FE},
      {.name = "dark stripe and separator", .dark = true, .row = 2, .column = 1, .fill = 0x252525,
       .rightEdge = 0x444444},
      {.name = "dark odd row, last column", .dark = true, .row = 1, .column = 2, .fill = 0xFFFFFF,
       .rightEdge = 0xFFFFFF},
  };
  // clang-format on
  Painter p;
  for (int i = 0; i < 3; ++i) p.addRow(QStringLiteral("n%1").arg(i), 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.dark = c.dark;
    const QImage img = p.cell(c.row, c.column, false);
    EXPECT_EQ(rgb(img, 100, 9), c.fill);
    EXPECT_EQ(rgb(img, kW - 1, 0), c.rightEdge);
    EXPECT_EQ(rgb(img, kW - 1, kH - 1), c.rightEdge);
    EXPECT_EQ(rgb(img, kW - 2, 9), c.fill);
  }
}

TEST(FileListPaint, SelectedRowsShowTheGradientOfTheirColourSet) {
  struct Case {
    const char* name;
    bool dark = false;
    bool active = false;
    QRgb y0, y1, y9, y17;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {.name = "light, active", .active = true, .y0 = 0x4580C8, .y1 = 0x588FD2, .y9 = 0x3873BF, .y17 = 0x1856AB},
      {.name = "light, inactive", .y0 = 0x979797, .y1 = 0xB1B1B1, .y9 = 0x9E9E9E, .y17 = 0x8B8B8B},
      {.name = "dark, active", .dark = true, .active = true, .y0 = 0x234064, .y1 = 0x2C4768, .y9 = 0x1C395F,
       .y17 = 0x0C2A56},
      {.name = "dark, inactive", .dark = true, .y0 = 0x4B4B4B, .y1 = 0x585858, .y9 = 0x4F4F4F, .y17 = 0x464646},
  };
  // clang-format on
  Painter p;
  p.addRow("a", 0, 0);
  p.addRow("b", 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.dark = c.dark;
    for (int row : {0, 1}) {
      for (int column : {1, 2}) {  // no stripe, no separator: the gradient covers the cell
        const QImage img = p.cell(row, column, true, c.active);
        for (int x : {0, 100, kW - 1}) {
          EXPECT_EQ(rgb(img, x, 0), c.y0);
          EXPECT_EQ(rgb(img, x, 1), c.y1);
          EXPECT_EQ(rgb(img, x, 9), c.y9);
          EXPECT_EQ(rgb(img, x, 17), c.y17);
        }
      }
    }
  }
}

TEST(FileListPaint, IconAndTextSitAtTheirLevelOffsets) {
  Painter p;
  p.addRow(".hidden", 2, FileListRow::Hidden);
  p.addRow("top", 0, 0);
  // Level 2: icon covers x 32..47, y 1..16; text begins at x 53.
  const QImage img = p.cell(0, 0, false);
  const QRgb blue = 0x0000FF;
  EXPECT_EQ(rgb(img, 32, 1), blue);
  EXPECT_EQ(rgb(img, 47, 16), blue);
  EXPECT_NE(rgb(img, 31, 1), blue);
  EXPECT_NE(rgb(img, 48, 1), blue);
  EXPECT_NE(rgb(img, 32, 0), blue);
  EXPECT_NE(rgb(img, 32, 17), blue);
  // Grey text while not selected, starting at the offset (a glyph's bearing at most 2 px).
  const int ink = leftmostInk(img, 0x7F7F7F);
  EXPECT_GE(ink, 53);
  EXPECT_LE(ink, 55);
  EXPECT_EQ(leftmostInk(img, 0x000000), -1);
  // Selected: the normal (selected) text colour, no grey.
  const QImage sel = p.cell(0, 0, true);
  EXPECT_EQ(leftmostInk(sel, 0x7F7F7F), -1);
  const int white = leftmostInk(sel, 0xFFFFFF);
  EXPECT_GE(white, 53);
  EXPECT_LE(white, 55);
  // Level 0: icon at x 0, text at 21.
  const QImage top = p.cell(1, 0, false);
  EXPECT_EQ(rgb(top, 0, 1), blue);
  EXPECT_EQ(rgb(top, 15, 16), blue);
  const int topInk = leftmostInk(top, 0x000000);
  EXPECT_GE(topInk, 21);
  EXPECT_LE(topInk, 23);
}

TEST(FileListPaint, EachKindHasItsIconAndTextStyle) {
  Painter p;
  const QString name = "Holiday pictures";
  p.addRow(name, 0, 0);                                               // file
  p.addRow(name, 0, FileListRow::Folder);                             // folder
  p.addRow(name, 0, FileListRow::Alias);                              // alias of a file
  p.addRow(name, 0, FileListRow::Alias | FileListRow::TargetFolder);  // alias of a folder
  std::vector<QImage> imgs;
  // Rows 1 and 3 are odd: the same white background for all, compared as one.
  for (int r = 0; r < 4; ++r) imgs.push_back(p.cell(r, 0, true));
  EXPECT_EQ(rgb(imgs[0], 5, 5), 0x0000FFu);
  EXPECT_EQ(rgb(imgs[1], 5, 5), 0xFF0000u);
  EXPECT_EQ(rgb(imgs[2], 5, 5), 0xFFFF00u);
  EXPECT_EQ(rgb(imgs[3], 5, 5), 0x00FF00u);

  // The text of each row against the same text drawn in the expected style.
  auto expected = [&](bool bold, bool italic) {
    QImage img = p.cell(0, 0, true);
    QPainter q(&img);
    QFont f("DejaVu Sans", 9);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setBold(bold);
    f.setItalic(italic);
    // Repaint the text area with the gradient, then the text in that style.
    QImage gradient = p.cell(0, 1, true);
    q.drawImage(QRect(21, 0, kW - 21, kH), gradient, QRect(21, 0, kW - 21, kH));
    q.setFont(f);
    q.setPen(Qt::white);
    q.drawText(QRect(21, 0, kW - 21, kH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    q.end();
    return img.copy(21, 0, kW - 21, kH);
  };
  EXPECT_EQ(imgs[0].copy(21, 0, kW - 21, kH), expected(false, false));
  EXPECT_EQ(imgs[1].copy(21, 0, kW - 21, kH), expected(true, false));
  EXPECT_EQ(imgs[2].copy(21, 0, kW - 21, kH), expected(false, true));
  EXPECT_EQ(imgs[3].copy(21, 0, kW - 21, kH), expected(false, true));  // italic, not bold
  EXPECT_NE(expected(true, false), expected(false, false));
  EXPECT_NE(expected(false, true), expected(false, false));
}

TEST(FileListPaint, DateColumnsShowTheStoredDatesFromFivePixelsIn) {
  Painter p;
  FileListRow r;
  r.item = FileItem::fromPath("/x/f");
  r.modification = DateValue::fromFields(2024, 3, 7, 18, 5, 9).wholeSeconds();
  std::vector<FileListRow> rows{r};
  p.model.appendRows(std::move(rows));
  EXPECT_EQ(p.model.data(p.model.index(0, 1)).toString(), "2024-03-07 18:05:09");
  EXPECT_EQ(p.model.data(p.model.index(0, 2)).toString(), "");  // no creation date known
  const QImage img = p.cell(0, 1, true);
  const int ink = leftmostInk(img, 0xFFFFFF);
  EXPECT_GE(ink, 5);
  EXPECT_LE(ink, 7);
}

}  // namespace
}  // namespace tide::test

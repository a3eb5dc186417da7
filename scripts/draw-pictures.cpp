// Draws the program's own pictures into resources/ as "name.png", "name@2x.png"
// and "name@3x.png", and the settings document's icon as "DocIcon0.ico" (one
// PNG picture per size). Everything is vector drawing, so each scale is sharp.
// Built with the program as the target "draw-pictures" (CMake option TIDE_TOOLS);
// run it from the repository root:
//   build/asan/draw-pictures resources
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// Shared colours: the outline of pages and calendars, and the folder's front fill, back fill and
// lines.
const QColor kOutline(0x6b, 0x6b, 0x6b);
const QColor kFolderFill(0xf0, 0xc0, 0x50);
const QColor kFolderBack(0xd9, 0xa2, 0x35);
const QColor kFolderLine(0xa8, 0x77, 0x1c);

// Draws the page with a folded corner in 16 design units; the .5 coordinates centre 1-unit
// outlines on pixels at 16 pixels, and dx shifts the whole page sideways to leave room for a
// badge.
void page(QPainter& p, qreal dx = 0) {
  QPainterPath body;
  body.moveTo(2.5 + dx, 0.5);
  body.lineTo(9.5 + dx, 0.5);
  body.lineTo(13.5 + dx, 4.5);
  body.lineTo(13.5 + dx, 15.5);
  body.lineTo(2.5 + dx, 15.5);
  body.closeSubpath();
  QLinearGradient g(0, 0, 0, 16);
  g.setColorAt(0, QColor(0xff, 0xff, 0xff));
  g.setColorAt(1, QColor(0xee, 0xf0, 0xf4));
  p.setBrush(g);
  p.setPen(QPen(kOutline, 1));
  p.drawPath(body);
  // The fold is drawn after the body so it lies on top; its open path is still filled, as QPainter
  // fills a path as if it were closed.
  QPainterPath fold;
  fold.moveTo(9.5 + dx, 0.5);
  fold.lineTo(9.5 + dx, 4.5);
  fold.lineTo(13.5 + dx, 4.5);
  p.setBrush(QColor(0xdd, 0xdf, 0xe4));
  p.drawPath(fold);
}

// The back with its tab is drawn first and the front flap over it, which hides the back's lower
// part.
void folderShape(QPainter& p) {
  QPainterPath back;
  back.moveTo(0.5, 3.5);
  back.lineTo(5.5, 3.5);
  back.lineTo(7, 5);
  back.lineTo(15.5, 5);
  back.lineTo(15.5, 13.5);
  back.lineTo(0.5, 13.5);
  back.closeSubpath();
  p.setPen(QPen(kFolderLine, 1));
  p.setBrush(kFolderBack);
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(0.5, 13.5);
  front.lineTo(2, 7.5);
  front.lineTo(15.5, 7.5);
  front.lineTo(15.5, 13.5);
  front.closeSubpath();
  QLinearGradient g(0, 7, 0, 14);
  g.setColorAt(0, kFolderFill.lighter(112));
  g.setColorAt(1, kFolderFill);
  p.setBrush(g);
  p.drawPath(front);
}

// A small white badge with a curved arrow: the mark of a link.
void aliasBadge(QPainter& p) {
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0.5, 8.5, 7, 7), 1, 1);
  QPainterPath arrow;
  arrow.moveTo(2.2, 14.2);
  arrow.cubicTo(2.2, 11.4, 3.6, 10.6, 5.6, 10.6);
  p.setPen(QPen(QColor(0x1a, 0x1a, 0x1a), 1.2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  QPainterPath head;
  head.moveTo(4.6, 9.2);
  head.lineTo(6.9, 10.6);
  head.lineTo(4.6, 12.0);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1a, 0x1a, 0x1a));
  p.drawPath(head);
}

// A round badge with a plus, centred at (12, 12) in the lower right; the gradient's centre sits up
// and left of the circle's.
void plusBadge(QPainter& p) {
  QRadialGradient g(QPointF(11.2, 10.8), 5);
  g.setColorAt(0, QColor(0x7c, 0xd6, 0x5a));
  g.setColorAt(1, QColor(0x2f, 0x8f, 0x22));
  p.setPen(QPen(QColor(0x24, 0x6e, 0x1a), 0.8));
  p.setBrush(g);
  p.drawEllipse(QPointF(12, 12), 3.7, 3.7);
  p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(12, 9.9), QPointF(12, 14.1));
  p.drawLine(QPointF(9.9, 12), QPointF(14.1, 12));
}

void crossIcon(QPainter& p) {
  QRadialGradient g(QPointF(6.5, 6), 8);
  g.setColorAt(0, QColor(0xf2, 0x6b, 0x5b));
  g.setColorAt(1, QColor(0xc0, 0x1e, 0x12));
  p.setPen(QPen(QColor(0x9a, 0x16, 0x0c), 0.8));
  p.setBrush(g);
  p.drawEllipse(QPointF(8, 8), 7, 7);
  p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
  p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
}

// Measures everything in u, a fourteenth of the rectangle's width, so one design serves the
// 13-unit page of calendar_edit (u about 0.93) and the 38-unit page of the program icon (u about
// 2.71).
void calendarPage(QPainter& p, const QRectF& r) {
  const qreal u = r.width() / 14.0;
  p.setPen(QPen(kOutline, u));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, u, u);
  QRectF head(r.left(), r.top(), r.width(), 3.5 * u);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd2, 0x3a, 0x2e));
  QPainterPath hp;
  hp.addRoundedRect(head, u, u);
  p.drawPath(hp);
  p.setBrush(QColor(0x9a, 0xa4, 0xb2));
  // Four columns step 3u from 1.6u and three rows step 2.8u from 5u, so the last cell ends at
  // 12.4u across and 12.2u down, inside the page.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      p.drawRect(QRectF(r.left() + (1.6 + col * 3) * u, r.top() + (5 + row * 2.8) * u, 1.8 * u, 1.6 * u));
}

void calendarEdit(QPainter& p) {
  calendarPage(p, QRectF(0.5, 1.5, 13, 13));
  // A pencil across the lower right corner.
  p.save();
  // The pencil is drawn upright in a frame moved to (11.5, 11.5) and turned 45 degrees; save and
  // restore keep the turn out of later drawing.
  p.translate(11.5, 11.5);
  p.rotate(45);
  p.setPen(QPen(QColor(0x5a, 0x3d, 0x12), 0.6));
  p.setBrush(QColor(0xf5, 0xb9, 0x2e));
  p.drawRect(QRectF(-1.3, -6, 2.6, 7.2));
  QPainterPath tip;
  tip.moveTo(-1.3, 1.2);
  tip.lineTo(1.3, 1.2);
  tip.lineTo(0, 3.8);
  tip.closeSubpath();
  p.setBrush(QColor(0xf3, 0xd9, 0xa8));
  p.drawPath(tip);
  p.restore();
}

// The program icon: a calendar page over a tide, on a rounded blue tile (64 units).
void appIcon(QPainter& p) {
  QLinearGradient bg(0, 0, 0, 64);
  bg.setColorAt(0, QColor(0x3f, 0x8e, 0xd8));
  bg.setColorAt(1, QColor(0x14, 0x4c, 0x95));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  calendarPage(p, QRectF(13, 9, 38, 38));
  // Two waves across the lower part: the tide marks.
  for (int i = 0; i < 2; ++i) {
    const qreal y = 46 + i * 7;
    QPainterPath wave;
    wave.moveTo(6, y);
    // Four cubic segments of 13 units each end at x = 19, 32, 45 and 58, their control points 5
    // above and 5 below the line, so each wave stays inside the tile's span from 2 to 62.
    for (int k = 0; k < 4; ++k) wave.cubicTo(10 + k * 13, y - 5, 14 + k * 13, y + 5, 19 + k * 13, y);
    p.setPen(QPen(i == 0 ? QColor(0xe6, 0xf4, 0xff) : QColor(0x9c, 0xd3, 0xff), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
  }
}

void write(const QString& dir, const QString& name, int logical, const std::function<void(QPainter&)>& draw,
           qreal designUnits) {
  static const char* const suffixes[3] = {".png", "@2x.png", "@3x.png"};
  for (int scale = 1; scale <= 3; ++scale) {
    // Each scale gets its own image of logical times scale pixels and maps design units onto it:
    // SplashIcon, 128 logical over 64 units, gives a 384-pixel @3x image at a factor of 6.
    QImage img(logical * scale, logical * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(logical * scale / designUnits, logical * scale / designUnits);
    draw(p);
    p.end();
    const QString path = dir + "/" + name + suffixes[scale - 1];
    // A failed save is reported and the other scales are still written.
    if (!img.save(path, "PNG")) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
}

// The settings document: a page with the program's tide marks across it (64 units).
void docIcon(QPainter& p) {
  QPainterPath body;
  body.moveTo(10.5, 2.5);
  body.lineTo(40.5, 2.5);
  body.lineTo(55.5, 17.5);
  body.lineTo(55.5, 61.5);
  body.lineTo(10.5, 61.5);
  body.closeSubpath();
  QLinearGradient g(0, 0, 0, 64);
  g.setColorAt(0, QColor(0xff, 0xff, 0xff));
  g.setColorAt(1, QColor(0xe8, 0xec, 0xf2));
  p.setBrush(g);
  p.setPen(QPen(kOutline, 2));
  p.drawPath(body);
  QPainterPath fold;
  fold.moveTo(40.5, 2.5);
  fold.lineTo(40.5, 17.5);
  fold.lineTo(55.5, 17.5);
  p.setBrush(QColor(0xdd, 0xdf, 0xe4));
  p.drawPath(fold);
  // The tile of the program icon, small, with its two waves.
  QLinearGradient bg(0, 26, 0, 56);
  bg.setColorAt(0, QColor(0x3f, 0x8e, 0xd8));
  bg.setColorAt(1, QColor(0x14, 0x4c, 0x95));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(17, 26, 32, 30), 6, 6);
  for (int i = 0; i < 2; ++i) {
    const qreal y = 37 + i * 9;
    QPainterPath wave;
    wave.moveTo(21, y);
    // Three segments of 8 units from x = 21 end at 29, 37 and 45, inside the small tile's span
    // from 17 to 49.
    for (int k = 0; k < 3; ++k) wave.cubicTo(23 + k * 8, y - 4, 26 + k * 8, y + 4, 29 + k * 8, y);
    p.setPen(QPen(i == 0 ? QColor(0xe6, 0xf4, 0xff) : QColor(0x9c, 0xd3, 0xff), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
  }
}

// Little-endian writers for the icon file: put16 puts the low byte first, and put32 the low 16
// bits first.
void put16(QByteArray& b, int v) {
  b.append(char(v & 0xff));
  b.append(char((v >> 8) & 0xff));
}
void put32(QByteArray& b, qint64 v) {
  put16(b, int(v & 0xffff));
  put16(b, int((v >> 16) & 0xffff));
}

// An icon file whose pictures are PNG, as icon files have allowed since Windows Vista.
void writeIcon(const QString& path, const std::function<void(QPainter&)>& draw, qreal designUnits) {
  // Each size is drawn afresh and kept as PNG bytes, in the order of sizes that the directory
  // below reads back by index.
  static const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  QList<QByteArray> pngs;
  for (int size : sizes) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / designUnits, size / designUnits);
    draw(p);
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    pngs.append(png);
  }
  QByteArray ico;
  // The 6-byte header: a reserved zero, type 1 for icon, then the picture count.
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, int(pngs.size()));
  // Pictures start after the header and one 16-byte entry each; with 7 sizes the first PNG is at
  // byte 6 + 112 = 118.
  qint64 offset = 6 + 16 * pngs.size();
  for (qsizetype i = 0; i < pngs.size(); ++i) {
    const int size = sizes[i];
    // Width and height are one byte each, so 256 is written as 0, which the icon format reads as
    // 256.
    ico.append(char(size >= 256 ? 0 : size));
    ico.append(char(size >= 256 ? 0 : size));
    // Then a zero colour count and reserved byte, one plane, 32 bits per pixel, the PNG's length
    // and its offset.
    ico.append('\0');
    ico.append('\0');
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, pngs[i].size());
    put32(ico, offset);
    offset += pngs[i].size();
  }
  // The PNGs follow in entry order, so each recorded offset lands on its picture.
  for (const QByteArray& png : pngs) ico += png;
  QFile file(path);
  // Open, full write and flush are all checked; any failure is only reported.
  if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size() || !file.flush())
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The folder is the first argument, else resources under the working folder; mkpath makes it
  // with any missing parents.
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources");
  QDir().mkpath(dir);
  // clang-format off
  write(dir, "page_white", 16, [](QPainter& p) { page(p); }, 16);
  // The alias badge sits at the lower left and the plus badge at the lower right, so the page
  // moves one unit away from each.
  write(dir, "page_white_alias", 16, [](QPainter& p) { page(p, 1); aliasBadge(p); }, 16);
  write(dir, "page_white_add", 16, [](QPainter& p) { page(p, -1); plusBadge(p); }, 16);
  write(dir, "folder", 16, [](QPainter& p) { folderShape(p); }, 16);
  write(dir, "folder_alias", 16, [](QPainter& p) { folderShape(p); aliasBadge(p); }, 16);
  write(dir, "folder_add", 16, [](QPainter& p) { folderShape(p); plusBadge(p); }, 16);
  write(dir, "cross", 16, [](QPainter& p) { crossIcon(p); }, 16);
  write(dir, "calendar_edit", 16, [](QPainter& p) { calendarEdit(p); }, 16);
  // AboutIcon and SplashIcon are the same 64-unit drawing at 64 and 128 logical pixels.
  write(dir, "AboutIcon", 64, [](QPainter& p) { appIcon(p); }, 64);
  write(dir, "SplashIcon", 128, [](QPainter& p) { appIcon(p); }, 64);
  // clang-format on
  writeIcon(
      dir + "/DocIcon0.ico", [](QPainter& p) { docIcon(p); }, 64);
  return 0;
}

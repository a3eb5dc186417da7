#include "controls/iCalMiniCalendar.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "controls/core/TideColor.h"
#include "controls/core/PixelString.h"
#include "platform/core/Environment.h"
#include "platform/core/TextNumber.h"

namespace tide {

namespace {

// The calendar's ten pictures, kept as pixel strings (see PixelString.h).
const char* const kPixelStrings[iCalMiniCalendar::PictureCount] = {
    // headerbgpic: the header's light blue-grey gradient
    "1|36|234236241,233235240,230234239,230234239,230232237,228231237,226231236,225230236,224229235,223227235,"
    "222226234,220225232,220225232,219224231,217223230,217223230,216221229,214220229,213219228,214220229,"
    "214220229,214220229,213219228,213219228,213219228,214220229,213219228,213219228,214220229,212218226,"
    "213219228,213219228,212218226,212218226,212218226,211216225",
    // hilightpic: the selected day's blue gradient
    "1|25|067086131,150200246,097173241,088166240,078162238,068156237,058152237,047146236,035139235,022136233,"
    "016129231,015125231,013112227,011097224,011098224,011098224,011098224,011098224,011098224,011098224,"
    "011098224,011098224,011098224,011098224,063083131",
    // shadowleft
    "4|1|055076106,072100141,074107150,079110159",
    // shadowright
    "4|1|078111156,074106150,069096136,074092118",
    // shadowtop
    "1|4|030042057,044060083,066093130,080116162",
    // shadowbottom
    "1|4|082117164,080111157,074104147,065091129",
    // shadowUL
    "4|4|026034046,028038051,029040054,029040055,033045063,039053073,040056076,042058081,045063088,057080114,"
    "061088124,063091126,054076106,071100140,075108150,079110159",
    // shadowUR
    "4|4|029040055,028039052,028037051,052061074,042058081,040055076,038052071,059069088,063090127,061085121,"
    "056079112,068082106,077110156,074106150,070097136,074092118",
    // shadowLL
    "4|4|055077108,071101141,075109152,080112160,054075104,068097137,071104145,075109154,049069098,064091127,"
    "068097137,071101141,047064090,058081115,061087122,063090126",
    // shadowLR
    "4|4|079112158,074107151,070098137,074093119,075108151,071103144,066093133,073090117,070101141,067095135,"
    "063087123,071087113,063089125,061086120,057079112,069082106",
};

constexpr uint32_t kBackground = 0xC6CAD2;
constexpr uint32_t kEngraved = 0xF6F6F6;
constexpr uint32_t kTitle = 0x424242;
constexpr uint32_t kGridDark = 0xA1ABBA;
constexpr uint32_t kGridLightV = 0xD8D9DF;
constexpr uint32_t kGridLightH = 0xD6D6DD;
constexpr uint32_t kPrevCell = 0xD9DDE4;
constexpr uint32_t kNextCell = 0xD0D4DB;
constexpr uint32_t kOtherNumber = 0xB3B3B3;
constexpr uint32_t kDayNumber = 0x4E4E4E;
constexpr uint32_t kMarkedNumber = 0xFFFFFF;
constexpr uint32_t kCurrentBlock = 0x597299;
constexpr uint32_t kSelTop = 0x596994;
constexpr uint32_t kSelLeft = 0x566590;
constexpr uint32_t kSelRight = 0x687496;
constexpr uint32_t kSelBottom = 0x546592;
constexpr uint32_t kArrow = 0x4E4E4E;
constexpr uint32_t kBorder = 0xABABAB;

constexpr int64_t kTextSizeDays = 14;

// Integer part of a position (all such values are positive in a laid-out calendar).
int64_t ipart(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -1e12, 1e12));
}

// The index a press falls on: ceiling of pos / size, clamped to 0..max.
int64_t cellIndex(double pos, double size, int64_t max) {
  if (!(size > 0)) return 0;
  const double v = std::ceil(pos / size);
  if (!std::isfinite(v) || v < 0) return 0;
  if (v > double(max)) return max;
  return static_cast<int64_t>(v);
}

}  // namespace

CalendarDay CalendarDay::today() {
  int64_t secs = 0;
  int64_t nanos = 0;
  env::wallClock(secs, nanos);
  const QDate d = QDateTime::fromSecsSinceEpoch(secs).toLocalTime().date();
  return {d.year(), d.month(), d.day()};
}

iCalMiniCalendar::iCalMiniCalendar(QWidget* parent) : QWidget(parent) {
  months = QStringList(14, QString());
  // The date picker's only keyboard stop is its Cancel button.
  setFocusPolicy(Qt::NoFocus);
}

void iCalMiniCalendar::open() {
  if (opened_) return;
  opened_ = true;
  Event_Open();
}

void iCalMiniCalendar::showEvent(QShowEvent* event) {
  open();
  QWidget::showEvent(event);
}

void iCalMiniCalendar::Event_Open() {
  if (!CurrentDate) CurrentDate = CalendarDay::today();
  loadpics();
  currentmonth = std::clamp<int64_t>(CurrentDate->month, 1, 12);
  currentyear = CurrentDate->year;
  months = QStringLiteral(",January,February,March,April,May,June,July,August,September,October,November,December")
               .split(u',');
  if (FontAvailable(QStringLiteral("Helvetica Neue")))
    textfont = QStringLiteral("Helvetica Neue");
  else if (FontAvailable(QStringLiteral("Helvetica")))
    textfont = QStringLiteral("Helvetica");
  else
    textfont = QStringLiteral("System");
  // A press may come before the first paint: the geometry and the day table
  // are there from the opening on, not only after a paint.
  computeGeometry(width(), height());
  dategrid = monthDateGrid(currentmonth, currentyear, mondaystart);
}

void iCalMiniCalendar::computeGeometry(int w, int h) {
  int64_t hb = int64_t(pics_[HeaderBg].height()) + 1;
  // Six steps always reach a multiple of 6, whatever the height.
  for (int i = 0; i < 6 && (int64_t(h) - hb) % 6 != 0; ++i) ++hb;
  headerbreak = hb;
  dayheight = double(int64_t(h) - hb) / 6.0;
  daywidth = double(w) / 7.0;
}

void iCalMiniCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (opened_) computeGeometry(width(), height());
}

QString iCalMiniCalendar::MonthName(int64_t month) const {
  if (month < 1 || month > 12 || month >= months.size()) return {};
  return months[qsizetype(month)];
}

int64_t iCalMiniCalendar::DaysOfMonth(int64_t month, int64_t year) const { return daysOfMonth(month, year); }

QStringList iCalMiniCalendar::installedFonts() const { return QFontDatabase::families(); }

bool iCalMiniCalendar::FontAvailable(const QString& name) const {
  const QStringList fonts = installedFonts();
  for (const QString& f : fonts)
    if (f.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QImage iCalMiniCalendar::pictureFromPixelString(QStringView text) {
  const PixelGrid grid = decodePixelString(text);
  if (!grid.isValid()) return {};
  QImage img(grid.width, grid.height, QImage::Format_ARGB32);
  for (int i = 0; i < grid.width * grid.height; ++i) {
    // Every pixel is set and opaque; no mask is applied.
    img.setPixel(i % grid.width, i / grid.width, argbFromTideColor(grid.rgb[size_t(i)], 0));
  }
  return img;
}

void iCalMiniCalendar::loadpics() {
  for (int i = 0; i < PictureCount; ++i)
    pics_[size_t(i)] = pictureFromPixelString(QString::fromLatin1(kPixelStrings[i]));
}

void iCalMiniCalendar::Draw(int64_t month, int64_t year, Graphics& g) {
  const CalendarDay current = CurrentDate ? *CurrentDate : CalendarDay::today();
  if (month == -1) month = current.month;
  if (year == -1) year = current.year;
  std::vector<int64_t> tri(7, 0);
  dategrid = DateGrid{};
  g.setTextFont(textfont);
  const int64_t firstDow = dayOfWeek(year, month, 1);

  const int W = g.width();
  const int H = g.height();
  g.setForeColor(kBackground);
  g.fillRect(0, 0, W, H);

  computeGeometry(W, H);
  const double hb = double(headerbreak);
  const double dw = daywidth;
  const double dh = dayheight;

  const QImage& header = pics_[HeaderBg];
  g.drawPicture(header, 0, 1, W, hb, 0, 0, header.width(), header.height());

  // Title, engraved: a light copy one pixel below.
  g.setForeColor(kEngraved);
  g.setTextSize(13);
  const QString title = MonthName(month) + QLatin1Char(' ') + QString::number(year);
  g.setBold(true);
  const double titleX = W / 2.0 - (double(title.size()) / 2.0) * 6.0;
  g.drawText(title, titleX, 21);
  g.setForeColor(kTitle);
  g.drawText(title, titleX, 20);

  // Weekday labels.
  static const char* const kLabels[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  g.setForeColor(kEngraved);
  g.setTextSize(9);
  for (int k = 0; k < 7; ++k) {
    const QString label = QString::fromLatin1(kLabels[k]);
    const int64_t centre = ipart((W / 7.0) * k + (W / 7.0) / 2.0);
    const int64_t width = ipart(g.textWidth(label));
    const double x = double(centre) - double(width) / 2.0;
    g.drawText(label, x, hb - 4);
    g.setForeColor(kTitle);
    g.drawText(label, x, hb - 5);
    g.setForeColor(kEngraved);
  }

  g.setTextSize(double(kTextSizeDays));

  // Grid lines: six vertical pairs between the columns, six horizontal pairs
  // at the top edge of each row.
  for (int k = 1; k <= 6; ++k) {
    g.setForeColor(kGridDark);
    g.drawLine(k * dw, hb + 1, k * dw, H - 1);
    g.setForeColor(kGridLightV);
    g.drawLine(k * dw + 1, hb + 1, k * dw + 1, H - 1);
    const double y = hb + (k - 1) * dh;
    g.setForeColor(kGridDark);
    g.drawLine(1, y, W - 1, y);
    g.setForeColor(kGridLightH);
    g.drawLine(1, y + 1, W - 1, y + 1);
  }

  auto fillCell = [&](int64_t col, int64_t r) {
    const double y = hb + 2 + double(r - 1) * dh;
    if (col == 1)
      g.fillRect(1, y, dw - 1, dh - 2);
    else
      g.fillRect(double(col - 1) * dw + 2, y, dw - 2, dh - 2);
  };
  auto numberX = [&](int64_t col, const QString& text) {
    const int64_t w = ipart(g.textWidth(text));
    return double(col) * dw - dw / 2.0 - double(w) / 2.0;
  };
  auto otherMonthNumber = [&](int64_t col, int64_t y, int64_t n) {
    const QString text = QString::number(n);
    const double x = numberX(col, text);
    g.setForeColor(kEngraved);
    g.drawText(text, x, double(y + 1));
    g.setForeColor(kOtherNumber);
    g.drawText(text, x, double(y));
  };

  const int64_t firstBaseline = ipart(double(kTextSizeDays) / 2.0 + hb + dh / 2.0 - 2.0);
  int64_t y = firstBaseline;

  // Previous month's days before the first day.
  if (firstDow >= 2) {
    // The month before the drawn one (whatever month the control shows).
    const int64_t prev = month >= 2 ? DaysOfMonth(month - 1, year) : DaysOfMonth(12, saturatingAdd(year, -1));
    for (int64_t j = 1; j <= firstDow - 1; ++j) {
      g.setForeColor(kPrevCell);
      fillCell(j, 1);
      otherMonthNumber(j, y, prev - firstDow + j + 1);
    }
  }

  int64_t firstCol = firstDow;
  if (mondaystart) firstCol = firstDow == 1 ? 7 : firstDow - 1;

  // The shown month.
  const int64_t n = DaysOfMonth(month, year);
  int64_t r = 1;
  int64_t l = 0;
  int64_t col = firstCol;
  for (;;) {
    bool complete = false;
    for (; col <= 7; ++col) {
      ++l;
      if (l > n) {
        complete = true;
        break;
      }
      if (r <= 6) dategrid[size_t(col)][size_t(r)] = l;
      bool marked = false;
      if (CurrentDate && l == CurrentDate->day && month == CurrentDate->month && year == CurrentDate->year) {
        marked = true;
        const int64_t cx = ipart(double(col - 1) * dw + 1);
        const int64_t cy = ipart(hb + double(r - 1) * dh);
        g.setForeColor(kCurrentBlock);
        g.fillRect(double(cx - 1), double(cy), dw + 1, dh + 1);
        const QImage& ul = pics_[ShadowUL];
        const QImage& ur = pics_[ShadowUR];
        const QImage& ll = pics_[ShadowLL];
        const QImage& lr = pics_[ShadowLR];
        const QImage& left = pics_[ShadowLeft];
        const QImage& top = pics_[ShadowTop];
        const QImage& right = pics_[ShadowRight];
        const QImage& bottom = pics_[ShadowBottom];
        g.drawPicture(ul, double(cx - 1), double(cy));
        g.drawPicture(ur, double(cx) + dw - ur.width(), double(cy));
        g.drawPicture(ll, double(cx - 1), double(cy) + dh - ll.height());
        g.drawPicture(lr, double(cx) + dw - lr.width(), double(cy) + dh - lr.height());
        g.drawPicture(left, double(cx - 1), double(cy + ul.height()), left.width(), dh - ul.height() - ll.height(), 0,
                      0, left.width(), left.height());
        g.drawPicture(top, double(cx - 1 + ul.width()), double(cy), dw - ul.width() - ur.width() + 1, top.height(), 0,
                      0, top.width(), top.height());
        g.drawPicture(right, double(cx) + dw - right.width(), double(cy + ur.height()), right.width(),
                      dh - ur.height() - lr.height(), 0, 0, right.width(), right.height());
        g.drawPicture(bottom, double(cx - 1 + ll.width()), double(cy) + dh - ll.height(),
                      dw - ll.width() - lr.width() + 1, bottom.height(), 0, 0, bottom.width(), bottom.height());
      }
      if (SelectedDate && l == SelectedDate->day && month == SelectedDate->month && year == SelectedDate->year) {
        marked = true;
        const double x0 = double(col - 1) * dw;
        const double y0 = hb + double(r - 1) * dh;
        const QImage& hi = pics_[Hilight];
        g.drawPicture(hi, x0 + 1, y0, dw, dh + 1, 0, 0, hi.width(), hi.height());
        g.setForeColor(kSelTop);
        g.drawLine(x0, y0, x0 + dw, y0);
        g.setForeColor(kSelLeft);
        g.drawLine(x0, y0, x0, y0 + dh);
        g.setForeColor(kSelRight);
        g.drawLine(x0 + dw, y0, x0 + dw, y0 + dh);
        g.setForeColor(kSelBottom);
        g.drawLine(x0, y0 + dh, x0 + dw, y0 + dh);
      }
      const QString text = QString::number(l);
      const double x = numberX(col, text);
      g.setForeColor(marked ? kTitle : kEngraved);
      g.drawText(text, x, double(y + 1));
      g.setForeColor(marked ? kMarkedNumber : kDayNumber);
      g.drawText(text, x, double(y));
    }
    if (complete) break;
    // After column 7: the next row.
    ++r;
    col = 1;
    y = ipart(double(y) + dh);
    if (r > 7) break;  // never reached by a real month; keeps a bad size from looping on
  }

  // Next month's days: from the cell after the shown month's last day to the
  // end of row 6 (a month that ends in column 7 continues in the next row).
  int64_t t = 1;
  while (r <= 6) {
    for (; col <= 7; ++col) {
      g.setForeColor(kNextCell);
      fillCell(col, r);
      otherMonthNumber(col, y, t);
      ++t;
    }
    ++r;
    col = 1;
    y = ipart(double(y) + dh);
  }

  // Arrows, engraved like the text.
  const int64_t a = ipart((W / 7.0) / 2.0);
  const int64_t b = ipart((W / 7.0) * 6 + (W / 7.0) / 2.0);
  auto triangle = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
    tri[1] = x1, tri[2] = y1, tri[3] = x2, tri[4] = y2, tri[5] = x3, tri[6] = y3;
    g.fillPolygon(tri);
  };
  g.setForeColor(kEngraved);
  triangle(a - 5, 15, a + 5, 10, a + 5, 20);
  g.setForeColor(kArrow);
  triangle(a - 5, 14, a + 5, 9, a + 5, 19);
  g.setForeColor(kEngraved);
  triangle(b + 5, 15, b - 5, 10, b - 5, 20);
  g.setForeColor(kArrow);
  triangle(b + 5, 14, b - 5, 9, b - 5, 19);

  g.setForeColor(kBorder);
  g.drawRect(0, 0, W, H);
}

void iCalMiniCalendar::Event_Paint(Graphics& g) { Draw(currentmonth, currentyear, g); }

void iCalMiniCalendar::paintEvent(QPaintEvent*) {
  open();
  QPainter painter(this);
  PainterGraphics g(painter, width(), height());
  Event_Paint(g);
}

void iCalMiniCalendar::stepMonth(int delta) {
  // The months a date can hold are the end: no step goes past them.
  if (delta < 0 && currentyear <= kFirstYear && currentmonth <= 1) return;
  if (delta > 0 && currentyear >= kLastYear && currentmonth >= 12) return;
  if (delta < 0) {
    if (--currentmonth < 1) {
      currentmonth = 12;
      currentyear = saturatingAdd(currentyear, -1);
    }
  } else if (delta > 0) {
    if (++currentmonth > 12) {
      currentmonth = 1;
      currentyear = saturatingAdd(currentyear, 1);
    }
  }
  // The press test must see the new month even before the next paint.
  dategrid = monthDateGrid(currentmonth, currentyear, mondaystart);
}

bool iCalMiniCalendar::Event_MouseDown(int64_t x, int64_t y) {
  if (y > headerbreak + 1) {
    const int64_t col = cellIndex(double(x), daywidth, 7);
    const int64_t row = cellIndex(double(y - headerbreak), dayheight, 6);
    const int64_t day = dategrid[size_t(col)][size_t(row)];
    if (day != 0) {
      SelectedDate = CalendarDay{currentyear, currentmonth, day};
      repaintNow();
      // Last: the owner may close the window that holds this control.
      emit DateSelected();
      return true;
    }
  }
  const double w = width();
  const double c = (w / 7.0) / 2.0;
  const double fx = double(x);
  const bool inArrowRows = y >= 10 && y <= 20;
  if (inArrowRows && c - 5 <= fx && fx <= c + 5)
    stepMonth(-1);
  else if (inArrowRows && (w / 7.0) * 6 + c - 5 <= fx && fx <= (w / 7.0) * 6 + c + 5)
    stepMonth(1);
  repaintNow();
  return true;
}

bool iCalMiniCalendar::Event_MouseWheel(int64_t, int64_t, int64_t, int64_t deltaY) {
  if (deltaY < 0)
    stepMonth(1);
  else if (deltaY > 0)
    stepMonth(-1);
  repaintNow();
  return false;
}

void iCalMiniCalendar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  e->accept();
  const QPointF p = e->position();
  // Nothing of this control is touched after the press handler: a DateSelected
  // slot may have closed its window.
  Event_MouseDown(static_cast<int64_t>(std::floor(std::clamp<qreal>(p.x(), -1e9, 1e9))),
                  static_cast<int64_t>(std::floor(std::clamp<qreal>(p.y(), -1e9, 1e9))));
}

void iCalMiniCalendar::wheelEvent(QWheelEvent* e) {
  // Qt's positive angle is a turn away from the user; ours is the opposite sign.
  const int64_t dy = -int64_t(e->angleDelta().y());
  const int64_t dx = -int64_t(e->angleDelta().x());
  const QPointF p = e->position();
  const bool consumed = Event_MouseWheel(int64_t(p.x()), int64_t(p.y()), dx, dy);
  if (consumed)
    e->accept();
  else
    e->ignore();
}

void iCalMiniCalendar::repaintNow() {
  if (isVisible()) repaint();
}

}  // namespace tide

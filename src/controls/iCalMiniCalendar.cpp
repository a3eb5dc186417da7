#include "controls/iCalMiniCalendar.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QFontInfo>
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

constexpr double kTextSizeDays = 14;

// Integer part of a position (all such values are positive in a laid-out calendar).
double whole(double v) {
  if (!std::isfinite(v)) return 0;
  return std::trunc(std::clamp(v, -1e12, 1e12));
}

// The index a press falls on: ceiling of pos / size, clamped to 0..max.
int64_t cellIndex(double pos, double size, int64_t max) {
  if (!(size > 0)) return 0;
  const double v = std::ceil(pos / size);
  if (!std::isfinite(v) || v < 0) return 0;
  if (v > double(max)) return max;
  return static_cast<int64_t>(v);
}

// The control's size, the top of the grid (the header's bottom) and the size
// of one day's cell, in pixels, as one Draw lays them out.
struct CalendarLayout {
  double width;
  double height;
  double top;
  double cellWidth;
  double cellHeight;

  // The left edge of column col and the top of row r (both from 1).
  double left(int64_t col) const { return (col - 1) * cellWidth; }
  double rowTop(int64_t r) const { return top + (r - 1) * cellHeight; }
  // The arrows' centres, over the first and the last column; each arrow
  // reaches 5 pixels to either side.
  int64_t leftArrowCentre() const { return static_cast<int64_t>(whole(width / 7.0 / 2.0)); }
  int64_t rightArrowCentre() const { return static_cast<int64_t>(whole(width / 7.0 * 6 + width / 7.0 / 2.0)); }
};

// The room a title keeps from each arrow.
constexpr double kTitleArrowGap = 3;

// The cell the next day number goes into and the baseline of its row.
struct DayCursor {
  int64_t col;
  int64_t row;
  double baseline;

  void nextRow(const CalendarLayout& at) {
    ++row;
    col = 1;
    baseline = whole(baseline + at.cellHeight);
  }
};

// The parts of one drawing of the calendar, in the order Draw paints them.
class CalendarPainter {
public:
  CalendarPainter(Graphics& g, const iCalMiniCalendar& cal, const CalendarLayout& at) : mG(g), mCal(cal), mAt(at) {}

  // The header picture, the title "Month Year" and the weekday labels, each
  // engraved: a light copy one pixel below.
  void header(const QString& title) const {
    const QImage& bg = mCal.picture(iCalMiniCalendar::HeaderBg);
    mG.drawPicture(bg, 0, 1, mAt.width, mAt.top, 0, 0, bg.width(), bg.height());

    mG.setForeColor(kEngraved);
    mG.setBold(true);
    const double titleX = titlePlace(title);
    mG.drawText(title, titleX, 21);
    mG.setForeColor(kTitle);
    mG.drawText(title, titleX, 20);

    static const char* const kLabels[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const double column = mAt.width / 7.0;
    mG.setForeColor(kEngraved);
    mG.setTextSize(9);
    for (int k = 0; k < 7; ++k) {
      const QString label = QString::fromLatin1(kLabels[k]);
      const double centre = whole(column * k + column / 2.0);
      const double x = centre - whole(mG.textWidth(label)) / 2.0;
      mG.drawText(label, x, mAt.top - 4);
      mG.setForeColor(kTitle);
      mG.drawText(label, x, mAt.top - 5);
      mG.setForeColor(kEngraved);
    }
  }

  // Six vertical pairs between the columns, six horizontal pairs at the top
  // edge of each row.
  void gridLines() const {
    const double bottom = mAt.height - 1;
    const double right = mAt.width - 1;
    for (int k = 1; k <= 6; ++k) {
      const double x = k * mAt.cellWidth;
      mG.setForeColor(kGridDark);
      mG.drawLine(x, mAt.top + 1, x, bottom);
      mG.setForeColor(kGridLightV);
      mG.drawLine(x + 1, mAt.top + 1, x + 1, bottom);
      const double y = mAt.rowTop(k);
      mG.setForeColor(kGridDark);
      mG.drawLine(1, y, right, y);
      mG.setForeColor(kGridLightH);
      mG.drawLine(1, y + 1, right, y + 1);
    }
  }

  // The previous month's last days (it has `daysBefore` of them) in row 1,
  // columns 1 to `count`.
  void leadingDays(int64_t daysBefore, int64_t count, double baseline) const {
    for (int64_t col = 1; col <= count; ++col) {
      mG.setForeColor(kPrevCell);
      fillCell(col, 1);
      otherMonthNumber(col, baseline, daysBefore - count + col);
    }
  }

  // One day of the shown month, with the marks of the owner's day and of the
  // selected day under its number.
  void monthDay(int64_t day, const DayCursor& c, bool current, bool selected) const {
    if (current) currentMark(c);
    if (selected) selectionMark(c);
    const bool marked = current || selected;
    const QString text = QString::number(day);
    const double x = numberX(c.col, text);
    mG.setForeColor(marked ? kTitle : kEngraved);
    mG.drawText(text, x, c.baseline + 1);
    mG.setForeColor(marked ? kMarkedNumber : kDayNumber);
    mG.drawText(text, x, c.baseline);
  }

  // The next month's days: from the cell after the shown month's last day to
  // the end of row 6 (a month that ends in column 7 continues in the next row).
  void trailingDays(DayCursor c) const {
    int64_t day = 1;
    while (c.row <= 6) {
      for (; c.col <= 7; ++c.col) {
        mG.setForeColor(kNextCell);
        fillCell(c.col, c.row);
        otherMonthNumber(c.col, c.baseline, day++);
      }
      c.nextRow(mAt);
    }
  }

  // The arrows in the first and the last column's header, engraved like the text.
  void arrows() const {
    const int64_t a = mAt.leftArrowCentre();
    const int64_t b = mAt.rightArrowCentre();
    mG.setForeColor(kEngraved);
    triangle(a - 5, 15, a + 5, 10, a + 5, 20);
    mG.setForeColor(kArrow);
    triangle(a - 5, 14, a + 5, 9, a + 5, 19);
    mG.setForeColor(kEngraved);
    triangle(b + 5, 15, b - 5, 10, b - 5, 20);
    mG.setForeColor(kArrow);
    triangle(b + 5, 14, b - 5, 9, b - 5, 19);
  }

private:
  // Sets the title's text size and gives its left x. The designed place
  // assumes Helvetica's widths (6 pixels a character); a font that draws the
  // title wider would run it under an arrow, so then it is centred between
  // the arrows on its measured width, a size smaller each time until it fits.
  double titlePlace(const QString& title) const {
    const double left = double(mAt.leftArrowCentre()) + 5 + kTitleArrowGap;
    const double right = double(mAt.rightArrowCentre()) - 5 - kTitleArrowGap;
    double size = 13;
    mG.setTextSize(size);
    double width = mG.textWidth(title);
    const double designed = mAt.width / 2.0 - (title.size() / 2.0) * 6.0;
    if (designed >= left && designed + width <= right) return designed;
    while (width > right - left && size > 1) {
      mG.setTextSize(--size);
      width = mG.textWidth(title);
    }
    return (left + right) / 2.0 - width / 2.0;
  }

  // A cell of another month, inside its grid lines.
  void fillCell(int64_t col, int64_t r) const {
    const double y = mAt.top + 2 + (r - 1) * mAt.cellHeight;
    if (col == 1)
      mG.fillRect(1, y, mAt.cellWidth - 1, mAt.cellHeight - 2);
    else
      mG.fillRect(mAt.left(col) + 2, y, mAt.cellWidth - 2, mAt.cellHeight - 2);
  }

  // A day number's left edge: centred in its column.
  double numberX(int64_t col, const QString& text) const {
    return col * mAt.cellWidth - mAt.cellWidth / 2.0 - whole(mG.textWidth(text)) / 2.0;
  }

  void otherMonthNumber(int64_t col, double baseline, int64_t day) const {
    const QString text = QString::number(day);
    const double x = numberX(col, text);
    mG.setForeColor(kEngraved);
    mG.drawText(text, x, baseline + 1);
    mG.setForeColor(kOtherNumber);
    mG.drawText(text, x, baseline);
  }

  // The owner's day: a dark block framed by the eight shadow pictures.
  void currentMark(const DayCursor& c) const {
    const double dw = mAt.cellWidth;
    const double dh = mAt.cellHeight;
    const double cx = whole(mAt.left(c.col) + 1);
    const double cy = whole(mAt.rowTop(c.row));
    mG.setForeColor(kCurrentBlock);
    mG.fillRect(cx - 1, cy, dw + 1, dh + 1);
    const QImage& ul = mCal.picture(iCalMiniCalendar::ShadowUL);
    const QImage& ur = mCal.picture(iCalMiniCalendar::ShadowUR);
    const QImage& ll = mCal.picture(iCalMiniCalendar::ShadowLL);
    const QImage& lr = mCal.picture(iCalMiniCalendar::ShadowLR);
    const QImage& left = mCal.picture(iCalMiniCalendar::ShadowLeft);
    const QImage& top = mCal.picture(iCalMiniCalendar::ShadowTop);
    const QImage& right = mCal.picture(iCalMiniCalendar::ShadowRight);
    const QImage& bottom = mCal.picture(iCalMiniCalendar::ShadowBottom);
    mG.drawPicture(ul, cx - 1, cy);
    mG.drawPicture(ur, cx + dw - ur.width(), cy);
    mG.drawPicture(ll, cx - 1, cy + dh - ll.height());
    mG.drawPicture(lr, cx + dw - lr.width(), cy + dh - lr.height());
    mG.drawPicture(left, cx - 1, cy + ul.height(), left.width(), dh - ul.height() - ll.height(), 0, 0, left.width(),
                   left.height());
    mG.drawPicture(top, cx - 1 + ul.width(), cy, dw - ul.width() - ur.width() + 1, top.height(), 0, 0, top.width(),
                   top.height());
    mG.drawPicture(right, cx + dw - right.width(), cy + ur.height(), right.width(), dh - ur.height() - lr.height(), 0,
                   0, right.width(), right.height());
    mG.drawPicture(bottom, cx - 1 + ll.width(), cy + dh - ll.height(), dw - ll.width() - lr.width() + 1,
                   bottom.height(), 0, 0, bottom.width(), bottom.height());
  }

  // The selected day: the highlight picture in a four-coloured outline.
  void selectionMark(const DayCursor& c) const {
    const double dw = mAt.cellWidth;
    const double dh = mAt.cellHeight;
    const double x0 = mAt.left(c.col);
    const double y0 = mAt.rowTop(c.row);
    const QImage& hi = mCal.picture(iCalMiniCalendar::Hilight);
    mG.drawPicture(hi, x0 + 1, y0, dw, dh + 1, 0, 0, hi.width(), hi.height());
    mG.setForeColor(kSelTop);
    mG.drawLine(x0, y0, x0 + dw, y0);
    mG.setForeColor(kSelLeft);
    mG.drawLine(x0, y0, x0, y0 + dh);
    mG.setForeColor(kSelRight);
    mG.drawLine(x0 + dw, y0, x0 + dw, y0 + dh);
    mG.setForeColor(kSelBottom);
    mG.drawLine(x0, y0 + dh, x0 + dw, y0 + dh);
  }

  void triangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) const {
    mG.fillPolygon({0, x1, y1, x2, y2, x3, y3});
  }

  Graphics& mG;
  const iCalMiniCalendar& mCal;
  const CalendarLayout& mAt;
};

bool isDay(const std::optional<CalendarDay>& mark, int64_t day, int64_t month, int64_t year) {
  return mark && day == mark->day && month == mark->month && year == mark->year;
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
  if (mOpened) return;
  mOpened = true;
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
  if (FontAvailable(QStringLiteral("Helvetica Neue"))) {
    textfont = QStringLiteral("Helvetica Neue");
  } else if (FontAvailable(QStringLiteral("Helvetica"))) {
    textfont = QStringLiteral("Helvetica");
  } else {
    // Few Linux machines have Helvetica itself, but most have a family drawn
    // in its place with its widths (Nimbus Sans, Liberation Sans), which the
    // font configuration names.
    const QString standIn = familyDrawnFor(QStringLiteral("Helvetica"));
    textfont = !standIn.isEmpty() && FontAvailable(standIn) ? standIn : QStringLiteral("System");
  }
  // A press may come before the first paint: the geometry and the day table
  // are there from the opening on, not only after a paint.
  computeGeometry(width(), height());
  dategrid = monthDateGrid(currentmonth, currentyear, mondaystart);
}

void iCalMiniCalendar::computeGeometry(int w, int h) {
  int64_t hb = int64_t(mPics[HeaderBg].height()) + 1;
  // Six steps always reach a multiple of 6, whatever the height.
  for (int i = 0; i < 6 && (int64_t(h) - hb) % 6 != 0; ++i) ++hb;
  headerbreak = hb;
  dayheight = double(int64_t(h) - hb) / 6.0;
  daywidth = double(w) / 7.0;
}

void iCalMiniCalendar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mOpened) computeGeometry(width(), height());
}

QString iCalMiniCalendar::MonthName(int64_t month) const {
  if (month < 1 || month > 12 || month >= months.size()) return {};
  return months[qsizetype(month)];
}

int64_t iCalMiniCalendar::DaysOfMonth(int64_t month, int64_t year) const { return daysOfMonth(month, year); }

QStringList iCalMiniCalendar::installedFonts() const { return QFontDatabase::families(); }

QString iCalMiniCalendar::familyDrawnFor(const QString& name) const { return QFontInfo(QFont(name)).family(); }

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
    mPics[size_t(i)] = pictureFromPixelString(QString::fromLatin1(kPixelStrings[i]));
}

void iCalMiniCalendar::Draw(int64_t month, int64_t year, Graphics& g) {
  const CalendarDay current = CurrentDate ? *CurrentDate : CalendarDay::today();
  if (month == -1) month = current.month;
  if (year == -1) year = current.year;
  dategrid = DateGrid{};
  g.setTextFont(textfont);

  g.setForeColor(kBackground);
  g.fillRect(0, 0, g.width(), g.height());
  computeGeometry(g.width(), g.height());
  const CalendarLayout at{double(g.width()), double(g.height()), double(headerbreak), daywidth, dayheight};
  const CalendarPainter paint(g, *this, at);

  paint.header(MonthName(month) + QLatin1Char(' ') + QString::number(year));
  g.setTextSize(kTextSizeDays);
  paint.gridLines();

  const int64_t firstDow = dayOfWeek(year, month, 1);
  const double firstBaseline = whole(kTextSizeDays / 2.0 + at.top + at.cellHeight / 2.0 - 2.0);
  // The previous month's last days fill the cells before day 1.
  if (firstDow >= 2) {
    // The month before the drawn one (whatever month the control shows).
    const int64_t before = month >= 2 ? DaysOfMonth(month - 1, year) : DaysOfMonth(12, saturatingAdd(year, -1));
    paint.leadingDays(before, firstDow - 1, firstBaseline);
  }

  // The shown month, from day 1 in its weekday's column.
  DayCursor cell{firstDow, 1, firstBaseline};
  if (mondaystart) cell.col = firstDow == 1 ? 7 : firstDow - 1;
  const int64_t days = DaysOfMonth(month, year);
  for (int64_t day = 1;; ++day, ++cell.col) {
    if (cell.col > 7) {
      cell.nextRow(at);
      if (cell.row > 7) break;  // never reached by a real month; keeps a bad size from looping on
    }
    if (day > days) break;
    if (cell.row <= 6) dategrid[size_t(cell.col)][size_t(cell.row)] = day;
    paint.monthDay(day, cell, isDay(CurrentDate, day, month, year), isDay(SelectedDate, day, month, year));
  }

  paint.trailingDays(cell);
  paint.arrows();
  g.setForeColor(kBorder);
  g.drawRect(0, 0, at.width, at.height);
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

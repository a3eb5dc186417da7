// The picture filters of the picture button and the calendar's pictures made
// from pixel strings.
#include <QImage>
#include <gtest/gtest.h>

#include "controls/ButtonCanvas.h"
#include "controls/core/TideColor.h"
#include "controls/core/PixelFilters.h"
#include "controls/core/PixelString.h"
#include "controls/iCalMiniCalendar.h"

using namespace tide;

namespace {

struct FilterCase {
  PixelFilter filter;
  Rgb in;
  int out;  // every filter here gives a gray
};

// Darker, LowContrast and DarkerLowContrast work channel by channel; the
// grayscale filters work on the sum of the three.
bool worksByChannel(PixelFilter f) {
  return f == PixelFilter::Darker || f == PixelFilter::LowContrast || f == PixelFilter::DarkerLowContrast;
}

TEST(PictureFilters, EachFilterMapsPixelsByItsRule) {
  using enum PixelFilter;
  const std::vector<FilterCase> table = {
      // 90 * 0.7 is 62.99999999999999 in double: 62, not 63.
      {.filter = Darker, .in = {0, 0, 0}, .out = 0},
      {.filter = Darker, .in = {1, 1, 1}, .out = 0},
      {.filter = Darker, .in = {2, 2, 2}, .out = 1},
      {.filter = Darker, .in = {90, 90, 90}, .out = 62},
      {.filter = Darker, .in = {170, 170, 170}, .out = 118},
      {.filter = Darker, .in = {180, 180, 180}, .out = 125},
      {.filter = Darker, .in = {255, 255, 255}, .out = 178},
      // Low contrast maps onto the middle band.
      {.filter = LowContrast, .in = {0, 0, 0}, .out = 127},
      {.filter = LowContrast, .in = {2, 2, 2}, .out = 127},
      {.filter = LowContrast, .in = {3, 3, 3}, .out = 128},
      {.filter = LowContrast, .in = {128, 128, 128}, .out = 185},
      {.filter = LowContrast, .in = {254, 254, 254}, .out = 243},
      {.filter = LowContrast, .in = {255, 255, 255}, .out = 244},
      {.filter = DarkerLowContrast, .in = {0, 0, 0}, .out = 127},
      {.filter = DarkerLowContrast, .in = {128, 128, 128}, .out = 168},
      {.filter = DarkerLowContrast, .in = {255, 255, 255}, .out = 208},
      // Grayscale averages the sum.
      {.filter = Grayscale, .in = {255, 255, 255}, .out = 255},
      {.filter = Grayscale, .in = {255, 0, 0}, .out = 85},
      {.filter = Grayscale, .in = {1, 1, 0}, .out = 0},
      {.filter = Grayscale, .in = {0, 0, 0}, .out = 0},
      {.filter = Grayscale, .in = {10, 20, 31}, .out = 20},
      // Darker grayscale goes by the sum S: 765 -> 178, 90 -> 20 (62 / 3), 360 -> 83 (251 / 3), 0 -> 0.
      {.filter = DarkerGrayscale, .in = {255, 255, 255}, .out = 178},
      {.filter = DarkerGrayscale, .in = {90, 0, 0}, .out = 20},
      {.filter = DarkerGrayscale, .in = {30, 30, 30}, .out = 20},
      {.filter = DarkerGrayscale, .in = {120, 120, 120}, .out = 83},
      {.filter = DarkerGrayscale, .in = {0, 0, 0}, .out = 0},
  };
  for (const FilterCase& c : table) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.filter) << ": " << c.in.r << "," << c.in.g << "," << c.in.b);
    EXPECT_EQ(applyPixelFilter(c.filter, c.in.r, c.in.g, c.in.b), (Rgb{c.out, c.out, c.out}));
    if (!worksByChannel(c.filter)) continue;
    // A channel filter gives the same value for one channel alone, the others
    // taking what 0 maps to.
    const int zero = applyPixelFilter(c.filter, 0, 0, 0).r;
    EXPECT_EQ(applyPixelFilter(c.filter, c.in.r, 0, 0), (Rgb{c.out, zero, zero}));
    EXPECT_EQ(applyPixelFilter(c.filter, 0, 0, c.in.b), (Rgb{zero, zero, c.out}));
  }
}

TEST(PictureFilters, ImageFilterKeepsSizeAndAlpha) {
  QImage src(3, 2, QImage::Format_ARGB32);
  src.fill(qRgba(90, 180, 255, 255));
  src.setPixel(1, 0, qRgba(90, 180, 255, 128));  // half transparent
  src.setPixel(2, 1, qRgba(0, 0, 0, 0));         // fully transparent
  for (PixelFilter f : {PixelFilter::Darker, PixelFilter::Grayscale, PixelFilter::LowContrast,
                        PixelFilter::DarkerGrayscale, PixelFilter::DarkerLowContrast}) {
    const QImage out = ButtonCanvas::filterImage(src, f);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 128);
    EXPECT_EQ(qAlpha(out.pixel(2, 1)), 0);
    const Rgb expect = applyPixelFilter(f, 90, 180, 255);
    EXPECT_EQ(out.pixel(0, 1), qRgba(expect.r, expect.g, expect.b, 255));
    // The colour of a half-transparent pixel is its own, not premultiplied.
    EXPECT_EQ(qRed(out.pixel(1, 0)), expect.r);
  }
  // Darker on a known pixel, all three channels.
  EXPECT_EQ(ButtonCanvas::filterImage(src, PixelFilter::Darker).pixel(0, 0), qRgba(62, 125, 178, 255));
}

TEST(PictureFilters, ColourAlphaConversion) {
  EXPECT_EQ(qtAlpha(0), 255);  // our 0 is opaque
  EXPECT_EQ(qtAlpha(255), 0);
  EXPECT_EQ(argbFromTideColor(0x333333), 0xFF333333u);
  EXPECT_EQ(argbFromTideColor(0x597299, 255), 0x00597299u);
}

TEST(PixelStrings, DecodeFormatAndRejectMalformed) {
  const PixelGrid g = decodePixelString(u"2|2|001002003,255000000,000255000,000000255");
  ASSERT_TRUE(g.isValid());
  EXPECT_EQ(g.width, 2);
  EXPECT_EQ(g.height, 2);
  EXPECT_EQ(g.rgb, (std::vector<uint32_t>{0x010203, 0xFF0000, 0x00FF00, 0x0000FF}));
  // Leading zeros are decimal, never octal; entries after W*H are not read.
  EXPECT_EQ(decodePixelString(u"1|1|055010099,999999999").rgb, (std::vector<uint32_t>{0x370A63}));
  for (const char16_t* bad : {u"", u"1|1", u"1|1|", u"2|1|001002003", u"1|1|00100200", u"1|1|256000000",
                              u"x|1|001002003", u"0|1|", u"1|1|0010020a3", u"99999|1|001002003"})
    EXPECT_FALSE(decodePixelString(bad).isValid()) << QString::fromUtf16(bad).toStdString();
}

// The calendar's pictures as the control builds them when it opens.
class CalendarPictures : public ::testing::Test {
protected:
  void SetUp() override {
    cal.CurrentDate = CalendarDay{2021, 3, 15};
    cal.resize(182, 188);
    cal.open();
  }
  iCalMiniCalendar cal;
};

TEST_F(CalendarPictures, TenOpaquePicturesOfTheirSizes) {
  const QSize sizes[iCalMiniCalendar::PictureCount] = {{1, 36}, {1, 25}, {4, 1}, {4, 1}, {1, 4},
                                                       {1, 4},  {4, 4},  {4, 4}, {4, 4}, {4, 4}};
  int pixels = 0;
  for (int i = 0; i < iCalMiniCalendar::PictureCount; ++i) {
    const QImage& img = cal.picture(i);
    ASSERT_FALSE(img.isNull()) << i;
    EXPECT_EQ(img.size(), sizes[i]) << i;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x, ++pixels) EXPECT_EQ(qAlpha(img.pixel(x, y)), 255) << i;
  }
  EXPECT_EQ(pixels, 141);
}

TEST_F(CalendarPictures, SamplePixels) {
  struct Case {
    int pic, x, y;
    QRgb rgb;
  };
  const std::vector<Case> cases = {
      {iCalMiniCalendar::Hilight, 0, 0, 0x435683},                                                   // 067086131
      {iCalMiniCalendar::Hilight, 0, 24, 0x3F5383},   {iCalMiniCalendar::HeaderBg, 0, 0, 0xEAECF1},  // entry 0: the top
      {iCalMiniCalendar::HeaderBg, 0, 35, 0xD3D8E1},  // entry 35: the bottom
      {iCalMiniCalendar::HeaderBg, 0, 18, 0xD5DBE4},  {iCalMiniCalendar::ShadowLeft, 0, 0, 0x374C6A},  // left to right
      {iCalMiniCalendar::ShadowLeft, 3, 0, 0x4F6E9F}, {iCalMiniCalendar::ShadowRight, 3, 0, 0x4A5C76},
      {iCalMiniCalendar::ShadowTop, 0, 0, 0x1E2A39},  // top to bottom
      {iCalMiniCalendar::ShadowTop, 0, 3, 0x5074A2},  {iCalMiniCalendar::ShadowBottom, 0, 3, 0x415B81},
      {iCalMiniCalendar::ShadowUL, 0, 0, 0x1A222E},   {iCalMiniCalendar::ShadowUL, 3, 3, 0x4F6E9F},
      {iCalMiniCalendar::ShadowUL, 1, 1, 0x273549},  // entry 5: column 1 of row 1
      {iCalMiniCalendar::ShadowLL, 0, 3, 0x2F405A},  // entry 12: column 0 of the bottom row
      {iCalMiniCalendar::ShadowLL, 3, 0, 0x5070A0},   {iCalMiniCalendar::ShadowUR, 0, 3, 0x4D6E9C},
      {iCalMiniCalendar::ShadowLR, 0, 0, 0x4F709E},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cal.picture(c.pic).pixel(c.x, c.y), 0xFF000000u | c.rgb) << c.pic << " " << c.x << "," << c.y;
}

TEST_F(CalendarPictures, ReopeningBuildsNewPictures) {
  const qint64 before = cal.picture(iCalMiniCalendar::HeaderBg).cacheKey();
  iCalMiniCalendar second;
  second.open();
  EXPECT_NE(second.picture(iCalMiniCalendar::HeaderBg).cacheKey(), before);
  EXPECT_EQ(second.picture(iCalMiniCalendar::HeaderBg), cal.picture(iCalMiniCalendar::HeaderBg));
}

}  // namespace

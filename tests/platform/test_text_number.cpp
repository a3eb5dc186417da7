#include "platform/core/TextNumber.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tide;

TEST(TextNumber, LeadingNumberTable) {
  struct Case { const char* text; double expected; } cases[] = {
      {"", 0}, {"-", 0}, {"abc", 0}, {"007", 7}, {"-12", -12}, {"12abc", 12},
      {" 3.5x", 3.5}, {".5", 0.5}, {"1e3", 1000}, {"1e", 1}, {"+4", 4}, {"1,5", 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(val(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(TextNumber, SaturatesInsteadOfOverflowing) {
  EXPECT_EQ(valInt("99999999999999999999999"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(valInt("-99999999999999999999999"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(val("1e999"), std::numeric_limits<double>::max());
  EXPECT_EQ(saturatingAdd(std::numeric_limits<int64_t>::max(), 1), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(saturatingMul(std::numeric_limits<int64_t>::min(), 2), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(saturatingMul(-3, 4), -12);
}

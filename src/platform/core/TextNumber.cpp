#include "platform/core/TextNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tide {

double val(const QString& text) {
  // Leading blanks, then an optional sign, digits, an optional fraction and exponent.
  const QByteArray latin = text.toLatin1();
  const char* s = latin.constData();
  const qsizetype n = latin.size();
  qsizetype i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  const qsizetype start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  qsizetype digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    ++i;
    ++digits;
  }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return 0.0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    qsizetype j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    qsizetype expDigits = 0;
    while (j < n && s[j] >= '0' && s[j] <= '9') {
      ++j;
      ++expDigits;
    }
    if (expDigits > 0) i = j;
  }
  // from_chars ignores the process locale (strtod would read "1.5" as 1 under
  // a comma-decimal locale, which Qt installs from the environment).
  const char* first = s + start;
  if (*first == '+') ++first;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(first, s + i, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large saturates; too small is zero. Decide by the exponent's sign.
    const bool negative = *first == '-';
    bool tiny = false;
    for (const char* c = first; c < s + i; ++c) {
      if (*c == 'e' || *c == 'E') {
        tiny = c + 1 < s + i && c[1] == '-';
        break;
      }
    }
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
  }
  if (ec != std::errc() || ptr == first) return 0.0;
  if (std::isinf(v)) v = v > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
  return v;
}

int64_t valInt(const QString& text) {
  const double v = std::trunc(val(text));
  // Below 2^53 a double holds every whole number; beyond it a plain decimal is
  // read digit by digit, so a large number written back by the program (a date
  // offset next to the limit) reads as itself and not as the nearest double.
  if (std::fabs(v) < 9007199254740992.0) return static_cast<int64_t>(v);
  const QByteArray latin = text.toLatin1();
  const char* s = latin.constData();
  const qsizetype n = latin.size();
  qsizetype i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  const bool negative = i < n && s[i] == '-';
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  int64_t whole = 0;
  bool saturated = false;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    const int digit = s[i] - '0';
    if (!saturated &&
        (__builtin_mul_overflow(whole, 10, &whole) || __builtin_add_overflow(whole, negative ? -digit : digit, &whole)))
      saturated = true;
  }
  qsizetype j = i;
  if (j < n && s[j] == '.')
    for (++j; j < n && s[j] >= '0' && s[j] <= '9';) ++j;
  const bool exponent = j + 1 < n && (s[j] == 'e' || s[j] == 'E') &&
                        ((s[j + 1] >= '0' && s[j + 1] <= '9') ||
                         (j + 2 < n && (s[j + 1] == '+' || s[j + 1] == '-') && s[j + 2] >= '0' && s[j + 2] <= '9'));
  if (!exponent && !saturated) return whole;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r))
    return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return r;
}

}  // namespace tide

#pragma once
// Numbers from text: the number a text begins with, in the C locale; 0 when it
// begins with none. Never overflows: integers saturate at the int64 limits.
#include <QString>
#include <cstdint>

namespace tide {

double val(const QString& text);      // "12abc" -> 12, "-3.5x" -> -3.5, "abc" -> 0, "1e999" -> saturated
int64_t valInt(const QString& text);  // leading number truncated toward zero, saturating
int64_t saturatingAdd(int64_t a, int64_t b);
int64_t saturatingMul(int64_t a, int64_t b);

}  // namespace tide

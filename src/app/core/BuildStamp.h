#pragma once
// The moment the program was built, as wall-clock seconds since 1904-01-01.
#include <cstdint>

namespace tide {

// Seconds since 1904-01-01 00:00:00 of a compiler date ("Mmm dd yyyy") and
// time ("hh:mm:ss"); -1 when either text is malformed.
int64_t buildStampSeconds(const char* date, const char* time);
// The program's own build moment, fixed when this library was compiled.
int64_t buildDateSeconds();

}  // namespace tide

#pragma once
// The local time zone as the C library knows it, resolved through a table of
// the intervals over which its offset from UTC stays the same. An instant in
// an interval already found costs only arithmetic, so the date worker can
// convert every item both ways without asking the C library each time.
#include <cstdint>
#include <optional>

namespace tide::zone {

// Seconds east of UTC in force at a Unix instant. False where the C library
// cannot convert the instant.
bool offsetAt(int64_t instant, int64_t& offset);

// The Unix instant at which the local clock shows `wall` (local wall-clock
// seconds counted from 1970-01-01 00:00 as if they were UTC):
// - a reading the clocks skip (a gap, a whole skipped day included) moves
//   forward by the length of the gap, whichever way the zone calls its
//   seasons;
// - a reading shown twice (the clocks went back) names the occurrence whose
//   offset is `preferredOffset` when there is one, else the first.
bool toInstant(int64_t wall, std::optional<int64_t> preferredOffset, int64_t& instant);

// Forgets everything learnt of the zone and has the C library read it again.
// Needed only after TZ was changed inside the process (tests); a change of
// the system's zone is noticed by itself within a second.
void reload();

}  // namespace tide::zone

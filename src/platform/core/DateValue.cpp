#include "platform/core/DateValue.h"

#include "platform/core/Environment.h"
#include "platform/core/LocalZone.h"
#include "platform/core/TextNumber.h"

#include <cmath>
#include <limits>

namespace tide {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMinYear = 1;
constexpr int64_t kMaxYear = 9999;
// Years this far out are certainly outside the range, whatever a day or
// second field might still carry back; the calendar maths below stays far
// from overflow with them.
constexpr int64_t kYearComputeLimit = 100000000;

constexpr int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
constexpr int64_t floorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year, month, day;
};
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr int64_t kEpochDays = daysFromCivil(1904, 1, 1);
constexpr int64_t kMinSecs = (daysFromCivil(kMinYear, 1, 1) - kEpochDays) * kSecondsPerDay;
constexpr int64_t kMaxSecs = (daysFromCivil(kMaxYear, 12, 31) - kEpochDays) * kSecondsPerDay + kSecondsPerDay - 1;
static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017);
static_assert(kMinSecs % kSecondsPerDay == 0 && (kMaxSecs + 1) % kSecondsPerDay == 0);

struct Fields {
  int64_t year, month, day, hour, minute, second;
};
Fields split(int64_t secs) {
  const int64_t days = floorDiv(secs, kSecondsPerDay);
  const int64_t rest = secs - days * kSecondsPerDay;
  const Civil c = civilFromDays(days + kEpochDays);
  return {c.year, c.month, c.day, rest / 3600, rest / 60 % 60, rest % 60};
}

QString twoDigits(int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSecs = -kEpochDays * kSecondsPerDay;

}  // namespace

DateValue::DateValue() = default;

DateValue DateValue::fromFields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                int64_t second) {
  DateValue d;
  d.setFields(year, month, day, hour, minute, second);
  return d;
}

DateValue DateValue::now() {
  int64_t s = 0, ns = 0;
  env::wallClock(s, ns);
  return fromUnix(s, ns);
}

DateValue DateValue::fromUnix(int64_t seconds, int64_t nanoseconds) {
  DateValue d;
  // Fold whole seconds out of the nanoseconds so the fraction is in [0, 1).
  seconds = saturatingAdd(seconds, floorDiv(nanoseconds, 1000000000));
  nanoseconds = floorMod(nanoseconds, 1000000000);
  int64_t offset = 0;
  if (!zone::offsetAt(seconds, offset)) {
    d.mValid = false;
    return d;
  }
  const int64_t wall = saturatingAdd(saturatingAdd(seconds, offset), kUnixEpochSecs);
  if (wall < kMinSecs || wall > kMaxSecs) {
    d.mValid = false;
    d.mSecs = wall < kMinSecs ? kMinSecs : kMaxSecs;
    return d;
  }
  d.mSecs = wall;
  d.mNanos = nanoseconds;
  d.mGmtOffset = static_cast<double>(offset) / 3600.0;
  d.mOwnOffset = true;
  return d;
}

bool DateValue::toUnix(int64_t& seconds, int64_t& nanoseconds, Repeated repeated) const {
  if (!mValid) return false;
  // Offsets are whole seconds; an offset set by hand rounds to the nearest one,
  // and one no zone can have prefers nothing. The offset a date made from
  // fields carries (0, or one left from before its fields moved) is no
  // occurrence's: in Dublin or Troll it would pick the winter one by chance.
  std::optional<int64_t> preferred;
  if (repeated == Repeated::OwnOffset && mOwnOffset && std::isfinite(mGmtOffset) && std::fabs(mGmtOffset) < 48.0)
    preferred = static_cast<int64_t>(std::llround(mGmtOffset * 3600.0));
  int64_t unix = 0;
  if (!zone::toInstant(mSecs - kUnixEpochSecs, preferred, unix)) return false;
  seconds = unix;
  nanoseconds = mNanos;
  return true;
}

double DateValue::totalSeconds() const { return static_cast<double>(mSecs) + static_cast<double>(mNanos) / 1e9; }

void DateValue::setNanoseconds(int64_t ns) { mNanos = ns < 0 ? 0 : (ns > 999999999 ? 999999999 : ns); }

int64_t DateValue::wholeSeconds() const { return mSecs; }

void DateValue::setTotalSeconds(double seconds) {
  if (!std::isfinite(seconds)) {
    mValid = false;
    return;
  }
  const double whole = std::floor(seconds);
  // Compare as doubles before converting, so the conversion is always defined.
  if (whole < static_cast<double>(kMinSecs) || whole > static_cast<double>(kMaxSecs)) {
    mValid = false;
    mSecs = whole < 0 ? kMinSecs : kMaxSecs;
    mNanos = 0;
    return;
  }
  if (static_cast<int64_t>(whole) != mSecs) mOwnOffset = false;
  mSecs = static_cast<int64_t>(whole);
  const double fraction = seconds - whole;
  setNanoseconds(fraction >= 0.0 && fraction < 1.0 ? std::llround(fraction * 1e9) : 0);
  mValid = true;
}

void DateValue::addSeconds(int64_t seconds) {
  if (!mValid) return;
  const int64_t s = saturatingAdd(mSecs, seconds);
  if (s != mSecs) mOwnOffset = false;
  if (s < kMinSecs || s > kMaxSecs) {
    mValid = false;
    mSecs = s < kMinSecs ? kMinSecs : kMaxSecs;
    return;
  }
  mSecs = s;
}

int64_t DateValue::year() const { return split(mSecs).year; }
int64_t DateValue::month() const { return split(mSecs).month; }
int64_t DateValue::day() const { return split(mSecs).day; }
int64_t DateValue::hour() const { return split(mSecs).hour; }
int64_t DateValue::minute() const { return split(mSecs).minute; }
int64_t DateValue::second() const { return split(mSecs).second; }

int DateValue::dayOfWeek() const {
  // 1904-01-01 was a Friday (6).
  return static_cast<int>(floorMod(floorDiv(mSecs, kSecondsPerDay) + 5, 7)) + 1;
}

void DateValue::setYear(int64_t v) {
  if (!mValid) return;
  const Fields f = split(mSecs);
  setFields(v, f.month, f.day, f.hour, f.minute, f.second);
}
void DateValue::setMonth(int64_t v) {
  if (!mValid) return;
  const Fields f = split(mSecs);
  setFields(f.year, v, f.day, f.hour, f.minute, f.second);
}
void DateValue::setDay(int64_t v) {
  if (!mValid) return;
  const Fields f = split(mSecs);
  setFields(f.year, f.month, v, f.hour, f.minute, f.second);
}
template <int64_t Unit, int64_t Count>
bool DateValue::setWithinDay(int64_t v) {
  // A value that carries into another field takes the calendar's way; one
  // that does not leaves the reading on its own day, which the supported
  // years hold whole, so no calendar arithmetic is needed: the date worker
  // sets the time of day of every item it changes.
  if (v < 0 || v >= Count) return false;
  const int64_t current = floorMod(mSecs, kSecondsPerDay) / Unit % Count;
  moveTo(mSecs + (v - current) * Unit);
  return true;
}

void DateValue::setHour(int64_t v) {
  if (!mValid) return;
  if (setWithinDay<3600, 24>(v)) return;
  const Fields f = split(mSecs);
  setFields(f.year, f.month, f.day, v, f.minute, f.second);
}
void DateValue::setMinute(int64_t v) {
  if (!mValid) return;
  if (setWithinDay<60, 60>(v)) return;
  const Fields f = split(mSecs);
  setFields(f.year, f.month, f.day, f.hour, v, f.second);
}
void DateValue::setSecond(int64_t v) {
  if (!mValid) return;
  if (setWithinDay<1, 60>(v)) return;
  const Fields f = split(mSecs);
  setFields(f.year, f.month, f.day, f.hour, f.minute, v);
}

void DateValue::moveTo(int64_t secs) {
  if (secs != mSecs) mOwnOffset = false;
  mSecs = secs;
}

void DateValue::setCalendarDate(const DateValue& other) {
  if (!mValid) return;
  if (!other.mValid) {
    mValid = false;
    return;
  }
  // Days start at multiples of a day's seconds, and the supported years
  // begin and end with whole days: the other's day with this time of day is
  // always a valid reading.
  moveTo(floorDiv(other.mSecs, kSecondsPerDay) * kSecondsPerDay + floorMod(mSecs, kSecondsPerDay));
}

void DateValue::setFields(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s) {
  // Month first: 13 is January of the next year, 0 December of the previous one.
  y = saturatingAdd(y, floorDiv(saturatingAdd(mo, -1), 12));
  mo = floorMod(saturatingAdd(mo, -1), 12) + 1;
  bool ok = y > -kYearComputeLimit && y < kYearComputeLimit;
  int64_t total = 0;
  if (ok) {
    // The day counts from the first of the month, so a day past the month's
    // end carries into the next month and day 0 is the previous month's last.
    int64_t days = saturatingAdd(daysFromCivil(y, mo, 1) - kEpochDays, saturatingAdd(d, -1));
    total = saturatingMul(days, kSecondsPerDay);
    total = saturatingAdd(total, saturatingMul(h, 3600));
    total = saturatingAdd(total, saturatingMul(mi, 60));
    total = saturatingAdd(total, s);
    ok = total >= kMinSecs && total <= kMaxSecs;
  } else {
    total = y < 0 ? kMinSecs - 1 : kMaxSecs + 1;
  }
  if (!ok) {
    mValid = false;
    mOwnOffset = false;
    mSecs = total < kMinSecs ? kMinSecs : kMaxSecs;
    return;
  }
  if (total != mSecs || !mValid) mOwnOffset = false;
  mSecs = total;
  mValid = true;
}

QString DateValue::sqlDate() const {
  if (!mValid) return {};
  const Fields f = split(mSecs);
  return QStringLiteral("%1-%2-%3").arg(f.year, 4, 10, QLatin1Char('0')).arg(twoDigits(f.month), twoDigits(f.day));
}

QString DateValue::sqlTime() const {
  if (!mValid) return {};
  const Fields f = split(mSecs);
  return QStringLiteral("%1:%2:%3").arg(twoDigits(f.hour), twoDigits(f.minute), twoDigits(f.second));
}

QString DateValue::sqlDateTime() const {
  if (!mValid) return {};
  return sqlDate() + QLatin1Char(' ') + sqlTime();
}

}  // namespace tide

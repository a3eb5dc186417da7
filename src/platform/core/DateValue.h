#pragma once
// The program's date value: wall-clock seconds since 1904-01-01 00:00:00 with
// a GMT offset in hours, and calendar fields whose setters normalise an
// overflowing value into the next field (31 January + 1 month = 3 March).
//
// TotalSeconds counts wall-clock seconds: a date read from a file holds the
// local time on that file's own day, and writing converts the fields with the
// offset in force on the target day, so the GMT offset is informational and
// copying it never shifts the hour that is written. It decides only which of
// the two instants a reading in the hour the clocks go back names.
//
// All arithmetic saturates: a value pushed outside the supported range
// (years 1..9999) makes the date invalid instead of overflowing.
#include <QString>
#include <cstdint>
#include <ctime>

namespace tide {

class DateValue {
public:
  DateValue();  // 1904-01-01 00:00:00, offset 0
  static DateValue fromFields(int64_t year, int64_t month, int64_t day, int64_t hour = 0, int64_t minute = 0,
                              int64_t second = 0);
  // The current moment in local time (through the injectable clock of Environment).
  static DateValue now();
  // A file-system instant, shown as local wall-clock time with the offset in force then.
  static DateValue fromUnix(int64_t seconds, int64_t nanoseconds = 0);
  // Which instant a wall-clock time shown twice (the hour the clocks go back)
  // names: the one whose offset is gmtOffset() when the date has its own
  // offset (so a date read from a file converts back to its own instant),
  // else the first; or always the first, for a date and time made anew.
  enum class Repeated { OwnOffset, First };
  // The instant these wall-clock fields denote in the local zone, with the
  // offset in force on that day. A time the clocks skip moves forward by the
  // length of the gap (a skipped day included); a time shown twice is resolved
  // as `repeated` says. False when the date is invalid or out of range.
  bool toUnix(int64_t& seconds, int64_t& nanoseconds, Repeated repeated = Repeated::OwnOffset) const;

  bool isValid() const { return mValid; }

  double totalSeconds() const;           // wall-clock seconds since 1904, with fraction
  int64_t wholeSeconds() const;          // floor(totalSeconds())
  void setTotalSeconds(double seconds);  // invalid when not finite or out of range
  void addSeconds(int64_t seconds);      // saturating
  // The fraction of the second, exactly as the file system gave it: dates on
  // their way to the disk never pass through a floating-point number.
  int64_t nanoseconds() const { return mNanos; }
  void setNanoseconds(int64_t ns);  // clamped to 0 .. 999999999

  double gmtOffset() const { return mGmtOffset; }
  // Does not move the fields; the offset then belongs to this reading.
  void setGmtOffset(double hours) {
    mGmtOffset = hours;
    mOwnOffset = true;
  }
  // Whether the offset belongs to this very reading: the date was made from an
  // instant (a file's date, the current moment) or given its offset, and its
  // fields have not moved since. Such a date is one instant even in the hour
  // the clocks go back; a date whose fields were changed is a local reading
  // again, whatever offset it still carries.
  bool hasOwnOffset() const { return mOwnOffset; }

  int64_t year() const;
  int64_t month() const;
  int64_t day() const;
  int64_t hour() const;
  int64_t minute() const;
  int64_t second() const;
  int dayOfWeek() const;  // 1 Sunday .. 7 Saturday
  // Setters normalise: month 13 carries into the year, day 0 is the last day of
  // the previous month, hour 25 is 01:00 the next day, and so on.
  void setYear(int64_t v);
  void setMonth(int64_t v);
  void setDay(int64_t v);
  void setHour(int64_t v);
  void setMinute(int64_t v);
  void setSecond(int64_t v);
  // Year, month and day become exactly those of `other`; time of day and offset stay.
  void setCalendarDate(const DateValue& other);

  // "YYYY-MM-DD HH:MM:SS"; empty for an invalid date.
  QString sqlDateTime() const;
  QString sqlDate() const;  // "YYYY-MM-DD"
  QString sqlTime() const;  // "HH:MM:SS"

  // Order in time (by wall-clock seconds).
  friend bool operator<(const DateValue& a, const DateValue& b) {
    return a.mSecs < b.mSecs || (a.mSecs == b.mSecs && a.mNanos < b.mNanos);
  }
  friend bool operator>(const DateValue& a, const DateValue& b) { return b < a; }
  friend bool operator==(const DateValue& a, const DateValue& b) {
    return a.mSecs == b.mSecs && a.mNanos == b.mNanos && a.mValid == b.mValid;
  }
  friend bool operator!=(const DateValue& a, const DateValue& b) { return !(a == b); }

private:
  void setFields(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s);
  // Sets the time-of-day field of `Unit` seconds (`Count` of them make the
  // next field) when `v` needs no carrying; false, and nothing changed, else.
  template <int64_t Unit, int64_t Count>
  bool setWithinDay(int64_t v);
  // A valid reading moved to `secs`, which lies within the supported years.
  void moveTo(int64_t secs);
  int64_t mSecs = 0;   // whole wall-clock seconds since 1904-01-01 00:00:00
  int64_t mNanos = 0;  // 0 .. 999999999
  double mGmtOffset = 0.0;
  bool mOwnOffset = false;
  bool mValid = true;
};

}  // namespace tide

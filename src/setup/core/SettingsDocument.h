#pragma once
// The text form of the main window's run choices: one "Key=value" line per
// choice, joined by CR LF, no line end after the last. Building takes the
// choices as they stand; reading cuts a text into the lines it knows, in the
// order they stand, so the window can apply each one as it comes. One table
// holds every key with its name, how its value is written and how it is read.
#include "platform/core/DateValue.h"
#include "run/core/RunChoices.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tide::settings {

// "true" / "false".
QString c_bool2str(bool value);
// True only for "true" in any letter case; every other text is false.
bool c_str2bool(const QString& text);

// The keys in the order a document writes them.
enum class Key {
  Files,
  Folders,
  Aliases,
  Hidden,
  Contents,
  CreationDate,
  ModificationDate,
  Date,
  DateMode,
  DateValue,
  DateOffset,
  MonthOffset,
  YearOffset,
  Time,
  TimeMode,
  TimeValue,
  TimeOffset,
  ClearList,
};
QString keyName(Key key);

// The document text; forDefault leaves out the absolute date and time.
// A radio set without a chosen member (or any value but 0 and 1) writes "2".
QString buildText(const RunChoices& choices, bool forDefault);

// One known line of a document, key and trimmed value.
struct Line {
  Key key;
  QString value;
};
// The lines of a text whose key is known (letter case ignored), in text
// order; CR LF, CR and LF all end a line. The value stops at a second "=".
std::vector<Line> readLines(const QString& text);

// Takes a line's value into the choice its key names; false, with `choices`
// untouched, when the value names nothing that choice can take (a mode
// outside 0..2, a date or time a value cannot hold).
bool readLine(const Line& line, RunChoices& choices);

// Conversions of a line's value.
int64_t number(const QString& value);  // leading decimal number, truncated, saturating; 0 when none
// The radio member a "DateMode"/"TimeMode" value names; none outside 0..2.
std::optional<int> radioMember(const QString& value);
// "DateValue": year/month/day taken together onto `d` (time of day stays).
// False, with `d` untouched, when the fields give a date a value cannot hold.
bool takeDateValue(const QString& value, DateValue& d);
// "TimeValue": hour, then minute, then second set on `d`, carrying over as a
// date does. False, with `d` untouched, when the result cannot be held.
bool takeTimeValue(const QString& value, DateValue& d);
// "TimeOffset": the sign, and the magnitude with whole days dropped, as the
// hour, minute and second of `dd`.
void takeTimeOffset(const QString& value, DateValue& dd, int64_t& ddSign);

}  // namespace tide::settings

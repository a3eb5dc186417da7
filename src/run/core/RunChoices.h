#pragma once
// The main window's run choices as one value: the list filter boxes, which
// dates change and how, the new-date values and the clear-list box. The window
// reads its controls into it in one place; the enable rules, a run's snapshot
// and the settings document all take this value, so a new choice is added
// here and where it is shown, and nowhere in between.
#include "platform/core/DateValue.h"

#include <cstdint>

namespace tide {

// Index of the chosen radio button of the date and of the time set.
inline constexpr int64_t DateModeAbsolute = 0;
inline constexpr int64_t DateModeOffset = 1;
inline constexpr int64_t DateModeCurrent = 2;
inline constexpr int64_t TimeModeAbsolute = 0;
inline constexpr int64_t TimeModeOffset = 1;
inline constexpr int64_t TimeModeCurrent = 2;

// The five list filter boxes: what the folder walk takes in.
struct WalkFilters {
  bool files = true;     // "Files"
  bool folders = true;   // "Folders / Containers"
  bool aliases = true;   // "Aliases / Shortcuts"
  bool hidden = true;    // "Hidden"
  bool contents = true;  // "Contents"
  friend bool operator==(const WalkFilters&, const WalkFilters&) = default;
};

// The new-date values a run applies.
struct NewDateValues {
  DateValue d;         // absolute date and time
  DateValue dd;        // magnitude of the time offset (hour, minute, second)
  int64_t ddSign = 1;  // sign of the time offset
  int64_t dDay = 0;
  int64_t dMonth = 0;
  int64_t dYear = 0;
  friend bool operator==(const NewDateValues&, const NewDateValues&) = default;
};

// The defaults are the window's designed state: every box but "Clear List
// after Processing" checked, both sets on their "Current" member.
struct RunChoices {
  WalkFilters filters;
  bool creationDate = true;      // "Creation Date"
  bool modificationDate = true;  // "Modification Date"
  bool date = true;              // "Date:"
  bool time = true;              // "Time:"
  // The chosen member of each set; -1 when none is (the settings document
  // writes that as 2, a run keeps the member it used last).
  int64_t dateMode = DateModeCurrent;
  int64_t timeMode = TimeModeCurrent;
  NewDateValues dates;
  bool clearList = false;  // "Clear List after Processing"
  friend bool operator==(const RunChoices&, const RunChoices&) = default;

  // Every box unchecked and both sets on "Absolute": the starting point of a
  // value that names each choice it makes.
  static RunChoices none() {
    RunChoices c;
    c.filters = {false, false, false, false, false};
    c.creationDate = c.modificationDate = c.date = c.time = false;
    c.dateMode = DateModeAbsolute;
    c.timeMode = TimeModeAbsolute;
    return c;
  }
};

}  // namespace tide

#pragma once
// The main window's run choices as one value: the list filter boxes, which
// dates change and how, the new-date values and the clear-list box. The window
// reads its controls into it in one place; the enable rules, a run's snapshot
// and the settings document all take this value, so a new choice is added
// here and where it is shown, and nowhere in between.
#include "platform/core/DateValue.h"

#include <cstdint>
#include <type_traits>

namespace tide {

// The chosen member of the date and of the time set, by its radio button's
// index; "none" when no member is chosen. Unqualified names, as for the run
// state (RunModes.h).
enum class DateMode : int64_t {
  DateModeNone = -1,
  DateModeAbsolute = 0,
  DateModeOffset = 1,
  DateModeCurrent = 2,
};
using enum DateMode;
enum class TimeMode : int64_t {
  TimeModeNone = -1,
  TimeModeAbsolute = 0,
  TimeModeOffset = 1,
  TimeModeCurrent = 2,
};
using enum TimeMode;

template <typename Mode>
concept SetMode = std::is_same_v<Mode, DateMode> || std::is_same_v<Mode, TimeMode>;

// The mode of a set from its chosen radio button's index (-1 when none is
// chosen, as a button set reports it); an index the set does not have is none.
template <SetMode Mode>
constexpr Mode modeOfMember(int64_t index) {
  return index >= 0 && index <= 2 ? Mode(index) : Mode(-1);
}
// The radio button index of a mode; -1 for none.
template <SetMode Mode>
constexpr int memberOfMode(Mode mode) {
  return int(mode);
}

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
  // The chosen member of each set; none when none is (the settings document
  // writes that as 2, a run keeps the member it used last).
  DateMode dateMode = DateModeCurrent;
  TimeMode timeMode = TimeModeCurrent;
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

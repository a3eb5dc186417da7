#pragma once
// The main window's run rules that need no widget: which controls the
// current choices make usable, the texts of a run request's refusals and its
// confirmation. The window feeds them its choices.
#include "run/core/RunChoices.h"
#include "run/core/RunModes.h"

#include <QString>
#include <cstdint>

namespace tide {

// Enabled state of every control the rules govern.
struct EnableStates {
  bool go = false;                 // pbGo
  bool hiddenAndContents = false;  // chkHidden, chkContents
  bool dateModeMembers = false;    // the three members of rbtnDateMode
  bool dateAbsolute = false;       // stDate, btnDate
  bool dateOffset = false;         // stDay/udDay/lDay, stMonth/udMonth/lMonth, stYear/udYear/lYear
  bool timeModeMembers = false;    // the three members of rbtnTimeMode
  bool timeAbsolute = false;       // stHour/udHour, stMinute/udMinute, stSecond/udSecond
  bool timeOffset = false;         // stHour1.., stMinute1.., stSecond1.., stPosNeg1, udPosNeg1
  friend bool operator==(const EnableStates&, const EnableStates&) = default;
};

// The rules decide from the boxes and the two mode sets among the choices
// (a set with no member chosen enables neither of its fields) and the row count.
EnableStates enableRules(const RunChoices& choices, int64_t rowCount);

// The refusals of a run request (Go, the Special menu) while the folder reader
// runs (or an add is pending), and while the date worker runs (or a date run
// is pending). The file list's requests say it in other words (FileListController).
QString runRequestBusyAddingText();
QString runRequestBusyDatesText();

// The text of the "Caution" box that asks before a run of `mode` changes dates.
// `creation` and `modification` are the two date-kind boxes (read for mode 0);
// `firstRowName` names the item when the list has exactly one row.
QString confirmationText(RunMode mode, bool creation, bool modification, int64_t rowCount, const QString& firstRowName);

}  // namespace tide

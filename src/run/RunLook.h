#pragma once
// The busy and idle looks of the main window and the enable rules applied to
// its widgets, for the window's RunView implementation to call.
#include "run/core/RunRules.h"

#include <vector>

class QProgressBar;
class QPushButton;
class QWidget;

namespace tide {

struct RunLookWidgets {
  QWidget* window = nullptr;  // repainted when the busy look is set up
  QWidget* groupListFilter = nullptr;
  QWidget* groupDateType = nullptr;
  QWidget* groupFiles = nullptr;
  QWidget* groupNewDate = nullptr;
  QPushButton* go = nullptr;
  QProgressBar* progress = nullptr;
  QWidget* addFiles = nullptr;
  QWidget* addFolder = nullptr;
  QWidget* list = nullptr;      // takes the focus when the window becomes idle
  bool* goIsCancel = nullptr;   // the window's cancel role of Go (Escape presses it)
  bool* goIsDefault = nullptr;  // the window's default role of Go (Return presses it)
};

// Busy: the four groups and the add buttons disabled, Go an enabled default and
// cancel button captioned "Cancel", the progress bar shown empty (indeterminate).
// Idle: the reverse, the bar hidden, Go "Go" (its enabled state left to the
// enable rules) and the focus on the list.
void showRunLook(const RunLookWidgets& w, bool busy);

// The progress bar's range 0..maximum (0 shows it indeterminate) and value.
void showRunProgress(QProgressBar* bar, int maximum, int value);

struct EnableTargets {
  QWidget* go = nullptr;
  std::vector<QWidget*> hiddenAndContents;  // chkHidden, chkContents
  std::vector<QWidget*> dateModeMembers;    // rbtnDateMode 0..2
  std::vector<QWidget*> dateAbsolute;       // stDate, btnDate
  std::vector<QWidget*> dateOffset;         // stDay, udDay, lDay, stMonth, udMonth, lMonth, stYear, udYear, lYear
  std::vector<QWidget*> timeModeMembers;    // rbtnTimeMode 0..2
  std::vector<QWidget*> timeAbsolute;       // stHour, udHour, stMinute, udMinute, stSecond, udSecond
  std::vector<QWidget*> timeOffset;         // stHour1.., stMinute1.., stSecond1.., stPosNeg1, udPosNeg1
};

void applyEnableStates(const EnableTargets& t, const EnableStates& s);

}  // namespace tide

#pragma once
// The special runs in one table, a row each: the Special menu builds its items from
// it, the main window binds, enables and runs them by it, and the
// confirmation and the worker's failure lines take from it the date each run
// changes. A new special run is a new RunMode and a row here; the switches
// over RunMode name what else it needs.
#include "run/core/RunModes.h"

#include <cstddef>
#include <iterator>

namespace tide {

// The one date of an item that a special run changes.
enum class SpecialDate { Modification, Creation };

struct SpecialRun {
  RunMode mode;
  const char* item;      // the menu item's name, by which handlers and enabling find it
  const char* caption;   // "&" marks the accelerator
  const char* shortcut;  // portable key text
  // The separator the menu puts above the item (its name); null for none.
  const char* separatorAbove;
  SpecialDate changes;
};

// In menu order, which is also the modes' order.
inline constexpr SpecialRun kSpecialRuns[] = {
    {RunModeFoldersToNewest, "SpecialFoldersToNewest", "Set &folder dates to most recent content", "Ctrl+1", nullptr,
     SpecialDate::Modification},
    {RunModeUpDateAll, "SpecialUpDateAll", "&Update all to newest item", "Ctrl+2", "UntitledSeparator2",
     SpecialDate::Modification},
    {RunModeBackDateAll, "SpecialBackDateAll", "&Backdate all to oldest item", "Ctrl+3", nullptr,
     SpecialDate::Modification},
    {RunModeSetModificationToCreation, "SpecialSetModificationToCreation", "Set &modification dates  to creation dates",
     "Ctrl+4", "UntitledSeparator4", SpecialDate::Modification},
    {RunModeSetCreationToModification, "SpecialSetCreationToModification", "Set &creation dates to modification dates",
     "Ctrl+5", nullptr, SpecialDate::Creation},
    {RunModeSequentialDates, "SpecialSequentialDates", "&Sequential modification dates", "Ctrl+6", "UntitledSeparator5",
     SpecialDate::Modification},
};

namespace detail {
constexpr bool specialRunsInModeOrder() {
  for (std::size_t i = 0; i < std::size(kSpecialRuns); ++i)
    if (kSpecialRuns[i].mode != RunMode(int64_t(i) + 1)) return false;
  return true;
}
}  // namespace detail
// A special run's row stands at its mode's number less one.
static_assert(detail::specialRunsInModeOrder());

// The row of a special run; null for the normal run, which has none.
constexpr const SpecialRun* specialRun(RunMode mode) {
  const int64_t index = int64_t(mode) - 1;
  if (index < 0 || index >= int64_t(std::size(kSpecialRuns))) return nullptr;
  return &kSpecialRuns[index];
}

}  // namespace tide

#pragma once
// The date-change worker: for every listed item it computes the new creation
// and/or modification date that the run mode asks for, writes it, reads it
// back to verify it, queues the row when it was changed and keeps one error
// line per failure. Runs on the date worker thread (RunState::startDateRun);
// tests and the benchmark may also call it directly.
#include "platform/core/ScopedSetting.h"
#include "run/core/RunState.h"

#include <cstdint>

namespace tide {

// Runs one whole date run over `snapshot`, writing progress, changed rows and
// error lines to `out` and testing `out.Cancel` after each item. Does not set
// the finishing state: the thread frame does that as its last act.
void runDateChange(const DateRunSnapshot& snapshot, RunState& out);

// A step taken before each row that "Update all to newest" or "Backdate all
// to oldest" looks at for its base date, on whichever thread looks at it, for
// tests that need a stop request at a known row of that scan; the program
// sets none. Returns the previous one.
using ScanStep = void (*)(int64_t row);
ScanStep setScanStep(ScanStep step);
using ScopedScanStep = ScopedSetting<ScanStep, &setScanStep>;

}  // namespace tide

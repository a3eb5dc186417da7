#pragma once
// The date-change worker: for every listed item it computes the new creation
// and/or modification date that the run mode asks for, writes it, reads it
// back to verify it, queues the row when it was changed and keeps one error
// line per failure. Runs on the date worker thread (RunState::startDateRun);
// tests and the benchmark may also call it directly.
#include "run/core/RunState.h"

namespace tide {

// Runs one whole date run over `snapshot`, writing progress, changed rows and
// error lines to `out` and testing `out.Cancel` after each item. Does not set
// the finishing state: the thread frame does that as its last act.
void runDateChange(const DateRunSnapshot& snapshot, RunState& out);

}  // namespace tide

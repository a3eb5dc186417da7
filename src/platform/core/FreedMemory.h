#pragma once
// Hands memory that the program has freed back to the system. The C library
// keeps freed blocks for later use; after a large structure is gone (a run's
// million error lines) the process would otherwise stay as large as it was.
#include <functional>

namespace tide {

// Gives the memory freed so far back, on a thread of its own, and returns at
// once: after a run over a million rows the C library's trim takes tens of
// milliseconds, and on a busy machine hundreds, which the window would
// otherwise wait for. The trim holds each arena of the C library in turn, so
// an allocation of the main thread still waits while the main thread's own
// arena is trimmed: as long as giving back what the main thread itself freed
// takes. `release`, when given, runs on that thread first: it lets go of what
// it holds (a million lines take a while to free as well).
void returnFreedMemory(std::function<void()> release = {});

// Waits until what was released and freed before the last returnFreedMemory()
// has gone back (for tests and measurements; the program never waits).
void waitUntilFreedMemoryReturned();

}  // namespace tide

#pragma once
// An item the run has unlocked is locked again should the program die of a
// fault while it is unlocked (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
// Quitting signals and Cancel end the run between items and need none of
// this; a fault can strike at any instruction, also between the unlock and
// the relock of an item.
//
// The unlocker registers a descriptor of the item that takes the flag
// ioctls; the handler, async-signal-safe, sets the immutable flag again
// through every registered descriptor, then hands the signal on to the
// handler installed before it (a crash reporter, a sanitizer) and, when that
// returns, ends the program with the signal's default action (core, status).
namespace tide::crashrelock {

// Registers `fd` (open for reading, the item just unlocked) and installs the
// handlers on first use. The slot to give back, or -1 when none is free.
int hold(int fd);

// Takes the registration of `slot` back. True when `fd` is still the
// caller's to close; false once a dying program's handler has taken it.
bool release(int slot, int fd);

}  // namespace tide::crashrelock

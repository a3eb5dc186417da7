#pragma once
// An item the run has unlocked is locked again should the program die of a
// fault while it is unlocked (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
// Quitting signals and Cancel end the run between items and need none of
// this; a fault can strike at any instruction, also between the unlock and
// the relock of an item.
//
// The unlocker registers a descriptor of the item that takes the flag
// ioctls before it unlocks the item, and checks after the unlock that the
// registration still stands; the handler, async-signal-safe, claims every
// registration and sets the immutable flag again through its descriptor, then hands the signal on to the
// handler installed before it (a crash reporter, a sanitizer) and, when that
// returns, ends the program with the signal's default action (core, status).
namespace tide::crashrelock {

// Registers `fd` (open for reading, the item about to be unlocked) and
// installs the handlers on first use. The slot to give back, or -1 when the
// item must not be unlocked: the program is dying (a fault on another thread
// is being handled, which may take a while) or no slot is free.
int hold(int fd);

// Whether `slot` still holds `fd`. False once a handler has claimed it: an
// item unlocked after that claim must be locked again by its unlocker.
bool stillHeld(int slot, int fd);

// Takes the registration of `slot` back. True when `fd` is still the
// caller's to close; false once a dying program's handler has taken it.
bool release(int slot, int fd);

// Sets the immutable flag through `fd`, which takes the flag ioctls; 0 or the
// error. Async-signal-safe, and needs no descriptor or path of its own.
int lockThrough(int fd);

}  // namespace tide::crashrelock

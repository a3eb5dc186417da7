#pragma once
// An item the run has unlocked is locked again should the program end while
// it is unlocked: a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, a stack
// overflow among them), any other signal whose default action ends the
// program while that default is in force (SIGQUIT, SIGUSR1, SIGPIPE, SIGTRAP,
// the real-time signals, ...), exit() and quick_exit(). A signal the program
// handles itself (the quitting signals end the run between items) goes to its
// handler untouched. SIGKILL and _exit() cannot be caught.
//
// The unlocker registers a descriptor of the item that takes the flag
// ioctls before it unlocks the item, and checks after the unlock that the
// registration still stands; the handler, async-signal-safe, claims every
// registration and sets the immutable flag again through its descriptor, then,
// for a fault, hands the signal on to the handler installed before it (a crash
// reporter, a sanitizer) and, when that returns, ends the program with the
// signal's default action (core, status). The handlers run on an alternate
// stack, which every thread that registers gets, and the main thread too.
namespace tide::crashrelock {

// Registers `fd` (open for reading, the item about to be unlocked) and
// installs the handlers on first use. The slot to give back, or -1 when the
// item must not be unlocked: the program is ending (a fault on another thread
// is being handled, which may take a while) or no slot is free.
int hold(int fd);

// Whether `slot` still holds `fd`. False once a handler has claimed it: an
// item unlocked after that claim must be locked again by its unlocker.
bool stillHeld(int slot, int fd);

// Takes the registration of `slot` back. True when `fd` is still the
// caller's to close; false once an ending program's handler has taken it.
bool release(int slot, int fd);

// Gives the calling thread, for as long as it lives, the alternate stack the
// handlers run on: a fault from overflowing its own stack then still locks the
// items again. A thread that unlocks gets one by itself (hold); the main
// thread takes one at start-up, as a fault there ends the program as well.
void useAlternateStack();

// Sets the immutable flag through `fd`, which takes the flag ioctls; 0 or the
// error. Async-signal-safe, and needs no descriptor or path of its own.
int lockThrough(int fd);

}  // namespace tide::crashrelock

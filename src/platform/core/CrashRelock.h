#pragma once
// An item the run has unlocked is locked again should the program end while
// it is unlocked, or while the call that unlocks it is still under way: a
// fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, a stack overflow among
// them), any other signal whose default action ends the program while that
// default is in force (SIGQUIT, SIGUSR1, SIGPIPE, SIGTRAP, the real-time
// signals, ...), exit() and quick_exit(). A signal the program handles itself
// (the quitting signals end the run between items) goes to its handler
// untouched. SIGKILL and _exit() cannot be caught; the program's own ends
// by _Exit() (after the crash report) lock the items again first
// (relockBeforeEnd).
//
// The unlocker registers a descriptor of the item that takes the flag ioctls
// before it unlocks the item, with its unlock call marked as under way until
// the call has returned. The handler, async-signal-safe, claims every
// registration, waits for an unlock call still in the kernel to return,
// however long that takes, since the kernel may carry it out after any look
// at the flag (a call of the handler's own thread has returned or was never
// made), and sets the immutable flag again through the descriptor; then, for a
// fault, it hands the signal on to the handler installed before it (a crash
// reporter, a sanitizer) and, when that returns, ends the program with the
// signal's default action (core, status). The handlers run on an alternate
// stack, which every thread that registers gets, and the main thread too.
#include "platform/core/ScopedSetting.h"

#include <cstdint>

namespace tide::crashrelock {

// Registers `fd` (open for reading, the item about to be unlocked) with its
// unlock call under way, and installs the handlers on first use. The slot to
// give to unlock(), or -1 when the item must not be unlocked: the program is
// ending (a fault on another thread is being handled, which may take a while)
// or no slot is free.
int hold(int fd);

// Clears the immutable flag of the item registered in `slot`, setting its
// flags to `flags` through `fd`, and marks the call as returned. 0 or the
// error; ECANCELED when the program began to end meanwhile: the item is then
// locked again (by the ending program's handler, which waited for this call,
// and by this).
int unlock(int slot, int fd, int flags);

// Marks the unlock call of `slot` as returned, which unlock() does itself.
// False when the program began to end meanwhile: the ending program's
// handler, which waited for this, locks the item again.
bool callReturned(int slot);

// Whether `slot` still holds `fd`. False once a handler has claimed it.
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

// Locks again every item still unlocked, as the exit handler does, waiting
// for an unlock call still under way, and lets no item be unlocked from then
// on: for an end that runs no exit handler (_Exit). Async-signal-safe.
void relockBeforeEnd();

// The call unlock() makes to set the flags (0 or the error), for tests that
// need the program to end while an unlock is in the kernel: the replacement
// is called instead, between the registration and callReturned(), and makes
// the call itself. The program sets none. Returns the previous one.
using UnlockCall = int (*)(int slot, int fd, int flags);
UnlockCall setUnlockCall(UnlockCall call);

// The clock an end reads while it waits for an unlock call under way
// (nanoseconds, monotonic): the wait has no bound, and its clock only paces
// its looks at the call. For tests that need the wait to last longer than a
// test can; null (what the program has) is CLOCK_MONOTONIC. Returns the
// previous one.
using WaitClock = int64_t (*)();
WaitClock setWaitClock(WaitClock clock);

}  // namespace tide::crashrelock

namespace tide {
using ScopedUnlockCall = ScopedSetting<crashrelock::UnlockCall, &crashrelock::setUnlockCall>;
using ScopedWaitClock = ScopedSetting<crashrelock::WaitClock, &crashrelock::setWaitClock>;
}  // namespace tide

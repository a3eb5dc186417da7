#pragma once
// The kinds of date run and the values of the main window's run state, which
// the timer, the workers and the window's requests share (RunState.h).
#include <cstdint>

namespace tide {

// Values of the run state. The values carry their kind in their names, so
// `using enum` lets the code name them unqualified; the type still keeps them
// from mixing with plain numbers.
enum class State : int64_t {
  StateIdle = 0,
  StateDateRunRequested = 1,
  StateDateRunning = 2,
  StateDateRunFinished = 3,
  StateAddRequested = 11,
  StateAdding = 12,
  StateAddFinished = 13,
};
using enum State;

// The states of a pending, running or finishing date run, and of an add.
inline constexpr bool isDateState(State s) {
  switch (s) {
    case StateDateRunRequested:
    case StateDateRunning:
    case StateDateRunFinished:
      return true;
    case StateIdle:
    case StateAddRequested:
    case StateAdding:
    case StateAddFinished:
      return false;
  }
  return false;
}
inline constexpr bool isAddState(State s) {
  switch (s) {
    case StateAddRequested:
    case StateAdding:
    case StateAddFinished:
      return true;
    case StateIdle:
    case StateDateRunRequested:
    case StateDateRunning:
    case StateDateRunFinished:
      return false;
  }
  return false;
}

// Kinds of date run: Go's, and the Special menu's (see RunModeTable.h).
enum class RunMode : int64_t {
  RunModeNormal = 0,
  RunModeFoldersToNewest = 1,
  RunModeUpDateAll = 2,
  RunModeBackDateAll = 3,
  RunModeSetModificationToCreation = 4,
  RunModeSetCreationToModification = 5,
  RunModeSequentialDates = 6,
};
using enum RunMode;

}  // namespace tide

#pragma once
// What happens to a failure nothing else caught: the report is built, shown
// in the crash window and the program is asked to quit.
#include "platform/core/DateValue.h"
#include "platform/core/ScopedSetting.h"

#include <exception>
#include <functional>

namespace tide::crash {

// The unhandled-exception event's steps: the system lines and the call stack
// of `e` (recorded where it was thrown), the crash window until the user
// closes it, then the quit request. Each step is guarded, so a failure inside
// one leaves a gap in the report instead of a second, unreported failure.
// While a report is open, another failure is dropped. Returns false: the
// exception counts as not handled.
bool HandleUnhandledException(const std::exception_ptr& e, const DateValue& buildDate);
// True while the handler runs (its window is open).
bool Handling();
// True once a failure has been reported: the program then ends with a
// failure status, however it ends.
bool Reported();

// Readies the throw recorder and makes std::terminate hand an uncaught
// exception to `handler` on the main thread, then end the program.
void InstallTerminateHandler(std::function<void(std::exception_ptr)> handler);

// The quit request of the last step; the default posts a quit to the
// application, which also works before its event loop has started. Tests
// replace it. Returns the previous one.
using QuitRequest = std::function<void()>;
QuitRequest SetQuitRequest(QuitRequest quit);
using ScopedQuitRequest = ScopedSetting<QuitRequest, &SetQuitRequest>;

}  // namespace tide::crash

#pragma once
// Turns encoded frame names ("Class.Method%result%params") into readable
// signatures for the crash report, and leaves out the frames of the start-up
// code and of the event loop.
#include <QString>
#include <QStringList>

namespace tide::StackCleaner {

// One line per frame of `frames` that is reported, in the same order. The
// first frame (where the failure was thrown) is always reported; of the
// others, those of the start-up code and of the event loop are left out, and
// so is a frame without a name (one named by its file and offset) that lies
// among them.
QStringList CleanStack(const QStringList& frames);
// The readable line of one frame name; empty for a skipped frame or one
// outside the scheme.
QString CleanMangledFunction(const QString& frame);
// The type names of a string of type codes, one per parameter recognised.
QStringList ParseParams(const QString& codes);

// The frame names of the platform's own start-up and event-loop code.
inline constexpr char kRegisterAppFrame[] = "tide.runApplication%o<?>%i4o<char**>";
inline constexpr char kEventLoopFrame[] = "QCoreApplication.exec%o<?>%";
// True for a frame of the start-up code or of the event loop: one of the
// two names above, "_NewAppInstance", "_Main", "% main", or a frame whose
// qualified name is one of the C library's and the program's start-up or one
// of the event loop's (Qt's event loops and dispatchers, GLib's main context,
// the window system's event queue).
bool IsStartupOrEventLoopFrame(const QString& frame);

}  // namespace tide::StackCleaner

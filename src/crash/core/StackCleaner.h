#pragma once
// Turns encoded frame names ("Class.Method%result%params") into readable
// signatures for the crash report, and leaves out the frames of the start-up
// code and of the event loop.
#include <QString>
#include <QStringList>

namespace tide::StackCleaner {

// One line per frame of `frames` that is reported, in the same order.
QStringList CleanStack(const QStringList& frames);
// The readable line of one frame name; empty for a skipped frame or one
// outside the scheme.
QString CleanMangledFunction(const QString& frame);
// The type names of a string of type codes, one per parameter recognised.
QStringList ParseParams(const QString& codes);

// The frame names of the platform's own start-up and event-loop code.
inline constexpr char kRegisterAppFrame[] = "tide.runApplication%o<?>%i4o<char**>";
inline constexpr char kEventLoopFrame[] = "QCoreApplication.exec%o<?>%";

}  // namespace tide::StackCleaner

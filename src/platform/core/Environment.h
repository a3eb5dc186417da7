#pragma once
// What the program asks of its surroundings, behind one injectable seam so
// tests need no real waiting and no real program location.
#include "platform/core/ScopedSetting.h"

#include <QString>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace tide::env {

// Microseconds of a monotonic clock.
int64_t microseconds();
// Current time as Unix seconds and nanoseconds.
void wallClock(int64_t& seconds, int64_t& nanoseconds);
// Blocks the calling thread (the splash pauses); tests replace it.
void sleepMilliseconds(int ms);

QString executablePath();  // the running program's file
QString executableFolder();
// Whether two native paths are the same text as the system compares file
// names: without regard to letter case on Windows and macOS, exactly elsewhere.
bool samePath(const QString& a, const QString& b);
QStringList commandLine();  // arguments including the program
// The same arguments as the bytes the program was given: a name that is not
// valid text in the locale's encoding survives only in this form.
QList<QByteArray> commandLineBytes();
// Keeps the program's own argv (after the framework has taken its options out).
void rememberCommandLine(int argc, char** argv);

// The program's files and Qt's go to the XDG folders XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_STATE_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR. One that
// is relative (invalid by the XDG base directory rules), or is no existing
// folder of the running user, or is reached through another user's link, or
// is the root folder, is ignored, and its default used (below HOME; Qt's own
// for the runtime folder): root started with a user's environment (sudo -E)
// would otherwise leave files of root's in that user's folders, which the
// user can then neither read nor replace. Takes such values out of this
// process's environment (and relative entries out of the folder lists
// XDG_DATA_DIRS and XDG_CONFIG_DIRS, which are only read), so that every
// lookup, Qt's own included, and every program started from here sees the
// defaults. Called once at start-up, after HOME is settled and before any
// thread starts.
void ignoreUnusableXdgFolders();
// An unset, empty or relative HOME would put every file the program keeps
// below the root folder or the working folder; one that is not an existing
// folder of the running user (reached through links of its own or root's
// only), or is the root folder itself, below a folder made anew, among the
// system's own or in another user's. Sets HOME to the account's home from
// the password database instead (when that one is absolute), for this
// process and every program started from here. Called once at start-up,
// before any thread starts.
void useAccountHomeWhenHomeIsUnusable();

struct Overrides {
  std::function<int64_t()> microseconds;
  std::function<void(int64_t&, int64_t&)> wallClock;
  std::function<void(int)> sleepMilliseconds;
  std::function<QString()> executablePath;
  std::function<QStringList()> commandLine;
  std::function<QList<QByteArray>()> commandLineBytes;
};
// Replaces the given functions (empty ones keep the real behaviour); returns the previous set.
Overrides setOverrides(const Overrides& o);
// The given functions for as long as it lives, then the previous set again.
using ScopedOverrides = ScopedSetting<Overrides, &setOverrides>;

}  // namespace tide::env

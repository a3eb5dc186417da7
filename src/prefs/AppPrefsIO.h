#pragma once
// Moving the application's preference properties between memory and the
// preferences file "Tidemarker_Prefs.plist".
#include "prefs/core/AppPrefs.h"

#include <functional>

namespace tide {

// Body of App.ReadPrefs: reads the file (offering the Shift-at-start reset),
// fills every property with its stored value or default, calls
// associateFileType when the program moved or changed version, and writes
// the file at once when none could be read.
void ReadAppPrefs(AppPrefs& prefs, const std::function<void()>& associateFileType);
// Body of App.WritePrefs: replaces the file with the 20 keys of prefs.
void WriteAppPrefs(const AppPrefs& prefs);

}  // namespace tide

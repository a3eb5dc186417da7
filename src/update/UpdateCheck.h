#pragma once
// The update check: asks the maker's web server for the newest version and
// tells the user what it found.

#include "prefs/core/AppPrefs.h"

namespace tide {
class UpdateCheckSocket;
}

namespace tide::AboutModule {

// Starts one check and returns at once; the answer arrives through the event
// loop. reportNewOnly: stay silent unless the online version is newer. The
// check keeps its own copy of the options.
void CheckUpdate(bool reportNewOnly, const UpdateCheckOptions& options);

// The socket of the latest check (nullptr before the first). It stays until
// the next check replaces it.
UpdateCheckSocket* CurrentUpdateCheckSocket();

}  // namespace tide::AboutModule

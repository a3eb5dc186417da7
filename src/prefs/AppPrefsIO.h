#pragma once
// Moving the application's preference properties between memory and the
// preferences file "Tidemarker_Prefs.plist" in the user's configuration folder.
// The proxy password is not in the file: it lives in the operating system's
// credential store (see prefs/core/CredentialStore.h).
#include "prefs/core/AppPrefs.h"

#include <QString>
#include <functional>

namespace tide {

// Body of App.ReadPrefs: reads the file (offering the Shift-at-start reset),
// fills every property with its stored value or default, calls
// associateFileType when the program moved or changed version, and writes
// the file at once when none could be read.
// shortVersion gives the running program's short version text (six numbers
// joined by "."; App passes AboutModule::ShortVersionString). When it is
// empty, QCoreApplication::applicationVersion() stands in.
// The password is read from the credential store, only when the proxy uses
// authentication, with a bounded wait and no event loop; an old file's
// scrambled password is read and moved into the store at the next write.
void ReadAppPrefs(AppPrefs& prefs, const std::function<void()>& associateFileType,
                  const std::function<QString()>& shortVersion = {});
// Body of App.WritePrefs: replaces the file with the 20 keys of prefs, and
// puts a changed proxy password into the credential store.
void WriteAppPrefs(const AppPrefs& prefs);

// False when the credential store could not be reached at the last read or
// write: the proxy password then lives for this run of the program only (the
// preferences window says so). True before any read.
bool ProxyPasswordIsPersistent();

// Name of the preferences file and the credential store's key of the password.
inline constexpr auto kPrefsFileName = "Tidemarker_Prefs.plist";
inline constexpr auto kProxyPasswordKey = "Pref_ProxyPassword";

}  // namespace tide

#pragma once
// Moving the application's preference properties between memory and the
// preferences file "Tidemarker_Prefs.plist" in the user's configuration folder.
// The proxy password is not in the file: it lives in the operating system's
// credential store (see prefs/core/CredentialStore.h).
#include "platform/core/ScopedSetting.h"
#include "prefs/core/AppPrefs.h"

#include <QObject>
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
// The password is read from the credential store only when the proxy and its
// authentication are both on, with a bounded wait and no event loop; an old
// file's scrambled password moves into the store then.
void ReadAppPrefs(AppPrefs& prefs, const std::function<void()>& associateFileType,
                  const std::function<QString()>& shortVersion = {});
// Body of App.WritePrefs: replaces the file with every key of prefs. A
// changed proxy password goes to the credential store without waiting for it
// (the file names the new password's generation at once, so an older entry is
// never used again); when the store refuses it, or keeps silent for the
// wait, a "Warning" box says that it is kept for this run only, and why.
void WriteAppPrefs(const AppPrefs& prefs);

// How far the proxy password saved last is kept.
enum class ProxyPasswordKeeping {
  Kept,         // in the credential store (or nothing to keep)
  Waiting,      // handed to the store, which has not answered yet
  ThisRunOnly,  // the store refused it or did not answer in time (a later acceptance makes it Kept)
};
ProxyPasswordKeeping ProxyPasswordState();
// False when the password lives for this run of the program only (the
// preferences window says so). True before any read.
bool ProxyPasswordIsPersistent();
// True when the password in effect is the one the store holds (read, or saved this run).
bool ProxyPasswordIsKnown();
// Asks the store for the password without waiting (the preferences window,
// when the proxy needs one that start-up did not read). `done` runs on the
// main thread with the password once it is known, unless context is gone
// by then; at once when it is known already.
void FetchProxyPassword(QObject* context, const std::function<void(const QByteArray&)>& done);
// Tells open windows that what is known of the password changed.
class ProxyPasswordEvents : public QObject {
  Q_OBJECT
signals:
  void changed();
};
ProxyPasswordEvents* proxyPasswordEvents();
// How long the store may keep silent before the user hears that the password
// is kept for this run only (tests shorten it). Returns the previous value.
int SetCredentialStoreAnswerWait(int milliseconds);
using ScopedCredentialStoreAnswerWait = ScopedSetting<int, &SetCredentialStoreAnswerWait>;

// Name of the preferences file and the credential store's key of the password.
inline constexpr auto kPrefsFileName = "Tidemarker_Prefs.plist";
inline constexpr auto kProxyPasswordKey = "Pref_ProxyPassword";

}  // namespace tide

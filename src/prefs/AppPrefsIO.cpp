#include "prefs/AppPrefsIO.h"

#include "platform/Desktop.h"
#include "platform/MessageService.h"
#include "platform/core/Environment.h"
#include "platform/core/LineEnd.h"
#include "prefs/Preferences.h"
#include "prefs/core/CredentialStore.h"
#include "prefs/core/EncodingUtils.h"

#include <QCoreApplication>
#include <variant>

namespace tide {
namespace {

// What this run knows of the password in the credential store. The
// preferences are read and written on the main thread only.
struct PasswordState {
  bool known = false;  // inStore is what the store holds
  QByteArray inStore;
  bool reachable = true;    // the last read or write reached the store
  bool gaveUp = false;      // the store failed once this run: it is not asked again until the next start
  bool clearStore = false;  // after a reset: remove what the store holds at the next write
  QString legacyText;       // scrambled form from an old file, until the store has taken it
  QByteArray legacyPlain;
};

PasswordState& passwordState() {
  static PasswordState s;
  return s;
}

// One stored preference: its key, the property it fills (its type decides how
// it is stored) and the default an absent key gets. The proxy password's
// entry stands for the credential store (see readPassword and writePassword).
struct PrefKey {
  const char* key;
  std::variant<QString AppPrefs::*, bool AppPrefs::*, int64_t AppPrefs::*, WindowSettings AppPrefs::*,
               QByteArray AppPrefs::*>
      field;
  PrefValue fallback;
};

// Every key in file order: reading and writing both walk this table, so the
// first-start file holds the keys in this order.
const PrefKey kPrefKeys[] = {
    {"ExecutableFile", &AppPrefs::Pref_ExecutableFile, QString()},
    {"Pref_Version", &AppPrefs::Pref_Version, QString()},
    {"Pref_WinMain", &AppPrefs::Pref_WinMain, {}},  // four keys, see Preferences::PutWin
    {"Pref_WinHelp", &AppPrefs::Pref_WinHelp, {}},
    {"Pref_UpdateCheck", &AppPrefs::Pref_UpdateCheck, false},
    {"Pref_UpdateCheckBeta", &AppPrefs::Pref_UpdateCheckBeta, false},
    {"Pref_UseProxy", &AppPrefs::Pref_UseProxy, false},
    {"Pref_ProxyIP", &AppPrefs::Pref_ProxyIP, QString()},
    {"Pref_ProxyPort", &AppPrefs::Pref_ProxyPort, int64_t{8080}},
    {"Pref_UseProxyAuthentication", &AppPrefs::Pref_UseProxyAuthentication, false},
    {"Pref_ProxyUsername", &AppPrefs::Pref_ProxyUsername, QString()},
    {kProxyPasswordKey, &AppPrefs::Pref_ProxyPassword, QString()},
    {"Pref_ShowDateColumns", &AppPrefs::Pref_ShowDateColumns, true},
    {"Pref_ShowWarning", &AppPrefs::Pref_ShowWarning, true},
};

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool askReset() {
  MessageRequest r;
  r.title = QStringLiteral("Tidemarker - Reset Settings?");
  r.text = QStringLiteral("Do you want to revert to the application default settings?") + kLineEnd + kLineEnd +
           QStringLiteral("The current application preferences will be overwritten.");
  r.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
  r.defaultButton = 0;
  r.cancelButton = 1;
  r.icon = MessageIcon::Question;
  return MessageService::show(r) == 0;
}

// A store that does not answer costs its wait once per run at most: after a
// failure it is not asked again until the next start.
CredentialStore::Result askStore(const std::function<CredentialStore::Result(CredentialStore&)>& call) {
  PasswordState& s = passwordState();
  if (s.gaveUp) return CredentialStore::Result::Unavailable;
  const CredentialStore::Result r = call(credentialStore());
  if (r == CredentialStore::Result::Unavailable) s.gaveUp = true;
  return r;
}

// Puts the password into the store; true when the store took it.
bool storePassword(const QByteArray& password) {
  PasswordState& s = passwordState();
  if (askStore([&](CredentialStore& c) { return c.write(QString::fromLatin1(kProxyPasswordKey), password); }) ==
      CredentialStore::Result::Ok) {
    s.known = true;
    s.inStore = password;
    s.reachable = true;
    s.clearStore = false;
    s.legacyText.clear();
    s.legacyPlain.clear();
    return true;
  }
  s.reachable = false;
  return false;
}

// The store is asked here, at start, whenever it has to be asked at all: for
// the password, to take an old file's password or to forget one after a
// reset. What is left for later writes is only what the user changes, so
// quitting never waits on the store.
void readPassword(AppPrefs& prefs, const QString& stored, bool reset) {
  PasswordState& s = passwordState();
  s = PasswordState{};
  if (!stored.isEmpty()) {
    // An older file keeps the password scrambled: it moves into the store now;
    // until the store has taken it the file keeps it as it was.
    s.legacyText = stored;
    s.legacyPlain = decodeStoredPassword(stored, scramblerKey());
    prefs.Pref_ProxyPassword = s.legacyPlain;
    storePassword(s.legacyPlain);
    return;
  }
  // Only a proxy that asks for a password needs the store: everyone else starts
  // without touching it (no keyring prompt, no wait). What it holds stays there.
  if (!prefs.Pref_UseProxyAuthentication || reset) {
    prefs.Pref_ProxyPassword.clear();
    // The reset's default is no password: a stored one is removed.
    if (reset) {
      s.clearStore = true;
      storePassword({});
    }
    return;
  }
  QByteArray secret;
  switch (askStore([&](CredentialStore& c) { return c.read(QString::fromLatin1(kProxyPasswordKey), secret); })) {
    case CredentialStore::Result::Ok:
      s.known = true;
      s.inStore = secret;
      break;
    case CredentialStore::Result::NotFound:
      s.known = true;
      break;
    case CredentialStore::Result::Unavailable:
      s.reachable = false;
      break;
  }
  prefs.Pref_ProxyPassword = s.inStore;
}

// Brings the store in line with the password; returns the text the file keeps under the key.
QString writePassword(const QByteArray& password) {
  PasswordState& s = passwordState();
  const bool unchanged = s.known && s.inStore == password;
  // Never remove what could not be seen: an unreachable store at start-up may hold a password.
  const bool nothingToStore = !s.known && password.isEmpty() && s.legacyText.isEmpty() && !s.clearStore;
  if (!unchanged && !nothingToStore) storePassword(password);
  // Until the store has taken an old scrambled password, the file keeps it as it
  // was, so an unreachable store loses nothing; the password itself is never written.
  if (!s.legacyText.isEmpty() && password == s.legacyPlain) return s.legacyText;
  return {};
}

}  // namespace

void ReadAppPrefs(AppPrefs& prefs, const std::function<void()>& associateFileType,
                  const std::function<QString()>& shortVersion) {
  Preferences p;
  p.Filename = QString::fromLatin1(kPrefsFileName);
  const bool fileRead = p.ReadFile();

  bool reset = false;
  if (fileRead && desktop::shiftKeyDown() && askReset()) {
    p.DeleteFile();
    p.Clear();
    p.DeletePagePrefsFile();
    reset = true;
  }

  for (const PrefKey& k : kPrefKeys) {
    const QString key = QString::fromLatin1(k.key);
    std::visit(Overloaded{
                   [&](QString AppPrefs::*m) { prefs.*m = p.Get(key, k.fallback).toText(); },
                   [&](bool AppPrefs::*m) { prefs.*m = p.Get(key, k.fallback).toBool(k.fallback.toBool(false)); },
                   [&](int64_t AppPrefs::*m) { prefs.*m = p.Get(key, k.fallback).toInt(k.fallback.toInt(0)); },
                   [&](WindowSettings AppPrefs::*m) { prefs.*m = p.GetWin(key); },
                   [&](QByteArray AppPrefs::*) { readPassword(prefs, p.Get(key, k.fallback).toText(), reset); },
               },
               k.field);
  }

  const QString program = env::executablePath();
  const QString version = shortVersion ? shortVersion() : QCoreApplication::applicationVersion();
  if (!env::samePath(prefs.Pref_ExecutableFile, program) ||
      prefs.Pref_Version.compare(version, Qt::CaseInsensitive) != 0) {
    prefs.Pref_ExecutableFile = program;
    prefs.Pref_Version = version;
    if (associateFileType) associateFileType();
  }

  // Every Get above stored its default, so the first-start file holds all 20 keys.
  if (!fileRead) p.WriteFile();
}

void WriteAppPrefs(const AppPrefs& prefs) {
  Preferences p;
  p.Filename = QString::fromLatin1(kPrefsFileName);
  for (const PrefKey& k : kPrefKeys) {
    const QString key = QString::fromLatin1(k.key);
    std::visit(Overloaded{
                   [&](WindowSettings AppPrefs::*m) { p.PutWin(key, prefs.*m); },
                   [&](QByteArray AppPrefs::*m) { p.Put(key, writePassword(prefs.*m)); },
                   [&](auto m) { p.Put(key, prefs.*m); },
               },
               k.field);
  }
  p.WriteFile();
}

bool ProxyPasswordIsPersistent() { return passwordState().reachable; }

}  // namespace tide

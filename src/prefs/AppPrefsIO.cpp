#include "prefs/AppPrefsIO.h"

#include "platform/Desktop.h"
#include "platform/MessageService.h"
#include "platform/core/Environment.h"
#include "platform/core/LineEnd.h"
#include "prefs/Preferences.h"
#include "prefs/core/CredentialStore.h"
#include "prefs/core/EncodingUtils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <variant>

namespace tide {
namespace {

// The proxy password lives in the credential store, and the preferences file
// names the generation of the entry that belongs to it: every password saved
// with OK gets a new generation, written to the file at once and stored with
// the entry. A generation begins with the time of its OK, so that of two
// generations the later OK is known: several instances share one file and
// one store, and each writes the generation it knows when it closes, which
// may be older than the one the store holds. An entry of the file's
// generation or of a later OK is the password in effect (the last OK wins);
// an older one (the store could not take a later password) is not used, but
// stays: another instance may still write its generation back. An entry from
// a build that kept no generation is used only while the file names none.
constexpr auto kMarkerPrefix = "credential-store:";
constexpr auto kEntryPrefix = "Tidemarker-generation:";
constexpr int kStampHexLength = 16;  // nanoseconds since 1970, in hexadecimal
constexpr int kRandomHexLength = 32;
constexpr int kGenerationHexLength = kStampHexLength + kRandomHexLength;

// What this run knows of the password. The preferences are read and written
// on the main thread only, and every answer of the store arrives there.
struct PasswordState {
  // What the file keeps under the key: "" (no generation), a generation
  // marker, or an older build's scrambled form of the password.
  QString fileText;
  bool known = false;  // `value` is the password that fileText stands for
  QByteArray value;
  ProxyPasswordKeeping keeping = ProxyPasswordKeeping::Kept;
  QString reason;           // why the password is not kept beyond this run
  quint64 lastWrite = 0;    // number of the latest store write; older answers change nothing
  bool clearStore = false;  // after a reset: remove what the store holds at the next write
  bool fetching = false;    // a read for the window is under way
};

PasswordState& passwordState() {
  static PasswordState s;
  return s;
}

int& answerWaitMs() {
  static int ms = 5000;  // a locked keyring may ask its owner to open it
  return ms;
}

// Receives the store's answers on the main thread, and tells open windows
// that what is known of the password changed.
ProxyPasswordEvents& events() {
  static auto* e = new ProxyPasswordEvents;
  return *e;
}

QString key() { return QString::fromLatin1(kProxyPasswordKey); }

// Generations of earlier builds are random only; they count as older than any with a time.
bool isGeneration(QStringView hex) {
  if (hex.size() != kGenerationHexLength && hex.size() != kRandomHexLength) return false;
  return std::all_of(hex.begin(), hex.end(), [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); });
}

quint64 stampOf(QStringView generation) {
  if (generation.size() != kGenerationHexLength) return 0;
  return generation.left(kStampHexLength).toULongLong(nullptr, 16);
}

bool isMarker(const QString& text) {
  return text.startsWith(QLatin1String(kMarkerPrefix)) && isGeneration(QStringView(text).mid(qstrlen(kMarkerPrefix)));
}

// The generation a marker names.
QStringView generationOf(const QString& marker) { return QStringView(marker).mid(qstrlen(kMarkerPrefix)); }

// Later than every generation this run made before, and than the clock's now.
QString newGeneration() {
  static quint64 last = 0;
  int64_t seconds = 0, nanoseconds = 0;
  env::wallClock(seconds, nanoseconds);
  const quint64 now = seconds > 0 ? quint64(seconds) * 1'000'000'000u + quint64(nanoseconds) : 0;
  last = std::max(now, last + 1);
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  return QString::number(last, 16).rightJustified(kStampHexLength, u'0') +
         QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QString markerOf(QStringView generation) { return QString::fromLatin1(kMarkerPrefix) + generation.toString(); }

QByteArray entryOf(const QString& generation, const QByteArray& password) {
  return QByteArray(kEntryPrefix) + generation.toLatin1() + '\n' + password;
}

// An entry read from the store: its generation (empty for an entry of a build
// that kept none) and its password.
struct Entry {
  QString generation;
  QByteArray password;
  bool valid = true;
};

Entry parseEntry(const QByteArray& entry) {
  if (!entry.startsWith(kEntryPrefix)) return {{}, entry, true};
  const qsizetype start = qstrlen(kEntryPrefix);
  const qsizetype end = entry.indexOf('\n');
  if (end < 0) return {{}, {}, false};
  const QString generation = QString::fromLatin1(entry.mid(start, end - start));
  if (!isGeneration(generation)) return {{}, {}, false};
  return {generation, entry.mid(end + 1), true};
}

// Whether an entry is the password in effect for the file's text: the file's
// own generation or a later OK's. A file that names none stands before every
// generation.
bool entryServes(const Entry& e, const QString& fileText) {
  if (!e.valid) return false;
  if (fileText.isEmpty()) return true;
  if (!isMarker(fileText) || e.generation.isEmpty()) return false;
  const QStringView fileGeneration = generationOf(fileText);
  if (fileGeneration.compare(e.generation, Qt::CaseInsensitive) == 0) return true;
  return stampOf(e.generation) > stampOf(fileGeneration);
}

// Removes what the store holds under the key, without waiting for its answer.
void eraseEntry() { credentialStore().writeAsync(key(), {}, &events(), {}); }

// The password an entry read from the store holds for the file. An entry of a
// later OK (another instance's) becomes the file's generation too. One that
// does not serve the file is left where it is: a start never removes what an
// OK stored.
void takeEntry(PasswordState& s, const QByteArray& bytes) {
  const Entry e = parseEntry(bytes);
  if (!entryServes(e, s.fileText)) return;
  s.value = e.password;
  if (!e.generation.isEmpty()) s.fileText = markerOf(e.generation);
}

// After a reset: removes an entry older than the reset, unless another
// instance has stored a later password meanwhile or this run writes one.
void eraseEntryOlderThan(const QString& marker) {
  const quint64 number = ++passwordState().lastWrite;
  credentialStore().readAsync(key(), &events(),
                              [number, marker](CredentialStore::Result r, const QByteArray& bytes, const QString&) {
                                if (number != passwordState().lastWrite || r != CredentialStore::Result::Ok) return;
                                const Entry e = parseEntry(bytes);
                                if (e.valid && !e.generation.isEmpty() && entryServes(e, marker)) return;
                                eraseEntry();
                              });
}

void tellUserNotKept() {
  const PasswordState& s = passwordState();
  MessageRequest r;
  r.title = QStringLiteral("Warning");
  QString reason = s.reason;
  if (!reason.endsWith(u'.')) reason += u'.';
  r.text = QStringLiteral("The proxy password is kept for this run of the program only.") + kLineEnd + kLineEnd +
           QStringLiteral("The credential store has not taken it: ") + reason;
  MessageService::show(r);
}

// A password the user saved goes to the store; the user hears at once when
// the store refuses it and, when the store keeps silent, after the wait. A
// later acceptance still counts: the password is then kept after all.
void storeSaved(const QString& generation, const QByteArray& password, bool tellUser) {
  PasswordState& s = passwordState();
  const quint64 number = ++s.lastWrite;
  const bool removing = password.isEmpty();
  if (removing) {
    // No password needs keeping: no entry matches the file's new generation.
    s.keeping = ProxyPasswordKeeping::Kept;
    s.reason.clear();
    emit events().changed();
  } else if (tellUser) {
    s.keeping = ProxyPasswordKeeping::Waiting;
    s.reason.clear();
  }
  auto answered = std::make_shared<bool>(false);
  credentialStore().writeAsync(
      key(), removing ? QByteArray() : entryOf(generation, password), &events(),
      [number, removing, tellUser, generation, answered](CredentialStore::Result r, const QString& reason) {
        *answered = true;
        PasswordState& st = passwordState();
        if (number != st.lastWrite) return;
        if (r == CredentialStore::Result::Ok) {
          // With no entry left, the file needs no generation.
          if (removing)
            st.fileText.clear();
          else if (!isMarker(st.fileText))
            st.fileText = markerOf(generation);  // an old form moved over
          st.keeping = ProxyPasswordKeeping::Kept;
          st.reason.clear();
          emit events().changed();
          return;
        }
        // An empty password is kept whatever the store does: no entry matches the file.
        if (removing || !tellUser) return;
        const bool toldAlready = st.keeping == ProxyPasswordKeeping::ThisRunOnly;
        st.keeping = ProxyPasswordKeeping::ThisRunOnly;
        st.reason = reason;
        emit events().changed();
        if (!toldAlready) tellUserNotKept();
      });
  if (*answered || removing || !tellUser) return;
  QTimer::singleShot(answerWaitMs(), &events(), [number, answered] {
    PasswordState& st = passwordState();
    if (*answered || number != st.lastWrite || st.keeping != ProxyPasswordKeeping::Waiting) return;
    st.keeping = ProxyPasswordKeeping::ThisRunOnly;
    st.reason = QStringLiteral(
                    "it did not answer within %1 seconds (its keyring may be locked). Should it take the "
                    "password later, the password is kept after all")
                    .arg(answerWaitMs() / 1000);
    emit events().changed();
    tellUserNotKept();
  });
}

// The longest text the preferences window's fields take (a line field's own
// limit). The program never writes a longer one, and one read from a file is
// not taken: escaped for the file it can grow five times, and the values at
// this length still make a file the reader takes, so what is written is
// always read back. It is dropped for its default rather than cut, so the
// window shows plainly that it needs entering again.
constexpr qsizetype kMaxPrefText = 32767;

QString keptText(const PrefValue& value, const PrefValue& fallback) {
  QString text = value.toText();
  return text.size() > kMaxPrefText ? fallback.toText() : text;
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

// Only a proxy that asks for a password needs it at start: everyone else
// starts without touching the store (no keyring prompt, no wait).
void readPassword(AppPrefs& prefs, const QString& stored, bool reset) {
  PasswordState& s = passwordState();
  const quint64 lastWrite = s.lastWrite;
  s = PasswordState{};
  s.lastWrite = lastWrite;
  s.fileText = stored;
  prefs.Pref_ProxyPassword.clear();
  const bool needed = prefs.Pref_UseProxy && prefs.Pref_UseProxyAuthentication;
  if (reset) {
    // The reset's default is no password; an entry left in the store is not
    // this file's, and is removed at the next write.
    s.fileText = markerOf(newGeneration());
    s.known = true;
    s.clearStore = true;
    return;
  }
  if (!stored.isEmpty() && !isMarker(stored)) {
    // An older file keeps the password scrambled. It is in effect at once, and
    // moves into the store when the proxy needs it; until the store has taken
    // it the file keeps it as it was.
    s.known = true;
    s.value = decodeStoredPassword(stored, scramblerKey());
    prefs.Pref_ProxyPassword = s.value;
    if (needed) storeSaved(newGeneration(), s.value, false);
    return;
  }
  if (!needed) return;
  QByteArray entry;
  switch (credentialStore().read(key(), entry)) {
    case CredentialStore::Result::Ok:
      s.known = true;
      takeEntry(s, entry);
      break;
    case CredentialStore::Result::NotFound:
      s.known = true;
      break;
    case CredentialStore::Result::Unavailable:
      s.keeping = ProxyPasswordKeeping::ThisRunOnly;
      s.reason = QStringLiteral("it could not be reached at start");
      break;
  }
  prefs.Pref_ProxyPassword = s.value;
}

// Brings the store in line with the password; returns the text the file keeps under the key.
QString writePassword(const QByteArray& password) {
  PasswordState& s = passwordState();
  // A password not read from the store and not typed stays what the store holds.
  const bool changed = s.known ? password != s.value : !password.isEmpty();
  if (s.clearStore) {
    s.clearStore = false;
    if (!changed) eraseEntryOlderThan(s.fileText);  // a changed one replaces the entry anyway
  }
  if (changed) {
    const QString generation = newGeneration();
    s.fileText = markerOf(generation);
    s.known = true;
    s.value = password;
    storeSaved(generation, password, true);
  }
  return s.fileText;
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
    std::visit(
        Overloaded{
            [&](QString AppPrefs::*m) { prefs.*m = keptText(p.Get(key, k.fallback), k.fallback); },
            [&](bool AppPrefs::*m) { prefs.*m = p.Get(key, k.fallback).toBool(k.fallback.toBool(false)); },
            [&](int64_t AppPrefs::*m) { prefs.*m = p.Get(key, k.fallback).toInt(k.fallback.toInt(0)); },
            [&](WindowSettings AppPrefs::*m) { prefs.*m = p.GetWin(key); },
            [&](QByteArray AppPrefs::*) { readPassword(prefs, keptText(p.Get(key, k.fallback), k.fallback), reset); },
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

  // Every Get above stored its default, so the first-start file holds every key of kPrefKeys.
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

bool ProxyPasswordIsPersistent() { return passwordState().keeping != ProxyPasswordKeeping::ThisRunOnly; }

ProxyPasswordKeeping ProxyPasswordState() { return passwordState().keeping; }

bool ProxyPasswordIsKnown() { return passwordState().known; }

void FetchProxyPassword(QObject* context, const std::function<void(const QByteArray&)>& done) {
  PasswordState& s = passwordState();
  if (s.known) {
    if (done) done(s.value);
    return;
  }
  if (s.fetching) return;
  s.fetching = true;
  QPointer<QObject> target(context);
  credentialStore().readAsync(
      key(), &events(), [target, done](CredentialStore::Result r, const QByteArray& entry, const QString& reason) {
        PasswordState& st = passwordState();
        st.fetching = false;
        // A password saved meanwhile is the one in effect.
        if (!st.known) {
          if (r == CredentialStore::Result::Unavailable) {
            st.keeping = ProxyPasswordKeeping::ThisRunOnly;
            st.reason = reason;
            emit events().changed();
            return;
          }
          st.known = true;
          if (r == CredentialStore::Result::Ok) takeEntry(st, entry);
          st.keeping = ProxyPasswordKeeping::Kept;
          st.reason.clear();
          emit events().changed();
        }
        if (target && done) done(st.value);
      });
}

ProxyPasswordEvents* proxyPasswordEvents() { return &events(); }

int SetCredentialStoreAnswerWait(int milliseconds) {
  const int previous = answerWaitMs();
  answerWaitMs() = milliseconds;
  return previous;
}

}  // namespace tide

#pragma once
// Secrets kept in the operating system's credential store (Secret Service on
// Linux, Credential Manager on Windows) instead of the preferences file.
// The synchronous calls are bounded: they wait at most a few seconds and never
// run an event loop on the calling thread. The asynchronous ones never wait:
// they answer through the caller's event loop whenever the store answers.
#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

namespace tide {

class CredentialStore {
public:
  enum class Result {
    Ok,           // done; for a read, secret holds the value
    NotFound,     // read: nothing stored under the key
    Unavailable,  // no store reachable (no service, locked and not opened in time, error)
  };
  virtual ~CredentialStore() = default;
  virtual Result read(const QString& key, QByteArray& secret) = 0;
  // Stores secret under key; an empty secret removes the entry (a missing one counts as removed).
  virtual Result write(const QString& key, const QByteArray& secret) = 0;

  // The same calls started without waiting. `done` runs in the main thread
  // (where `context` lives), once, when the store has answered (a locked keyring answers
  // only when its owner has opened it or refused); never after context is
  // gone. `reason` says why a call failed, for the user; it never holds the
  // secret. These default forms make the synchronous call and answer before
  // they return.
  using ReadDone = std::function<void(Result, const QByteArray& secret, const QString& reason)>;
  using WriteDone = std::function<void(Result, const QString& reason)>;
  virtual void readAsync(const QString& key, QObject* context, ReadDone done);
  virtual void writeAsync(const QString& key, const QByteArray& secret, QObject* context, WriteDone done);
};

// The store the program uses: the system's, unless a test installed another.
CredentialStore& credentialStore();
// Installs a store (tests); nullptr goes back to the system's. Returns the previous override.
CredentialStore* setCredentialStore(CredentialStore* store);

// The system's store behind QtKeychain (service "Tidemarker"), waiting at most
// five seconds per call. Where the build has no QtKeychain it is never reachable.
CredentialStore& systemCredentialStore();

}  // namespace tide

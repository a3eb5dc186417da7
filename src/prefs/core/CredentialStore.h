#pragma once
// Secrets kept in the operating system's credential store (Secret Service on
// Linux, Credential Manager on Windows) instead of the preferences file.
// Every call is synchronous and bounded: it waits at most a few seconds and
// never runs an event loop on the calling thread.
#include <QByteArray>
#include <QString>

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
};

// The store the program uses: the system's, unless a test installed another.
CredentialStore& credentialStore();
// Installs a store (tests); nullptr goes back to the system's. Returns the previous override.
CredentialStore* setCredentialStore(CredentialStore* store);

// The system's store behind QtKeychain (service "Tidemarker"), waiting at most
// five seconds per call. Where the build has no QtKeychain it is never reachable.
CredentialStore& systemCredentialStore();

}  // namespace tide

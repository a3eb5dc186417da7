#pragma once
// A credential store in memory that can be made unreachable; installed for as long as it lives.
#include "prefs/core/CredentialStore.h"

#include <QMap>

namespace tide::test {

class FakeCredentialStore : public CredentialStore {
public:
  FakeCredentialStore() { previous_ = setCredentialStore(this); }
  ~FakeCredentialStore() override { setCredentialStore(previous_); }

  QMap<QString, QByteArray> entries;
  bool reachable = true;
  int reads = 0;
  int writes = 0;

  Result read(const QString& key, QByteArray& secret) override {
    ++reads;
    if (!reachable) return Result::Unavailable;
    if (!entries.contains(key)) return Result::NotFound;
    secret = entries.value(key);
    return Result::Ok;
  }
  Result write(const QString& key, const QByteArray& secret) override {
    ++writes;
    if (!reachable) return Result::Unavailable;
    if (secret.isEmpty())
      entries.remove(key);
    else
      entries.insert(key, secret);
    return Result::Ok;
  }

private:
  CredentialStore* previous_ = nullptr;
};

}  // namespace tide::test

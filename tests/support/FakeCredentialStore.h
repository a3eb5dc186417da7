#pragma once
// A credential store in memory that can be made unreachable; installed for as long as it lives.
#include "platform/core/ScopedSetting.h"
#include "prefs/core/CredentialStore.h"

#include <QMap>
#include <functional>
#include <vector>

namespace tide::test {

class FakeCredentialStore : public CredentialStore {
public:
  QMap<QString, QByteArray> entries;
  bool reachable = true;
  QString failure = QStringLiteral("the credential store cannot be reached");  // the reason an unreachable store gives
  int reads = 0;
  int writes = 0;
  // While holding, the asynchronous calls wait until the test answers them with answer().
  bool holding = false;
  std::vector<std::function<void()>> held;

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

  void readAsync(const QString& key, QObject* context, ReadDone done) override {
    auto call = [this, key, done] {
      QByteArray secret;
      const Result r = read(key, secret);
      done(r, secret, r == Result::Unavailable ? failure : QString());
    };
    if (holding)
      held.push_back(call);
    else
      call();
    (void)context;
  }
  void writeAsync(const QString& key, const QByteArray& secret, QObject* context, WriteDone done) override {
    auto call = [this, key, secret, done] {
      const Result r = write(key, secret);
      if (done) done(r, r == Result::Unavailable ? failure : QString());
    };
    if (holding)
      held.push_back(call);
    else
      call();
    (void)context;
  }
  // Answers the held calls, oldest first, with the store as it is now.
  void answer() {
    auto calls = std::move(held);
    held.clear();
    for (auto& c : calls) c();
  }

private:
  // Last, so the previous store is back before anything else of this one goes.
  ScopedSetting<CredentialStore*, &setCredentialStore> mInstalled{this};
};

}  // namespace tide::test

#include "prefs/core/CredentialStore.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(TIDE_HAVE_KEYCHAIN)
#include <qt6keychain/keychain.h>
#endif

namespace tide {
namespace {

constexpr auto kService = "Tidemarker";
constexpr int kWaitMs = 5000;  // a locked keyring may ask the user to open it

CredentialStore*& overrideStore() {
  static CredentialStore* s = nullptr;
  return s;
}

#if defined(TIDE_HAVE_KEYCHAIN)

// QtKeychain jobs finish through an event loop. They run on one long-lived
// thread with its own loop, so the caller (the main thread during start-up)
// only waits on a condition variable and never spins a nested loop. The
// thread lives until the application object goes away, because QtKeychain
// queues its jobs through one process-wide object, which stays in the thread
// that first used it and so needs that thread's loop for every later job.
class KeychainThread {
public:
  static KeychainThread* instance() {
    static KeychainThread* t = [] {
      auto* k = new KeychainThread;
      qAddPostRoutine(&KeychainThread::shutDown);
      return k;
    }();
    return holder() ? t : nullptr;
  }

  QObject* context() const { return context_; }

private:
  KeychainThread() {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("Credential store"));
    context_ = new QObject;
    context_->moveToThread(thread_);
    thread_->start();
    holder() = this;
  }

public:
  // Set when a job did not finish in time.
  static std::atomic<bool>& stuck() {
    static std::atomic<bool> s{false};
    return s;
  }

private:
  static KeychainThread*& holder() {
    static KeychainThread* h = nullptr;
    return h;
  }

  static void shutDown() {
    KeychainThread* t = holder();
    if (!t) return;
    holder() = nullptr;
    // Deleted in its own thread, at the latest when that thread ends.
    t->context_->deleteLater();
    t->thread_->quit();
    // A job stuck on the bus must not hold up the exit: after one that did
    // not finish in time the thread is left behind without waiting.
    if (t->thread_->wait(stuck().load() ? 0 : kWaitMs)) {
      delete t->thread_;
      delete t;
    }
  }

  QThread* thread_ = nullptr;
  QObject* context_ = nullptr;
};

struct Outcome {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QByteArray data;
};

class KeychainStore : public CredentialStore {
public:
  Result read(const QString& key, QByteArray& secret) override {
    auto outcome = run([key] {
      auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
      job->setKey(key);
      return job;
    });
    if (!outcome) return Result::Unavailable;
    if (outcome->error == QKeychain::EntryNotFound) return Result::NotFound;
    if (outcome->error != QKeychain::NoError) return Result::Unavailable;
    secret = outcome->data;
    return Result::Ok;
  }

  Result write(const QString& key, const QByteArray& secret) override {
    auto outcome = run([key, secret]() -> QKeychain::Job* {
      if (secret.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
        job->setKey(key);
        return job;
      }
      auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
      job->setKey(key);
      job->setBinaryData(secret);
      return job;
    });
    if (!outcome) return Result::Unavailable;
    if (outcome->error == QKeychain::NoError) return Result::Ok;
    if (secret.isEmpty() && outcome->error == QKeychain::EntryNotFound) return Result::Ok;
    return Result::Unavailable;
  }

private:
  // Runs the job on the keychain thread and waits for it; null when it did not finish in time.
  template <typename MakeJob>
  std::shared_ptr<Outcome> run(MakeJob makeJob) {
    KeychainThread* thread = KeychainThread::instance();
    if (!thread) return nullptr;
    auto outcome = std::make_shared<Outcome>();
    QMetaObject::invokeMethod(
        thread->context(),
        [outcome, makeJob] {
          QKeychain::Job* job = makeJob();
          job->setAutoDelete(true);
          job->setInsecureFallback(false);
          QObject::connect(job, &QKeychain::Job::finished, [outcome](QKeychain::Job* j) {
            std::lock_guard lock(outcome->mutex);
            outcome->error = j->error();
            if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) outcome->data = r->binaryData();
            outcome->finished = true;
            outcome->done.notify_all();
          });
          job->start();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return outcome->finished; })) {
      KeychainThread::stuck().store(true);
      return nullptr;
    }
    return outcome;
  }
};

#else

class KeychainStore : public CredentialStore {
public:
  Result read(const QString&, QByteArray&) override { return Result::Unavailable; }
  Result write(const QString&, const QByteArray&) override { return Result::Unavailable; }
};

#endif

}  // namespace

CredentialStore& systemCredentialStore() {
  static KeychainStore store;
  return store;
}

CredentialStore& credentialStore() {
  if (CredentialStore* s = overrideStore()) return *s;
  return systemCredentialStore();
}

CredentialStore* setCredentialStore(CredentialStore* store) {
  CredentialStore* previous = overrideStore();
  overrideStore() = store;
  return previous;
}

}  // namespace tide

#include "prefs/core/CredentialStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(TIDE_HAVE_KEYCHAIN)
#include <qt6keychain/keychain.h>
#endif

namespace tide {

void CredentialStore::readAsync(const QString& key, QObject*, ReadDone done) {
  QByteArray secret;
  const Result r = read(key, secret);
  if (done)
    done(r, secret, r == Result::Unavailable ? QStringLiteral("the credential store cannot be reached") : QString());
}

void CredentialStore::writeAsync(const QString& key, const QByteArray& secret, QObject*, WriteDone done) {
  const Result r = write(key, secret);
  if (done) done(r, r == Result::Unavailable ? QStringLiteral("the credential store cannot be reached") : QString());
}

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

  QObject* context() const { return mContext; }

private:
  KeychainThread() {
    mThread = new QThread;
    mThread->setObjectName(QStringLiteral("Credential store"));
    mContext = new QObject;
    mContext->moveToThread(mThread);
    mThread->start();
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
    t->mContext->deleteLater();
    t->mThread->quit();
    // A job stuck on the bus must not hold up the exit: after one that did
    // not finish in time the thread is left behind without waiting.
    if (t->mThread->wait(stuck().load() ? 0 : kWaitMs)) {
      delete t->mThread;
      delete t;
    }
  }

  QThread* mThread = nullptr;
  QObject* mContext = nullptr;
};

struct Outcome {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString reason;
  QByteArray data;
};

QKeychain::Job* makeReadJob(const QString& key) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
  job->setKey(key);
  return job;
}

QKeychain::Job* makeWriteJob(const QString& key, const QByteArray& secret) {
  if (secret.isEmpty()) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
    job->setKey(key);
    return job;
  }
  auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
  job->setKey(key);
  job->setBinaryData(secret);
  return job;
}

// What a finished job answered.
void record(Outcome& o, QKeychain::Job* job) {
  o.error = job->error();
  o.reason = job->errorString();
  if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(job)) o.data = r->binaryData();
}

CredentialStore::Result readResult(const Outcome& o) {
  if (o.error == QKeychain::EntryNotFound) return CredentialStore::Result::NotFound;
  if (o.error != QKeychain::NoError) return CredentialStore::Result::Unavailable;
  return CredentialStore::Result::Ok;
}

CredentialStore::Result writeResult(const Outcome& o, bool removing) {
  if (o.error == QKeychain::NoError) return CredentialStore::Result::Ok;
  if (removing && o.error == QKeychain::EntryNotFound) return CredentialStore::Result::Ok;
  return CredentialStore::Result::Unavailable;
}

QString reasonOf(const Outcome& o) {
  return o.reason.isEmpty() ? QStringLiteral("the credential store reported error %1").arg(int(o.error)) : o.reason;
}

class KeychainStore : public CredentialStore {
public:
  Result read(const QString& key, QByteArray& secret) override {
    auto outcome = run([key] { return makeReadJob(key); });
    if (!outcome) return Result::Unavailable;
    const Result r = readResult(*outcome);
    if (r == Result::Ok) secret = outcome->data;
    return r;
  }

  Result write(const QString& key, const QByteArray& secret) override {
    auto outcome = run([key, secret] { return makeWriteJob(key, secret); });
    if (!outcome) return Result::Unavailable;
    return writeResult(*outcome, secret.isEmpty());
  }

  void readAsync(const QString& key, QObject* context, ReadDone done) override {
    start([key] { return makeReadJob(key); }, context,
          [done](const Outcome& o) {
            const Result r = readResult(o);
            if (done)
              done(r, r == Result::Ok ? o.data : QByteArray(), r == Result::Unavailable ? reasonOf(o) : QString());
          });
  }

  void writeAsync(const QString& key, const QByteArray& secret, QObject* context, WriteDone done) override {
    const bool removing = secret.isEmpty();
    start([key, secret] { return makeWriteJob(key, secret); }, context,
          [done, removing](const Outcome& o) {
            const Result r = writeResult(o, removing);
            if (done) done(r, r == Result::Unavailable ? reasonOf(o) : QString());
          });
  }

private:
  // Runs the job on the keychain thread and waits for it; null when it did not finish in time.
  template <typename MakeJob>
  std::shared_ptr<Outcome> run(MakeJob makeJob) {
    KeychainThread* thread = KeychainThread::instance();
    if (!thread) return nullptr;
    auto outcome = std::make_shared<Outcome>();
    post(thread, makeJob, [outcome](QKeychain::Job* j) {
      std::lock_guard lock(outcome->mutex);
      record(*outcome, j);
      outcome->finished = true;
      outcome->done.notify_all();
    });
    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return outcome->finished; })) {
      KeychainThread::stuck().store(true);
      return nullptr;
    }
    return outcome;
  }

  // Runs the job on the keychain thread; `answer` runs in context's thread when it finishes.
  template <typename MakeJob>
  void start(MakeJob makeJob, QObject* context, std::function<void(const Outcome&)> answer) {
    KeychainThread* thread = KeychainThread::instance();
    if (!thread) {
      Outcome none;
      none.reason = QStringLiteral("the program is shutting down");
      answer(none);
      return;
    }
    QPointer<QObject> target(context);
    post(thread, makeJob, [target, answer](QKeychain::Job* j) {
      auto outcome = std::make_shared<Outcome>();
      record(*outcome, j);
      // The answer goes to the main thread, which alone looks at the
      // context (a window may have closed meanwhile).
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [target, answer, outcome] {
              if (target) answer(*outcome);
            },
            Qt::QueuedConnection);
    });
  }

  // Makes and starts the job on the keychain thread; `finished` runs there when it has answered.
  template <typename MakeJob, typename Finished>
  static void post(KeychainThread* thread, MakeJob makeJob, Finished finished) {
    QMetaObject::invokeMethod(
        thread->context(),
        [makeJob, finished] {
          QKeychain::Job* job = makeJob();
          job->setAutoDelete(true);
          job->setInsecureFallback(false);
          QObject::connect(job, &QKeychain::Job::finished, finished);
          job->start();
        },
        Qt::QueuedConnection);
  }
};

#else

class KeychainStore : public CredentialStore {
public:
  Result read(const QString&, QByteArray&) override { return Result::Unavailable; }
  Result write(const QString&, const QByteArray&) override { return Result::Unavailable; }
  void readAsync(const QString&, QObject*, ReadDone done) override {
    if (done) done(Result::Unavailable, {}, QStringLiteral("this build has no credential store"));
  }
  void writeAsync(const QString&, const QByteArray&, QObject*, WriteDone done) override {
    if (done) done(Result::Unavailable, QStringLiteral("this build has no credential store"));
  }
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

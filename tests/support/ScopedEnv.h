#pragma once
// Sets or removes environment variables for as long as it lives, then puts
// each one back as it was.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace tide::test {

class ScopedEnv {
public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& set(const char* name, const QString& value) {
    save(name);
    qputenv(name, QFile::encodeName(value));
    return *this;
  }
  ScopedEnv& unset(const char* name) {
    save(name);
    qunsetenv(name);
    return *this;
  }
  ~ScopedEnv() {
    for (qsizetype i = mSaved.size() - 1; i >= 0; --i) {
      if (mSaved[i].had)
        qputenv(mSaved[i].name, mSaved[i].value);
      else
        qunsetenv(mSaved[i].name);
    }
  }

private:
  void save(const char* name) { mSaved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)}); }
  struct Saved {
    const char* name;
    QByteArray value;
    bool had;
  };
  QList<Saved> mSaved;
};

}  // namespace tide::test

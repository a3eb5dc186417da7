#pragma once
// Points the user's configuration folder at a fresh temporary folder for as
// long as it lives.
#include <QByteArray>
#include <QTemporaryDir>

namespace tide::test {

class ConfigHome {
public:
  ConfigHome() : mPrevious(qgetenv("XDG_CONFIG_HOME")), mHad(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", mDir.path().toLocal8Bit());
  }
  ~ConfigHome() {
    if (mHad)
      qputenv("XDG_CONFIG_HOME", mPrevious);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  QString path() const { return mDir.path(); }
  QString file(const QString& name) const { return mDir.filePath(name); }

private:
  QTemporaryDir mDir;
  QByteArray mPrevious;
  bool mHad;
};

}  // namespace tide::test

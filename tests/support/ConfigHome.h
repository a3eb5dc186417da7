#pragma once
// Points the user's configuration folder at a fresh temporary folder for as
// long as it lives.
#include <QByteArray>
#include <QTemporaryDir>

namespace tide::test {

class ConfigHome {
public:
  ConfigHome() : previous_(qgetenv("XDG_CONFIG_HOME")), had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
  }
  ~ConfigHome() {
    if (had_)
      qputenv("XDG_CONFIG_HOME", previous_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

private:
  QTemporaryDir dir_;
  QByteArray previous_;
  bool had_;
};

}  // namespace tide::test

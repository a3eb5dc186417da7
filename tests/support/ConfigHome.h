#pragma once
// Points the user's configuration folder at a fresh temporary folder for as
// long as it lives.
#include "support/ScopedEnv.h"

#include <QTemporaryDir>

namespace tide::test {

class ConfigHome {
public:
  ConfigHome() { mEnv.set("XDG_CONFIG_HOME", mDir.path()); }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;

  QString path() const { return mDir.path(); }
  QString file(const QString& name) const { return mDir.filePath(name); }

private:
  QTemporaryDir mDir;
  ScopedEnv mEnv;  // goes first, before the folder it names
};

}  // namespace tide::test

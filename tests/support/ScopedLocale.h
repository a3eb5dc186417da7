#pragma once
// Pins QLocale() for the life of the object and puts the previous default back
// afterwards; the C library's locale and its search path have scoped forms too.
#include "platform/core/ScopedSetting.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <clocale>
#include <string>

namespace tide::test {

// Qt's default locale; returns the one in force before.
inline QLocale setDefaultLocale(QLocale locale) {
  QLocale previous;
  QLocale::setDefault(locale);
  return previous;
}

class ScopedLocale : public ScopedSetting<QLocale, &setDefaultLocale> {
public:
  explicit ScopedLocale(const char* name) : ScopedSetting(QLocale(QString::fromLatin1(name))) {}
};

// The C library's locale for every category, by name; returns the one in
// force before. A name the system cannot load leaves the locale as it was.
inline std::string setCLocale(std::string name) {
  std::string previous = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, name.c_str());
  return previous;
}
using ScopedCLocale = ScopedSetting<std::string, &setCLocale>;

// Where the C library looks for compiled locales (LOCPATH); a null path
// removes the variable. Returns the one before, null when there was none.
inline QByteArray setLocalePath(QByteArray path) {
  QByteArray previous = qEnvironmentVariableIsSet("LOCPATH") ? qgetenv("LOCPATH") : QByteArray();
  if (path.isNull())
    qunsetenv("LOCPATH");
  else
    qputenv("LOCPATH", path);
  return previous;
}
using ScopedLocalePath = ScopedSetting<QByteArray, &setLocalePath>;

}  // namespace tide::test

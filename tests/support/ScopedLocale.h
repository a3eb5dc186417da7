#pragma once
// Pins QLocale() for the life of the object and puts the previous default back afterwards.
#include <QLocale>
#include <QString>

namespace tide::test {

class ScopedLocale {
public:
  explicit ScopedLocale(const char* name) : previous_(QLocale()) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
  }
  ~ScopedLocale() { QLocale::setDefault(previous_); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
  QLocale previous_;
};

}  // namespace tide::test

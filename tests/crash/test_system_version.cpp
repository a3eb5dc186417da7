// The crash report's system line on Linux: the distribution's name as its
// os-release file gives it, then the kernel's type and release, read here
// from the system on the test's own way.
#include "crash/core/SystemModule.h"

#include <QFile>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <sys/utsname.h>

using namespace tide;

namespace {

// PRETTY_NAME of the first os-release file that has one, unquoted.
QString prettyName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (!line.startsWith("PRETTY_NAME=")) continue;
      QByteArray value = line.mid(12).trimmed();
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
      return QString::fromUtf8(value);
    }
  }
  return {};
}

}  // namespace

TEST(SystemVersion, TheOsLineNamesTheDistributionAndTheKernel) {
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  const QString kernel = QString::fromLatin1(u.sysname).toLower() + u' ' + QString::fromLatin1(u.release);
  const QString distribution = prettyName();
  const QString line = SystemModule::SystemVersion();
  if (distribution.isEmpty()) {
    EXPECT_EQ(line, kernel);
  } else {
    EXPECT_EQ(line, distribution + QStringLiteral(", ") + kernel);
  }
  EXPECT_FALSE(line.contains(QStringLiteral("Windows")));
}

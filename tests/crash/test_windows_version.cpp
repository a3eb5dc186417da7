// Naming a Windows version from its numbers, and reading them from the
// version record in both of its forms.
#include "crash/core/SystemModule.h"

#include <QSysInfo>
#include <gtest/gtest.h>

using namespace tide;

TEST(WindowsVersion, NamesEveryVersionOfTheTable) {
  struct Case {
    int64_t major, minor, build;
    const char* servicePack;
    const char* name;
  };
  // Names take the form "Windows <name> Build <build> <service pack>". A version pair outside the
  // table drops the name (6.3, 10.0, 4.1, 0.0). Every 3.x is NT 3.51. The service pack is trimmed,
  // an empty one still leaves the space before it, and 4294967295 in each field is printed whole.
  const Case cases[] = {
      {5, 1, 2600, "Service Pack 3", "Windows XP Build 2600 Service Pack 3"},
      {6, 1, 7601, "Service Pack 1", "Windows 7 Build 7601 Service Pack 1"},
      {6, 2, 9200, "", "Windows 8 Build 9200 "},
      {6, 3, 9600, "", "Windows Build 9600 "},
      {10, 0, 19045, "", "Windows Build 19045 "},
      {3, 10, 511, "", "Windows NT 3.51 Build 511 "},
      {3, 51, 1057, "", "Windows NT 3.51 Build 1057 "},
      {3, 99, 1, "", "Windows NT 3.51 Build 1 "},
      {4, 0, 1381, "Service Pack 6", "Windows 95/NT 4.0 Build 1381 Service Pack 6"},
      {4, 10, 1998, "", "Windows 98 Build 1998 "},
      {4, 90, 3000, "", "Windows Me Build 3000 "},
      {4, 1, 1, "", "Windows Build 1 "},
      {5, 0, 2195, "", "Windows 2000 Build 2195 "},
      {5, 2, 3790, "", "Windows Server 2003 Build 3790 "},
      {6, 0, 6002, "", "Windows Vista Build 6002 "},
      {0, 0, 0, "", "Windows Build 0 "},
      {2, 99, 5, "", "Windows Build 5 "},
      {6, 1, 7600, "  Service Pack 1 \t", "Windows 7 Build 7600 Service Pack 1"},
      {4294967295, 4294967295, 4294967295, "", "Windows Build 4294967295 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SystemModule::WindowsVersionName(c.major, c.minor, c.build, QString::fromLatin1(c.servicePack)),
              QString::fromLatin1(c.name))
        << c.major << "." << c.minor;
}

namespace {
// Builds a version record with little-endian 32-bit size, major, minor and build at offsets 0, 4,
// 8 and 12. The four bytes at 16 stay zero, and the text starts at 20. The 276 and 148 bytes leave
// room for 128 characters of two bytes or one byte.
QByteArray record(bool wide, uint32_t major, uint32_t minor, uint32_t build, const QString& sp) {
  QByteArray r(wide ? 276 : 148, '\0');
  auto put = [&](int offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[offset + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(0, static_cast<uint32_t>(r.size()));
  put(4, major);
  put(8, minor);
  put(12, build);
  // Wide text is written as UTF-16 with the low byte first, and narrow text as Latin-1. The bytes
  // after it stay zero, and that zero ends the text.
  for (qsizetype i = 0; i < sp.size(); ++i) {
    if (wide) {
      r[20 + 2 * i] = static_cast<char>(sp[i].unicode() & 0xff);
      r[21 + 2 * i] = static_cast<char>(sp[i].unicode() >> 8);
    } else {
      r[20 + i] = sp[i].toLatin1();
    }
  }
  return r;
}
}  // namespace

TEST(WindowsVersion, ReadsBothRecordForms) {
  for (bool wide : {true, false}) {
    const SystemModule::VersionRecord r =
        SystemModule::ParseVersionRecord(record(wide, 6, 1, 7601, QStringLiteral(" Service Pack 1 ")), wide);
    EXPECT_EQ(r.major, 6);
    EXPECT_EQ(r.minor, 1);
    EXPECT_EQ(r.build, 7601);
    EXPECT_EQ(r.servicePack, QStringLiteral("Service Pack 1"));
    EXPECT_EQ(SystemModule::WindowsVersionName(r.major, r.minor, r.build, r.servicePack),
              QStringLiteral("Windows 7 Build 7601 Service Pack 1"));
  }
  // A zero-filled record (the call failed) and one cut short give zeros.
  const auto zero = SystemModule::ParseVersionRecord(QByteArray(276, '\0'), true);
  EXPECT_EQ(SystemModule::WindowsVersionName(zero.major, zero.minor, zero.build, zero.servicePack),
            QStringLiteral("Windows Build 0 "));
  // Six bytes stop inside the major field (bytes 4 to 7), so it reads as zero and the text reads
  // as empty.
  const auto cut = SystemModule::ParseVersionRecord(QByteArray(6, '\x05'), false);
  EXPECT_EQ(cut.major, 0);
  EXPECT_TRUE(cut.servicePack.isEmpty());
  // A wide text that fills its 128 characters without an end stops at the record's end.
  QByteArray full = record(true, 5, 1, 1, QString(128, u'x'));
  EXPECT_EQ(SystemModule::ParseVersionRecord(full, true).servicePack, QString(128, u'x'));
}

TEST(WindowsVersion, TheSystemLineOnThisSystemNamesItTruthfully) {
  // The tests run on a system that is not Windows, so the line must not claim Windows and must
  // carry the kernel version Qt reports.
  const QString line = SystemModule::SystemVersion();
  EXPECT_FALSE(line.startsWith(QStringLiteral("Windows"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QSysInfo::kernelVersion())) << line.toStdString();
}

// Registration of the settings document type under the first registry root
// that takes it, with an in-memory registry and with the file store that
// stands in for the user's classes off Windows.
#include "fileassoc/core/FileAssociationQV.h"
#include "platform/core/Environment.h"
#include "support/FakeRegistry.h"
#include "support/FolderWatch.h"
#include "support/PlantedLink.h"
#include "support/ProgramAt.h"
#include "support/SaveNeighbours.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/QtPrinters.h"

using namespace tide;
using tide::test::FakeRegistry;
using tide::test::ProgramAt;

namespace {

const QString kHKCR = "HKEY_CLASSES_ROOT";
const QString kHKLM = "HKEY_LOCAL_MACHINE\\Software\\Classes";
const QString kHKCU = "HKEY_CURRENT_USER\\Software\\Classes";

void fill(FileAssociationQV& fa) {
  fa.setCompanyName("Orvanel");
  fa.setProductName("Tidemarker");
  fa.setVersion(1);
  fa.setFriendlyName("Friendly");
  fa.AddExtension("tmk", ".tmkx", "text", "text/plain");
  fa.AddVerb("open", "\"prog\" \"%1\"");
}

}  // namespace

TEST(Registration, RefusesIncompleteRegistrationsWithoutWriting) {
  struct Case {
    const char* name;
    std::function<void(FileAssociationQV&)> spoil;
  } cases[] = {
      {"no company", [](FileAssociationQV& f) { f.setCompanyName(""); }},
      {"no product", [](FileAssociationQV& f) { f.setProductName(""); }},
      {"version 0", [](FileAssociationQV& f) { f.setVersion(0); }},
      {"no friendly name", [](FileAssociationQV& f) { f.setFriendlyName(""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    FileAssociationQV fa(reg);
    fill(fa);
    c.spoil(fa);
    EXPECT_FALSE(fa.Register());
    EXPECT_TRUE(reg.opened.isEmpty());
    EXPECT_EQ(reg.notifications, 0);
  }
  for (bool verbs : {false, true}) {
    FakeRegistry reg;
    FileAssociationQV fa(reg);
    fa.setCompanyName("Orvanel");
    fa.setProductName("Tidemarker");
    fa.setVersion(1);
    fa.setFriendlyName("Friendly");
    if (verbs)
      fa.AddVerb("open", "x");  // and no extension
    else
      fa.AddExtension(".tmk", ".tmk", "", "");  // and no verb
    EXPECT_FALSE(fa.Register());
    EXPECT_TRUE(reg.opened.isEmpty());
  }
}

TEST(Registration, WritesKeysAndValuesUnderTheRoot) {
  FakeRegistry reg;
  FileAssociationQV fa(reg);
  fill(fa);
  fa.AddVerb("print", "\"prog\" /p \"%1\"");
  fa.setIconPath("/icons/doc.ico");
  fa.setRegistryKey(kHKCU);
  ASSERT_TRUE(fa.Register());
  EXPECT_EQ(reg.opened, QStringList{kHKCU});
  EXPECT_EQ(reg.notifications, 1);
  const FakeRegistry::Store& s = reg.roots[kHKCU];
  EXPECT_EQ(s.flushes, 1);
  EXPECT_EQ(s.order,
            (QStringList{"Orvanel.Tidemarker.1", "Orvanel.Tidemarker.1\\CurVer", "Orvanel.Tidemarker.1\\DefaultIcon",
                         "Orvanel.Tidemarker.1\\shell", "Orvanel.Tidemarker.1\\shell\\open",
                         "Orvanel.Tidemarker.1\\shell\\open\\command", "Orvanel.Tidemarker.1\\shell\\print",
                         "Orvanel.Tidemarker.1\\shell\\print\\command", ".tmk", ".tmkx"}));
  using V = QMap<QString, QString>;
  EXPECT_EQ(s.keys["Orvanel.Tidemarker.1"].values, (V{{"", "Friendly"}}));
  EXPECT_EQ(s.keys["Orvanel.Tidemarker.1\\CurVer"].values, (V{{"", "Orvanel.Tidemarker.1"}}));
  EXPECT_EQ(s.keys["Orvanel.Tidemarker.1\\DefaultIcon"].values, (V{{"", "/icons/doc.ico"}}));
  EXPECT_TRUE(s.keys["Orvanel.Tidemarker.1\\shell"].values.isEmpty());
  EXPECT_TRUE(s.keys["Orvanel.Tidemarker.1\\shell\\open"].values.isEmpty());
  EXPECT_EQ(s.keys["Orvanel.Tidemarker.1\\shell\\print\\command"].values, (V{{"", "\"prog\" /p \"%1\""}}));
  // Missing dot added; perceived and MIME type on both extension keys.
  const V ext{{"", "Orvanel.Tidemarker.1"}, {"PerceivedType", "text"}, {"ContentType", "text/plain"}};
  EXPECT_EQ(s.keys[".tmk"].values, ext);
  EXPECT_EQ(s.keys[".tmkx"].values, ext);

  // A root that cannot be made durable is a failure; the shell hears nothing.
  FakeRegistry failing;
  failing.failingFlush.insert(kHKCU);
  FileAssociationQV again(failing);
  fill(again);
  again.setRegistryKey(kHKCU);
  EXPECT_FALSE(again.Register());
  EXPECT_EQ(failing.notifications, 0);
}

TEST(Registration, SettingsTypeGoesUnderTheFirstRootThatTakesIt) {
  QTemporaryDir dir;
  const QString program = dir.filePath("My Programs/Tidemarker");
  ProgramAt at(program);
  struct Case {
    const char* name;
    QSet<QString> refused;
    bool icon;
    QStringList opened;
    QString writtenUnder;  // empty: nowhere
  } cases[] = {
      {"classes root writable", {}, true, {kHKCR}, kHKCR},
      {"machine classes next", {kHKCR}, false, {kHKCR, kHKLM}, kHKLM},
      {"user classes last", {kHKCR, kHKLM}, false, {kHKCR, kHKLM, kHKCU}, kHKCU},
      {"all refused, nothing shown", {kHKCR, kHKLM, kHKCU}, false, {kHKCR, kHKLM, kHKCU}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString iconPath = dir.filePath("My Programs/Tidemarker Resources/DocIcon0.ico");
    QDir().mkpath(dir.filePath("My Programs/Tidemarker Resources"));
    if (c.icon) {
      QFile icon(iconPath);
      ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    } else {
      QFile::remove(iconPath);
    }
    FakeRegistry reg;
    reg.refused = c.refused;
    AssociateSettingsFileType(".tmk", reg);
    EXPECT_EQ(reg.opened, c.opened);
    EXPECT_EQ(reg.notifications, c.writtenUnder.isEmpty() ? 0 : 1);
    if (c.writtenUnder.isEmpty()) {
      EXPECT_TRUE(reg.roots.isEmpty());
      continue;
    }
    ASSERT_EQ(reg.roots.keys(), QStringList{c.writtenUnder});
    const FakeRegistry::Store& s = reg.roots[c.writtenUnder];
    EXPECT_EQ(s.keys["Orvanel.Tidemarker.1"].values.value(""), "Tidemarker Connection Settings");
    EXPECT_EQ(s.keys["Orvanel.Tidemarker.1\\shell\\open\\command"].values.value(""), "\"" + program + "\" \"%1\"");
    EXPECT_EQ(s.keys.contains("Orvanel.Tidemarker.1\\DefaultIcon"), c.icon);
    if (c.icon) {
      EXPECT_EQ(s.keys["Orvanel.Tidemarker.1\\DefaultIcon"].values.value(""), iconPath);
    }
    EXPECT_EQ(s.keys[".tmk"].values, (QMap<QString, QString>{{"", "Orvanel.Tidemarker.1"}}));
    EXPECT_EQ(s.order.count(".tmk"), 1);
  }
}

TEST(Registration, UserClassesFileStore) {
  QTemporaryDir dir;
  const QString file = dir.filePath("config/Tidemarker/Classes.ini");
  auto reg = registry::makeFileRegistry(file);
  EXPECT_EQ(reg->openRoot(kHKCR), nullptr);
  EXPECT_EQ(reg->openRoot(kHKLM), nullptr);
  EXPECT_EQ(reg->openRoot("HKEY_CURRENT_USER\\Software"), nullptr);

  ProgramAt at("/opt/with \"quote\"/Tidemarker");
  AssociateSettingsFileType("tmk", *reg);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  // Value-less keys stand as keys of their own; quotes and backslashes are escaped.
  EXPECT_TRUE(text.contains("[Orvanel.Tidemarker.1\\shell]\n[Orvanel.Tidemarker.1\\shell\\open]\n"));
  EXPECT_TRUE(text.contains("@=\"\\\"/opt/with \\\"quote\\\"/Tidemarker\\\" \\\"%1\\\"\"\n"));
  EXPECT_TRUE(text.contains("[.tmk]\n@=\"Orvanel.Tidemarker.1\"\n"));

  // A second registration reads what is there, overwrites values and keeps other keys.
  {
    auto root = reg->openRoot(kHKCU.toLower());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->setValue(".other", "", "Other.Type"));
    ASSERT_TRUE(root->setValue(".TMK", "", "Changed"));
    EXPECT_FALSE(root->createKey("bad\\\\empty part"));
    ASSERT_TRUE(root->flush());
  }
  QFile g(file);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  const QByteArray after = g.readAll();
  EXPECT_TRUE(after.contains("[.tmk]\n@=\"Changed\"\n"));
  EXPECT_TRUE(after.contains("[.other]\n@=\"Other.Type\"\n"));
  EXPECT_TRUE(after.contains("[Orvanel.Tidemarker.1\\shell]\n"));
  g.close();

  // A store that cannot be read is refused rather than overwritten.
  ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
  g.write("[key]\nthis is not a value line\n");
  g.close();
  EXPECT_EQ(reg->openRoot(kHKCU), nullptr);
  // A folder where the file should be is refused; a file where its folder should be fails the flush.
  QTemporaryDir other;
  QDir().mkpath(other.filePath("Classes.ini"));
  EXPECT_EQ(registry::makeFileRegistry(other.filePath("Classes.ini"))->openRoot(kHKCU), nullptr);
  QFile plain(other.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  auto blocked = registry::makeFileRegistry(other.filePath("plain/Classes.ini"));
  auto root = blocked->openRoot(kHKCU);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->setValue(".tmk", "", "x"));
  EXPECT_FALSE(root->flush());
}

// Registered as root with another user's home: the user's classes are never
// read or written where a link of that user points (at the file, or at its
// folder); the user's own link is followed.
TEST(Registration, UserClassesGoThroughOnlyTheUsersOwnLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct Case {
    const char* name;
    bool atFolder;  // the link stands for the folder "Tidemarker", not for the file
    uid_t owner;
  } cases[] = {
      {"their link at the file", false, test::kOtherUser},
      {"their link at its folder", true, test::kOtherUser},
      {"our own link at the file", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString aim = dir.filePath("theirs/Classes.ini");
    const QByteArray theirs = "[.other]\n@=\"Other.Type\"\n";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("theirs")));
    QFile f(aim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(theirs);
    f.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(c.atFolder ? "config" : "config/Tidemarker")));
    const QString file = dir.filePath("config/Tidemarker/Classes.ini");
    const QString link = c.atFolder ? dir.filePath("config/Tidemarker") : file;
    ASSERT_TRUE(test::plantLink(c.atFolder ? dir.filePath("theirs") : aim, link, c.owner));
    test::FolderWatch watch(dir.filePath("theirs"));
    ASSERT_TRUE(watch.ready());
    auto reg = registry::makeFileRegistry(file);
    ProgramAt at("/opt/Tidemarker/Tidemarker");
    AssociateSettingsFileType("tmk", *reg);
    if (c.owner != 0) {
      EXPECT_EQ(watch.events(), QStringList());
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    f.close();
    EXPECT_TRUE(test::isLink(link));
    if (c.owner == 0)
      EXPECT_TRUE(after.contains("[.tmk]\n@=\"Orvanel.Tidemarker.1\"\n")) << after.toStdString();
    else
      EXPECT_EQ(after, theirs);
  }
}

// Writing the user's classes keeps every file a user keeps beside them
// ("Classes.ini.Backup" and the like) and removes only what a killed write of
// its own left there.
TEST(Registration, UserClassesFileKeepsTheFilesBesideIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/Tidemarker")));
  const QString file = dir.filePath("config/Tidemarker/Classes.ini");
  const test::SaveNeighbours neighbours(file);
  auto reg = registry::makeFileRegistry(file);
  ProgramAt at("/opt/Tidemarker/Tidemarker");
  AssociateSettingsFileType("tmk", *reg);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("[.tmk]\n@=\"Orvanel.Tidemarker.1\"\n"));
  neighbours.expectKeptAndLeftoverGone();
}

// Stores near the size limit, of many keys or of many values under one key,
// are read, registered into and written back whole. Their lines are long, so
// the file is near the limit with few enough of them that the test's work is
// small (how the cost grows with the number of lines is bench/small_files's).
TEST(Registration, UserClassesFileStoreNearItsSizeLimit) {
  // clang-format off
  struct Case {
    const char* name;
    int lines;
    QByteArray (*line)(int);
    int keyLines;    // of those lines, the "[...]" ones
    int valueLines;  // and the named values
  } cases[] = {
      {.name = "many keys", .lines = 20'000,
       .line = [](int i) { return "[K" + QByteArray::number(i).rightJustified(6, '0') + QByteArray(190, 'k') + "]\n"; },
       .keyLines = 20'000, .valueLines = 0},
      {.name = "one key, many values", .lines = 20'000,
       .line = [](int i) { return "\"v" + QByteArray::number(i).rightJustified(6, '0') + "\"=\"" + QByteArray(185, 'v') + "\"\n"; },
       .keyLines = 0, .valueLines = 20'000},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString file = dir.filePath("Classes.ini");
    QByteArray text = "[Many]\n";
    for (int i = 0; i < c.lines; ++i) text += c.line(i);
    // The registration meets its own keys again, spelt in other letter cases.
    text += "[orvanel.tidemarker.1\\SHELL\\Open\\Command]\n@=\"old\"\n[.TMK]\n@=\"Other.Type\"\n";
    ASSERT_LT(text.size(), 4 << 20);
    ASSERT_GT(text.size(), 3 << 20);
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(text), text.size());
    }
    auto reg = registry::makeFileRegistry(file);
    FileAssociationQV fa(*reg);
    fill(fa);
    fa.setRegistryKey(kHKCU);
    ASSERT_TRUE(fa.Register());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    const QList<QByteArray> lines = after.split('\n');
    const qsizetype keys =
        std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith('['); });
    const qsizetype values =
        std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith('"'); });
    // The file's keys ("[Many]", the lines, the command and ".TMK"), and the registration's new
    // ones: the ProgID, CurVer, shell, shell\open and ".tmkx"; its named values on both extensions.
    EXPECT_EQ(keys, 1 + c.keyLines + 2 + 5);
    EXPECT_EQ(values, c.valueLines + 4);
    EXPECT_TRUE(after.contains(c.line(0)));
    EXPECT_TRUE(after.contains(c.line(c.lines - 1)));
    EXPECT_TRUE(after.contains("[orvanel.tidemarker.1\\SHELL\\Open\\Command]\n@=\"\\\"prog\\\" \\\"%1\\\"\"\n"));
    EXPECT_TRUE(after.contains(
        "[.TMK]\n@=\"Orvanel.Tidemarker.1\"\n\"PerceivedType\"=\"text\"\n\"ContentType\"=\"text/plain\"\n"));
    EXPECT_EQ(after.count("Command]"), 1);
    // What was written reads back.
    EXPECT_NE(reg->openRoot(kHKCU), nullptr);
  }
}

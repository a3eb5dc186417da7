// Reading and writing the application's preference properties: defaults,
// the Shift-at-start reset, re-registration, and the proxy password kept in
// the credential store.
#include "support/FakeCredentialStore.h"
#include "platform/Desktop.h"
#include "platform/core/BidiIsolate.h"
#include "platform/core/Environment.h"
#include "prefs/AppPrefsIO.h"
#include "prefs/Preferences.h"
#include "prefs/core/EncodingUtils.h"
#include "support/ConfigHome.h"
#include "support/MessageRecorder.h"
#include "support/PlantedLink.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#include "support/QtPrinters.h"

using namespace tide;

namespace {

const QString kProgram = "/opt/Tidemarker/Tidemarker";
const QString kVersion = "1.3.1.3.0.87";
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
constexpr bool kCaseBlindPaths = true;
#else
constexpr bool kCaseBlindPaths = false;
#endif
const QString kFile = "Tidemarker_Prefs.plist";

class AppPrefsTest : public ::testing::Test {
protected:
  AppPrefsTest() {
    env::Overrides e;
    e.executablePath = [this] { return program; };
    mProgram.emplace(e);
    desktop::Overrides d;
    d.shiftKeyDown = [this] { return shift; };
    mShiftKey.emplace(d);
  }
  ~AppPrefsTest() override {
    mProgram.reset();
    mShiftKey.reset();
  }

  // ReadAppPrefs as App.ReadPrefs calls it; returns the number of registrations.
  int read(AppPrefs& prefs) {
    int registrations = 0;
    ReadAppPrefs(
        prefs, [&] { ++registrations; }, [this] { return version; });
    return registrations;
  }

  QByteArray fileBytes() const {
    QFile f(home.file(kFile));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  bool fileExists() const { return QFileInfo::exists(home.file(kFile)); }
  // The file's keys and values as the store reads them.
  QMap<QString, QString> fileValues() const {
    Preferences p;
    p.Filename = kFile;
    QMap<QString, QString> out;
    if (!p.ReadFile()) return out;
    for (const QString& k : p.keys()) out.insert(k, p.Get(k, "").toText());
    return out;
  }
  void writeFile(const QList<QPair<QString, QString>>& pairs) {
    Preferences p;
    p.Filename = kFile;
    for (const auto& [k, v] : pairs) p.Put(k, v);
    p.WriteFile();
  }
  // A file as a run of this program at kProgram and kVersion leaves it.
  void writeCurrentFile(const QList<QPair<QString, QString>>& extra = {}) {
    QList<QPair<QString, QString>> pairs{{"ExecutableFile", kProgram}, {"Pref_Version", kVersion}};
    writeFile(pairs + extra);
  }

  test::ConfigHome home;
  test::FakeCredentialStore secrets;
  test::MessageRecorder boxes;
  QString program = kProgram;
  QString version = kVersion;
  bool shift = false;

private:
  std::optional<env::ScopedOverrides> mProgram;
  std::optional<desktop::ScopedOverrides> mShiftKey;
};

void expectDefaults(const AppPrefs& p) {
  EXPECT_EQ(p.Pref_WinMain, (WindowSettings{-1, -1, -1, -1}));
  EXPECT_EQ(p.Pref_WinHelp, (WindowSettings{-1, -1, -1, -1}));
  EXPECT_FALSE(p.Pref_UpdateCheck);
  EXPECT_FALSE(p.Pref_UpdateCheckBeta);
  EXPECT_FALSE(p.Pref_UseProxy);
  EXPECT_EQ(p.Pref_ProxyIP, "");
  EXPECT_EQ(p.Pref_ProxyPort, 8080);
  EXPECT_FALSE(p.Pref_UseProxyAuthentication);
  EXPECT_EQ(p.Pref_ProxyUsername, "");
  EXPECT_EQ(p.Pref_ProxyPassword, "");
  EXPECT_TRUE(p.Pref_ShowDateColumns);
  EXPECT_TRUE(p.Pref_ShowWarning);
}

const QStringList kAllKeys = {
    "ExecutableFile",     "Pref_Version",        "Pref_WinMain_Left",    "Pref_WinMain_Top",
    "Pref_WinMain_Width", "Pref_WinMain_Heigth", "Pref_WinHelp_Left",    "Pref_WinHelp_Top",
    "Pref_WinHelp_Width", "Pref_WinHelp_Heigth", "Pref_UpdateCheck",     "Pref_UpdateCheckBeta",
    "Pref_UseProxy",      "Pref_ProxyIP",        "Pref_ProxyPort",       "Pref_UseProxyAuthentication",
    "Pref_ProxyUsername", "Pref_ProxyPassword",  "Pref_ShowDateColumns", "Pref_ShowWarning"};

}  // namespace

TEST_F(AppPrefsTest, FirstStartTakesDefaultsRegistersAndWritesTwentyKeys) {
  AppPrefs p;
  EXPECT_EQ(read(p), 1);
  EXPECT_TRUE(boxes.shown.empty());
  expectDefaults(p);
  EXPECT_EQ(p.Pref_ExecutableFile, kProgram);
  EXPECT_EQ(p.Pref_Version, kVersion);

  const auto values = fileValues();
  QStringList keys = values.keys();
  QStringList expected = kAllKeys;
  keys.sort();
  expected.sort();
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(values["ExecutableFile"], "");  // the running values reach the file at the next write
  EXPECT_EQ(values["Pref_Version"], "");
  EXPECT_EQ(values["Pref_WinMain_Heigth"], "-1");
  EXPECT_EQ(values["Pref_ProxyPort"], "8080");
  EXPECT_EQ(values["Pref_ShowWarning"], "True");
  EXPECT_EQ(values["Pref_UseProxy"], "False");
  EXPECT_EQ(values["Pref_ProxyPassword"], "");
  EXPECT_EQ(secrets.writes, 0);

  // The next write puts the running path and version; a second start registers nothing.
  WriteAppPrefs(p);
  AppPrefs again;
  EXPECT_EQ(read(again), 0);
  EXPECT_EQ(again.Pref_ExecutableFile, kProgram);
}

TEST_F(AppPrefsTest, ShiftAtStartOffersTheReset) {
  // clang-format off
  struct Case {
    const char* name;
    bool filePresent = false;
    bool shiftDown = false;
    int answer = 0;  // 0 OK, 1 Cancel
    bool asked = false;
    bool defaults = false;
    int registrations = 0;
    bool fileAfterRead = false;
  } cases[] = {
      {.name = "file, Shift, Cancel", .filePresent = true, .shiftDown = true, .answer = 1, .asked = true,
       .fileAfterRead = true},
      {.name = "file, Shift, OK", .filePresent = true, .shiftDown = true, .asked = true, .defaults = true,
       .registrations = 1},
      {.name = "file, no Shift", .filePresent = true, .fileAfterRead = true},
      {.name = "no file, Shift, would answer OK", .shiftDown = true, .defaults = true, .registrations = 1,
       .fileAfterRead = true},
      {.name = "no file, Shift, would answer Cancel", .shiftDown = true, .answer = 1, .defaults = true,
       .registrations = 1, .fileAfterRead = true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConfigHome caseHome;
    test::MessageRecorder caseBoxes;
    test::FakeCredentialStore caseSecrets;
    if (c.filePresent) {
      writeCurrentFile({{"Pref_UpdateCheck", "True"},
                        {"Pref_ProxyPort", "3128"},
                        {"Pref_WinMain_Left", "10"},
                        {"Pref_UseProxy", "True"},
                        {"Pref_UseProxyAuthentication", "True"}});
      caseSecrets.entries.insert(kProxyPasswordKey, "pw");
    }
    shift = c.shiftDown;
    caseBoxes.answers.push_back(c.answer);
    AppPrefs p;
    EXPECT_EQ(read(p), c.registrations);
    ASSERT_EQ(caseBoxes.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      const MessageRequest& box = caseBoxes.shown[0];
      EXPECT_EQ(box.title, "Tidemarker - Reset Settings?");
      EXPECT_EQ(box.text,
                "Do you want to revert to the application default settings?\n\n"
                "The current application preferences will be overwritten.");
      EXPECT_EQ(box.buttons, (QStringList{"OK", "Cancel"}));
      EXPECT_EQ(box.defaultButton, 0);
      EXPECT_EQ(box.icon, MessageIcon::Question);
    }
    if (c.defaults) {
      expectDefaults(p);
    } else {
      EXPECT_TRUE(p.Pref_UpdateCheck);
      EXPECT_EQ(p.Pref_ProxyPort, 3128);
      EXPECT_EQ(p.Pref_WinMain.Left, 10);
      EXPECT_EQ(p.Pref_ProxyPassword, "pw");
    }
    EXPECT_EQ(QFileInfo::exists(caseHome.file(kFile)), c.fileAfterRead);
    // At close the file is back, and a reset password is gone from the store too.
    WriteAppPrefs(p);
    EXPECT_TRUE(QFileInfo::exists(caseHome.file(kFile)));
    EXPECT_EQ(caseSecrets.entries.contains(kProxyPasswordKey), c.filePresent && !c.defaults);
  }
}

TEST_F(AppPrefsTest, RegistersOnlyWhenTheProgramMovedOrChanged) {
  struct Case {
    const char* name;
    QString running;
    QString runningVersion;
    int registrations;
  } cases[] = {
      {"same path and version", kProgram, kVersion, 0},
      // Letter case tells two folders apart here.
      {"path differs in letter case only", "/OPT/tidemarker/Tidemarker", kVersion, kCaseBlindPaths ? 0 : 1},
      {"folder renamed in letter case only", "/opt/tidemarker/Tidemarker", kVersion, kCaseBlindPaths ? 0 : 1},
      {"started from another folder", "/home/u/Tidemarker", kVersion, 1},
      {"new version", kProgram, "1.3.2.3.0.90", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeCurrentFile();
    program = c.running;
    version = c.runningVersion;
    AppPrefs p;
    EXPECT_EQ(read(p), c.registrations);
    WriteAppPrefs(p);
    const auto values = fileValues();
    EXPECT_EQ(values["ExecutableFile"], c.registrations ? c.running : kProgram);
    EXPECT_EQ(values["Pref_Version"], c.runningVersion);
    AppPrefs again;
    EXPECT_EQ(read(again), 0);
  }
}

TEST_F(AppPrefsTest, ValuesSurviveAWriteAndARead) {
  writeCurrentFile({{"Obsolete_Key", "x"}, {"Pref_ProxyPort", "99999999999999999999"}, {"Pref_UseProxy", "junk"}});
  AppPrefs p;
  read(p);
  EXPECT_EQ(p.Pref_ProxyPort, INT64_MAX);  // saturated, kept as read
  EXPECT_FALSE(IsValidProxyPort(p.Pref_ProxyPort));
  EXPECT_FALSE(p.Pref_UseProxy);  // not "True" or "False": the default

  p.Pref_WinMain = {10, 20, 800, 600};
  p.Pref_WinHelp = {-5, 7, 300, 400};
  p.Pref_UpdateCheck = true;
  p.Pref_UpdateCheckBeta = true;
  p.Pref_UseProxy = true;
  p.Pref_ProxyIP = "proxy.example & <co>";
  p.Pref_ProxyPort = 70000;
  p.Pref_UseProxyAuthentication = true;
  p.Pref_ProxyUsername = QString::fromUtf8("jürgen");
  p.Pref_ProxyPassword = "p\"ass<&>";
  p.Pref_ShowDateColumns = false;
  p.Pref_ShowWarning = false;
  WriteAppPrefs(p);
  EXPECT_FALSE(fileValues().contains("Obsolete_Key"));
  EXPECT_EQ(fileValues().size(), 20);
  EXPECT_TRUE(fileBytes().endsWith("</plist>\n\r\n"));

  AppPrefs back;
  read(back);
  EXPECT_EQ(back.Pref_WinMain, p.Pref_WinMain);
  EXPECT_EQ(back.Pref_WinHelp, p.Pref_WinHelp);
  EXPECT_TRUE(back.Pref_UpdateCheck && back.Pref_UpdateCheckBeta && back.Pref_UseProxy);
  EXPECT_EQ(back.Pref_ProxyIP, p.Pref_ProxyIP);
  EXPECT_EQ(back.Pref_ProxyPort, 70000);
  EXPECT_FALSE(IsValidProxyPort(back.Pref_ProxyPort));
  EXPECT_TRUE(back.Pref_UseProxyAuthentication);
  EXPECT_EQ(back.Pref_ProxyUsername, p.Pref_ProxyUsername);
  EXPECT_EQ(back.Pref_ProxyPassword, p.Pref_ProxyPassword);
  EXPECT_FALSE(back.Pref_ShowDateColumns || back.Pref_ShowWarning);
  EXPECT_TRUE(boxes.shown.empty());
}

// What the program writes, it reads back. A value longer than any the window
// takes, read from a file, is dropped for its default: escaped, 250,000 "&"
// alone made a file past the reader's limit, and the next start set the whole
// file aside. Values at the window's limit, of the characters that grow the
// most, still make a file that reads back whole.
TEST_F(AppPrefsTest, WhatIsWrittenReadsBack) {
  const QByteArray head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>ExecutableFile</key><string>" +
      kProgram.toUtf8() + "</string><key>Pref_Version</key><string>" + kVersion.toUtf8() + "</string>";
  QFile f(home.file(kFile));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(head + "<key>Pref_ProxyPort</key><string>3128</string><key>Pref_ShowWarning</key><string>False</string>" +
          "<key>Pref_ProxyIP</key><string>" + QByteArray(250000, '&') + "</string></dict></plist>\n");
  f.close();
  AppPrefs p;
  read(p);
  EXPECT_EQ(p.Pref_ProxyIP, "");
  EXPECT_EQ(p.Pref_ProxyPort, 3128);
  EXPECT_FALSE(p.Pref_ShowWarning);
  WriteAppPrefs(p);
  AppPrefs again;
  read(again);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(QFileInfo::exists(home.file(kFile + ".bak")));
  EXPECT_EQ(again.Pref_ProxyPort, 3128);
  EXPECT_FALSE(again.Pref_ShowWarning);

  // Every text at the longest the window takes.
  const QString longest(32767, u'&');
  program = "/" + QString(4000, u'&');
  AppPrefs full;
  read(full);
  full.Pref_ProxyIP = longest;
  full.Pref_ProxyUsername = longest;
  full.Pref_ProxyPassword = longest.toUtf8();
  full.Pref_UseProxy = full.Pref_UseProxyAuthentication = true;
  WriteAppPrefs(full);
  AppPrefs back;
  read(back);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(QFileInfo::exists(home.file(kFile + ".bak")));
  EXPECT_EQ(back.Pref_ExecutableFile, program);
  EXPECT_EQ(back.Pref_ProxyIP, longest);
  EXPECT_EQ(back.Pref_ProxyUsername, longest);
  EXPECT_EQ(back.Pref_ProxyPassword, longest.toUtf8());
  EXPECT_FALSE(back.Pref_ShowWarning);
}

TEST_F(AppPrefsTest, UnreadableOrEmptyFileIsKeptAsBackup) {
  // A file with no pair: set aside silently, defaults written.
  QFile f(home.file(kFile));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("garbage that is no property list");
  f.close();
  AppPrefs p;
  read(p);
  expectDefaults(p);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(fileValues().size(), 20);
  QFile bak(home.file(kFile + ".bak"));
  ASSERT_TRUE(bak.open(QIODevice::ReadOnly));
  EXPECT_EQ(bak.readAll(), "garbage that is no property list");
}

// When every backup name is taken, an unreadable file is never overwritten:
// the program runs on the defaults and says that it cannot keep them. Once the
// user has moved the file away, the preferences are written again.
TEST_F(AppPrefsTest, UnreadableFileStaysWhenNoBackupNameIsFree) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* errorLine;  // in the warning, "" for none
  } cases[] = {
      {"holds no pair", "garbage that is no property list", ""},
      {"over the size limit", QByteArray((1 << 20) + 1, 'x'), "Error: FolderItem Error 27\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConfigHome caseHome;
    test::MessageRecorder caseBoxes;
    const QString file = caseHome.file(kFile);
    ASSERT_TRUE(QDir().mkpath(file + ".bak"));
    for (int n = 1; n < 1000; ++n) {
      QFile taken(file + ".bak." + QString::number(n));
      ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(c.text), c.text.size());
    }
    auto bytes = [&] {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };

    AppPrefs p;
    EXPECT_EQ(read(p), 1);  // nothing read: the stored path is empty
    expectDefaults(p);
    ASSERT_EQ(caseBoxes.shown.size(), 1u);
    EXPECT_EQ(caseBoxes.shown[0].title, "Warning");
    EXPECT_EQ(caseBoxes.shown[0].text,
              "Error reading preferences.\n\n" + QString(c.errorLine) +
                  "The file could not be set aside (no backup name is free), so it is left as it is: \u2068" + file +
                  "\u2069\n\nTidemarker runs on its default preferences and cannot keep them.");
    EXPECT_EQ(bytes(), c.text);
    // Neither the preferences window's OK nor the close writes over it.
    p.Pref_ShowWarning = false;
    WriteAppPrefs(p);
    WriteAppPrefs(p);
    EXPECT_EQ(bytes(), c.text);
    EXPECT_EQ(caseBoxes.shown.size(), 1u);
    EXPECT_TRUE(QFileInfo(file + ".bak").isDir());
    EXPECT_EQ(QFileInfo(file + ".bak.999").size(), 0);

    ASSERT_TRUE(QFile::rename(file, caseHome.file("moved away")));
    WriteAppPrefs(p);
    EXPECT_EQ(fileValues().value("Pref_ShowWarning"), "False");
    EXPECT_EQ(fileValues().size(), 20);
  }
}

// The reset cannot delete a file whose folder became another user's link
// while its question was open: it says why, the run takes the defaults, and
// the close writes nothing through the link nor says more.
TEST_F(AppPrefsTest, AResetThatCannotDeleteSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  QTemporaryDir dir;
  const QString config = dir.filePath("config"), theirs = dir.filePath("theirs");
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", config);
  writeCurrentFile({{"Pref_ProxyPort", "3128"}});
  QByteArray before;
  {
    QFile f(config + '/' + kFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    before = f.readAll();
  }
  shift = true;
  std::vector<MessageRequest> shown;
  MessageService::ScopedResponder answer([&](const MessageRequest& r) {
    shown.push_back(r);
    if (shown.size() == 1) {
      EXPECT_TRUE(QFile::rename(config, theirs));
      EXPECT_TRUE(test::plantLink(theirs, config));
    }
    return r.defaultButton;  // OK
  });
  AppPrefs p;
  read(p);
  expectDefaults(p);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Tidemarker - Reset Settings?");
  EXPECT_EQ(shown[1].title, "Warning");
  EXPECT_EQ(shown[1].text,
            "Error deleting preferences file.\n\nThe file could not be deleted (a link on the way to it belongs to "
            "another user), so it is left as it is: \u2068" +
                config + '/' + kFile + "\u2069\n\nTidemarker runs on its default preferences and cannot keep them.");
  WriteAppPrefs(p);
  EXPECT_EQ(shown.size(), 2u);
  QFile f(theirs + '/' + kFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{kFile});
}

// A preferences file kept elsewhere (in a dotfiles folder) through the
// user's own link at its name: the set-aside of an unusable file and the
// Shift reset each move or remove the link, and what it leads to stays at its
// place, byte for byte. The preferences then go to a file of their own.
TEST_F(AppPrefsTest, SetAsideAndResetActOnTheUsersLinkNotWhatItLeadsTo) {
  struct Case {
    const char* name;
    QByteArray kept;  // what the link leads to
    bool shiftDown;
    bool linkSetAside;  // the link is then at "<name>.bak"
  } cases[] = {
      {"unusable, set aside", "no pair in here", false, true},
      {"Shift, reset", "<key>Pref_ProxyPort</key><string>3128</string>", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ConfigHome caseHome;
    test::MessageRecorder caseBoxes;  // OK to the reset's question
    QTemporaryDir dotfiles;
    const QString kept = dotfiles.filePath("tidemarker.plist");
    {
      QFile f(kept);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(c.kept), c.kept.size());
    }
    ASSERT_TRUE(QFile::link(kept, caseHome.file(kFile)));  // the running user's own
    auto keptIsAsItWas = [&] {
      QFile f(kept);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), c.kept);
      EXPECT_EQ(QDir(dotfiles.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{"tidemarker.plist"});
    };
    shift = c.shiftDown;
    AppPrefs p;
    read(p);
    expectDefaults(p);
    keptIsAsItWas();
    EXPECT_EQ(test::isLink(caseHome.file(kFile + ".bak")), c.linkSetAside);
    if (c.linkSetAside) {
      EXPECT_EQ(QFileInfo(caseHome.file(kFile + ".bak")).symLinkTarget(), kept);
    }
    WriteAppPrefs(p);
    EXPECT_FALSE(test::isLink(caseHome.file(kFile)));
    EXPECT_EQ(fileValues().size(), 20);
    keptIsAsItWas();
  }
}

TEST_F(AppPrefsTest, PasswordLivesInTheCredentialStore) {
  // Unless the proxy and its authentication are both on, the store is not asked at all, and keeps what it has.
  struct Off {
    const char* proxy;
    const char* auth;
  };
  for (const Off& c : {Off{"False", "False"}, Off{"True", "False"}, Off{"False", "True"}}) {
    SCOPED_TRACE(testing::Message() << "proxy " << c.proxy << " auth " << c.auth);
    writeCurrentFile({{"Pref_UseProxy", c.proxy}, {"Pref_UseProxyAuthentication", c.auth}});
    secrets.entries.insert(kProxyPasswordKey, "from store");
    AppPrefs off;
    read(off);
    EXPECT_EQ(off.Pref_ProxyPassword, "");
    WriteAppPrefs(off);
    EXPECT_EQ(secrets.reads + secrets.writes, 0);
    EXPECT_TRUE(ProxyPasswordIsPersistent());
    EXPECT_EQ(secrets.entries.value(kProxyPasswordKey), "from store");
  }

  // An entry an earlier build left without a generation serves a file that names none.
  writeCurrentFile({{"Pref_UseProxy", "True"}, {"Pref_UseProxyAuthentication", "True"}});
  AppPrefs p;
  read(p);
  EXPECT_EQ(p.Pref_ProxyPassword, "from store");
  EXPECT_TRUE(ProxyPasswordIsPersistent());

  // Unchanged: the store is not written again.
  WriteAppPrefs(p);
  EXPECT_EQ(secrets.writes, 0);
  p.Pref_ProxyPassword = "new secret";
  WriteAppPrefs(p);
  EXPECT_EQ(secrets.writes, 1);
  EXPECT_EQ(ProxyPasswordState(), ProxyPasswordKeeping::Kept);
  EXPECT_TRUE(secrets.entries.value(kProxyPasswordKey).endsWith("new secret"));
  // The file names the entry's generation, never the password.
  const QString marker = fileValues().value("Pref_ProxyPassword", "<absent>");
  EXPECT_TRUE(marker.startsWith("credential-store:")) << marker.toStdString();
  EXPECT_FALSE(fileBytes().contains("new secret"));
  AppPrefs again;
  read(again);
  EXPECT_EQ(again.Pref_ProxyPassword, "new secret");
  p.Pref_ProxyPassword.clear();
  WriteAppPrefs(p);
  EXPECT_FALSE(secrets.entries.contains(kProxyPasswordKey));

  // Store out of reach at start: nothing known, so nothing removed at close.
  secrets.entries.insert(kProxyPasswordKey, "kept");
  secrets.reachable = false;
  AppPrefs q;
  read(q);
  EXPECT_EQ(q.Pref_ProxyPassword, "");
  EXPECT_FALSE(ProxyPasswordIsPersistent());
  secrets.reachable = true;
  const int writesBefore = secrets.writes;
  WriteAppPrefs(q);
  EXPECT_EQ(secrets.writes, writesBefore);
  EXPECT_EQ(secrets.entries.value(kProxyPasswordKey), "kept");
  EXPECT_TRUE(boxes.shown.empty());
}

// A password saved with OK never comes back older: when the store cannot take
// it, the entry it holds no longer matches the file and is not used again.
TEST_F(AppPrefsTest, PasswordTheStoreCouldNotTakeIsNotReplacedByAnOlderOne) {
  writeCurrentFile({{"Pref_UseProxy", "True"}, {"Pref_UseProxyAuthentication", "True"}});
  AppPrefs p;
  read(p);
  p.Pref_ProxyPassword = "newpass1";
  WriteAppPrefs(p);
  ASSERT_TRUE(ProxyPasswordIsPersistent());
  ASSERT_TRUE(boxes.shown.empty());

  // The keyring went away: the user hears at once that the password is kept for this run only, and why.
  secrets.reachable = false;
  secrets.failure = "the keyring is locked";
  p.Pref_ProxyPassword = "newpass2";
  WriteAppPrefs(p);
  EXPECT_FALSE(ProxyPasswordIsPersistent());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Warning");
  EXPECT_EQ(boxes.shown[0].text,
            "The proxy password is kept for this run of the program only.\n\n"
            "The credential store has not taken it: the keyring is locked.");
  EXPECT_FALSE(boxes.shown[0].text.contains("newpass"));
  EXPECT_FALSE(fileBytes().contains("newpass"));
  // Closing does not ask the store again for the same password, nor repeat the message.
  WriteAppPrefs(p);
  EXPECT_EQ(boxes.shown.size(), 1u);

  // The keyring is back at the next start: the older entry is not used, but
  // stays where it is (another instance may still name it when it closes).
  secrets.reachable = true;
  const QByteArray older = secrets.entries.value(kProxyPasswordKey);
  AppPrefs next;
  read(next);
  EXPECT_EQ(next.Pref_ProxyPassword, "");
  EXPECT_EQ(secrets.entries.value(kProxyPasswordKey), older);
  EXPECT_TRUE(ProxyPasswordIsPersistent());

  // The same with an empty password saved while the keyring was away.
  next.Pref_ProxyPassword = "newpass3";
  WriteAppPrefs(next);
  secrets.reachable = false;
  next.Pref_ProxyPassword.clear();
  WriteAppPrefs(next);
  EXPECT_EQ(boxes.shown.size(), 1u);  // nothing to keep, nothing to say
  secrets.reachable = true;
  AppPrefs last;
  read(last);
  EXPECT_EQ(last.Pref_ProxyPassword, "");
}

// Instances share the file and the store, and each writes back at its close
// the generation it knows. Instance A saved "passA" with OK, B saved "passB"
// later, and then the file came to name what an instance that closed last
// knew: whatever it names, the last OK's password is in effect at the next
// start, and no start removes the entry.
TEST_F(AppPrefsTest, TheLastPasswordSavedWithOkWinsWhateverInstanceClosesLast) {
  auto fileWith = [&](const QString& password) {
    writeCurrentFile(
        {{"Pref_UseProxy", "True"}, {"Pref_UseProxyAuthentication", "True"}, {"Pref_ProxyPassword", password}});
  };
  fileWith("");
  AppPrefs a;
  read(a);
  a.Pref_ProxyPassword = "passA";
  WriteAppPrefs(a);  // A's OK
  const QString markerA = fileValues().value("Pref_ProxyPassword");
  ASSERT_TRUE(markerA.startsWith("credential-store:")) << markerA.toStdString();
  AppPrefs b;
  read(b);  // B started after A's OK
  EXPECT_EQ(b.Pref_ProxyPassword, "passA");
  b.Pref_ProxyPassword = "passB";
  WriteAppPrefs(b);  // B's OK
  const QString markerB = fileValues().value("Pref_ProxyPassword");
  const QByteArray entryB = secrets.entries.value(kProxyPasswordKey);
  ASSERT_TRUE(entryB.endsWith("\npassB"));

  struct Case {
    const char* name;
    QString fileNames;
  } cases[] = {
      {"A, which knew its own OK only, closed last", markerA},
      {"B closed last", markerB},
      {"an instance that never read a password closed last", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fileWith(c.fileNames);
    AppPrefs next;
    read(next);
    EXPECT_EQ(next.Pref_ProxyPassword, "passB");
    EXPECT_EQ(secrets.entries.value(kProxyPasswordKey), entryB);
    // Closing unchanged writes the later generation, so the file catches up with the store.
    WriteAppPrefs(next);
    EXPECT_EQ(fileValues().value("Pref_ProxyPassword"), markerB);
    EXPECT_EQ(secrets.entries.value(kProxyPasswordKey), entryB);
  }
}

TEST_F(AppPrefsTest, OldScrambledPasswordMovesIntoTheStore) {
  const QByteArray key = "Kx7!pQ2";
  ScopedScramblerKey withKey(key);
  const QByteArray longPassword(60, 'z');  // stored on two lines
  struct Case {
    const char* name;
    QString stored;
    QByteArray expected;
  } cases[] = {
      {"short", encodeStoredPassword("hunter2", key), "hunter2"},
      {"several lines", encodeStoredPassword(longPassword, key), longPassword},
      {"not Base64", QString::fromUtf8("!!☂"), QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeCredentialStore store;
    writeCurrentFile(
        {{"Pref_UseProxy", "True"}, {"Pref_UseProxyAuthentication", "True"}, {"Pref_ProxyPassword", c.stored}});
    store.reachable = false;
    AppPrefs p;
    read(p);
    EXPECT_EQ(p.Pref_ProxyPassword, c.expected);
    EXPECT_EQ(store.reads, 0);
    // No store: the old form stays in the file as it was, so nothing is lost.
    // The store was asked once, at start; closing does not ask it again.
    WriteAppPrefs(p);
    EXPECT_EQ(fileValues().value("Pref_ProxyPassword"), c.stored);
    store.reachable = true;
    WriteAppPrefs(p);
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(fileValues().value("Pref_ProxyPassword"), c.stored);
    // Store back at the next start: the password moves there and leaves the file.
    AppPrefs next;
    read(next);
    EXPECT_EQ(store.entries.contains(kProxyPasswordKey), !c.expected.isEmpty());
    EXPECT_TRUE(store.entries.value(kProxyPasswordKey).endsWith(c.expected));
    WriteAppPrefs(next);
    EXPECT_EQ(store.writes, 2);
    // The file names the entry's generation (none when there is no password), never the password.
    const QString left = fileValues().value("Pref_ProxyPassword", "<absent>");
    if (c.expected.isEmpty()) {
      EXPECT_EQ(left, "");
    } else {
      EXPECT_TRUE(left.startsWith("credential-store:")) << left.toStdString();
    }
    EXPECT_FALSE(fileBytes().contains(c.stored.toUtf8()));
    AppPrefs back;
    read(back);
    EXPECT_EQ(back.Pref_ProxyPassword, c.expected);
  }
  EXPECT_TRUE(boxes.shown.empty());

  // Without a proxy that needs it, the old password is in effect but stays where it is: the store is not asked.
  {
    test::FakeCredentialStore store;
    const QString stored = encodeStoredPassword("hunter2", key);
    writeCurrentFile({{"Pref_UseProxyAuthentication", "True"}, {"Pref_ProxyPassword", stored}});
    AppPrefs p;
    read(p);
    EXPECT_EQ(p.Pref_ProxyPassword, "hunter2");
    WriteAppPrefs(p);
    EXPECT_EQ(store.reads + store.writes, 0);
    EXPECT_EQ(fileValues().value("Pref_ProxyPassword"), stored);
  }

  // A build without the key cannot unscramble: no password.
  ScopedScramblerKey withoutKey{QByteArray()};
  writeCurrentFile({{"Pref_ProxyPassword", encodeStoredPassword("hunter2", key)}});
  AppPrefs none;
  read(none);
  EXPECT_EQ(none.Pref_ProxyPassword, "");
}

// The key/value store and its property-list file, read and written for real
// in a temporary configuration folder.
#include "prefs/Preferences.h"
#include "platform/core/BidiIsolate.h"
#include "support/AsUser.h"
#include "support/ConfigHome.h"
#include "support/FolderWatch.h"
#include "support/MessageRecorder.h"
#include "support/NtfsVolume.h"
#include "support/PlantedLink.h"
#include "support/QtPrinters.h"
#include "support/SaveNeighbours.h"
#include "support/ScopedEnv.h"
#include "support/TinyVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace tide;
using tide::test::ConfigHome;
using tide::test::MessageRecorder;

namespace {

const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n";
const QByteArray kTail = "\t</dict>\n</plist>\n\r\n";
const QString kName = QStringLiteral("Tidemarker_Prefs.plist");

QByteArray readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

Preferences store() {
  Preferences p;
  p.Filename = kName;
  return p;
}

// Writes `value` over a file of one pair in `folder` (`beforeWrite` runs once
// that file is there): the write must fail, say so, and leave the file as it
// was, byte for byte.
void expectWriteRefusedKeepingTheFile(const QString& folder, const QString& value,
                                      const std::function<void()>& beforeWrite = {}) {
  const QByteArray old = kHead + "\t<key>a</key>\n\t\n\t<string>1</string>\n" + kTail;
  writeBytes(folder + '/' + kName, old);
  if (beforeWrite) beforeWrite();
  MessageRecorder boxes;
  Preferences p = store();
  EXPECT_TRUE(p.ReadFile());
  p.Put("new", value);
  p.WriteFile();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "Warning");
  EXPECT_TRUE(boxes.shown[0].text.startsWith("Error creating preferences file.\n\nError: "))
      << qPrintable(boxes.shown[0].text);
  EXPECT_EQ(readBytes(folder + '/' + kName), old);
}

}  // namespace

TEST(PreferencesFile, BytesFollowTheLayoutAndReadBackAsText) {
  struct Case {
    const char* key;
    PrefValue value;
    const char* text;
  } cases[] = {
      {"K", true, "True"},
      {"Pref_UpdateCheck", false, "False"},
      {"Pref_WinMain_Left", int64_t{-1}, "-1"},
      {"Pref_ProxyPort", int64_t{8080}, "8080"},
      {"Pref_ProxyIP", "", ""},
      {"Name", "plain text", "plain text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ConfigHome home;
    MessageRecorder boxes;
    Preferences p = store();
    p.Put(QString::fromUtf8(c.key), c.value);
    p.WriteFile();
    EXPECT_TRUE(boxes.shown.empty());
    const QByteArray expected =
        kHead + "\t<key>" + QByteArray(c.key) + "</key>\n\t\n\t<string>" + c.text + "</string>\n" + kTail;
    EXPECT_EQ(readBytes(home.file(kName)), expected);

    Preferences back = store();
    ASSERT_TRUE(back.ReadFile());
    EXPECT_EQ(back.Get(QString::fromUtf8(c.key), "absent"), PrefValue(QString::fromUtf8(c.text)));
  }

  // Two entries: a spacer line between them, none after the last; keys in the order first put.
  ConfigHome home;
  Preferences p = store();
  p.Put("b", int64_t{1});
  p.Put("a", "x");
  p.Put("b", int64_t{2});
  p.WriteFile();
  EXPECT_EQ(readBytes(home.file(kName)),
            kHead + "\t<key>b</key>\n\t\n\t<string>2</string>\n\t\n\t<key>a</key>\n\t\n\t<string>x</string>\n" + kTail);
}

TEST(PreferencesFile, FileIsPrivateAndItsFolderIsCreated) {
  ConfigHome home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/not/yet").toLocal8Bit());
  MessageRecorder boxes;
  Preferences p = store();
  p.Put("k", "v");
  p.WriteFile();
  EXPECT_TRUE(boxes.shown.empty());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(home.path() + "/not/yet/" + kName).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds proxy settings

  // A file left readable by others is replaced by a private one.
  const QString path = home.path() + "/not/yet/" + kName;
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  p.WriteFile();
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PreferencesFile, SpecialCharactersRoundTrip) {
  struct Case {
    QString key, value, escapedValue;
  } cases[] = {
      {"amp&key", "a & b", "a &amp; b"},
      {"angles", "<tag attr=\"1\">'x'</tag>", "&lt;tag attr=\"1\"&gt;'x'&lt;/tag&gt;"},
      {"entity", "&lt;", "&amp;lt;"},  // an entity text stays that text
      {"numeric", "&#60;", "&amp;#60;"},
      {"unicode", QString::fromUtf8("Zürich ☂"), QString::fromUtf8("Zürich ☂")},
  };
  ConfigHome home;
  Preferences p = store();
  for (const Case& c : cases) p.Put(c.key, c.value);
  p.WriteFile();
  const QString text = QString::fromUtf8(readBytes(home.file(kName)));
  EXPECT_TRUE(text.contains("<key>amp&amp;key</key>"));
  Preferences back = store();
  ASSERT_TRUE(back.ReadFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    EXPECT_TRUE(text.contains("<string>" + c.escapedValue + "</string>"));
    EXPECT_EQ(back.Get(c.key, "absent").toText(), c.value);
  }
  // Entities other than the three are left as they stand in a file.
  writeBytes(home.file(kName), "<key>q</key><string>&quot;&#38;&lt;&amp;lt;</string>");
  Preferences other = store();
  ASSERT_TRUE(other.ReadFile());
  EXPECT_EQ(other.Get("q", "").toText(), "&quot;&#38;<&lt;");
}

TEST(PreferencesFile, ReadingScansPairsAsWritten) {
  // clang-format off
  struct Case {
    const char* name;
    QByteArray text;
    bool result = false;
    QList<QPair<QString, QString>> pairs;  // expected keys and values; "pre" is always there
    bool keptAsBackup = false;
  } cases[] = {
      {.name = "no key", .text = "<?xml?><plist><dict></dict></plist>", .keptAsBackup = true},
      {.name = "key without end", .text = "<key>a<string>1</string>", .keptAsBackup = true},
      {.name = "empty file", .text = "", .keptAsBackup = true},
      {.name = "cut off in last pair",
       .text = kHead + "\t<key>a</key>\n\t\n\t<string>1</string>\n\t<key>b</key>\n\t<string>2", .result = true,
       .pairs = {{"a", "1"}}},
      {.name = "cut off in key", .text = "<key>a</key><string>1</string><key>b</ke", .result = true,
       .pairs = {{"a", "1"}}},
      {.name = "duplicate key keeps later", .text = "<key>a</key><string>1</string><key>a</key><string>2</string>",
       .result = true, .pairs = {{"a", "2"}}},
      {.name = "other element takes next string",
       .text = "<key>a</key><integer>5</integer><key>b</key><string>x</string>", .result = true, .pairs = {{"a", "x"}}},
      // Its "</string>" belongs to the next pair: a value never reaches over a key.
      {.name = "value not closed before the next key is skipped",
       .text = "<key>a</key><string>v<key>b</key><string>x</string>", .result = true, .pairs = {{"b", "x"}}},
      {.name = "every value left open but the last",
       .text = "<key>k</key><string><key>k</key><string><key>m</key><string>1</string>", .result = true,
       .pairs = {{"m", "1"}}},
      {.name = "replaces earlier value", .text = "<key>pre</key><string>new</string>", .result = true,
       .pairs = {{"pre", "new"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome home;
    writeBytes(home.file(kName), c.text);
    MessageRecorder boxes;
    Preferences p = store();
    p.Put("pre", "old");
    EXPECT_EQ(p.ReadFile(), c.result);
    EXPECT_TRUE(boxes.shown.empty());
    QList<QPair<QString, QString>> expected = c.pairs;
    bool hasPre = false;
    for (const auto& e : expected) hasPre |= e.first == "pre";
    if (!hasPre) expected.prepend({"pre", "old"});
    QList<QPair<QString, QString>> got;
    for (const QString& k : p.keys()) got.append({k, p.Get(k, "").toText()});
    EXPECT_EQ(got, expected);
    // A file that gave nothing is kept beside, so the defaults written next lose nothing.
    EXPECT_EQ(QFileInfo::exists(home.file(kName + ".bak")), c.keptAsBackup);
    if (c.keptAsBackup) {
      EXPECT_EQ(readBytes(home.file(kName + ".bak")), c.text);
    }
  }
}

TEST(PreferencesFile, MissingFileGivesFalseSilently) {
  ConfigHome home;
  MessageRecorder boxes;
  Preferences p = store();
  p.Put("pre", "old");
  EXPECT_FALSE(p.ReadFile());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(p.keys(), QList<QString>{"pre"});
  EXPECT_FALSE(QFileInfo::exists(home.file(kName + ".bak")));
}

// An unreadable file is set aside as ".bak" without deleting anything: a file
// (a backup the user keeps), a folder (with its contents), a FIFO or a link
// in its place stays as it is and the file goes to the first free ".bak.N".
TEST(PreferencesFile, BackupNeverDeletesWhatHoldsItsName) {
  struct Case {
    const char* name;
    std::function<void(const ConfigHome&)> occupy;  // puts something where the backup goes
    const char* backupName;                         // where the unreadable file must end up
  };
  const Case cases[] = {
      {"nothing there", [](const ConfigHome&) {}, ".bak"},
      {"an older backup file", [](const ConfigHome& h) { writeBytes(h.file(kName + ".bak"), "older"); }, ".bak.1"},
      {"a folder with photos",
       [](const ConfigHome& h) {
         ASSERT_TRUE(QDir().mkpath(h.file(kName + ".bak/photos")));
         writeBytes(h.file(kName + ".bak/photos/p1.jpg"), "photo");
       },
       ".bak.1"},
      {"a FIFO",
       [](const ConfigHome& h) { ASSERT_EQ(::mkfifo(QFile::encodeName(h.file(kName + ".bak")).constData(), 0600), 0); },
       ".bak.1"},
      {"a link to a file elsewhere",
       [](const ConfigHome& h) {
         writeBytes(h.file("elsewhere"), "keep me");
         ASSERT_TRUE(QFile::link(h.file("elsewhere"), h.file(kName + ".bak")));
       },
       ".bak.1"},
      {"a folder and .bak.1 taken",
       [](const ConfigHome& h) {
         ASSERT_TRUE(QDir().mkpath(h.file(kName + ".bak")));
         ASSERT_TRUE(QDir().mkpath(h.file(kName + ".bak.1/inner")));
       },
       ".bak.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome home;
    c.occupy(home);
    writeBytes(home.file(kName), "garbage");
    MessageRecorder boxes;
    Preferences p = store();
    EXPECT_FALSE(p.ReadFile());
    EXPECT_FALSE(QFileInfo::exists(home.file(kName)));
    EXPECT_EQ(readBytes(home.file(kName + c.backupName)), "garbage");
    if (QString(c.name).contains("older backup")) {
      EXPECT_EQ(readBytes(home.file(kName + ".bak")), "older");
    }
    if (QString(c.name).contains("photos")) {
      EXPECT_EQ(readBytes(home.file(kName + ".bak/photos/p1.jpg")), "photo");
    }
    if (QString(c.name).contains("FIFO")) {
      struct stat st {};
      ASSERT_EQ(::lstat(QFile::encodeName(home.file(kName + ".bak")).constData(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    if (QString(c.name).contains("link")) {
      EXPECT_TRUE(QFileInfo(home.file(kName + ".bak")).isSymLink());
      EXPECT_EQ(readBytes(home.file("elsewhere")), "keep me");
    }
    if (QString(c.name).contains(".bak.1 taken")) {
      EXPECT_TRUE(QFileInfo(home.file(kName + ".bak.1/inner")).isDir());
    }
  }
}

namespace {

// Two unusable files in turn in `folder`, which holds a backup of the user's
// own: each is set aside under the next free name, and nothing set aside
// before, the user's backup least of all, is replaced. `unreadable`: the
// files are closed to their reader (who runs as an unprivileged user in a
// folder of that user's), so the read fails and a box says so; otherwise they
// hold no pair, which is set aside without a word.
void expectEachUnusableFileKeptBesideTheBackup(const QString& folder, bool unreadable) {
  const QString file = folder + '/' + kName;
  writeBytes(file + ".bak", "my own backup\n");
  const QByteArray unusable[] = {"first <dict> with no pair", "second <dict> with no pair"};
  for (const QByteArray& bytes : unusable) {
    SCOPED_TRACE(bytes.constData());
    writeBytes(file, bytes);
    if (unreadable) {
      ASSERT_TRUE(QFile::setPermissions(file, {}));
    }
    MessageRecorder boxes;
    bool read = true;
    if (unreadable) {
      ASSERT_TRUE(test::runAsNobody([&] { read = store().ReadFile(); }));
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, "Warning");
      EXPECT_EQ(boxes.shown[0].text,
                "Error reading preferences.\n\nError: Access denied\nA new preferences file will be created.");
    } else {
      read = store().ReadFile();
      EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_FALSE(read);
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  if (unreadable)
    for (const QString& name : {kName + ".bak.1", kName + ".bak.2"})
      QFile::setPermissions(folder + '/' + name, QFileDevice::ReadOwner);
  EXPECT_EQ(readBytes(file + ".bak"), "my own backup\n");
  EXPECT_EQ(readBytes(file + ".bak.1"), unusable[0]);
  EXPECT_EQ(readBytes(file + ".bak.2"), unusable[1]);
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{kName + ".bak", kName + ".bak.1", kName + ".bak.2"}));
}

}  // namespace

// A backup the user keeps under the set-aside's own name, and a file set
// aside at an earlier start, survive byte for byte whatever makes the file
// unusable.
TEST(PreferencesFile, SettingAsideNeverReplacesAKeptBackup) {
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "closed to its reader" : "no pair");
    ConfigHome home;
    if (unreadable && ::geteuid() == 0) {
      ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), 65534, 65534), 0);
    }
    expectEachUnusableFileKeptBesideTheBackup(home.path(), unreadable);
  }
}

// ntfs-3g's rename cannot be asked to refuse a taken name: the set-aside
// still goes to a free one there, and still keeps the user's backup.
TEST(PreferencesFile, SettingAsideOnAVolumeWithoutAGuardedRename) {
  QString why;
  const std::unique_ptr<test::NtfsVolume> volume = test::NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << why.toStdString();
  const QString folder = volume->path() + "/config";
  ASSERT_TRUE(QDir().mkpath(folder));
  test::ScopedEnv config;
  config.set("XDG_CONFIG_HOME", folder);
  expectEachUnusableFileKeptBesideTheBackup(folder, false);
}

TEST(PreferencesFile, GetStoresTheDefaultOfAnAbsentKey) {
  Preferences p;
  EXPECT_EQ(p.Get("n", 5), PrefValue(5));
  EXPECT_EQ(p.Get("n", 7), PrefValue(5));
  EXPECT_EQ(p.keys(), QList<QString>{"n"});
  p.Clear();
  EXPECT_TRUE(p.keys().isEmpty());

  struct Conv {
    PrefValue value;
    bool b;
    int64_t i;
  } conversions[] = {
      {"True", true, 7},
      {"false", false, 7},
      {"yes", true, 7},  // fallbacks: true and 7
      {"758", true, 758},
      {"-1", true, -1},
      {"+12x", true, 12},
      {"abc", true, 7},
      {"99999999999999999999", true, INT64_MAX},
      {"-99999999999999999999", true, INT64_MIN},
      {int64_t{3}, true, 3},
      {false, false, 7},
  };
  for (const Conv& c : conversions) {
    SCOPED_TRACE(c.value.toText().toStdString());
    EXPECT_EQ(c.value.toBool(true), c.b);
    EXPECT_EQ(c.value.toInt(7), c.i);
  }
}

TEST(PreferencesFile, MisuseAndFailuresShowTheirBoxes) {
  ConfigHome home;
  writeBytes(home.file(kName), "old file");
  struct Case {
    const char* name;
    std::function<void(Preferences&)> act;
    QString title;
    QString text;
  } cases[] = {
      {"read without name",
       [](Preferences& p) {
         p.Filename.clear();
         EXPECT_FALSE(p.ReadFile());
       },
       "", "Can't read preferences because no filename has been set"},
      {"write without name",
       [](Preferences& p) {
         p.Filename.clear();
         p.Put("k", "v");
         p.WriteFile();
       },
       "", "Can't write preferences because no filename has been set"},
      {"write empty store", [](Preferences& p) { p.WriteFile(); }, "",
       "Can't write preferences because none have been set"},
      {"page file without name", [](Preferences& p) { p.WritePagePrefsFile("x"); }, "",
       "can't write page preferences because no filename has been set"},
      {"read page file without name", [](Preferences& p) { EXPECT_EQ(p.ReadPagePrefsFile(), ""); }, "",
       "Can't read preferences because no filename has been set"},
      {"target is a folder",
       [&](Preferences& p) {
         p.Filename = "taken";
         QDir(home.path()).mkdir("taken");
         p.Put("k", "v");
         p.WriteFile();
       },
       "Warning", "Error creating preferences file.\n\nError: "},
      {"unreadable: a folder",
       [&](Preferences& p) {
         p.Filename = "folder.plist";
         QDir(home.path()).mkdir("folder.plist");
         EXPECT_FALSE(p.ReadFile());
       },
       "Warning", "Error reading preferences.\n\nError: FolderItem Error 21\nA new preferences file will be created."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecorder boxes;
    Preferences p = store();
    c.act(p);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, c.title);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(c.text)) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.shown[0].buttons, QStringList{"OK"});
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
  }
  EXPECT_EQ(readBytes(home.file(kName)), "old file");
  EXPECT_TRUE(QFileInfo(home.file("folder.plist.bak")).isDir());  // set aside, not destroyed

  // Deleting with empty names deletes nothing; with the name, the file goes.
  Preferences p;
  p.DeleteFile();
  p.DeletePagePrefsFile();
  EXPECT_TRUE(QFileInfo::exists(home.file(kName)));
  p.Filename = kName;
  p.DeleteFile();
  EXPECT_FALSE(QFileInfo::exists(home.file(kName)));

  // The second file: written with a line end, read back whole, deleted.
  p.PagePrefsFilename = "page.txt";
  p.WritePagePrefsFile("page");
  EXPECT_EQ(p.ReadPagePrefsFile(), "page\n");
  p.DeletePagePrefsFile();
  EXPECT_EQ(p.ReadPagePrefsFile(), "");
}

TEST(PreferencesFile, FailedWriteKeepsTheOldFile) {
  ConfigHome home;
  const QByteArray old = kHead + "\t<key>a</key>\n\t\n\t<string>1</string>\n" + kTail;
  writeBytes(home.file(kName), old);
  writeBytes(home.file("locked.plist"), "<key>a</key><string>1</string>");
  // A folder and files readable (except one file), not writable: someone
  // else's when the tests run as root, closed to their owner too otherwise.
  // The folder opens again at the end, so its owner can remove it.
  struct Reopen {
    QString folder;
    ~Reopen() {
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
  } reopen{home.path()};
  QFile::setPermissions(
      home.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
  QFile::setPermissions(home.file(kName), QFileDevice::ReadOwner | QFileDevice::ReadOther);
  QFile::setPermissions(home.file("locked.plist"), {});
  MessageRecorder boxes;
  bool read = false, lockedRead = true;
  ASSERT_TRUE(test::runAsNobody([&] {
    Preferences locked = store();
    locked.Filename = "locked.plist";
    lockedRead = locked.ReadFile();
    Preferences p = store();
    read = p.ReadFile();
    p.Put("new", "value");
    p.WriteFile();
    p.DeleteFile();
  }));
  EXPECT_FALSE(lockedRead);
  EXPECT_TRUE(read);
  ASSERT_EQ(boxes.shown.size(), 3u);
  EXPECT_EQ(boxes.shown[0].title, "Warning");
  // It cannot be set aside in that folder either, so it is held as it is.
  EXPECT_EQ(boxes.shown[0].text,
            "Error reading preferences.\n\nError: Access denied\nThe file could not be set aside (Access denied), so "
            "it is left as it is: \u2068" +
                home.file("locked.plist") +
                "\u2069\n\nTidemarker runs on its default preferences and cannot keep them.");
  EXPECT_EQ(boxes.shown[1].title, "Warning");
  EXPECT_EQ(boxes.shown[1].text, "Error creating preferences file.\n\nError: Access denied");
  // The reset cannot delete it there either, and says so.
  EXPECT_EQ(boxes.shown[2].title, "Warning");
  EXPECT_EQ(boxes.shown[2].text,
            "Error deleting preferences file.\n\nThe file could not be deleted (Access denied), so it is left as it "
            "is: \u2068" +
                home.file(kName) + "\u2069\n\nTidemarker runs on its default preferences and cannot keep them.");
  EXPECT_EQ(readBytes(home.file(kName)), old);
  EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left behind
}

// A file the reader would refuse as too large is never written: the next
// start would set it aside and begin from the defaults.
TEST(PreferencesFile, WriterNeverWritesWhatTheReaderRefuses) {
  ConfigHome home;
  expectWriteRefusedKeepingTheFile(home.path(), QString(250000, u'&'));  // 1.25 MB once escaped
  // Just under the limit is written and read back whole.
  MessageRecorder boxes;
  Preferences p = store();
  const QString fits((1 << 20) / 5 - 1000, u'&');
  p.Put("a", fits);
  p.WriteFile();
  EXPECT_TRUE(boxes.shown.empty());
  Preferences back = store();
  ASSERT_TRUE(back.ReadFile());
  EXPECT_EQ(back.Get("a", "").toText(), fits);
}

// Run as root with another user's HOME, the program must not write its
// preferences where that user's link points (into /etc/cron.d, say): the
// write is refused and said. A link of the user's own (a dotfile kept
// elsewhere) is followed, and the file lands where it points.
TEST(PreferencesFile, OnlyTheUsersOwnLinkIsWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct Case {
    const char* name;
    uid_t owner;
    bool aimExists;
  } cases[] = {{"another user's dangling link", test::kOtherUser, false},
               {"another user's link to a file", test::kOtherUser, true},
               {"our own link", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigHome home;
    const QString aim = home.file("elsewhere/cron-job");
    ASSERT_TRUE(QDir().mkpath(home.file("elsewhere")));
    if (c.aimExists) writeBytes(aim, "theirs\n");
    ASSERT_TRUE(test::plantLink(aim, home.file(kName), c.owner));
    MessageRecorder boxes;
    Preferences p = store();
    p.Put("Pref_ProxyIP", "x\n* * * * * root evil\n");
    p.WriteFile();
    EXPECT_TRUE(test::isLink(home.file(kName)));
    if (c.owner == 0) {
      EXPECT_TRUE(boxes.shown.empty());
      Preferences back = store();
      ASSERT_TRUE(back.ReadFile());
      EXPECT_EQ(back.Get("Pref_ProxyIP", "").toText(), "x\n* * * * * root evil\n");
      EXPECT_TRUE(readBytes(aim).startsWith("<?xml"));
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, "Warning");
      EXPECT_EQ(boxes.shown[0].text, "Error creating preferences file.\n\nError: Access denied");
      EXPECT_EQ(readBytes(aim), c.aimExists ? QByteArray("theirs\n") : QByteArray("<missing>"));
    }
  }
}

// Saving keeps every file a user keeps beside the preferences ("...plist.Backup"
// and the like) and removes only what a killed save of its own left there.
TEST(PreferencesFile, SavingKeepsTheFilesBesideIt) {
  ConfigHome home;
  const test::SaveNeighbours neighbours(home.file(kName));
  MessageRecorder boxes;
  Preferences p = store();
  p.Put("k", "v");
  p.WriteFile();
  EXPECT_TRUE(boxes.shown.empty());
  Preferences back = store();
  ASSERT_TRUE(back.ReadFile());
  EXPECT_EQ(back.Get("k", "").toText(), "v");
  neighbours.expectKeptAndLeftoverGone();
}

// Another user's link on the way to the file (their ~/.config, met by the
// program run as root with that user's home, or a link at the file itself):
// what it leads to is neither read, set aside nor deleted, and the box says
// why. The store keeps what it had (the defaults), and no write of the run
// replaces the file.
TEST(PreferencesFile, AnotherUsersLinkOnTheWayIsNeitherReadNorChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  const QByteArray pairs = kHead + "\t<key>a</key>\n\t\n\t<string>theirs</string>\n" + kTail;
  const QString why = "(a link on the way to it belongs to another user), so it is left as it is: \u2068";
  const QString tail = "\u2069\n\nTidemarker runs on its default preferences and cannot keep them.";
  struct Case {
    const char* name;
    const char* link;  // below the home
    QByteArray file;   // what their folder holds under the preferences' name
    bool reset;        // the reset's deletion instead of the read at start
  } cases[] = {
      {"their folder, a file that would be set aside", ".config", "garbage", false},
      {"their folder, a file that would be read", ".config", pairs, false},
      {"their folder, a file the reset would delete", ".config", pairs, true},
      {"their link at the file", ".config/Tidemarker_Prefs.plist", pairs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString theirs = dir.filePath("theirs");
    const QString config = dir.filePath("home/.config");
    ASSERT_TRUE(QDir().mkpath(theirs) && QDir().mkpath(dir.filePath("home")));
    writeBytes(theirs + '/' + kName, c.file);
    writeBytes(theirs + '/' + kName + ".bak", "their backup");
    if (QString(c.link) == ".config") {
      ASSERT_TRUE(test::plantLink(theirs, config));
    } else {
      ASSERT_TRUE(QDir().mkpath(config));
      ASSERT_TRUE(test::plantLink(theirs + '/' + kName, dir.filePath("home/") + c.link));
    }
    test::ScopedEnv env;
    env.set("HOME", dir.filePath("home")).unset("XDG_CONFIG_HOME");
    ASSERT_EQ(Preferences::folder(), config);
    test::FolderWatch watch(theirs);
    ASSERT_TRUE(watch.ready());
    MessageRecorder boxes;
    Preferences p = store();
    p.Put("a", "ours");
    if (c.reset)
      p.DeleteFile();
    else
      EXPECT_FALSE(p.ReadFile());
    EXPECT_EQ(p.Get("a", "").toText(), "ours");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Warning");
    EXPECT_EQ(
        boxes.shown[0].text,
        (c.reset ? "Error deleting preferences file.\n\nThe file could not be deleted "
                 : "Error reading preferences.\n\nError: Access denied\nThe file is neither read nor set aside ") +
            why + config + '/' + kName + tail);
    // Held: the write at the end of the run neither goes there nor says anything more.
    p.WriteFile();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(watch.events(), QStringList());
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{kName, kName + ".bak"}));
    EXPECT_EQ(readBytes(theirs + '/' + kName), c.file);
    EXPECT_EQ(readBytes(theirs + '/' + kName + ".bak"), "their backup");
    EXPECT_TRUE(test::isLink(dir.filePath("home/") + c.link));
  }
}

TEST(PreferencesFile, FolderItemErrorTexts) {
  const QPair<int64_t, QString> cases[] = {
      {0, "No Error"},
      {100, "Destination does not exist"},
      {101, "File not found"},
      {102, "Access denied"},
      {103, "Out of memory"},
      {104, "File in use"},
      {105, "Invalid name"},
      {106, "FolderItem Error 106"},
      {-1, "FolderItem Error -1"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ErrorUtilities::GetFolderItemError(code), text) << code;
}

// On a full disk the write fails at the flush; the previous file must survive
// byte for byte and the failure must be shown, never a short file committed.
TEST(PreferencesFile, FullDiskKeepsTheOldFileAndSaysSo) {
  test::TinyVolume volume;
  if (!volume.ready()) GTEST_SKIP() << qPrintable(volume.why());
  test::ScopedEnv config;
  config.set("XDG_CONFIG_HOME", volume.path());
  expectWriteRefusedKeepingTheFile(volume.path(), QString(300, u'v'), [&] { volume.fill(); });
}

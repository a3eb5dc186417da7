// HOME and the XDG folders count only when they are existing folders of the
// running user: a relative XDG folder (invalid by the XDG base directory
// rules), one of another user's, or one behind another user's link is
// ignored, and every file the program keeps goes below HOME's default
// folders, never below the working folder nor into another user's.
#include "app/App.h"
#include "fileassoc/core/FileAssociationQV.h"
#include "mainwindow/MainWindow.h"
#include "platform/core/DesktopTypes.h"
#include "platform/core/Environment.h"
#include "platform/core/Registry.h"
#include "prefs/AppPrefsIO.h"
#include "prefs/Preferences.h"
#include "support/MessageRecorder.h"
#include "support/PlantedLink.h"
#include "support/ProgramAt.h"
#include "support/RunTool.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/QtPrinters.h"

using namespace tide;

namespace {

// Works in another folder for as long as it lives.
class WorkingFolder {
public:
  explicit WorkingFolder(const QString& path) : mPrevious(QDir::currentPath()) { QDir::setCurrent(path); }
  ~WorkingFolder() { QDir::setCurrent(mPrevious); }

private:
  QString mPrevious;
};

QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  out.sort();
  return out;
}

}  // namespace

TEST(XdgFolders, RelativeValuesAreIgnoredEverywhere) {
  QTemporaryDir home, work;
  ASSERT_TRUE(home.isValid() && work.isValid());
  test::ScopedEnv env;
  env.set("HOME", home.path())
      .set("XDG_CONFIG_HOME", "config")
      .set("XDG_DATA_HOME", "./data")
      .set("XDG_CACHE_HOME", "cache")
      .set("XDG_STATE_HOME", "state")
      .set("XDG_RUNTIME_DIR", "run")
      .set("XDG_DATA_DIRS", "share::/usr/local/share:/usr/share")
      .set("XDG_CONFIG_DIRS", "etc/xdg");
  WorkingFolder cd(work.path());
  env::ignoreUnusableXdgFolders();

  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS"})
    EXPECT_FALSE(qEnvironmentVariableIsSet(name)) << name;
  EXPECT_EQ(qgetenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share");

  // Each place that looks a folder up.
  const QString config = home.filePath(".config");
  const QString data = home.filePath(".local/share");
  EXPECT_EQ(Preferences::folder(), config);
  EXPECT_EQ(registry::userClassesFilePath(), config + "/Tidemarker/Classes.ini");
  EXPECT_EQ(desktop::mimeAppsFile(), config + "/mimeapps.list");
  EXPECT_EQ(desktop::desktopEntryFile("tidemarker.desktop"), data + "/applications/tidemarker.desktop");
  EXPECT_EQ(desktop::mimePackageFile("application/x-tidemarker-settings"),
            data + "/mime/packages/x-tidemarker-settings.xml");
  EXPECT_EQ(winMain::defaultSettingsPath(), data + "/Tidemarker/default.tmk");
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), home.filePath("Documents"));

  // A first start: the preferences file and the registration land in the defaults, nothing in the working folder.
  test::MessageRecorder boxes;
  test::ProgramAt at(home.filePath("prog/Tidemarker"));
  auto classes = registry::makeFileRegistry(registry::userClassesFilePath());
  AppPrefs prefs;
  ReadAppPrefs(
      prefs, [&] { AssociateSettingsFileType(".tmk", *classes); }, [] { return QStringLiteral("1.0.0.3.0.1"); });
  WriteAppPrefs(prefs);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(filesBelow(work.path()), QStringList());
  const QStringList kept = filesBelow(home.path());
  for (const char* file :
       {".config/Tidemarker_Prefs.plist", ".config/Tidemarker/Classes.ini", ".config/mimeapps.list",
        ".local/share/applications/tidemarker.desktop", ".local/share/mime/packages/x-tidemarker-settings.xml"})
    EXPECT_TRUE(kept.contains(file)) << file << " among " << kept.join(", ").toStdString();
}

// An absolute XDG folder counts only when it is an existing folder of the
// running user reached through no other user's link; anything else is
// ignored as a relative one is, and every lookup takes the default below HOME.
TEST(XdgFolders, AFolderThatIsNotTheUsersOwnIsIgnored) {
  test::TempDir home, dir;
  ASSERT_TRUE(home.isValid() && dir.isValid());
  const QString own = dir.filePath("own"), file = dir.filePath("a file"), others = dir.filePath("others");
  ASSERT_TRUE(QDir().mkpath(own) && QDir().mkpath(others));
  QFile(file).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(own, dir.filePath("own link")));
  struct Case {
    QString value;
    bool kept;
  };
  std::vector<Case> cases = {{own, true},
                             {own + "/", true},
                             {own + "/.", true},
                             {dir.filePath("own link"), true},
                             {dir.filePath("own link/"), true},
                             {dir.filePath("missing"), false},
                             {file, false},
                             {"/", false},
                             {"//", false}};
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), test::kOtherUser, test::kOtherUser), 0);
    ASSERT_TRUE(test::plantLink(own, dir.filePath("their link")));
    cases.push_back({others, false});
    cases.push_back({dir.filePath("their link"), false});
    cases.push_back({dir.filePath("their link/"), false});
  } else {
    cases.push_back({"/usr", false});
  }
  const char* const names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                               "XDG_RUNTIME_DIR"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    test::ScopedEnv env;
    env.set("HOME", home.path());
    for (const char* name : names) env.set(name, c.value);
    env::ignoreUnusableXdgFolders();
    for (const char* name : names) {
      if (c.kept) {
        EXPECT_EQ(qgetenv(name), QFile::encodeName(c.value)) << name;
      } else {
        EXPECT_FALSE(qEnvironmentVariableIsSet(name)) << name;
      }
    }
    const QString config = c.kept ? c.value : home.filePath(".config");
    EXPECT_EQ(QDir::cleanPath(Preferences::folder()), QDir::cleanPath(config));
    EXPECT_EQ(QDir::cleanPath(winMain::defaultSettingsPath()),
              QDir::cleanPath((c.kept ? c.value : home.filePath(".local/share")) + "/Tidemarker/default.tmk"));
  }
}

TEST(XdgFolders, AbsoluteValuesStayAsTheyAre) {
  QTemporaryDir config;
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", config.path()).set("XDG_DATA_DIRS", "/usr/share").unset("XDG_CONFIG_DIRS");
  env::ignoreUnusableXdgFolders();
  EXPECT_EQ(qgetenv("XDG_CONFIG_HOME"), QFile::encodeName(config.path()));
  EXPECT_EQ(qgetenv("XDG_DATA_DIRS"), "/usr/share");
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_CONFIG_DIRS"));
  EXPECT_EQ(Preferences::folder(), config.path());
}

// HOME unset, empty or relative, or one that is no existing folder of the
// running user, or the root folder: the start-up takes the account's home
// from the password database, as every later lookup (Qt's too) then does. As
// root, a HOME of "/nonexistent" (a service account's) would otherwise have
// made /nonexistent/.config, and "/" the folders /.config and /.local/share.
TEST(XdgFolders, UnusableHomeFallsBackToTheAccountsHome) {
  const passwd* account = getpwuid(geteuid());
  if (!account || !account->pw_dir || account->pw_dir[0] != '/')
    GTEST_SKIP() << "this account has no absolute home in the password database";
  const QByteArray accountHome = account->pw_dir;
  const QString home = QFile::decodeName(accountHome);
  QTemporaryDir work, given, others;
  ASSERT_TRUE(work.isValid() && given.isValid() && others.isValid());
  WorkingFolder cd(work.path());
  const QString missing = given.filePath("nonexistent");
  const QString file = given.filePath("a file");
  QFile(file).open(QIODevice::WriteOnly);
  std::vector<std::optional<QString>> unusable = {std::nullopt,
                                                  QString(),
                                                  QStringLiteral("relhome"),
                                                  QStringLiteral("./relhome"),
                                                  QStringLiteral("/"),
                                                  QStringLiteral("//"),
                                                  QStringLiteral("/usr/.."),
                                                  missing,
                                                  missing + "/deeper",
                                                  file};
  if (!QFileInfo::exists("/nonexistent")) unusable.push_back(QStringLiteral("/nonexistent"));
  // Another user's folder: root's (the system's) for a plain user, a test user's for root.
  if (geteuid() != 0)
    unusable.push_back(QStringLiteral("/usr"));
  else if (::chown(QFile::encodeName(others.path()).constData(), test::kOtherUser, test::kOtherUser) == 0)
    unusable.push_back(others.path());
  // A folder of ours, reached through another user's link.
  if (geteuid() == 0 && test::plantLink(given.path(), given.filePath("their link")))
    unusable.push_back(given.filePath("their link"));
  for (const std::optional<QString>& value : unusable) {
    const std::string label = value ? "HOME=\"" + value->toStdString() + "\"" : "HOME unset";
    test::ScopedEnv env;
    env.unset("XDG_CONFIG_HOME").unset("XDG_DATA_HOME");
    if (value)
      env.set("HOME", *value);
    else
      env.unset("HOME");
    EarlyStartup();
    EXPECT_EQ(qgetenv("HOME"), accountHome) << label;
    EXPECT_EQ(Preferences::folder(), home + "/.config") << label;
    EXPECT_EQ(winMain::defaultSettingsPath(), home + "/.local/share/Tidemarker/default.tmk") << label;
    EXPECT_EQ(desktop::mimeAppsFile(), home + "/.config/mimeapps.list") << label;
    EXPECT_EQ(desktop::desktopEntryFile("tidemarker.desktop"), home + "/.local/share/applications/tidemarker.desktop")
        << label;
    EXPECT_EQ(registry::userClassesFilePath(), home + "/.config/Tidemarker/Classes.ini") << label;
  }
  EXPECT_FALSE(QFileInfo::exists(missing));
  // An absolute HOME is the user's choice, whatever the password database says.
  test::ScopedEnv env;
  env.set("HOME", given.path()).unset("XDG_CONFIG_HOME");
  EarlyStartup();
  EXPECT_EQ(qgetenv("HOME"), QFile::encodeName(given.path()));
  EXPECT_EQ(Preferences::folder(), given.filePath(".config"));
}

namespace {

// Every name below `folder` with its owner ("name uid"), one a line, sorted.
std::string ownedBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    const bool looked = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    out.append(QDir(folder).relativeFilePath(path) + ' ' + (looked ? QString::number(st.st_uid) : "?"));
  }
  out.sort();
  return out.join('\n').toStdString();
}

void giveToOtherUser(const QString& path) {
  ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), test::kOtherUser, test::kOtherUser), 0) << path.toStdString();
}

}  // namespace

// Root started with a user's environment (sudo -E, or env HOME=... XDG_...=...)
// keeps its own files in its own home: a start and quit of the program leaves
// the user's folders as they were, their preferences file too, and nothing of
// root's in them. The program runs in a mount namespace of its own where the
// account's home is covered by a folder of the test's, so the machine's own
// root home is never touched, and what lands there shows where root's files
// went.
TEST(XdgFolders, RootWithAUsersEnvironmentLeavesTheirFoldersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, started with another user's folders";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a library loaded ahead of ThreadSanitizer's run time stops the program";
#endif
  const QString program = QCoreApplication::applicationDirPath() + "/Tidemarker";
  const QString watcher = QCoreApplication::applicationDirPath() + "/libtide_crash_injector.so";
  if (!QFile::exists(program) || !QFile::exists(watcher))
    GTEST_SKIP() << "the program or the crash tests' library is not built beside the tests";
  const passwd* account = getpwuid(0);
  ASSERT_TRUE(account && account->pw_dir && account->pw_dir[0] == '/');
  const QString accountHome = QFile::decodeName(account->pw_dir);
  const QString unshare = test::findSystemTool("unshare");
  QString why = "unshare is not installed";
  if (unshare.isEmpty() || !test::runTool(unshare, {"--mount", "--propagation", "private", "--", "true"}, &why))
    GTEST_SKIP() << "no mount namespace can be made here: " << why.toStdString();

  test::TempDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString theirs = dir.filePath("their home"), ours = dir.filePath("root's home");
  const QString config = theirs + "/.config", data = theirs + "/.local/share", state = theirs + "/.local/state",
                cache = theirs + "/.cache", runtime = theirs + "/run";
  for (const QString& folder : {config, data, state, cache, runtime, ours}) ASSERT_TRUE(QDir().mkpath(folder));
  const QString prefs = config + "/Tidemarker_Prefs.plist";
  const QByteArray theirPrefs = "<key>Pref_ProxyPort</key><string>3128</string>";
  {
    QFile f(prefs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(theirPrefs);
  }
  ASSERT_TRUE(QFile::setPermissions(prefs, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  for (const QString& path : {theirs, config, theirs + "/.local", data, state, cache, runtime, prefs})
    giveToOtherUser(path);
  ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  const std::string before = ownedBelow(theirs);

  const test::ToolRun run =
      test::runToolWith(unshare,
                        {"--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                         "mount --bind \"$1\" \"$2\" && export LD_PRELOAD=\"$3\" && shift 3 && exec \"$@\"", "sh", ours,
                         accountHome, watcher, program},
                        {{"QT_QPA_PLATFORM", "offscreen"},
                         {"HOME", QFile::encodeName(theirs)},
                         {"XDG_CONFIG_HOME", QFile::encodeName(config)},
                         {"XDG_DATA_HOME", QFile::encodeName(data)},
                         {"XDG_STATE_HOME", QFile::encodeName(state)},
                         {"XDG_CACHE_HOME", QFile::encodeName(cache)},
                         {"XDG_RUNTIME_DIR", QFile::encodeName(runtime)},
                         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(ours + "/no-bus")},
                         {"TIDE_CLOSE_MAIN_WINDOW", "1"},
                         {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0"}},
                        300);
  ASSERT_TRUE(run.exited) << run.output.toStdString();
  EXPECT_EQ(run.status, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("main window")) << run.output.toStdString();

  EXPECT_EQ(ownedBelow(theirs), before);
  QFile f(prefs);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), theirPrefs.toStdString());
  // Root's own preferences and registration went to root's own home.
  const QStringList rootsOwn = filesBelow(ours);
  for (const char* kept : {".config/Tidemarker_Prefs.plist", ".config/Tidemarker/Classes.ini"})
    EXPECT_TRUE(rootsOwn.contains(kept)) << kept << " among " << rootsOwn.join(", ").toStdString();
}

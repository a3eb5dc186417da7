// A relative XDG folder is invalid by the XDG base directory rules and is
// ignored: every file the program keeps goes below HOME's default folders,
// never below whatever the working folder is.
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
#include "support/ScopedEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <pwd.h>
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
  env::ignoreRelativeXdgFolders();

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

TEST(XdgFolders, AbsoluteValuesStayAsTheyAre) {
  QTemporaryDir config;
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", config.path()).set("XDG_DATA_DIRS", "/usr/share").unset("XDG_CONFIG_DIRS");
  env::ignoreRelativeXdgFolders();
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

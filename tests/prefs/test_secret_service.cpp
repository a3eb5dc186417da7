// The proxy password against a real Secret Service: a private D-Bus session
// with its own unlocked keyring, in a child process of this test binary.
#include "prefs/AppPrefsIO.h"
#include "prefs/core/CredentialStore.h"
#include "support/ChildProcess.h"
#include "support/ConfigHome.h"
#include "support/MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tide;

TEST(SecretService, ChildRoundTrip) {
  if (!qEnvironmentVariableIsSet("TIDE_SECRET_CHILD")) GTEST_SKIP() << "run by PasswordRoundTripsThroughTheKeyring";
  CredentialStore& store = systemCredentialStore();
  const QString key = "Test_Secret";
  const QByteArray secret = QByteArray("p\xc3\xa4ss \x01\xff word", 13);
  QByteArray got;
  EXPECT_EQ(store.read(key, got), CredentialStore::Result::NotFound);
  ASSERT_EQ(store.write(key, secret), CredentialStore::Result::Ok);
  ASSERT_EQ(store.read(key, got), CredentialStore::Result::Ok);
  EXPECT_EQ(got, secret);
  EXPECT_EQ(store.write(key, {}), CredentialStore::Result::Ok);
  EXPECT_EQ(store.read(key, got), CredentialStore::Result::NotFound);
  EXPECT_EQ(store.write(key, {}), CredentialStore::Result::Ok);  // removing a missing entry

  // The preferences' way: written at close, read at the next start, never in the file.
  test::MessageRecorder boxes;
  AppPrefs prefs;
  ReadAppPrefs(
      prefs, [] {}, [] { return QStringLiteral("1.0.0.3.0.1"); });
  EXPECT_TRUE(ProxyPasswordIsPersistent());
  prefs.Pref_UseProxyAuthentication = true;
  prefs.Pref_ProxyPassword = "through the keyring";
  WriteAppPrefs(prefs);
  AppPrefs back;
  ReadAppPrefs(
      back, [] {}, [] { return QStringLiteral("1.0.0.3.0.1"); });
  EXPECT_EQ(back.Pref_ProxyPassword, "through the keyring");
  EXPECT_TRUE(ProxyPasswordIsPersistent());
  QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tidemarker_Prefs.plist");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("keyring"));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(SecretService, PasswordRoundTripsThroughTheKeyring) {
  if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
      QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
  QTemporaryDir home;
  QDir(home.path()).mkpath("run");
  QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment extra;
  extra.insert("TIDE_SECRET_CHILD", "1");
  extra.insert("HOME", home.path());
  extra.insert("XDG_DATA_HOME", home.filePath("data"));
  extra.insert("XDG_CONFIG_HOME", home.filePath("config"));
  extra.insert("XDG_RUNTIME_DIR", home.filePath("run"));
  // A new keyring, unlocked with a throw-away password; 77 when the daemon cannot start here.
  const QStringList wrapper{"dbus-run-session",
                            "--",
                            "sh",
                            "-c",
                            "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77; "
                            "exec \"$@\"",
                            "sh"};
  const auto r = test::runChildTest("SecretService.ChildRoundTrip", wrapper, extra);
  if (r.exitCode == 77) GTEST_SKIP() << "gnome-keyring-daemon did not start: " << r.output.toStdString();
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
}

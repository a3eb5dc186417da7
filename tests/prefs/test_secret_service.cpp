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
#include <QTest>
#include <gtest/gtest.h>

#if defined(TIDE_TEST_HAVE_DBUS)
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#endif

using namespace tide;

namespace {

// The store's answer to the last write has arrived.
bool answered() {
  return QTest::qWaitFor([] { return ProxyPasswordState() != ProxyPasswordKeeping::Waiting; }, 30000);
}

#if defined(TIDE_TEST_HAVE_DBUS)
// A secret as the Secret Service carries it: session, parameters, value, content type.
struct Secret {
  QDBusObjectPath session;
  QByteArray parameters, value;
  QString contentType;
};
QDBusArgument& operator<<(QDBusArgument& a, const Secret& s) {
  a.beginStructure();
  a << s.session << s.parameters << s.value << s.contentType;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Secret& s) {
  a.beginStructure();
  a >> s.session >> s.parameters >> s.value >> s.contentType;
  a.endStructure();
  return a;
}

// Locks the login keyring as a timeout would, or opens it with its password
// as its owner would, without a prompt (the keyring daemon's own call for that).
bool setLoginKeyringLocked(bool locked) {
  const QString service = "org.freedesktop.secrets";
  const QDBusObjectPath login("/org/freedesktop/secrets/collection/login");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (locked) {
    QDBusInterface secrets(service, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", bus);
    return secrets.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{login})).type() ==
           QDBusMessage::ReplyMessage;
  }
  qDBusRegisterMetaType<Secret>();
  QDBusInterface secrets(service, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", bus);
  const QDBusMessage opened = secrets.call("OpenSession", "plain", QVariant::fromValue(QDBusVariant(QString())));
  if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) return false;
  const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
  QDBusInterface internal(service, "/org/freedesktop/secrets",
                          "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", bus);
  const QDBusMessage r = internal.call("UnlockWithMasterPassword", QVariant::fromValue(login),
                                       QVariant::fromValue(Secret{session, {}, "test", "text/plain"}));
  return r.type() == QDBusMessage::ReplyMessage;
}
#endif

}  // namespace

#if defined(TIDE_TEST_HAVE_DBUS)
Q_DECLARE_METATYPE(Secret)
#endif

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

  // The preferences' way: saved without waiting, read at the next start, never in the file.
  test::MessageRecorder boxes;
  AppPrefs prefs;
  ReadAppPrefs(
      prefs, [] {}, [] { return QStringLiteral("1.0.0.3.0.1"); });
  EXPECT_TRUE(ProxyPasswordIsPersistent());
  prefs.Pref_UseProxy = true;
  prefs.Pref_UseProxyAuthentication = true;
  prefs.Pref_ProxyPassword = "through the keyring";
  WriteAppPrefs(prefs);
  ASSERT_TRUE(answered());
  AppPrefs back;
  ReadAppPrefs(
      back, [] {}, [] { return QStringLiteral("1.0.0.3.0.1"); });
  EXPECT_EQ(back.Pref_ProxyPassword, "through the keyring");
  EXPECT_TRUE(ProxyPasswordIsPersistent());
  QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tidemarker_Prefs.plist");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("keyring"));
  EXPECT_TRUE(boxes.shown.empty());

#if defined(TIDE_TEST_HAVE_DBUS)
  // The keyring is locked: the next password cannot be kept, and the user hears why.
  back.Pref_ProxyPassword = "newpass2";
  ASSERT_TRUE(setLoginKeyringLocked(true));
  WriteAppPrefs(back);
  ASSERT_TRUE(answered());
  EXPECT_FALSE(ProxyPasswordIsPersistent());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(boxes.shown[0].text.startsWith("The proxy password is kept for this run of the program only."));
  EXPECT_FALSE(boxes.shown[0].text.contains("newpass"));
  WriteAppPrefs(back);  // closing
  // Opened again before the next start: the older password does not come back.
  ASSERT_TRUE(setLoginKeyringLocked(false));
  AppPrefs next;
  ReadAppPrefs(
      next, [] {}, [] { return QStringLiteral("1.0.0.3.0.1"); });
  EXPECT_EQ(next.Pref_ProxyPassword, "");
  EXPECT_TRUE(ProxyPasswordIsPersistent());
  // And the store no longer holds it.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return store.read("Pref_ProxyPassword", got) == CredentialStore::Result::NotFound; }));
#endif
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

// The proxy password against a real Secret Service: a private D-Bus session
// with its own unlocked keyring, in a child process of this test binary.
#include "prefs/AppPrefsIO.h"
#include "prefs/winPrefs.h"
#include "prefs/core/CredentialStore.h"
#include "support/ChildProcess.h"
#include "support/ConfigHome.h"
#include "support/MessageRecorder.h"
#include "support/TestApp.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <map>
#include <memory>
#include <optional>
#include <cstdio>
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

// Every request made of the store so far has been answered, and so has each
// request those answers made in turn: the store answers one request at a
// time, in the order asked, and an answer is handled before a later one.
bool storeSettled() {
  for (int round = 0; round < 2; ++round) {
    bool done = false;
    QObject context;
    credentialStore().readAsync(QStringLiteral("Test_Settled"), &context,
                                [&done](CredentialStore::Result, const QByteArray&, const QString&) { done = true; });
    if (!QTest::qWaitFor([&done] { return done; }, 30000)) return false;
  }
  return true;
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

// Runs a child test of this binary in a private D-Bus session with a new
// keyring, unlocked with a throw-away password, in a home of its own; exit
// code 77 when the daemon cannot start here.
test::ChildResult runInPrivateKeyring(const QString& test) {
  QTemporaryDir home;
  QDir(home.path()).mkpath("run");
  QFile::setPermissions(home.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment extra;
  extra.insert("TIDE_SECRET_CHILD", "1");
  extra.insert("HOME", home.path());
  extra.insert("XDG_DATA_HOME", home.filePath("data"));
  extra.insert("XDG_CONFIG_HOME", home.filePath("config"));
  extra.insert("XDG_RUNTIME_DIR", home.filePath("run"));
  const QStringList wrapper{"dbus-run-session",
                            "--",
                            "sh",
                            "-c",
                            "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77; "
                            "exec \"$@\"",
                            "sh"};
  return test::runChildTest(test, wrapper, extra);
}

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
  // But the store still holds it: a start never removes what an OK stored,
  // also not by a request it left to run on.
  ASSERT_TRUE(storeSettled());
  ASSERT_EQ(store.read("Pref_ProxyPassword", got), CredentialStore::Result::Ok);
  EXPECT_TRUE(got.endsWith("\nthrough the keyring"));
#endif
}

// One instance of the program as far as its preferences go, driven by its
// parent over standard input: "ok <password>" ticks the proxy boxes in the
// preferences window, types the password and presses OK; "close" ends the
// program's way (its close event); "password" opens the window, ticks the
// proxy boxes and tells the password the window shows once the store has
// answered. Each answer is one line "instance: ...".
TEST(SecretService, ChildInstance) {
  if (!qEnvironmentVariableIsSet("TIDE_PREFS_INSTANCE")) GTEST_SKIP() << "run by ChildInstancesShareOnePassword";
  // The preferences folder the instances share (every test process gets a folder of its own otherwise).
  qputenv("XDG_CONFIG_HOME", qgetenv("TIDE_PREFS_INSTANCE"));
  // A busy machine may keep the keyring's answer waiting longer than a user
  // would be: its lateness is not the subject here.
  ScopedCredentialStoreAnswerWait patient(3600 * 1000);
  test::MessageRecorder boxes;
  test::TestApp* app = test::testApp();
  ASSERT_NE(app, nullptr);
  app->ReadPrefs();
  auto answer = [](const QByteArray& text) {
    std::printf("instance: %s\n", text.constData());
    std::fflush(stdout);
  };
  // The window as File > Preferences shows it when no main window is open.
  auto openWindow = [app]() -> winPrefs* {
    app->FilePreferences_Action();
    winPrefs* w = winPrefsIfOpen();
    return w && QTest::qWaitForWindowExposed(w) ? w : nullptr;
  };
  auto click = [](QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, b->height() / 2)); };
  answer("ready");
  QFile in;
  ASSERT_TRUE(in.open(stdin, QIODevice::ReadOnly));
  for (;;) {
    const QByteArray line = in.readLine().trimmed();
    if (line.isEmpty()) break;
    if (line.startsWith("ok ")) {
      QPointer<winPrefs> w = openWindow();
      ASSERT_TRUE(w);
      if (!w->chkUseProxy->isChecked()) click(w->chkUseProxy);
      if (!w->chkUseProxyAuth->isChecked()) click(w->chkUseProxyAuth);
      ASSERT_TRUE(w->txtProxyPassword->isEnabled());
      w->txtProxyPassword->setFocus();
      QTest::keyClick(w->txtProxyPassword, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(w->txtProxyPassword, QString::fromUtf8(line.mid(3)));
      click(w->btnOK);
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
      ASSERT_TRUE(answered());
      answer("saved");
    } else if (line == "close") {
      app->Event_Close();
      answer("closed");
      break;
    } else if (line == "password") {
      QPointer<winPrefs> w = openWindow();
      ASSERT_TRUE(w);
      // A proxy switched off in the file: ticking its boxes asks the store.
      if (!w->chkUseProxy->isChecked()) click(w->chkUseProxy);
      if (!w->chkUseProxyAuth->isChecked()) click(w->chkUseProxyAuth);
      ASSERT_TRUE(QTest::qWaitFor([] { return ProxyPasswordIsKnown(); }, 30000));
      answer("password " + w->txtProxyPassword->text().toUtf8());
      click(w->btnCancel);
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }));
    }
  }
  EXPECT_TRUE(boxes.shown.empty());
}

namespace {

// A ChildInstance in its own process, with its own preferences folder.
class Instance {
public:
  explicit Instance(const QString& configHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TIDE_PREFS_INSTANCE", configHome);
    mProcess.setProcessEnvironment(env);
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretService.ChildInstance"});
    mStarted = awaitAnswer() == "ready";
  }
  ~Instance() {
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(30000)) mProcess.kill();
    mProcess.waitForFinished(30000);
  }
  bool started() const { return mStarted; }
  QByteArray say(const QByteArray& command) {
    mProcess.write(command + "\n");
    return awaitAnswer();
  }

private:
  QByteArray awaitAnswer() {
    for (;;) {
      while (!mProcess.canReadLine())
        if (!mProcess.waitForReadyRead(30000)) return "<no answer>";
      const QByteArray line = mProcess.readLine().trimmed();
      if (line.startsWith("instance: ")) return line.mid(10);
      // The child test's own report, failures included.
      std::fprintf(stderr, "%s\n", line.constData());
    }
  }
  QProcess mProcess;
  bool mStarted = false;
};

}  // namespace

// Several instances started with one preferences folder, in every order of
// their OKs and closes (the one that saved last closes first or last; the
// other saved nothing, started before or after the OK): the password in
// effect afterwards is the one the last OK saved, and no start removes it
// from the store.
TEST(SecretService, ChildInstancesShareOnePassword) {
  if (!qEnvironmentVariableIsSet("TIDE_SECRET_CHILD")) GTEST_SKIP() << "run by TwoInstancesKeepTheLastSavedPassword";
  struct Case {
    const char* name;
    QList<QByteArray> steps;  // "<instance> start", "<instance> ok <password>", "<instance> close"
    QByteArray inEffect;
  } cases[] = {
      {"B saved last, closed first", {"A start", "B start", "A ok passA", "B ok passB", "B close", "A close"}, "passB"},
      {"B saved last, closed last", {"A start", "B start", "A ok passA", "B ok passB", "A close", "B close"}, "passB"},
      {"B saved nothing, closed last", {"A start", "B start", "A ok passA", "A close", "B close"}, "passA"},
      {"B started after A's OK, saved nothing", {"A start", "A ok passA", "B start", "A close", "B close"}, "passA"},
  };
  CredentialStore& store = systemCredentialStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store.write("Pref_ProxyPassword", {}), CredentialStore::Result::Ok);
    QTemporaryDir config;
    std::map<char, std::unique_ptr<Instance>> running;
    for (const QByteArray& step : c.steps) {
      SCOPED_TRACE(step.toStdString());
      const char name = step.at(0);
      const QByteArray command = step.mid(2);
      if (command == "start") {
        running[name] = std::make_unique<Instance>(config.path());
        ASSERT_TRUE(running[name]->started());
      } else if (command == "close") {
        ASSERT_EQ(running[name]->say("close"), "closed");
        running.erase(name);
      } else {
        ASSERT_EQ(running[name]->say(command), "saved");
      }
    }
    // Two starts after them all see the same password: the first removed nothing.
    for (int start = 0; start < 2; ++start) {
      Instance next(config.path());
      ASSERT_TRUE(next.started());
      EXPECT_EQ(next.say("password"), "password " + c.inEffect);
      EXPECT_EQ(next.say("close"), "closed");
    }
  }
}

// Runs a child test in a private keyring; skipped where no keyring can run here.
void expectPassesInPrivateKeyring(const QString& test) {
  if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
      QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
  const auto r = runInPrivateKeyring(test);
  if (r.exitCode == 77) GTEST_SKIP() << "gnome-keyring-daemon did not start: " << r.output.toStdString();
  EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains("[  PASSED  ] 1 test")) << r.output.toStdString();
}

TEST(SecretService, TwoInstancesKeepTheLastSavedPassword) {
  expectPassesInPrivateKeyring("SecretService.ChildInstancesShareOnePassword");
}

TEST(SecretService, PasswordRoundTripsThroughTheKeyring) {
  expectPassesInPrivateKeyring("SecretService.ChildRoundTrip");
}

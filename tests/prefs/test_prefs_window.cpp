// The preferences window on offscreen windows: filling it from the
// application's preference properties, the proxy enabling rules, the caution
// box when warnings are switched off, the port field, "Check now" with
// unsaved values, OK and Cancel.
#include "prefs/winPrefs.h"

#include "app/App.h"
#include "app/WinMainInstance.h"
#include "mainwindow/MainWindow.h"
#include "prefs/AppPrefsIO.h"
#include "prefs/Preferences.h"
#include "support/ConfigHome.h"
#include "support/FakeCredentialStore.h"
#include "support/MessageRecorder.h"
#include "support/TestApp.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <tuple>

namespace tide::test {
namespace {

class PrefsWindow : public ::testing::Test {
protected:
  void SetUp() override {
    app = testApp();
    ASSERT_NE(app, nullptr);
    saved = *static_cast<AppPrefs*>(app);
    prefs().Pref_UpdateCheck = false;
    prefs().Pref_UpdateCheckBeta = false;
    prefs().Pref_UseProxy = false;
    prefs().Pref_ProxyIP = "";
    prefs().Pref_ProxyPort = 8080;
    prefs().Pref_UseProxyAuthentication = false;
    prefs().Pref_ProxyUsername = "";
    prefs().Pref_ProxyPassword = "";
    prefs().Pref_ShowDateColumns = true;
    prefs().Pref_ShowWarning = true;
    starter.emplace([this](bool reportNewOnly, const UpdateCheckOptions& options) {
      checks.push_back(Check{reportNewOnly, options, prefs()});
    });
    app->writePrefsCount = 0;
  }
  void TearDown() override {
    delete winPrefsIfOpen();
    delete winMainIfOpen();
    starter.reset();
    prefs() = saved;
  }
  AppPrefs& prefs() { return *app; }

  // The window closes itself; its deletion follows through the event loop.
  static bool closed(QPointer<winPrefs>& w) {
    return QTest::qWaitFor([&] { return w.isNull(); });
  }

  struct Check {
    bool reportNewOnly;
    UpdateCheckOptions options;  // what the check was given
    AppPrefs stored;             // the preference properties while the check started
  };
  FakeCredentialStore store;  // never the user's own
  TestApp* app = nullptr;
  AppPrefs saved;
  std::vector<Check> checks;
  std::optional<ScopedUpdateCheckStarter> starter;
};

TEST_F(PrefsWindow, OpensWithTheStoredValuesAndItsDesign) {
  prefs().Pref_UpdateCheckBeta = true;
  prefs().Pref_ProxyIP = "proxy.example";
  prefs().Pref_ProxyUsername = "me";
  prefs().Pref_ProxyPassword = "s3cret";
  prefs().Pref_ShowWarning = false;
  MessageRecorder boxes;
  winPrefs* w = winPrefsInstance();
  EXPECT_EQ(w->windowTitle(), "Preferences");
  EXPECT_EQ(w->size(), QSize(355, 532));
  EXPECT_FALSE(w->chkUpdateCheck->isChecked());
  EXPECT_TRUE(w->chkUpdateCheckBeta->isChecked());
  EXPECT_EQ(w->txtProxyIP->text(), "proxy.example");
  EXPECT_EQ(w->txtProxyPort->text(), "8080");
  EXPECT_EQ(w->txtProxyUsername->text(), "me");
  EXPECT_EQ(w->txtProxyPassword->text(), "s3cret");
  EXPECT_EQ(w->txtProxyPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(w->chkShowDateColumns->isChecked());
  EXPECT_FALSE(w->chkShowWarning->isChecked());
  EXPECT_TRUE(boxes.shown.empty());  // filling an unchecked warning box asks nothing
  EXPECT_FALSE(w->GUISet);
  EXPECT_EQ(w->chkShowDateColumns->text(), "Show Date Colums in File List");
  EXPECT_TRUE(w->btnOK->isDefault());
  // Window coordinates of controls inside the group boxes.
  EXPECT_EQ(QRect(w->txtProxyPassword->mapTo(w, QPoint(0, 0)), w->txtProxyPassword->size()), QRect(199, 437, 100, 22));
  EXPECT_EQ(QRect(w->btnCheckUpdate->mapTo(w, QPoint(0, 0)), w->btnCheckUpdate->size()), QRect(30, 161, 110, 20));
  // Another Preferences command gets the same window with its edits.
  w->txtProxyIP->setText("edited");
  EXPECT_EQ(winPrefsInstance(), w);
  EXPECT_EQ(w->txtProxyIP->text(), "edited");
}

// Opened either way, the window starts on its first control, so a Space
// right after opening ticks that box instead of pressing OK.
TEST_F(PrefsWindow, OpensWithTheFocusOnTheFirstControl) {
  winMain* main = winMainInstance();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  struct Case {
    const char* how;
    std::function<void()> open;
  };
  const Case cases[] = {
      {"from the main window", [&] { ASSERT_TRUE(main->handleMenuCommand("FilePreferences")); }},
      {"on its own", [] { winPrefsInstance()->ShowOnItsOwn(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    app->writePrefsCount = 0;
    c.open();
    QPointer<winPrefs> w = winPrefsIfOpen();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The control that has the focus while the window is active (the
    // offscreen platform does not always hand the activation over).
    ASSERT_EQ(w->focusWidget(), w->chkShowDateColumns);
    QTest::keyClick(w->focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(w->chkShowDateColumns->isChecked());
    EXPECT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(app->writePrefsCount, 0);
    // Tab goes on along the designed order.
    EXPECT_EQ(w->chkShowDateColumns->nextInFocusChain(), w->chkShowWarning);
    delete w;
  }
}

TEST_F(PrefsWindow, ProxyControlsFollowTheProxyAndAuthenticationBoxes) {
  struct Case {
    bool proxy, auth = false;
    bool addressEnabled = false, credentialsEnabled = false;
  };
  const Case cases[] = {{.proxy = false},
                        {.proxy = false, .auth = true},
                        {.proxy = true, .addressEnabled = true},
                        {.proxy = true, .auth = true, .addressEnabled = true, .credentialsEnabled = true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "proxy " << c.proxy << " auth " << c.auth);
    auto expectState = [&](winPrefs* w) {
      for (QWidget* x : {static_cast<QWidget*>(w->LabProxyIP), static_cast<QWidget*>(w->txtProxyIP),
                         static_cast<QWidget*>(w->LabProxyPort), static_cast<QWidget*>(w->txtProxyPort),
                         static_cast<QWidget*>(w->chkUseProxyAuth)})
        EXPECT_EQ(x->isEnabled(), c.addressEnabled) << x->objectName().toStdString();
      for (QWidget* x : {static_cast<QWidget*>(w->labProxyUsername), static_cast<QWidget*>(w->txtProxyUsername),
                         static_cast<QWidget*>(w->labProxyPassword), static_cast<QWidget*>(w->txtProxyPassword)})
        EXPECT_EQ(x->isEnabled(), c.credentialsEnabled) << x->objectName().toStdString();
      for (QWidget* x : {static_cast<QWidget*>(w->chkUseProxy), static_cast<QWidget*>(w->btnCheckUpdate),
                         static_cast<QWidget*>(w->btnOK), static_cast<QWidget*>(w->btnCancel)})
        EXPECT_TRUE(x->isEnabled());
    };
    // Opened with these values...
    prefs().Pref_UseProxy = c.proxy;
    prefs().Pref_UseProxyAuthentication = c.auth;
    winPrefs* w = winPrefsInstance();
    expectState(w);
    delete w;
    // ...and reached by clicking from the opposite state.
    prefs().Pref_UseProxy = !c.proxy;
    prefs().Pref_UseProxyAuthentication = !c.auth;
    w = winPrefsInstance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    if (c.auth != w->chkUseProxyAuth->isChecked()) {
      // Clicking needs the box enabled; toggling by code raises the same handler.
      w->chkUseProxyAuth->setChecked(c.auth);
    }
    QTest::mouseClick(w->chkUseProxy, Qt::LeftButton, {}, QPoint(5, w->chkUseProxy->height() / 2));
    EXPECT_EQ(w->chkUseProxy->isChecked(), c.proxy);
    expectState(w);
    delete w;
  }
}

TEST_F(PrefsWindow, SwitchingWarningsOffAsksFirst) {
  struct Case {
    const char* what;
    int answer;  // 0 OK, 1 Cancel
    bool staysChecked;
  };
  for (const Case& c : {Case{"OK", 0, false}, Case{"Cancel", 1, true}}) {
    SCOPED_TRACE(c.what);
    winPrefs* w = winPrefsInstance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    MessageRecorder boxes;
    boxes.answers.push_back(c.answer);
    QTest::mouseClick(w->chkShowWarning, Qt::LeftButton, {}, QPoint(5, w->chkShowWarning->height() / 2));
    ASSERT_EQ(boxes.shown.size(), 1u);
    const MessageRequest& box = boxes.shown[0];
    EXPECT_EQ(box.title, "Caution");
    EXPECT_EQ(box.text,
              "If warnings are disabled, dates will be changed immediately after pressing the \"Go\" "
              "button.\n\nAre you sure that this is what you want?");
    EXPECT_EQ(box.buttons, QStringList({"OK", "Cancel"}));
    EXPECT_EQ(box.defaultButton, 1);
    EXPECT_EQ(box.icon, MessageIcon::Caution);
    EXPECT_EQ(w->chkShowWarning->isChecked(), c.staysChecked);
    // Switching warnings on asks nothing; nothing reaches the preferences before OK.
    if (!w->chkShowWarning->isChecked()) {
      QTest::mouseClick(w->chkShowWarning, Qt::LeftButton, {}, QPoint(5, w->chkShowWarning->height() / 2));
      EXPECT_TRUE(w->chkShowWarning->isChecked());
    }
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(prefs().Pref_ShowWarning);
    delete w;
  }
}

TEST_F(PrefsWindow, PortTextBecomesAWholeNumber) {
  struct Case {
    const char* text;
    int64_t port;
  };
  const Case cases[] = {
      {"8080", 8080},        {"80.9", 80},   {"-5", -5}, {"abc", 0}, {"", 0}, {"99999999999999999999999", INT64_MAX},
      {"-1e300", INT64_MIN}, {" 3128", 3128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(winPrefs::PortFromText(c.text), c.port);
    winPrefs* w = winPrefsInstance();
    w->txtProxyPort->setText(c.text);
    QPointer<winPrefs> guard(w);
    w->btnOK->click();
    EXPECT_EQ(prefs().Pref_ProxyPort, c.port);
    ASSERT_TRUE(closed(guard));
  }
  // The stored number shows as its digits, with its sign.
  prefs().Pref_ProxyPort = -5;
  EXPECT_EQ(winPrefsInstance()->txtProxyPort->text(), "-5");
}

TEST_F(PrefsWindow, CheckNowUsesTheWindowsValuesWithoutKeepingThem) {
  prefs().Pref_ProxyPassword = "old";
  winPrefs* w = winPrefsInstance();
  w->chkUpdateCheckBeta->setChecked(true);
  w->chkUseProxy->setChecked(true);
  w->txtProxyIP->setText("127.0.0.1");
  w->txtProxyPort->setText("3128.5");
  w->chkUseProxyAuth->setChecked(true);
  w->txtProxyUsername->setText("user");
  w->txtProxyPassword->setText("new");
  w->chkUpdateCheck->setChecked(true);
  w->chkShowDateColumns->setChecked(false);
  const AppPrefs before = prefs();
  w->btnCheckUpdate->click();
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_FALSE(checks[0].reportNewOnly);  // interactive: also says when there is nothing new
  const UpdateCheckOptions& seen = checks[0].options;
  EXPECT_TRUE(seen.UpdateCheckBeta);
  EXPECT_TRUE(seen.UseProxy);
  EXPECT_EQ(seen.ProxyIP, "127.0.0.1");
  EXPECT_EQ(seen.ProxyPort, 3128);
  EXPECT_TRUE(seen.UseProxyAuthentication);
  EXPECT_EQ(seen.ProxyUsername, "user");
  EXPECT_EQ(seen.ProxyPassword, "new");
  // The stored preferences stay as they were, even while the check starts.
  const AppPrefs& stored = checks[0].stored;
  EXPECT_FALSE(stored.Pref_UpdateCheck);  // the three others are not the check's business
  EXPECT_TRUE(stored.Pref_ShowDateColumns);
  EXPECT_EQ(stored.Pref_ProxyPassword, "old");
  EXPECT_EQ(stored.Pref_ProxyIP, before.Pref_ProxyIP);
  // Everything back as it was, the window still open, nothing written.
  EXPECT_EQ(prefs().Pref_ProxyPassword, "old");
  EXPECT_EQ(prefs().Pref_ProxyIP, before.Pref_ProxyIP);
  EXPECT_EQ(prefs().Pref_UseProxy, before.Pref_UseProxy);
  EXPECT_EQ(prefs().Pref_ProxyPort, 8080);
  EXPECT_EQ(winPrefsIfOpen(), w);
  EXPECT_EQ(app->writePrefsCount, 0);
  // Cancel afterwards leaves everything unchanged.
  QPointer<winPrefs> guard(w);
  w->btnCancel->click();
  ASSERT_TRUE(closed(guard));
  EXPECT_EQ(prefs().Pref_ProxyIP, "");
  EXPECT_FALSE(prefs().Pref_UpdateCheck);
  EXPECT_TRUE(prefs().Pref_ShowDateColumns);
  EXPECT_EQ(app->writePrefsCount, 0);
}

TEST_F(PrefsWindow, OkCopiesRebuildsTheListColumnsAndWritesTheFile) {
  winMain* main = winMainInstance();
  const int64_t wide = main->mMinWidth;
  ASSERT_EQ(main->minimumClientWidth(), wide);
  struct Case {
    bool dateColumns;
    int64_t minimumWidth;
  };
  for (const Case& c : {Case{false, wide - 240}, Case{true, wide}}) {
    SCOPED_TRACE(c.dateColumns);
    app->writePrefsCount = 0;
    ASSERT_TRUE(main->handleMenuCommand("FilePreferences"));
    winPrefs* w = winPrefsIfOpen();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->chkShowDateColumns->setChecked(c.dateColumns);
    w->chkUpdateCheck->setChecked(true);
    w->txtProxyUsername->setText("someone");
    QPointer<winPrefs> guard(w);
    QTest::keyClick(w, Qt::Key_Return);  // the default button
    ASSERT_TRUE(closed(guard));
    EXPECT_EQ(prefs().Pref_ShowDateColumns, c.dateColumns);
    EXPECT_TRUE(prefs().Pref_UpdateCheck);
    EXPECT_EQ(prefs().Pref_ProxyUsername, "someone");
    EXPECT_EQ(main->minimumClientWidth(), c.minimumWidth);
    EXPECT_EQ(app->writePrefsCount, 1);
    QFile file(Preferences::folder() + "/Tidemarker_Prefs.plist");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<string>someone</string>"));
  }
  // Escape is Cancel: nothing copied, nothing written; the next window shows the stored values.
  app->writePrefsCount = 0;
  winPrefs* w = winPrefsInstance();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->txtProxyUsername->setText("discarded");
  QPointer<winPrefs> guard(w);
  QTest::keyClick(w, Qt::Key_Escape);
  ASSERT_TRUE(closed(guard));
  EXPECT_EQ(prefs().Pref_ProxyUsername, "someone");
  EXPECT_EQ(app->writePrefsCount, 0);
  EXPECT_EQ(winPrefsInstance()->txtProxyUsername->text(), "someone");
}

TEST_F(PrefsWindow, SaysWhenThePasswordCannotOutliveThisRun) {
  for (bool reachable : {true, false}) {
    SCOPED_TRACE(reachable);
    MessageRecorder boxes;
    store.reachable = reachable;
    winPrefs* w = winPrefsInstance();
    w->chkUseProxy->setChecked(true);
    w->chkUseProxyAuth->setChecked(true);
    w->txtProxyPassword->setText(reachable ? "kept" : "for now");
    QPointer<winPrefs> guard(w);
    w->btnOK->click();
    ASSERT_TRUE(closed(guard));
    // Told at OK, with the reason.
    ASSERT_EQ(boxes.shown.size(), reachable ? 0u : 1u);
    if (!reachable) {
      EXPECT_EQ(boxes.shown[0].title, "Warning");
      EXPECT_TRUE(boxes.shown[0].text.startsWith("The proxy password is kept for this run of the program only."));
      EXPECT_TRUE(boxes.shown[0].text.endsWith("the credential store cannot be reached."));
    }
    w = winPrefsInstance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->labPasswordNote->isVisible(), !reachable);
    EXPECT_EQ(w->labPasswordNote->text(), "The proxy password is kept for this run of the program only.");
    EXPECT_EQ(w->txtProxyPassword->text(), reachable ? "kept" : "for now");  // in effect either way
    delete w;
  }
}

// The window never waits for the store: OK closes at once; a store that keeps
// silent past the wait is reported, and its late acceptance takes the claim back.
TEST_F(PrefsWindow, OkDoesNotWaitForTheStore) {
  ScopedCredentialStoreAnswerWait noWait(0);
  ASSERT_EQ(noWait.previous(), 5000);
  struct Case {
    const char* what;
    bool late = false;        // the store keeps silent past the wait
    bool acceptance = false;  // what it answers in the end
    size_t boxes = 0;
    bool noteAtTheEnd = false;
  };
  const Case cases[] = {
      {.what = "accepted before the wait ends", .acceptance = true},
      {.what = "refused before the wait ends", .boxes = 1, .noteAtTheEnd = true},
      {.what = "accepted after the wait", .late = true, .acceptance = true, .boxes = 1},
      {.what = "refused after the wait", .late = true, .boxes = 1, .noteAtTheEnd = true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageRecorder boxes;
    // The wait ends at the next pass of the event loop, or not within the test.
    ScopedCredentialStoreAnswerWait wait(c.late ? 0 : 3600 * 1000);
    store.reachable = true;
    winPrefs* w = winPrefsInstance();
    w->chkUseProxy->setChecked(true);
    w->chkUseProxyAuth->setChecked(true);
    w->txtProxyPassword->setText(QString("password %1").arg(++n));
    store.holding = true;
    QPointer<winPrefs> guard(w);
    w->btnOK->click();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());  // closed without an answer
    ASSERT_TRUE(closed(guard));
    ASSERT_EQ(store.held.size(), 1u);
    EXPECT_EQ(app->writePrefsCount, n);
    EXPECT_EQ(ProxyPasswordState(), c.late ? ProxyPasswordKeeping::ThisRunOnly : ProxyPasswordKeeping::Waiting);
    if (c.late) {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_TRUE(boxes.shown[0].text.contains("did not answer")) << boxes.shown[0].text.toStdString();
    }
    // An open window follows the store's answer.
    w = winPrefsInstance();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->labPasswordNote->isVisible(), c.late);
    store.reachable = c.acceptance;
    store.answer();
    EXPECT_EQ(boxes.shown.size(), c.boxes);
    EXPECT_EQ(w->labPasswordNote->isVisible(), c.noteAtTheEnd);
    EXPECT_EQ(ProxyPasswordIsPersistent(), !c.noteAtTheEnd);
    delete w;
    store.holding = false;
  }
}

// Start-up reads no password while the proxy does not need one; the window
// asks the store for it when both boxes are on, without waiting, and fills
// the field when the store answers, unless the user has typed meanwhile.
TEST_F(PrefsWindow, AsksTheStoreForThePasswordWithoutWaiting) {
  struct Case {
    const char* what;
    bool typeFirst;
    QString shown;
  };
  const Case cases[] = {{"answer fills the field", false, "stored one"}, {"typing wins", true, "typed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigHome home;
    {
      Preferences file;
      file.Filename = "Tidemarker_Prefs.plist";
      file.Put("Pref_UseProxyAuthentication", "True");
      file.WriteFile();
    }
    store.entries.insert(kProxyPasswordKey, "stored one");
    store.holding = true;
    AppPrefs read;
    ReadAppPrefs(read, [] {});
    EXPECT_EQ(store.reads, 0);
    EXPECT_FALSE(ProxyPasswordIsKnown());
    prefs().Pref_UseProxy = false;
    prefs().Pref_UseProxyAuthentication = true;
    prefs().Pref_ProxyPassword = read.Pref_ProxyPassword;

    winPrefs* w = winPrefsInstance();
    EXPECT_TRUE(store.held.empty());  // the proxy is off: nothing asked
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::mouseClick(w->chkUseProxy, Qt::LeftButton, {}, QPoint(5, w->chkUseProxy->height() / 2));
    ASSERT_EQ(store.held.size(), 1u);  // asked, and the window goes on
    EXPECT_EQ(w->txtProxyPassword->text(), "");
    if (c.typeFirst) {
      w->txtProxyPassword->setFocus();
      QTest::keyClicks(w->txtProxyPassword, "typed");
    }
    store.answer();
    EXPECT_EQ(store.reads, 1);
    EXPECT_EQ(w->txtProxyPassword->text(), c.shown);
    EXPECT_TRUE(ProxyPasswordIsKnown());
    // OK keeps the stored password as it is; a typed one is saved.
    QPointer<winPrefs> guard(w);
    w->btnOK->click();
    ASSERT_TRUE(closed(guard));
    store.answer();
    EXPECT_EQ(prefs().Pref_ProxyPassword, c.shown);
    EXPECT_EQ(store.writes, c.typeFirst ? 1 : 0);
    store.holding = false;
    store.reads = store.writes = 0;
  }
}

// "Check now" and OK read the update and proxy fields alike: OK stores
// exactly what a check started from the window was given.
TEST_F(PrefsWindow, OkStoresTheFieldsCheckNowUses) {
  MessageRecorder boxes;
  winPrefs* w = winPrefsInstance();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->chkUpdateCheckBeta->setChecked(true);
  w->chkUseProxy->setChecked(true);
  w->txtProxyIP->setText("10.1.2.3");
  w->txtProxyPort->setText("3128x");
  w->chkUseProxyAuth->setChecked(true);
  w->txtProxyUsername->setText("user");
  w->txtProxyPassword->setText("pass word");
  QTest::mouseClick(w->btnCheckUpdate, Qt::LeftButton);
  ASSERT_EQ(checks.size(), 1u);
  QPointer<winPrefs> guard(w);
  QTest::mouseClick(w->btnOK, Qt::LeftButton);
  ASSERT_TRUE(closed(guard));
  auto fields = [](const UpdateCheckOptions& o) {
    return std::make_tuple(o.UpdateCheckBeta, o.UseProxy, o.ProxyIP.toStdString(), o.ProxyPort,
                           o.UseProxyAuthentication, o.ProxyUsername.toStdString(), o.ProxyPassword.toStdString());
  };
  EXPECT_EQ(fields(checks[0].options), std::make_tuple(true, true, std::string("10.1.2.3"), int64_t{3128}, true,
                                                       std::string("user"), std::string("pass word")));
  EXPECT_EQ(fields(UpdateCheckOptionsOf(prefs())), fields(checks[0].options));
}

}  // namespace
}  // namespace tide::test

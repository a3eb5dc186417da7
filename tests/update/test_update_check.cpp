// The update check against a real HTTP server (and proxy) on 127.0.0.1: what
// it asks for, what it shows for each answer, and what the proxy receives.
#include "platform/Desktop.h"
#include "platform/core/LineEnd.h"
#include "support/MessageRecorder.h"
#include "support/RunTool.h"
#include "support/TestApp.h"
#include "support/WhenBoxShows.h"
#include "update/ScriptedHttpServer.h"
#include "update/UpdateCheck.h"
#include "update/UpdateCheckSocket.h"
#include "update/core/VersionFile.h"
#include "update/core/WebsiteURL.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace tide::test {
namespace {

// Expected texts write "|" for each line end. This swaps in kLineEnd so the same table matches the
// platform's line end. The argument is taken by value, so the caller's literal stays unchanged.
QString lines(QString text) { return text.replace(u'|', QString::fromLatin1(kLineEnd)); }

// Each test gets two loopback HTTP servers, one as the update site and one as the proxy. SetUp
// points the update site at the first, records every URL the app would open instead of opening it,
// and sets the preferences to the release channel with no proxy. TearDown restores the preferences
// as they were before SetUp.
class UpdateCheck : public ::testing::Test {
protected:
  void SetUp() override {
    app = testApp();
    ASSERT_NE(app, nullptr);
    // The copy is taken before any preference changes, so TearDown can put back whatever a test
    // changes.
    saved = prefs();
    ASSERT_TRUE(server.listening());
    ASSERT_TRUE(proxy.listening());
    // The site override is created only after both servers are known to listen, so server.origin()
    // names a live address.
    site.emplace(server.origin());
    desktop::Overrides o;
    // Opening a URL only records it and reports success, so the Visit Website path can be checked
    // without starting a browser.
    o.openUrl = [this](const QUrl& url) {
      opened << url.toString();
      return true;
    };
    browser.emplace(o);
    // The defaults: release channel, no proxy.
    prefs().Pref_UpdateCheckBeta = false;
    prefs().Pref_UseProxy = false;
    // The proxy address and port are set even though the proxy is off. Tests then only need to
    // switch Pref_UseProxy and, where needed, the credentials.
    prefs().Pref_ProxyIP = QStringLiteral("127.0.0.1");
    prefs().Pref_ProxyPort = proxy.port();
    prefs().Pref_UseProxyAuthentication = false;
    prefs().Pref_ProxyUsername.clear();
    prefs().Pref_ProxyPassword.clear();
    // By default the proxy answers with proxyBody, which is newer than the running 1.3.1.3.1.87. A
    // check routed through it therefore ends in the new-version box.
    proxy.script = [this](const ReceivedRequest&) { return httpAnswer(200, "OK", proxyBody); };
  }
  void TearDown() override {
    prefs() = saved;
    site.reset();
    browser.reset();
  }

  // Preferences are read and written through the test application object, so what a test sets here
  // is what the check reads.
  AppPrefs& prefs() { return *app; }
  // One check with the options the stored preferences give, as the start-up
  // and the Help menu start it.
  void startCheck(bool reportNewOnly) { AboutModule::CheckUpdate(reportNewOnly, UpdateCheckOptionsOf(prefs())); }

  // Waits, within a bound, for the latest check to end.
  static bool waitForCheck() {
    // A QPointer turns a socket that gets deleted during the wait into null, which ends the loop
    // instead of leaving a dangling pointer. The bound is 4000 waits of 5 ms, about 20 seconds.
    QPointer<UpdateCheckSocket> s = AboutModule::CurrentUpdateCheckSocket();
    for (int i = 0; i < 4000 && s && !s->IsDone(); ++i) QTest::qWait(5);
    return s && s->IsDone();
  }
  static bool waitForDeletion(const QPointer<UpdateCheckSocket>& s) {
    for (int i = 0; i < 4000 && s; ++i) {
      // Pending deleteLater requests are delivered explicitly, since waiting alone may not run
      // deferred deletions at this loop level.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTest::qWait(5);
    }
    return s.isNull();
  }

  TestApp* app = nullptr;
  AppPrefs saved;
  ScriptedHttpServer server;
  ScriptedHttpServer proxy;
  // The body the proxy's default script serves. Tests that change it before a check change what
  // arrives through the proxy.
  QByteArray proxyBody = "1.4.0.3.1.95";
  // These are optional so SetUp can create them after the servers listen, and TearDown can end
  // them explicitly.
  std::optional<AboutModule::ScopedUpdateSite> site;
  std::optional<desktop::ScopedOverrides> browser;
  // The URLs the app asked to open, in order. Each case clears it before checking.
  QStringList opened;
};

TEST_F(UpdateCheck, AnswersEachReplyAsTheUserExpects) {
  // Both bodies are the 12-byte version padded with spaces to exactly 4096 and 5000 bytes. The two
  // rows at the end of the table show that 4096 bytes are read and a larger file is ignored.
  const QByteArray padded4096 = "1.4.0.3.1.95" + QByteArray(4096 - 12, ' ');
  const QByteArray padded5000 = "1.4.0.3.1.95" + QByteArray(5000 - 12, ' ');
  // clang-format off
  // clang-format off
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    QByteArray extraHeaders;
    bool startUp = false;               // the start-up check reports only a newer version
    int press = 0;                      // 0 OK, 1 Visit Website
    const char* message = nullptr;      // nullptr: nothing shown
    const char* explanation = nullptr;  // "|" stands for the line end
    const char* opens = nullptr;        // appended to the site; nullptr: nothing opened
  };
  // Rows must set .message to this pointer and not to a copy of the text. The button check below
  // compares the pointers, not the characters.
  const char* newer = "A new version is available online.";
  // clang-format off
  const Case cases[] = {
      {.name = "not found", .status = 404, .body = "1.4.0.3.1.95"},
      {.name = "server error", .status = 500, .body = "1.4.0.3.1.95"},
      {.name = "redirect not followed", .status = 302, .body = "",
       .extraHeaders = "Location: /version/dev/Tidemarker.ver\r\n"},
      {.name = "same version, menu", .status = 200, .body = "1.3.1.3.1.87\r\n",
       .message = "Your version is up to date.", .explanation = "Version: 1.3.1 (Build 87)"},
      {.name = "same version, start-up", .status = 200, .body = "1.3.1.3.1.87\r\n", .startUp = true},
      {.name = "newer development release", .status = 200, .body = "1.4.0.2.1.95", .press = 1, .message = newer,
       .explanation = "Your version: 1.3.1 (Build 87)|New version: 1.4.0b1 (Build 95)", .opens = "#development"},
      {.name = "newer final release at start-up", .status = 200, .body = " \t1.4.0.3.1.95\n", .startUp = true,
       .press = 1, .message = newer, .explanation = "Your version: 1.3.1 (Build 87)|New version: 1.4.0 (Build 95)",
       .opens = "#Tidemarker"},
      {.name = "newer, OK pressed", .status = 200, .body = "1.4.0.0.2.95", .message = newer,
       .explanation = "Your version: 1.3.1 (Build 87)|New version: 1.4.0 Dev2 (Build 95)"},
      {.name = "older online, menu", .status = 200, .body = "1.3.0.3.1.80",
       .message = "Your version is newer than the online version.",
       .explanation = "Your version: 1.3.1 (Build 87)|Online version: 1.3.0 (Build 80)"},
      {.name = "older online, start-up", .status = 200, .body = "1.3.0.3.1.80", .startUp = true},
      {.name = "two parts", .status = 200, .body = "1.4"},
      {.name = "seven parts", .status = 200, .body = "1.3.1.3.1.87.0"},
      {.name = "empty", .status = 200, .body = ""},
      // Six parts that are not all plain decimal numbers are no version: the
      // check ends silently, also when the user asked for it.
      {.name = "letters in a part", .status = 200, .body = "1.x.0.3.1.95"},
      {.name = "captive portal page", .status = 200, .body = "2019 portal. Please. sign. in. now. thanks"},
      {.name = "number then letters", .status = 200, .body = "1.4.0.3.1.95abc"},
      {.name = "empty part", .status = 200, .body = "1.4..3.1.95"},
      {.name = "sign alone", .status = 200, .body = "1.4.0.3.-.95"},
      {.name = "fraction", .status = 200, .body = "1.4.0.3.1.9e5"},
      {.name = "line end inside", .status = 200, .body = "1.4.0.3\n.1.95"},
      {.name = "byte-order mark, same version", .status = 200, .body = "\xEF\xBB\xBF" "1.3.1.3.1.87\r\n",
       .message = "Your version is up to date.", .explanation = "Version: 1.3.1 (Build 87)"},
      {.name = "byte-order mark, newer", .status = 200, .body = "\xEF\xBB\xBF" "1.4.0.3.1.95", .startUp = true,
       .message = newer, .explanation = "Your version: 1.3.1 (Build 87)|New version: 1.4.0 (Build 95)"},
      {.name = "blanks around the parts", .status = 200, .body = " 1 . 4 .\t0. 3. 1. 95 \r\n", .startUp = true,
       .message = newer, .explanation = "Your version: 1.3.1 (Build 87)|New version: 1.4.0 (Build 95)"},
      {.name = "negative part", .status = 200, .body = "-1.4.0.3.1.95",
       .message = "Your version is newer than the online version.",
       .explanation = "Your version: 1.3.1 (Build 87)|Online version: -1.4.0 (Build 95)"},
      {.name = "numbers too large saturate", .status = 200, .body = "99999999999999999999.0.0.3.1.1", .startUp = true,
       .message = newer,
       .explanation = "Your version: 1.3.1 (Build 87)|New version: 9223372036854775807.0.0 (Build 1)"},
      {.name = "4 KiB is read", .status = 200, .body = padded4096, .startUp = true, .message = newer,
       .explanation = "Your version: 1.3.1 (Build 87)|New version: 1.4.0 (Build 95)"},
      {.name = "larger than 4 KiB is ignored", .status = 200, .body = padded5000, .startUp = true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request log and the opened URLs persist across rows, so each row starts from empty.
    server.requests.clear();
    opened.clear();
    // The script keeps a reference to the row. That holds because the row outlives the whole
    // iteration in which the check runs.
    server.script = [&c](const ReceivedRequest&) {
      // Only the status code and body matter here. The reason phrase for codes other than 200 is
      // an arbitrary word.
      return httpAnswer(c.status, c.status == 200 ? "OK" : "Other", c.body, c.extraHeaders);
    };
    MessageRecorder boxes;
    // The recorder answers the box with the row's button index: 0 presses OK and 1 presses Visit
    // Website.
    boxes.answers = {c.press};
    // Rows marked for start-up expect silence for equal or older versions. The Help menu path
    // reports every version it can read.
    if (c.startUp)
      startCheck(true);
    else
      EXPECT_TRUE(app->HelpCheckforUpdate_Action());
    // The wait is asserted, because checking requests and boxes of a check that has not ended
    // would read partial state and spill into the next row.
    ASSERT_TRUE(waitForCheck());

    ASSERT_EQ(server.requests.size(), 1u);  // a redirection is not followed
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, "/version/Tidemarker.ver");
    // With the proxy off, no credentials of any kind may reach the web server.
    EXPECT_TRUE(server.requests[0].values("Proxy-Authorization").isEmpty());
    if (!c.message) {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      const MessageRequest& box = boxes.shown[0];
      EXPECT_EQ(box.title, "Tidemarker");
      EXPECT_EQ(box.icon, MessageIcon::Note);
      EXPECT_EQ(box.text, c.message);
      EXPECT_EQ(box.explanation, lines(c.explanation));
      // A newer version offers Visit Website as a second button. Every other message offers only
      // OK.
      const QStringList buttons = c.message == newer ? QStringList{"OK", "Visit Website"} : QStringList{"OK"};
      EXPECT_EQ(box.buttons, buttons);
      // OK, at index 0, is the default, so Enter never opens the website.
      EXPECT_EQ(box.defaultButton, 0);
    }
    // Only rows that press Visit Website on a newer version expect a URL: the server origin plus a
    // fragment. A "b" stage, for example, expects origin + "#development".
    const QStringList expectOpened = c.opens ? QStringList{server.origin() + c.opens} : QStringList{};
    EXPECT_EQ(opened, expectOpened);
  }
}

TEST_F(UpdateCheck, DevelopmentChannelAsksForTheDevelopmentFile) {
  const struct {
    bool beta;
    const char* path;
  } cases[] = {{true, "/version/dev/Tidemarker.ver"}, {false, "/version/Tidemarker.ver"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    server.requests.clear();
    prefs().Pref_UpdateCheckBeta = c.beta;
    // A recorder is in place so any box the check shows is answered at once instead of blocking
    // the wait.
    MessageRecorder boxes;
    startCheck(false);
    ASSERT_TRUE(waitForCheck());
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].target, c.path);
  }
}

TEST_F(UpdateCheck, ProxyReceivesTheRequestAndTheCredentials) {
  // 70 + 1 + 70 bytes make 141. This shows that credentials longer than 100 bytes together reach
  // the proxy whole, with no truncation.
  const QString longUser(70, u'u');
  const QByteArray longPassword(70, 'p');
  const struct {
    const char* name;
    bool auth = false;
    QString user;
    QByteArray password;
    QByteArray header;  // empty: no Proxy-Authorization
  } cases[] = {
      {.name = "no authentication", .user = "alice", .password = "s3cret"},
      {.name = "authentication",
       .auth = true,
       .user = "alice",
       .password = "s3cret",
       .header = "Basic YWxpY2U6czNjcmV0"},
      {.name = "empty user and password", .auth = true, .user = "", .password = "", .header = "Basic Og=="},
      {.name = "non-ASCII user",
       .auth = true,
       .user = QString::fromUtf8("j\xC3\xBCrg"),
       .password = "pw",
       .header = "Basic asO8cmc6cHc="},
      {.name = "beyond Latin-1",
       .auth = true,
       .user = QString::fromUtf8("j\xC3\xBCrgen"),
       .password = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\xE2\x82\xAC",
       .header = "Basic asO8cmdlbjrQv9Cw0YDQvtC70Yzigqw="},
      {.name = "over 100 bytes together",
       .auth = true,
       .user = longUser,
       .password = longPassword,
       .header = "Basic " + (longUser.toLatin1() + ':' + longPassword).toBase64()},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proxy.requests.clear();
    server.requests.clear();
    // The credentials are set even in the first row. There authentication is off, so they must not
    // be sent at all.
    prefs().Pref_UseProxy = true;
    prefs().Pref_UseProxyAuthentication = c.auth;
    prefs().Pref_ProxyUsername = c.user;
    prefs().Pref_ProxyPassword = c.password;
    MessageRecorder boxes;
    startCheck(false);
    ASSERT_TRUE(waitForCheck());

    // With a proxy the web server is never contacted directly. The proxy receives the absolute
    // URL, origin plus path, as its request target.
    EXPECT_TRUE(server.requests.empty());
    ASSERT_EQ(proxy.requests.size(), 1u);
    EXPECT_EQ(proxy.requests[0].method, "GET");
    EXPECT_EQ(proxy.requests[0].target, server.origin().toLatin1() + "/version/Tidemarker.ver");
    const QList<QByteArray> sent = proxy.requests[0].values("Proxy-Authorization");
    // The header must appear exactly once with the expected value, or not at all when none is
    // expected.
    EXPECT_EQ(sent, c.header.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{c.header});
    // The proxy's answer is the one the user is told about.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "A new version is available online.");
  }

  // Switched off again: straight to the server, nothing for a proxy.
  proxy.requests.clear();
  server.requests.clear();
  // With the proxy off, the answer comes from the server, so it is the server's script that
  // decides the outcome.
  server.script = [](const ReceivedRequest&) { return httpAnswer(200, "OK", "1.3.1.3.1.87"); };
  prefs().Pref_UseProxy = false;
  MessageRecorder boxes;
  startCheck(false);
  ASSERT_TRUE(waitForCheck());
  EXPECT_TRUE(proxy.requests.empty());
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].target, "/version/Tidemarker.ver");
  EXPECT_TRUE(server.requests[0].values("Proxy-Authorization").isEmpty());
}

TEST_F(UpdateCheck, ProxyThatRefusesTheCredentialsEndsTheCheckSilently) {
  prefs().Pref_UseProxy = true;
  prefs().Pref_UseProxyAuthentication = true;
  prefs().Pref_ProxyUsername = QStringLiteral("alice");
  prefs().Pref_ProxyPassword = "wrong";
  // The proxy refuses every request with 407 and offers Basic authentication again.
  proxy.script = [](const ReceivedRequest&) {
    return httpAnswer(407, "Proxy Authentication Required", "1.4.0.3.1.95",
                      "Proxy-Authenticate: Basic realm=\"tide\"\r\n");
  };
  MessageRecorder boxes;
  startCheck(false);
  ASSERT_TRUE(waitForCheck());
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(server.requests.empty());
  ASSERT_EQ(proxy.requests.size(), 1u);  // asked once, not again with other credentials
  EXPECT_EQ(proxy.requests[0].values("Proxy-Authorization"), QList<QByteArray>{"Basic YWxpY2U6d3Jvbmc="});
}

// A certificate for 127.0.0.1 made for this run, trusted by the process while it lives.
class TrustedLoopbackCertificate {
public:
  // Runs the openssl tool to make a throwaway P-256 key and a self-signed certificate, valid for
  // two days, for 127.0.0.1. The IP entry in subjectAltName lets hostname checks for the address
  // pass. If the tool or either file fails, made stays false and nothing global changes.
  TrustedLoopbackCertificate() {
    QString out;
    const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
    made =
        runTool(QStandardPaths::findExecutable("openssl"),
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                 "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                &out);
    if (!made) return;
    QFile certFile(cert), keyFile(key);
    made = certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly);
    if (!made) return;
    const QSslCertificate certificate(certFile.readAll());
    // The server side starts from the default configuration and adds this certificate and key.
    // ScriptedHttpServer uses it for HTTPS.
    server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(certificate);
    server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The old default is saved before the trusting one replaces it, so the destructor can put it
    // back. Adding the certificate as a CA makes every client socket in the process accept the
    // test server.
    previousDefault = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = previousDefault;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
  }
  ~TrustedLoopbackCertificate() {
    // made is true only once the constructor has passed all its early returns and replaced the
    // default, so there is nothing to undo otherwise.
    if (made) QSslConfiguration::setDefaultConfiguration(previousDefault);
  }
  // Holds the key and certificate files. The directory and its contents go away with the object.
  QTemporaryDir dir;
  bool made = false;
  QSslConfiguration server;
  QSslConfiguration previousDefault;
};

TEST_F(UpdateCheck, HttpsTunnelCarriesTheCredentialsAsUtf8OnlyToTheProxy) {
  ASSERT_TRUE(QSslSocket::supportsSsl());
  TrustedLoopbackCertificate tls;
  ASSERT_TRUE(tls.made);
  ScriptedHttpServer httpsServer(&tls.server);
  ASSERT_TRUE(httpsServer.listening());
  httpsServer.script = [](const ReceivedRequest&) { return httpAnswer(200, "OK", "1.4.0.3.1.95"); };
  // For this test only, the update site becomes the HTTPS server, which hides the fixture's plain
  // HTTP site while httpsSite lives.
  const AboutModule::ScopedUpdateSite httpsSite(httpsServer.origin("https"));
  const struct {
    const char* name;
    QString user;
    QByteArray password;
    QByteArray header;
    bool accepted = false;  // the proxy opens the tunnel; otherwise it keeps challenging
  } cases[] = {
      {.name = "ASCII", .user = "alice", .password = "s3cret", .header = "Basic YWxpY2U6czNjcmV0", .accepted = true},
      // UTF-8 of "jürgen:пароль€", never Latin-1 with "?" in place of what it cannot hold.
      {.name = "beyond Latin-1",
       .user = QString::fromUtf8("j\xC3\xBCrgen"),
       .password = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\xE2\x82\xAC",
       .header = "Basic asO8cmdlbjrQv9Cw0YDQvtC70Yzigqw=",
       .accepted = true},
      {.name = "refused", .user = "alice", .password = "wrong", .header = "Basic YWxpY2U6d3Jvbmc="},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    proxy.requests.clear();
    httpsServer.requests.clear();
    prefs().Pref_UseProxy = true;
    prefs().Pref_UseProxyAuthentication = true;
    prefs().Pref_ProxyUsername = c.user;
    prefs().Pref_ProxyPassword = c.password;
    // Challenges a tunnel without the right credentials; opens it once they are right.
    proxy.script = [&](const ReceivedRequest& r) {
      ScriptedAnswer a;
      if (c.accepted && r.values("Proxy-Authorization") == QList<QByteArray>{c.header}) {
        a.tunnelTo = httpsServer.port();
        return a;
      }
      a.bytes =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"tide\"\r\n"
          "Content-Length: 0\r\nProxy-Connection: keep-alive\r\n\r\n";
      a.keepOpen = true;
      return a;
    };
    MessageRecorder boxes;
    startCheck(false);
    ASSERT_TRUE(waitForCheck());

    // An HTTPS check through a proxy must use CONNECT to host:port for each request. It must never
    // send the GET in the clear to the proxy.
    ASSERT_FALSE(proxy.requests.empty());
    for (const ReceivedRequest& r : proxy.requests) {
      EXPECT_EQ(r.method, "CONNECT");
      EXPECT_EQ(r.target, "127.0.0.1:" + QByteArray::number(httpsServer.port()));
      EXPECT_EQ(r.values("Proxy-Authorization"), QList<QByteArray>{c.header});
    }
    if (!c.accepted) {
      // Refused credentials end the check without a word.
      EXPECT_TRUE(httpsServer.requests.empty());
      EXPECT_TRUE(boxes.shown.empty());
      continue;
    }
    // Through the tunnel the web server gets the request, but never the proxy's password.
    ASSERT_EQ(httpsServer.requests.size(), 1u);
    EXPECT_EQ(httpsServer.requests[0].target, "/version/Tidemarker.ver");
    // Inside the tunnel only the web server's request travels. The proxy credentials were used up
    // on the CONNECT.
    EXPECT_TRUE(httpsServer.requests[0].values("Proxy-Authorization").isEmpty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "A new version is available online.");
  }
}

TEST_F(UpdateCheck, ReplyCutShortIsAFailedCheck) {
  const struct {
    const char* name;
    QByteArray bytes;  // all the server sends before it closes
    bool complete;
  } cases[] = {
      {"fewer bytes than announced", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n1.4.0.3.1.9", false},
      {"a whole version, still short", "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n1.4.0.3.1.95\r\n", false},
      {"chunks without the last one", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\ne\r\n1.4.0.3.1.95\r\n\r\n",
       false},
      {"ended by closing, as announced", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n1.4.0.3.1.95\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script = [&c](const ReceivedRequest&) {
      ScriptedAnswer a;
      a.bytes = c.bytes;
      return a;
    };
    MessageRecorder boxes;
    EXPECT_TRUE(app->HelpCheckforUpdate_Action());
    ASSERT_TRUE(waitForCheck());
    // An incomplete reply shows no box even from the Help menu, where a readable result always
    // shows one.
    if (!c.complete) {
      EXPECT_TRUE(boxes.shown.empty());
      continue;
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].explanation, lines("Your version: 1.3.1 (Build 87)|New version: 1.4.0 (Build 95)"));
  }
}

TEST_F(UpdateCheck, TimeLimitBoundsTheWholeCheck) {
  // A 4012-byte body, the version followed by 4000 spaces. Sent slowly it lasts well past the
  // limit, and the head announces its exact length.
  const QByteArray body = "1.4.0.3.1.95" + QByteArray(4000, ' ');
  const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
  const struct {
    const char* name;
    QByteArray bytes;    // sent at once
    QByteArray trickle;  // then one byte at a time, for far longer than the limit
    bool hold;           // nothing at all
  } cases[] = {
      {"body trickles", head, body, false},
      {"headers trickle", {}, head + body, false},
      {"no answer", {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // tricklesCut counts trickling answers that ended because the client closed. It is reset so
    // each row counts only its own.
    server.tricklesCut = 0;
    server.script = [&c](const ReceivedRequest&) {
      ScriptedAnswer a;
      a.bytes = c.bytes;
      a.trickle = c.trickle;
      a.hold = c.hold;
      return a;
    };
    MessageRecorder boxes;
    // The socket is used directly, without AboutModule, so the test can set a short time limit and
    // leave the preferences out of it.
    UpdateCheckSocket check;
    check.SetNoProxy();
    // Far shorter than the trickle: the check must give up while bytes still arrive.
    check.SetTimeLimit(std::chrono::milliseconds(300));
    check.CheckUpdate(false, false);
    // The wait bound of about 20 seconds is far above the 300 ms limit, so passing shows the limit
    // ended the check and not the loop.
    for (int i = 0; i < 4000 && !check.IsDone(); ++i) QTest::qWait(5);
    ASSERT_TRUE(check.IsDone());
    EXPECT_TRUE(boxes.shown.empty());
    if (!c.trickle.isEmpty()) {
      // The server saw the check hang up on it, not the other way round.
      for (int i = 0; i < 4000 && server.tricklesCut == 0; ++i) QTest::qWait(5);
      EXPECT_EQ(server.tricklesCut, 1);
    }
  }
}

// Lines of a label's text that break at its width although they were not broken in the text.
int extraLineBreaks(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  const int width = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
  const int wrapped = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label->text()).height();
  const int whole = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text()).height();
  return (wrapped - whole) / metrics.lineSpacing();
}

// Escape and the window's close button must both close the box as OK would: the box disappears and
// no website opens. The explanation's longest line must also fit without wrapping.
TEST_F(UpdateCheck, DialogsKeepEachLineWholeAndCloseAsOK) {
  enum class Close { Escape, CloseButton };
  const struct {
    const char* name;
    QByteArray body;
    const char* longestLine;
    Close close;
  } cases[] = {
      {"development version, Escape", "1.4.0.0.3.95", "New version: 1.4.0 Dev3 (Build 95)", Close::Escape},
      {"development version, close button", "1.4.0.0.3.95", "New version: 1.4.0 Dev3 (Build 95)", Close::CloseButton},
      {"beta, Escape", "1.14.10.2.12.1095", "New version: 1.14.10b12 (Build 1095)", Close::Escape},
      {"older online, close button", "1.3.0.0.12.80", "Online version: 1.3.0 Dev12 (Build 80)", Close::CloseButton},
      {"up to date, Escape", "1.3.1.3.1.87", "Version: 1.3.1 (Build 87)", Close::Escape},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    server.script = [&c](const ReceivedRequest&) { return httpAnswer(200, "OK", c.body); };
    QString explanation;
    int brokenLines = -1;
    bool closed = false;
    WhenBoxShows user([&](QMessageBox* box) {
      // Qt names the message box's informative text label this way. Finding it lets the test
      // measure the very label the user sees.
      const auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
      if (info) {
        explanation = info->text();
        brokenLines = extraLineBreaks(info);
      }
      if (c.close == Close::Escape) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        // A close event sent to the native window follows the path of the title bar's close
        // button, not a call to close().
        QCloseEvent event;  // what the window's close button sends
        QCoreApplication::sendEvent(box->windowHandle(), &event);
      }
      // If the box is still visible, the close attempt failed. Pressing OK then ends the modal
      // box, so the test records the failure instead of hanging.
      closed = !box->isVisible();
      if (closed) return;
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "OK") b->click();  // lets the test go on
    });
    EXPECT_TRUE(app->HelpCheckforUpdate_Action());
    ASSERT_TRUE(waitForCheck());

    EXPECT_TRUE(explanation.contains(c.longestLine));
    EXPECT_EQ(brokenLines, 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(opened.isEmpty());  // as "OK": no website
  }
}

// The version line of the box is laid out whole for ordinary versions and
// for numbers up to the int64 limits, in the application's font and in one of
// another size (the widths' fractions differ); a line wider than half the
// test's screen wraps, but nothing of it is cut off.
TEST_F(UpdateCheck, VersionLinesAreLaidOutWholeInTheRealBox) {
  // The int64 limits as text, so the rows can build version files at both extremes.
  const QByteArray max = "9223372036854775807", min = "-9223372036854775808";
  const struct {
    QByteArray body;
    const char* line;  // the version line the box shows
    bool whole;        // false: wider than half the test's screen
  } cases[] = {
      {"1.4.0.0.12.95", "New version: 1.4.0 Dev12 (Build 95)", true},
      {"2.10.3.2.11.1234", "New version: 2.10.3b11 (Build 1234)", true},
      {"10.12.100.0.12.1234", "New version: 10.12.100 Dev12 (Build 1234)", true},
      {"1.4.0.0.3.95", "New version: 1.4.0 Dev3 (Build 95)", true},
      {max + ".0.0.3.1.1", "New version: 9223372036854775807.0.0 (Build 1)", true},
      {"1.4.0.0.12." + max, "New version: 1.4.0 Dev12 (Build 9223372036854775807)", true},
      {"1.3.0.0." + min + ".1", "Online version: 1.3.0 Dev-9223372036854775808 (Build 1)", true},
      {max + '.' + max + '.' + max + ".0." + max + '.' + max,
       "New version: 9223372036854775807.9223372036854775807.9223372036854775807 Dev9223372036854775807 (Build "
       "9223372036854775807)",
       false},
      {min + '.' + min + '.' + min + ".0." + min + '.' + min,
       "Online version: -9223372036854775808.-9223372036854775808.-9223372036854775808 Dev-9223372036854775808 "
       "(Build -9223372036854775808)",
       false},
  };
  const QFont appFont = QApplication::font();
  QFont other = appFont;
  // A 13-pixel font gives text widths with different fractional parts than the application font,
  // so a layout that fits only by rounding is caught.
  other.setPixelSize(13);
  for (const QFont& font : {appFont, other}) {
    QApplication::setFont(font);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.body.toStdString() + " in " + font.toString().toStdString());
      server.script = [&c](const ReceivedRequest&) { return httpAnswer(200, "OK", c.body); };
      QString explanation;
      int brokenLines = -1;
      // cutOff starts true, so a box without the informative label fails instead of passing
      // unmeasured.
      bool cutOff = true;
      WhenBoxShows user([&](QMessageBox* box) {
        if (const auto* info = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
          explanation = info->text();
          brokenLines = extraLineBreaks(info);
          const QRect room = info->contentsRect();
          const QRect laidOut = QFontMetrics(info->font())
                                    .boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, info->text());
          // Text counts as cut off when its wrapped layout is wider or taller than the label's
          // contents, or when the box is wider than the screen's available width.
          cutOff = laidOut.width() > room.width() || laidOut.height() > room.height() ||
                   box->width() > box->screen()->availableGeometry().width();
        }
        // Pressing the first button closes the box, whatever buttons it has.
        box->buttons().value(0)->click();
      });
      EXPECT_TRUE(app->HelpCheckforUpdate_Action());
      ASSERT_TRUE(waitForCheck());
      EXPECT_TRUE(explanation.endsWith(QLatin1String(c.line))) << explanation.toStdString();
      EXPECT_FALSE(cutOff);
      // Only rows marked whole must fit on one line. The extreme rows may wrap, but must still not
      // be cut off.
      if (c.whole) {
        EXPECT_EQ(brokenLines, 0);
      }
    }
  }
  // The application font is put back so later tests lay out text as usual.
  QApplication::setFont(appFont);
}

TEST_F(UpdateCheck, ProxyPortThatDoesNotFitEndsTheCheckSilently) {
  // Adding 65536 keeps the low 16 bits of the proxy's port. A port that is cut to 16 bits would
  // silently reach the real proxy, and the connection count below would show it.
  const int64_t wrapsToTheProxy = int64_t{proxy.port()} + 65536;
  for (int64_t port : {int64_t{0}, int64_t{-1}, wrapsToTheProxy, std::numeric_limits<int64_t>::max()}) {
    SCOPED_TRACE(port);
    prefs().Pref_UseProxy = true;
    prefs().Pref_ProxyPort = port;
    MessageRecorder boxes;
    startCheck(false);
    ASSERT_TRUE(waitForCheck());
    // Events still pending are handled, so a late connection attempt would be counted before the
    // zero checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(proxy.connections, 0);
    EXPECT_EQ(server.connections, 0);
  }
}

TEST_F(UpdateCheck, UsesTheOptionsInForceWhenItStarts) {
  // The check keeps its own copy: what the caller changes right after the
  // call (the preferences window's fields, say) does not reach it.
  prefs().Pref_UpdateCheckBeta = true;
  prefs().Pref_UseProxy = true;
  prefs().Pref_UseProxyAuthentication = true;
  prefs().Pref_ProxyUsername = QStringLiteral("alice");
  prefs().Pref_ProxyPassword = "s3cret";
  UpdateCheckOptions options = UpdateCheckOptionsOf(prefs());
  MessageRecorder boxes;
  AboutModule::CheckUpdate(false, options);
  // These changes after the call would send the request straight to the server on the release
  // path, or to port 1 with other credentials. The proxy must still get the dev path and the first
  // credentials.
  options.UpdateCheckBeta = false;
  options.UseProxy = false;
  options.ProxyPort = 1;
  options.ProxyUsername = QStringLiteral("mallory");
  options.ProxyPassword = "other";
  ASSERT_TRUE(waitForCheck());

  EXPECT_TRUE(server.requests.empty());
  ASSERT_EQ(proxy.requests.size(), 1u);
  EXPECT_EQ(proxy.requests[0].target, server.origin().toLatin1() + "/version/dev/Tidemarker.ver");
  EXPECT_EQ(proxy.requests[0].values("Proxy-Authorization"), QList<QByteArray>{"Basic YWxpY2U6czNjcmV0"});
}

TEST_F(UpdateCheck, NewerCheckReplacesOneStillWaiting) {
  // The first request is held unanswered; the second is answered at once.
  server.script = [this](const ReceivedRequest&) {
    // The request is already in the log when the script runs, so the first request sees a size of
    // 1 and is held without an answer.
    if (server.requests.size() == 1) {
      ScriptedAnswer held;
      held.hold = true;
      return held;
    }
    return httpAnswer(200, "OK", "1.3.1.3.1.87");
  };
  MessageRecorder boxes;
  startCheck(false);
  // The first socket is captured before the second start replaces it as the current one.
  QPointer<UpdateCheckSocket> first = AboutModule::CurrentUpdateCheckSocket();
  // The test waits until the first request has reached the server, so the replaced check is really
  // in flight.
  for (int i = 0; i < 4000 && server.requests.empty(); ++i) QTest::qWait(5);
  ASSERT_EQ(server.requests.size(), 1u);

  startCheck(false);
  ASSERT_TRUE(waitForCheck());
  EXPECT_TRUE(waitForDeletion(first));
  // The held request is answered only after the first check was deleted. Its newer version would
  // show the new-version box if anything still listened for it.
  server.answerHeld(0, httpAnswer(200, "OK", "1.4.0.3.1.95"));
  QCoreApplication::processEvents();

  ASSERT_EQ(boxes.shown.size(), 1u);  // only the newer check speaks
  EXPECT_EQ(boxes.shown[0].text, "Your version is up to date.");
}

TEST_F(UpdateCheck, ReplacedCheckLivesUntilItsDialogCloses) {
  server.script = [](const ReceivedRequest&) { return httpAnswer(200, "OK", "1.4.0.3.1.95"); };
  QPointer<UpdateCheckSocket> first;
  bool aliveWhileOpen = false;
  int shown = 0;
  std::optional<MessageService::ScopedResponder> answering;
  // While the first check's box is open, a second check runs to its end and deferred deletions are
  // forced. The first socket must survive all of this, because its box still uses it.
  answering.emplace([&](const MessageRequest&) {
    if (++shown == 1) {
      // A second check starts and ends while the first one's dialog is open.
      startCheck(false);
      EXPECT_TRUE(waitForCheck());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      aliveWhileOpen = !first.isNull();
    }
    // Each box is answered with index 0, as if OK were pressed.
    return 0;
  });
  startCheck(false);
  first = AboutModule::CurrentUpdateCheckSocket();
  for (int i = 0; i < 4000 && first && !first->IsDone(); ++i) QTest::qWait(5);
  // The responder is removed before the checks, so nothing after this line is answered by it.
  answering.reset();

  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(aliveWhileOpen);
  EXPECT_TRUE(waitForDeletion(first));  // and goes once it has closed
}

TEST(UpdateCheckSettings, VersionFileAddressesStartWithTheWebsite) {
  EXPECT_EQ(AboutModule::UpdateSiteURL(), QString::fromLatin1(WebsiteURL));
  // No trailing slash, so appending "/version/..." never produces a double slash.
  EXPECT_FALSE(AboutModule::UpdateSiteURL().endsWith(u'/'));
  EXPECT_EQ(AboutModule::VersionFileURL(false), QString::fromLatin1(WebsiteURL) + "/version/Tidemarker.ver");
  EXPECT_EQ(AboutModule::VersionFileURL(true), QString::fromLatin1(WebsiteURL) + "/version/dev/Tidemarker.ver");
}

}  // namespace
}  // namespace tide::test

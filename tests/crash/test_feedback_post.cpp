// The report's form post: the fields and their numbering, the cut of a long
// stack, the encoding of every value, and what counts as sent.
#include "FormServer.h"
#include "crash/core/SystemModule.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tide;
using tide::test::FormServer;

namespace {

// Numbered lines that share a prefix: lines(3, "a") gives a0, a1, a2, and a count of zero gives an
// empty list.
QStringList lines(int count, const QString& prefix) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << prefix + QString::number(i);
  return out;
}

// Points the post at a local server for the test's lifetime.
class LocalEndpoint : public SystemModule::ScopedFeedbackOverrides {
public:
  explicit LocalEndpoint(const QUrl& url, int stallMs = 0, int timeLimitMs = 0)
      : SystemModule::ScopedFeedbackOverrides({url.toString(), stallMs, timeLimitMs}) {}
};

// The reply page of an accepted post. Its title equals the value sent in the form's title field,
// and a reply without that title is not taken as sent.
const QByteArray kAccepted =
    QByteArrayLiteral("<html><title>Tidemarker - Feeback submitted successfully</title></html>");

}  // namespace

TEST(FeedbackPost, FieldsAreNumberedAcrossTheListsAndALongStackIsCut) {
  struct Case {
    int first, second = 0, third = 0;
    QStringList names;  // the numbered field names, in order
  };
  // Expands inclusive runs into zero-padded three-digit names. {{0, 1}} gives 000 and 001, while
  // 1009 keeps all four digits because the width is only a minimum.
  auto numbers = [](std::initializer_list<std::pair<int, int>> runs) {
    QStringList out;
    for (auto [from, to] : runs)
      for (int i = from; i <= to; ++i) out << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    return out;
  };
  // The numbers run across the three lists in turn, and only the third list is cut. Past 201 lines
  // it keeps its first 101 and its last 100, and the numbers of the dropped lines are skipped.
  // With 2 + 8 lines before a third list of 1000, its lines take 010-110 and 910-1009.
  const Case cases[] = {
      {.first = 0},
      {.first = 0, .second = 2, .names = numbers({{0, 1}})},
      {.first = 2, .second = 3, .third = 4, .names = numbers({{0, 8}})},
      {.first = 3, .second = 1, .names = numbers({{0, 3}})},
      {.first = 0, .third = 201, .names = numbers({{0, 200}})},
      {.first = 0, .third = 202, .names = numbers({{0, 100}, {102, 201}})},
      {.first = 2, .second = 8, .third = 1000, .names = numbers({{0, 9}, {10, 110}, {910, 1009}})},
  };
  for (const Case& c : cases) {
    const auto fields = SystemModule::FeedbackFields(QStringLiteral("Crash Report"), lines(c.first, "a"),
                                                     lines(c.second, "b"), lines(c.third, "c"));
    // The six fixed fields come first, so a shorter result would make the indexing below run past
    // the end.
    ASSERT_GE(fields.size(), 6);
    const QStringList fixed{"recipient", "subject", "email", "realname", "title", "sort"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i].first, fixed[i]);
    EXPECT_EQ(fields[1].second, QStringLiteral("Crash Report"));
    EXPECT_EQ(fields[0].second, SystemModule::FeedbackRecipient());
    EXPECT_EQ(fields[2].second, SystemModule::FeedbackRecipient());
    EXPECT_EQ(fields[3].second, QStringLiteral("Tidemarker Feedback"));
    EXPECT_EQ(fields[4].second, QStringLiteral("Tidemarker - Feeback submitted successfully"));
    EXPECT_EQ(fields[5].second, QStringLiteral("alphabetic"));
    QStringList names;
    for (qsizetype i = 6; i < fields.size(); ++i) names << fields[i].first;
    EXPECT_EQ(names, c.names) << c.first << "/" << c.second << "/" << c.third;
  }
  // Values: each line and one blank, taken by its own position in its list.
  const auto fields = SystemModule::FeedbackFields(QStringLiteral("S"), {"x", ""}, {"y"}, lines(202, "c"));
  // Each value is its line followed by one space, so an empty line becomes a single space. With 2
  // + 1 lines ahead of it, line i of the third list is field 9 + i and is named 3 + i. Out of 202
  // lines, c101 is the one dropped, so c102 sits at field 9 + 101 but keeps the name 105.
  EXPECT_EQ(fields[6].second, QStringLiteral("x "));
  EXPECT_EQ(fields[7].second, QStringLiteral(" "));
  EXPECT_EQ(fields[8].second, QStringLiteral("y "));
  EXPECT_EQ(fields[9 + 100].second, QStringLiteral("c100 "));
  EXPECT_EQ(fields[9 + 101], std::make_pair(QStringLiteral("105"), QStringLiteral("c102 ")));
  EXPECT_EQ(fields.last(), std::make_pair(QStringLiteral("204"), QStringLiteral("c201 ")));
}

TEST(FeedbackPost, EveryValueArrivesUnchanged) {
  FormServer server;
  server.page = kAccepted;
  LocalEndpoint endpoint(server.url());
  // Each value holds a character that form encoding gives a meaning to (plus, ampersand, equals,
  // percent), line ends, or non-ASCII text. After the server decodes the body, every value must
  // match what FeedbackFields builds.
  const QStringList awkward{QStringLiteral("a+b c"), QStringLiteral("x&y=z"), QStringLiteral("line one\r\nline two\n"),
                            QStringLiteral("Grüße 日本 %20 %"), QStringLiteral("mail+tag@example.org")};
  QString reply;
  FormPostClient client;
  // The subject carries & and + too, so the fixed fields go through the same encoding and decoding
  // as the lines.
  EXPECT_TRUE(SystemModule::SendFeedback(QStringLiteral("Crash & Report+"), awkward, {}, {}, reply, &client));
  EXPECT_EQ(reply, QString::fromUtf8(kAccepted));
  EXPECT_EQ(client.httpStatusCode(), 200);
  ASSERT_EQ(server.requests.size(), 1);
  const FormServer::Request& r = server.requests[0];
  EXPECT_TRUE(r.head.startsWith("POST /cgi-sys/FormMail.cgi ")) << r.head.constData();
  // Header names may come in any letter case, hence the lowering before the match.
  EXPECT_TRUE(r.head.toLower().contains("content-type: application/x-www-form-urlencoded")) << r.head.constData();
  const auto expected = SystemModule::FeedbackFields(QStringLiteral("Crash & Report+"), awkward, {}, {});
  EXPECT_EQ(FormServer::fields(r.body), expected);
  // The plus stays a plus instead of becoming a space, and the trailing space added to every value
  // survives.
  EXPECT_EQ(FormServer::fields(r.body)[6].second, QStringLiteral("a+b c "));
}

TEST(FeedbackPost, OnlyAnAcceptedRequestWithTheTitleCountsAsSent) {
  struct Case {
    int status;
    QByteArray page;
    bool sent;
  };
  // A post counts as sent only with a success status and the accepted title in the reply. The
  // reply body is handed back whatever the status, and each case makes exactly one request.
  const Case cases[] = {
      {200, kAccepted, true},
      {201, kAccepted, true},
      {200, QByteArrayLiteral("<html>Please fill in the form</html>"), false},
      {500, kAccepted, false},  // an error page that echoes the form's title
      {302, kAccepted, false},  // redirects are not followed
      {404, QByteArray(), false},
  };
  for (const Case& c : cases) {
    FormServer server;
    server.status = c.status;
    server.page = c.page;
    LocalEndpoint endpoint(server.url());
    QString reply;
    FormPostClient client;
    EXPECT_EQ(SystemModule::SendFeedback(QStringLiteral("Crash Report"), {"a"}, {"b"}, {"c"}, reply, &client), c.sent)
        << c.status;
    EXPECT_EQ(client.httpStatusCode(), c.status);
    EXPECT_EQ(reply, QString::fromUtf8(c.page)) << c.status;
    EXPECT_EQ(server.requests.size(), 1) << c.status;
  }
}

TEST(FeedbackPost, AnUnreachableOrStalledEndpointFailsWhileTheLoopRuns) {
  {
    // Nobody listens on the port of a server that has gone.
    QUrl gone;
    {
      // The server is destroyed at the end of this block, so its port is left with no listener.
      FormServer server;
      gone = server.url();
    }
    LocalEndpoint endpoint(gone);
    // A failed post clears the reply that was in the variable before the call.
    QString reply = QStringLiteral("old");
    FormPostClient client;
    EXPECT_FALSE(SystemModule::SendFeedback(QStringLiteral("Crash Report"), {}, {}, {}, reply, &client));
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_NE(client.errorCode(), 0);
    // No answer arrived, so no HTTP status is recorded, only a transport error.
    EXPECT_EQ(client.httpStatusCode(), 0);
  }
  FormServer server;
  // The server takes the request and then never answers, so the 300 ms stall time-out is what ends
  // the post.
  server.stall = true;
  LocalEndpoint endpoint(server.url(), 300);
  // Events keep flowing while the post waits.
  int ticks = 0;
  // A 10 ms timer that only counts its firings; any count above zero shows the wait ran the event
  // loop instead of blocking it.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  QString reply;
  FormPostClient client;
  EXPECT_FALSE(SystemModule::SendFeedback(QStringLiteral("Crash Report"), {"a"}, {}, {}, reply, &client));
  // The request did reach the server; the failure comes from the missing answer and not from the
  // connection.
  EXPECT_EQ(server.requests.size(), 1);
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(reply.isEmpty());
  EXPECT_NE(client.errorCode(), 0);
  EXPECT_EQ(SystemModule::FeedbackStallMilliseconds(), 300);
}

// A server that answers a byte now and then never lets the stall time-out
// expire: the limit on the whole post ends it, while the bytes still come.
TEST(FeedbackPost, ATricklingEndpointIsCutAtTheTimeLimit) {
  FormServer server;
  server.trickle = true;
  server.page = kAccepted;  // a whole answer would count as sent
  // No stall override is given here; the 300 ms limit on the whole post is what cuts it off.
  LocalEndpoint endpoint(server.url(), 0, 300);
  QString reply;
  FormPostClient client;
  EXPECT_FALSE(SystemModule::SendFeedback(QStringLiteral("Crash Report"), {"a"}, {}, {}, reply, &client));
  EXPECT_EQ(server.requests.size(), 1);
  EXPECT_NE(client.errorCode(), 0);
  // The client's hang-up reaches the server after SendFeedback has returned. This loop waits up to
  // 2000 × 5 ms for it while running events, and exactly one hang-up is expected.
  for (int i = 0; i < 2000 && server.hungUp == 0; ++i) QTest::qWait(5);
  EXPECT_EQ(server.hungUp, 1);
}

TEST(FeedbackPost, BuildSettingsAreSecureByDefault) {
  // Overrides made from a default FeedbackOverrides leave the build's own settings in force, which
  // the getters below report.
  const SystemModule::ScopedFeedbackOverrides none{SystemModule::FeedbackOverrides{}};
  EXPECT_EQ(QUrl(SystemModule::FeedbackFormURL()).scheme(), QStringLiteral("https"));
  EXPECT_EQ(QUrl(SystemModule::FeedbackFormURL()).path(), QStringLiteral("/cgi-sys/FormMail.cgi"));
  EXPECT_EQ(SystemModule::FeedbackStallMilliseconds(), 10000);
  EXPECT_EQ(SystemModule::FeedbackTimeLimitMilliseconds(), 30000);
}

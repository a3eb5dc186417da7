// The crash window: a failure thrown in a slot or in a worker reaches it
// through the application, with the system lines and the stack of the throw;
// its design, its send options, its OK and close buttons, and the send with
// the clipboard offer when the post fails.
#include "FormServer.h"
#include "app/App.h"
#include "crash/CrashHandler.h"
#include "crash/core/CrashReport.h"
#include "crash/core/SystemModule.h"
#include "crash/winErr.h"
#include "platform/core/LineEnd.h"
#include "run/FakeRunView.h"
#include "run/RunController.h"
#include "support/MessageRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace tide;
using tide::test::FormServer;
using tide::test::MessageRecorder;

// Exported, so the report can name it.
[[gnu::noinline]] void tideCrashTestThrowingSlot() { throw std::runtime_error("thrown in a slot"); }

namespace {

const QByteArray kAccepted = QByteArrayLiteral("<p>Tidemarker - Feeback submitted successfully</p>");

class CrashWindow : public ::testing::Test {
protected:
  ~CrashWindow() override { delete winErr::existing(); }

  // Runs `inside` once the crash window is up (modal), from its own event loop.
  void whenShown(std::function<void(winErr*)> inside) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, inside] {
      winErr* w = winErr::existing();
      if (!w || !w->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      ++shown;
      inside(w);
    });
    poll->start(5);
  }
  // Lets the event loop run until `done` holds, at most a bounded number of rounds.
  static void runUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(5);
  }
  void useEndpoint(const QUrl& url, int stallMs = 0, int timeLimitMs = 0) {
    // The fixture puts back what was there before it, whatever the test set since.
    SystemModule::setFeedbackOverrides({url.toString(), stallMs, timeLimitMs});
  }
  // Shows a report of two system lines and a short stack, and runs `inside` on the window.
  void showReport(std::function<void(winErr*)> inside) {
    whenShown(std::move(inside));
    winErr::instance()->ShowError({QStringLiteral("Date: 2024-01-02 03:04:05"), QString()},
                                  {QStringLiteral("Call Stack:"), QStringLiteral("Sub A.b()")});
  }

  int quits = 0;
  int shown = 0;

private:
  crash::ScopedQuitRequest mQuitRequest{[this] { ++quits; }};
  SystemModule::ScopedFeedbackOverrides mEndpoint{SystemModule::FeedbackOverrides{}};
};

QStringList reportLines(winErr* w) { return w->txtReport()->toPlainText().split(QString::fromLatin1(kLineEnd)); }

}  // namespace

TEST_F(CrashWindow, AFailureInASlotEndsInTheReportAndAQuit) {
  QStringList lines;
  QString title;
  whenShown([&](winErr* w) {
    lines = reportLines(w);
    title = w->windowTitle();
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->mSystemInfo + w->mCallStack, lines);
    w->close();
  });
  QTimer::singleShot(0, qApp, [] { tideCrashTestThrowingSlot(); });
  runUntil([&] { return quits > 0; });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(title, QStringLiteral("Tidemarker - Exception"));

  const std::optional<QString> id = CrashReport::SystemId();
  const int stackStart = id ? 9 : 8;
  ASSERT_GT(lines.size(), stackStart) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                  .match(lines[0])
                  .hasMatch())
      << lines[0].toStdString();
  EXPECT_EQ(lines[1], QStringLiteral("Exception Type: std::runtime_error"));
  EXPECT_EQ(lines[2], QStringLiteral("OS: ") + SystemModule::SystemVersion());
  EXPECT_EQ(lines[3], QStringLiteral("App Name: Tidemarker"));
  EXPECT_EQ(lines[4], QStringLiteral("App Version: 1.3.1 (Build 87), 64-bit"));
  EXPECT_EQ(lines[5], QStringLiteral("App Build Date: ") + tide::App()->BuildDate().sqlDateTime());
  if (id) {
    EXPECT_EQ(lines[6], QStringLiteral("System ID: ") + *id);
  }
  EXPECT_EQ(lines[stackStart - 2], QString());
  EXPECT_EQ(lines[stackStart - 1], QStringLiteral("Call Stack:"));
  // The stack starts where the exception was thrown and passes the application's event filter.
  EXPECT_EQ(lines[stackStart], QStringLiteral("Function tideCrashTestThrowingSlot() as ?"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Function tide.App.notify( QObject*, QEvent* ) as ?")))
      << lines.join(u'\n').toStdString();
  EXPECT_FALSE(lines.last().isEmpty());
}

TEST_F(CrashWindow, TheHandlerSaysNotHandledAndDropsASecondFailureWhileOpen) {
  bool stillOpen = false;
  int quitsWhileOpen = -1;
  whenShown([&](winErr* w) {
    // Another failure while the window is open: no second window, no quit.
    QTimer::singleShot(0, qApp, [] { throw std::logic_error("second"); });
    QTest::qWait(20);
    stillOpen = w->isVisible();
    quitsWhileOpen = quits;
    w->close();
  });
  std::exception_ptr e;
  try {
    throw std::out_of_range("first");
  } catch (...) {
    e = std::current_exception();
  }
  EXPECT_FALSE(tide::App()->Event_UnhandledException(e));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(quitsWhileOpen, 0);
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(crash::Handling());
  EXPECT_TRUE(
      winErr::existing()->txtReport()->toPlainText().contains(QStringLiteral("Exception Type: std::out_of_range")));
}

TEST_F(CrashWindow, AWorkerFailureReachesTheWindowThroughTheRunTimer) {
  AppPrefs prefs;
  tide::test::FakeRunView view;
  RunState state;
  QTimer timer;
  RunController ctl(view, prefs, state, &timer);
  view.currentState = [&] { return state.state(); };
  QObject::connect(&ctl, &RunController::addReaderRequested,
                   [&](const WalkFilters&) { state.startReader([](RunState&) { tideCrashTestThrowingSlot(); }); });
  QStringList lines;
  whenShown([&](winErr* w) {
    lines = reportLines(w);
    w->close();
  });
  state.setState(StateAddRequested);
  timer.start();
  runUntil([&] { return quits > 0; });
  ctl.shutdown();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(state.state(), StateIdle);
  EXPECT_FALSE(timer.isActive());
  const qsizetype at = lines.indexOf(QStringLiteral("Call Stack:"));
  ASSERT_GE(at, 0) << lines.join(u'\n').toStdString();
  ASSERT_GT(lines.size(), at + 1);
  // The stack is the worker's, recorded where it threw.
  EXPECT_EQ(lines[at + 1], QStringLiteral("Function tideCrashTestThrowingSlot() as ?"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Exception Type: std::runtime_error")));
}

// A worker that fails in the middle of its run or add did not finish it: the
// crash window comes before anything that tells of a finished one (the
// removal of the changed rows, the error log, the add's own boxes), and
// those never come.
TEST_F(CrashWindow, AWorkerFailureMidRunShowsTheCrashWindowFirst) {
  for (const bool dateRun : {true, false}) {
    SCOPED_TRACE(dateRun ? "date run" : "add");
    AppPrefs prefs;
    tide::test::FakeRunView view;
    view.addRows(3);
    view.c.clearList = true;
    RunState state;
    QTimer timer;
    RunController ctl(view, prefs, state, &timer);
    view.currentState = [&] { return state.state(); };
    QObject::connect(&ctl, &RunController::addReaderRequested, [&](const WalkFilters&) {
      state.startReader([](RunState& s) {
        s.appendFound(FoundItem{});
        tideCrashTestThrowingSlot();
      });
    });
    QObject::connect(&ctl, &RunController::addEnded, [&] { view.log << QStringLiteral("afteradd"); });
    QStringList logAtCrash;
    quits = 0;
    shown = 0;
    whenShown([&](winErr* w) {
      logAtCrash = view.log;
      w->close();
    });
    if (dateRun) {
      state.setState(StateDateRunning);
      state.startDateRun([](RunState& s) {
        s.appendError(QStringLiteral("item 0 could not be changed"));
        s.appendChanged(ChangedRow{.row = 1});
        tideCrashTestThrowingSlot();
      });
    } else {
      state.setState(StateAddRequested);
    }
    timer.start();
    runUntil([&] { return quits > 0; });
    ctl.shutdown();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(quits, 1);
    for (const char* end : {"errorlog", "remove", "afteradd"}) {
      EXPECT_FALSE(logAtCrash.contains(QLatin1String(end))) << end << ": " << logAtCrash.join(u' ').toStdString();
      EXPECT_FALSE(view.log.contains(QLatin1String(end))) << end << ": " << view.log.join(u' ').toStdString();
    }
    EXPECT_TRUE(view.errorLogs.empty());
    // The window is left idle and usable behind the report.
    EXPECT_EQ(state.state(), StateIdle);
    EXPECT_FALSE(view.busyLook);
    EXPECT_FALSE(timer.isActive());
    delete winErr::existing();
  }
}

TEST_F(CrashWindow, DesignAndTheSendOptionRule) {
  showReport([&](winErr* w) {
    EXPECT_EQ(w->size(), QSize(600, 548));
    EXPECT_EQ(w->minimumSize(), QSize(64, 64));
    EXPECT_EQ(w->labTellUs()->text(), QStringLiteral("Please tell us about this problem."));
    EXPECT_EQ(w->radioAction(0)->text(), QStringLiteral("Don't send an error report"));
    EXPECT_EQ(w->radioAction(1)->text(), QStringLiteral("Send an error report (prepared automatically)"));
    EXPECT_EQ(w->radioAction(2)->text(), QStringLiteral("Send the report and add your own feedback"));
    EXPECT_TRUE(w->radioAction(2)->isChecked());
    EXPECT_EQ(w->labEmail()->text(), QStringLiteral("(Optional) Your e-mail address:"));
    EXPECT_EQ(w->labComment()->text(), QStringLiteral("(Optional) Describe what you were doing at the time:"));
    EXPECT_EQ(w->labEmail2()->text(), QStringLiteral("We will only e-mail you if we need more details."));
    EXPECT_EQ(w->labReport()->text(), QStringLiteral("Report:"));
    EXPECT_EQ(w->labStatus()->text(), QStringLiteral("Sending report..."));
    EXPECT_FALSE(w->labStatus()->isVisible());
    EXPECT_FALSE(w->pwStatus()->isVisible());
    EXPECT_TRUE(w->btnOK()->isDefault());
    EXPECT_TRUE(w->txtReport()->isReadOnly());
    EXPECT_EQ(w->txtReport()->toPlainText(), QStringLiteral("Date: 2024-01-02 03:04:05") + kLineEnd + kLineEnd +
                                                 "Call Stack:" + kLineEnd + "Sub A.b()");
    EXPECT_EQ(winErr::HeaderText(), QStringLiteral("Tidemarker encountered a problem and needs to close.") + kLineEnd +
                                        "We are sorry for the invonvenience.");

    // Option -> enabled state of the e-mail controls and of the comment controls.
    struct Case {
      int option;
      bool email, comment;
    };
    const Case cases[] = {{1, true, false}, {2, true, true}, {0, false, false}, {2, true, true}};
    w->txtEmail()->setText(QStringLiteral("kept@example.org"));
    for (const Case& c : cases) {
      QTest::mouseClick(w->radioAction(c.option), Qt::LeftButton);
      EXPECT_EQ(w->labEmail()->isEnabled(), c.email) << c.option;
      EXPECT_EQ(w->txtEmail()->isEnabled(), c.email) << c.option;
      EXPECT_EQ(w->labEmail2()->isEnabled(), c.email) << c.option;
      EXPECT_EQ(w->labComment()->isEnabled(), c.comment) << c.option;
      EXPECT_EQ(w->txtComment()->isEnabled(), c.comment) << c.option;
    }
    EXPECT_EQ(w->txtEmail()->text(), QStringLiteral("kept@example.org"));

    // Growing the window: the report in both directions, the comment in width,
    // OK, wheel and status stay at the bottom-right corner.
    w->resize(700, 600);
    EXPECT_EQ(w->txtReport()->geometry(), QRect(40, 363, 640, 185));
    EXPECT_EQ(w->txtComment()->geometry(), QRect(40, 270, 640, 65));
    EXPECT_EQ(w->btnOK()->geometry(), QRect(600, 560, 80, 22));
    EXPECT_EQ(w->pwStatus()->geometry(), QRect(572, 566, 16, 16));
    EXPECT_EQ(w->labStatus()->geometry(), QRect(291, 562, 269, 20));
    EXPECT_EQ(w->txtEmail()->geometry(), QRect(40, 221, 259, 22));
    // Escape does not close it.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    w->close();
  });
  EXPECT_EQ(shown, 1);
}

namespace {
// The darkest grey of a control's picture inside its frame: the text's.
int darkestInside(QWidget* w) {
  const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int darkest = 255;
  for (int y = 4; y < image.height() - 4; ++y)
    for (int x = 4; x < image.width() - 4; ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}
}  // namespace

// What each send option disables also looks disabled: its text is no longer
// the design's black; what stays enabled keeps it.
TEST_F(CrashWindow, DisabledControlsLookDisabled) {
  showReport([&](winErr* w) {
    w->txtEmail()->setText(QStringLiteral("me@example.org"));
    w->txtComment()->setPlainText(QStringLiteral("I pressed Go"));
    struct Case {
      int option;
      bool email, comment;
    };
    for (const Case& c : {Case{1, true, false}, Case{0, false, false}, Case{2, true, true}}) {
      QTest::mouseClick(w->radioAction(c.option), Qt::LeftButton);
      const std::pair<QWidget*, bool> controls[] = {{w->labEmail(), c.email},
                                                    {w->txtEmail(), c.email},
                                                    {w->labEmail2(), c.email},
                                                    {w->labComment(), c.comment},
                                                    {w->txtComment(), c.comment}};
      for (const auto& [control, enabled] : controls) {
        const int darkest = darkestInside(control);
        if (enabled) {
          EXPECT_LT(darkest, 60) << c.option << " " << control->objectName().toStdString();
        } else {
          EXPECT_GT(darkest, 100) << c.option << " " << control->objectName().toStdString();
        }
      }
    }
    w->close();
  });
  EXPECT_EQ(shown, 1);
}

TEST_F(CrashWindow, OkSendsWhatTheOptionSaysAndCloseSendsNothing) {
  struct Case {
    const char* how;  // "ok" or "close"
    int option;
    QStringList contact;  // the numbered lines before the system lines
  };
  const Case cases[] = {
      {"ok", 0, {}},
      {"close", 2, {}},
      {"ok", 1, {"Email: me+crash@example.org ", " "}},
      {"ok", 2, {"Email: me+crash@example.org ", "Comments:I pressed Go\nand it broke ", " "}},
  };
  for (const Case& c : cases) {
    FormServer server;
    server.page = kAccepted;
    useEndpoint(server.url());
    MessageRecorder boxes;
    shown = 0;
    showReport([&](winErr* w) {
      w->radioAction(c.option)->click();
      w->txtEmail()->setText(QStringLiteral("me+crash@example.org"));
      w->txtComment()->setPlainText(QStringLiteral("I pressed Go\nand it broke"));
      if (QLatin1String(c.how) == QLatin1String("ok"))
        w->btnOK()->click();
      else
        w->close();
    });
    EXPECT_EQ(shown, 1) << c.how << c.option;
    EXPECT_FALSE(winErr::existing()->isVisible());
    EXPECT_TRUE(boxes.shown.empty());
    if (c.contact.isEmpty()) {
      EXPECT_TRUE(server.requests.isEmpty()) << c.how << c.option;
      delete winErr::existing();
      continue;
    }
    ASSERT_EQ(server.requests.size(), 1) << c.option;
    const auto fields = FormServer::fields(server.requests[0].body);
    QStringList numbered;
    for (qsizetype i = 6; i < fields.size(); ++i) numbered << fields[i].first + u'=' + fields[i].second;
    QStringList expected;
    int n = 0;
    for (const QString& line : c.contact + QStringList{"Date: 2024-01-02 03:04:05 ", " ", "Call Stack: ", "Sub A.b() "})
      expected << QStringLiteral("%1=").arg(n++, 3, 10, QLatin1Char('0')) + line;
    EXPECT_EQ(numbered, expected);
    EXPECT_EQ(fields[1].second, QStringLiteral("Crash Report"));
    // A successful send shows nothing and leaves the send look until the window goes.
    EXPECT_FALSE(winErr::existing()->btnOK()->isEnabled());
    delete winErr::existing();  // a program shows its crash window once
  }
}

TEST_F(CrashWindow, AFailedSendOffersTheReportOnTheClipboard) {
  struct Case {
    int answer;  // 0 Yes, 1 No
    bool copied;
  };
  for (const Case& c : {Case{1, false}, Case{0, true}}) {
    FormServer server;
    server.status = 200;
    server.page = QByteArrayLiteral("Missing field\r\nsecond line\rthird\nend");
    useEndpoint(server.url());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    MessageRecorder boxes;
    boxes.answers = {c.answer};
    showReport([&](winErr* w) {
      w->radioAction(1)->click();
      w->txtEmail()->setText(QStringLiteral("a@b.c"));
      w->btnOK()->click();
    });
    ASSERT_EQ(boxes.shown.size(), 1u);
    const MessageRequest& box = boxes.shown[0];
    EXPECT_EQ(box.title, QStringLiteral("Connection Error"));
    EXPECT_EQ(box.text, QStringLiteral("Report could not be sent") + kLineEnd + kLineEnd +
                            "Would you like to send a copy of the report to the clipboard?");
    EXPECT_EQ(box.buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(box.icon, MessageIcon::Question);
    EXPECT_FALSE(winErr::existing()->isVisible());
    const QString expected = QStringLiteral(
        "Email: a@b.c\r\n\r\nDate: 2024-01-02 03:04:05\r\n\r\nCall Stack:\r\nSub A.b()\r\n\r\n"
        "HTTPErrorCode: 0\r\nHTTPStatusCode: 200\r\nMissing field\r\nsecond line\r\nthird\r\nend");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied ? expected : QStringLiteral("before"));
    delete winErr::existing();
  }
}

// A post that waits on a server that never answers is no trap: the close
// button or Escape stops it at once, and it ends as a failed post does, with
// the copy on the clipboard offered; then the window closes.
TEST_F(CrashWindow, CloseOrEscapeStopsAStalledPostAndOffersTheCopy) {
  enum class How { CloseButton, Escape };
  for (const How how : {How::CloseButton, How::Escape}) {
    SCOPED_TRACE(how == How::Escape ? "Escape" : "close button");
    FormServer server;
    server.stall = true;
    // Far longer than the test waits: only the user's request can end the post.
    useEndpoint(server.url(), 600000, 600000);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    MessageRecorder boxes;
    boxes.answers = {0};
    bool wheel = false, status = false, okEnabled = true, outlivedTheRequest = false;
    // Should the post outlive the request, the server answers after a while
    // to end the test: a bound on waiting, not a measure.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      outlivedTheRequest = true;
      server.answerHeld();
    });
    shown = 0;
    showReport([&](winErr* w) {
      QTimer::singleShot(0, w, [&, w] {
        // Inside the post's wait, once the server holds the request: the send look shows.
        runUntil([&] { return server.requests.size() == 1; });
        wheel = w->pwStatus()->isVisible();
        status = w->labStatus()->isVisible();
        okEnabled = w->btnOK()->isEnabled();
        if (how == How::Escape) {
          QTest::keyClick(w, Qt::Key_Escape);
        } else {
          QCloseEvent event;  // what the window's close button sends
          QCoreApplication::sendEvent(w->windowHandle(), &event);
        }
        guard.start(20000);
      });
      w->radioAction(1)->click();
      w->btnOK()->click();
    });
    guard.stop();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(wheel);
    EXPECT_TRUE(status);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(outlivedTheRequest);
    EXPECT_EQ(server.requests.size(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Connection Error"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Email: \r\n\r\nDate: ")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("HTTPStatusCode: 0\r\n")));
    EXPECT_FALSE(winErr::existing()->isVisible());
    delete winErr::existing();
  }
}

namespace {
[[noreturn]] void endsInTerminate(bool onWorker) {
  crash::SetQuitRequest([] {});
  // Writes the report where the parent can read it, then closes the window.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    winErr* w = winErr::existing();
    if (!w || !w->isVisible()) return;
    poll->stop();
    fprintf(stderr, "%s\n", qPrintable(w->txtReport()->toPlainText()));
    w->close();
  });
  poll->start(5);
  if (onWorker) {
    std::thread worker([] { tideCrashTestThrowingSlot(); });
    for (int i = 0; i < 4000; ++i) QTest::qWait(5);
    worker.join();
  } else {
    // An exception that meets a noexcept function: std::terminate on the main thread.
    [&]() noexcept { tideCrashTestThrowingSlot(); }();
  }
  std::exit(0);
}
}  // namespace

// A failure that escapes everything, on a plain thread or on the main thread,
// still ends in the crash window, and then the program ends with a failure code.
TEST(CrashTerminate, AnExceptionThatEscapesEverythingIsReportedBeforeTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool onWorker : {true, false}) {
    EXPECT_EXIT(endsInTerminate(onWorker), ::testing::ExitedWithCode(EXIT_FAILURE),
                "Exception Type: std::runtime_error(.|\n)*Call Stack:\nFunction tideCrashTestThrowingSlot\\(\\) as \\?")
        << onWorker;
  }
}

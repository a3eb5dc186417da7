// The real program, made to fail by a library loaded into it (see
// support/CrashInjector.cpp): a failure in a menu handler and one outside
// any handler (the start of the event loop) both end in the crash window with
// the stack of the throw, and then the program ends with a failure status, so
// whoever started it learns that it failed.
#include "support/RunTool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString besideTests(const QString& name) { return QCoreApplication::applicationDirPath() + u'/' + name; }

// The program on the offscreen platform, in a home of its own, with the
// failure library loaded and told what to do by `faults`.
tide::test::ToolRun runInjected(const tide::test::ToolEnvironment& faults) {
  const QString program = besideTests(QStringLiteral("Tidemarker"));
  const QString injector = besideTests(QStringLiteral("libtide_crash_injector.so"));
  if (!QFile::exists(program) || !QFile::exists(injector))
    return {false, -1, QStringLiteral("the program or the failure library is missing")};
  QTemporaryDir home;
  const tide::test::ToolEnvironment environment{
      {"QT_QPA_PLATFORM", "offscreen"},
      {"XDG_CONFIG_HOME", QFile::encodeName(home.path())},
      {"XDG_DATA_HOME", QFile::encodeName(home.path())},
      {"LD_PRELOAD", QFile::encodeName(injector)},
      // The sanitized build: the library comes before the sanitizer's run time,
      // and what the program keeps at a crash is not the subject here.
      {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0"}};
  return tide::test::runToolWith(program, {}, environment + faults, 120);
}

}  // namespace

TEST(CrashExit, AReportedFailureEndsTheProgramWithAFailureStatus) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a library loaded ahead of ThreadSanitizer's run time stops the program";
#endif
  struct Case {
    const char* fault;
    const char* frame;  // a line the call stack must hold
  };
  const Case cases[] = {
      {"menu", "Function tide.App.HelpVisitWebsite_Action() as ?"},
      {"loop", "Function QApplication.exec() as ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const tide::test::ToolRun run = runInjected({{"TIDE_FAULT", c.fault}, {"TIDE_CRASH_ANSWER", "close"}});
    const QString report =
        run.output.section(QStringLiteral("crash window\n"), 1).section(QStringLiteral("end of report"), 0, 0);
    EXPECT_TRUE(run.exited) << run.output.toStdString();
    EXPECT_EQ(run.status, EXIT_FAILURE) << run.output.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Exception Type: std::runtime_error"))) << run.output.toStdString();
    const QStringList stack = report.section(QStringLiteral("Call Stack:\n"), 1).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(stack.contains(QLatin1String(c.frame))) << report.toStdString();
    // The stack of the real failure without the start-up's and the event loop's frames.
    for (const char* gone :
         {"QEventLoop", "processEvents", "g_main_context", "libglib", "tide.App.Run(", "__libc_start_main", "_start"}) {
      EXPECT_FALSE(report.contains(QLatin1String(gone))) << gone << "\n" << report.toStdString();
    }
    if (QLatin1String(c.fault) == QLatin1String("menu")) {
      EXPECT_EQ(stack.value(0), QStringLiteral("Function QDesktopServices.openUrl( QUrl ) as ?"));
      EXPECT_TRUE(stack.contains(QStringLiteral("Function tide.App.notify( QObject*, QEvent* ) as ?")));
    }
  }
}

// A second failure inside the crash window, while the copy of an unsent
// report is put on the clipboard, leaves no window to be stuck in: the user
// is told that there is no copy, the window closes and the program ends with
// a failure status.
TEST(CrashExit, AFailureInsideTheCrashWindowIsToldAndTheProgramEnds) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a library loaded ahead of ThreadSanitizer's run time stops the program";
#endif
  const tide::test::ToolRun run =
      runInjected({{"TIDE_FAULT", "menu"}, {"TIDE_CLIPBOARD_FAULT", "1"}, {"TIDE_CRASH_ANSWER", "copy"}});
  EXPECT_TRUE(run.exited) << run.output.toStdString();
  EXPECT_EQ(run.status, EXIT_FAILURE) << run.output.toStdString();
  const qsizetype offer = run.output.indexOf(QStringLiteral("box: Connection Error: Report could not be sent"));
  const qsizetype told = run.output.indexOf(
      QStringLiteral("box: Clipboard Error: The copy of the report could not be put on the clipboard."));
  EXPECT_GE(offer, 0) << run.output.toStdString();
  EXPECT_GT(told, offer) << run.output.toStdString();
  // Only the first failure was reported: no second crash window.
  EXPECT_EQ(run.output.count(QStringLiteral("crash window\n")), 1) << run.output.toStdString();
}

namespace {

// A program started in the background, with its output on a pipe.
struct Background {
  pid_t pid = -1;
  int out = -1;
  QByteArray output;

  Background(const QStringList& args, const tide::test::ToolEnvironment& environment, bool outputOnFd3 = false) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      const int target = outputOnFd3 ? 3 : STDOUT_FILENO;
      if (fds[1] == target)
        ::fcntl(target, F_SETFD, 0);
      else
        ::dup2(fds[1], target);
      for (const auto& [name, value] : environment) ::setenv(name.constData(), value.constData(), 1);
      // The program keeps a SIGTERM the tests' caller left ignored, and the end needs it.
      ::signal(SIGTERM, SIG_DFL);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }
  ~Background() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
  // Reads until `marker` has appeared; false when the deadline passed or the program ended first.
  bool waitFor(const QByteArray& marker, const QDeadlineTimer& deadline) {
    while (!output.contains(marker) && !deadline.hasExpired()) {
      pollfd p{out, POLLIN, 0};
      if (::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 100))) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, n);
    }
    return output.contains(marker);
  }
};

}  // namespace

// A copy of the report on the clipboard outlives the program, which ends
// right after its crash window: it is handed over to the clipboard manager
// first, after a failure in a menu handler and after one outside any handler.
// On an X server of the test's own, with a minimal clipboard manager.
TEST(CrashExit, TheCopyOnTheClipboardOutlivesTheProgram) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a library loaded ahead of ThreadSanitizer's run time stops the program";
#endif
  const QString program = besideTests(QStringLiteral("Tidemarker"));
  const QString injector = besideTests(QStringLiteral("libtide_crash_injector.so"));
  const QString keeper = besideTests(QStringLiteral("tide_clipboard_keeper"));
  ASSERT_TRUE(QFile::exists(program) && QFile::exists(injector) && QFile::exists(keeper));
  // Every wait of a case takes what is left of the case's time, and a case
  // that fails ends only itself: both cases run and end inside ctest's
  // limit, even when one hangs.
  const auto runCase = [&](const char* fault) {
    const QDeadlineTimer deadline(std::chrono::seconds(120));
    const auto secondsLeft = [&deadline] { return int(std::max<qint64>(1, deadline.remainingTime() / 1000)); };
    // "-displayfd 3": the server picks a free display and writes its number.
    Background server(
        {QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-nolisten"),
         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")},
        {}, true);
    ASSERT_TRUE(server.waitFor("\n", deadline)) << "no display number from Xvfb: " << server.output.toStdString();
    const QByteArray display = ':' + server.output.trimmed();
    Background manager({keeper}, {{"DISPLAY", display}});
    ASSERT_TRUE(manager.waitFor("ready\n", deadline))
        << "the clipboard manager did not say ready: " << manager.output.toStdString();

    // A program on an X display looks for a session bus; without one it
    // would start one of its own and leave its address in the caller's home.
    QTemporaryDir home;
    const tide::test::ToolRun run = tide::test::runToolWith(
        program, {},
        {{"DISPLAY", display},
         {"QT_QPA_PLATFORM", "xcb"},
         {"HOME", QFile::encodeName(home.path())},
         {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(home.filePath("no-bus"))},
         {"XDG_CONFIG_HOME", QFile::encodeName(home.path())},
         {"XDG_DATA_HOME", QFile::encodeName(home.path())},
         {"LD_PRELOAD", QFile::encodeName(injector)},
         {"TIDE_FAULT", fault},
         {"TIDE_CRASH_ANSWER", "copy"},
         {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0"}},
        secondsLeft());
    ASSERT_TRUE(run.exited) << "Tidemarker did not end: " << run.output.toStdString();
    EXPECT_EQ(run.status, EXIT_FAILURE) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("box: Connection Error"))) << run.output.toStdString();
    ASSERT_TRUE(manager.waitFor("kept ", deadline))
        << "the clipboard manager kept no copy: " << manager.output.toStdString();

    // Read back by another program once Tidemarker has gone.
    const tide::test::ToolRun paste =
        tide::test::runToolWith(QStringLiteral("/usr/bin/xclip"),
                                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
                                {{"DISPLAY", display}}, secondsLeft());
    ASSERT_TRUE(paste.exited) << "xclip did not end: " << paste.output.toStdString();
    EXPECT_EQ(paste.status, 0) << paste.output.toStdString();
    EXPECT_TRUE(paste.output.contains(QStringLiteral("Exception Type: std::runtime_error")))
        << paste.output.toStdString();
    EXPECT_TRUE(paste.output.contains(QStringLiteral("Call Stack:"))) << paste.output.toStdString();
    EXPECT_TRUE(paste.output.contains(QStringLiteral("HTTPStatusCode: "))) << paste.output.toStdString();
  };
  for (const char* fault : {"menu", "loop"}) {
    SCOPED_TRACE(fault);
    runCase(fault);
  }
}

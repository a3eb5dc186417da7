// The real program, made to fail by a library loaded into it (see
// support/CrashInjector.cpp): a failure in a menu handler and one outside
// any handler (the start of the event loop) both end in the crash window with
// the stack of the throw, and then the program ends with a failure status, so
// whoever started it learns that it failed.
#include "support/RunTool.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString besideTests(const QString& name) { return QCoreApplication::applicationDirPath() + u'/' + name; }

}  // namespace

TEST(CrashExit, AReportedFailureEndsTheProgramWithAFailureStatus) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a library loaded ahead of ThreadSanitizer's run time stops the program";
#endif
  const QString program = besideTests(QStringLiteral("Tidemarker"));
  const QString injector = besideTests(QStringLiteral("libtide_crash_injector.so"));
  ASSERT_TRUE(QFile::exists(program) && QFile::exists(injector));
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
    QTemporaryDir home;
    const tide::test::ToolRun run = tide::test::runToolWith(
        program, {},
        {{"QT_QPA_PLATFORM", "offscreen"},
         {"XDG_CONFIG_HOME", QFile::encodeName(home.path())},
         {"XDG_DATA_HOME", QFile::encodeName(home.path())},
         {"LD_PRELOAD", QFile::encodeName(injector)},
         {"TIDE_FAULT", c.fault},
         {"TIDE_CRASH_ANSWER", "close"},
         // The sanitized build: the library comes before the sanitizer's run time,
         // and what the program keeps at a crash is not the subject here.
         {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0:detect_leaks=0"}},
        120);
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

// SIGTERM, SIGINT and SIGHUP end the program the way closing its main window
// does: a run in progress stops after the item in hand, every locked item is
// locked again, the preferences are written and the exit status is 0. The
// signals are real, sent to a separate process: the program itself when it is
// idle (also with one of them ignored from its start), and this test binary
// running the program's start-up, an add and a run over thousands of locked
// files when a run is in progress, or stopped in a box of the start-up.
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "mainwindow/MainWindow.h"
#include "platform/core/FileItem.h"
#include "platform/core/OpenedItem.h"
#include "setup/FileListController.h"
#include "setup/core/FileListModel.h"
#include "support/MessageRecorder.h"
#include "support/TestApp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tide::test {
namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout and stderr
  QByteArray output;
};

// `ignored`: a signal the child starts with ignored, as under nohup.
Child start(const QStringList& args, const QList<QPair<QByteArray, QByteArray>>& env, int ignored = 0) {
  std::vector<QByteArray> argBytes;
  for (const QString& a : args) argBytes.push_back(QFile::encodeName(a));
  std::vector<char*> argv;
  for (QByteArray& a : argBytes) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  Child c;
  if (::pipe2(fds, O_CLOEXEC) != 0) return c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    for (const auto& [k, v] : env) ::setenv(k.constData(), v.constData(), 1);
    // What the test's own caller left ignored or blocked the program would keep.
    sigset_t quitting;
    sigemptyset(&quitting);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
      ::signal(number, number == ignored ? SIG_IGN : SIG_DFL);
      sigaddset(&quitting, number);
    }
    ::sigprocmask(SIG_UNBLOCK, &quitting, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads what the child prints until `marker` appears or it ends (bounded).
bool readUntil(Child& c, const QByteArray& marker, int seconds = 300) {
  const time_t deadline = ::time(nullptr) + seconds;
  while (!c.output.contains(marker) && ::time(nullptr) < deadline) {
    pollfd p{c.out, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(c.out, buf, sizeof buf);
    if (n <= 0) return c.output.contains(marker);
    c.output.append(buf, n);
  }
  return c.output.contains(marker);
}

// Waits for the child's end (bounded); its exit status, or -1 when it did not exit normally.
int finish(Child& c) {
  readUntil(c, "\x01never", 120);
  ::close(c.out);
  int status = 0;
  for (int i = 0; i < 600; ++i) {
    if (::waitpid(c.pid, &status, WNOHANG) == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(100'000);
  }
  ::kill(c.pid, SIGKILL);
  ::waitpid(c.pid, &status, 0);
  return -2;
}

// Why the program cannot be started with the crash tests' library loaded
// into it, which says when its main window shows; null when it can.
const char* whyTheProgramCannotBeWatched(const QString& program, const QString& watcher) {
  if (!QFile::exists(program) || !QFile::exists(watcher))
    return "the program or the crash tests' library is not built beside the tests";
#if defined(__SANITIZE_THREAD__)
  return "a library loaded ahead of ThreadSanitizer's run time stops the program";
#else
  return nullptr;
#endif
}

QByteArray prefsFile(const QString& config) {
  QFile f(config + "/Tidemarker_Prefs.plist");
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program itself, idle with its main window open, stopped by each signal.
// The library the crash tests load into it says when the main window shows
// (with no fault asked for, it changes nothing else).
TEST(QuitBySignal, TheIdleProgramEndsWithStatusZeroAndWritesItsPreferences) {
  const QString program = QCoreApplication::applicationDirPath() + "/Tidemarker";
  const QString watcher = QCoreApplication::applicationDirPath() + "/libtide_crash_injector.so";
  if (const char* why = whyTheProgramCannotBeWatched(program, watcher)) GTEST_SKIP() << why;
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    QTemporaryDir config;
    Child c = start({program}, {{"QT_QPA_PLATFORM", "offscreen"},
                                {"XDG_CONFIG_HOME", QFile::encodeName(config.path())},
                                {"LD_PRELOAD", QFile::encodeName(watcher)},
                                {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0"}});
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(readUntil(c, "main window\n", 120)) << "the main window did not show: " << c.output.toStdString();
    // The first start wrote the file with its defaults once the preferences were read.
    ASSERT_FALSE(prefsFile(config.path()).isEmpty());
    ::kill(c.pid, number);
    EXPECT_EQ(finish(c), 0) << c.output.toStdString();
    // Written again at the end: the window's bounds replace the "nothing stored" defaults.
    const QByteArray prefs = prefsFile(config.path());
    EXPECT_TRUE(prefs.contains("<key>Pref_WinMain_Width</key>\n\t\n\t<string>758</string>")) << prefs.toStdString();
  }
}

// Whether the kernel has `number` in the set a line of /proc/PID/status shows
// ("SigIgn": ignored, "SigCgt": caught by a handler).
bool inSignalSet(pid_t pid, const QByteArray& set, int number) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.startsWith(set + ':')) continue;
    bool ok = false;
    const qulonglong bits = line.mid(set.size() + 1).trimmed().toULongLong(&ok, 16);
    return ok && (bits >> (number - 1)) & 1;
  }
  return false;
}

// Started with one of the three ignored (nohup, trap '' TERM), the program
// leaves it ignored and catches the other two; sent, the ignored one is
// dropped, and the program ends as usual on another.
TEST(QuitBySignal, ASignalIgnoredAtStartStaysIgnored) {
  const QString program = QCoreApplication::applicationDirPath() + "/Tidemarker";
  const QString watcher = QCoreApplication::applicationDirPath() + "/libtide_crash_injector.so";
  if (const char* why = whyTheProgramCannotBeWatched(program, watcher)) GTEST_SKIP() << why;
  const int quitting[] = {SIGTERM, SIGINT, SIGHUP};
  for (int ignored : quitting) {
    SCOPED_TRACE(strsignal(ignored));
    QTemporaryDir config;
    Child c = start({program},
                    {{"QT_QPA_PLATFORM", "offscreen"},
                     {"XDG_CONFIG_HOME", QFile::encodeName(config.path())},
                     {"LD_PRELOAD", QFile::encodeName(watcher)},
                     {"ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0"}},
                    ignored);
    ASSERT_GT(c.pid, 0);
    ASSERT_TRUE(readUntil(c, "main window\n", 120)) << "the main window did not show: " << c.output.toStdString();
    for (int number : quitting) {
      EXPECT_EQ(inSignalSet(c.pid, "SigIgn", number), number == ignored) << strsignal(number);
      EXPECT_EQ(inSignalSet(c.pid, "SigCgt", number), number != ignored) << strsignal(number);
    }
    ASSERT_EQ(::kill(c.pid, ignored), 0);
    const int stop = ignored == SIGTERM ? SIGINT : SIGTERM;
    ASSERT_EQ(::kill(c.pid, stop), 0);
    EXPECT_EQ(finish(c), 0) << c.output.toStdString();
    EXPECT_TRUE(prefsFile(config.path()).contains("<key>Pref_WinMain_Width</key>"));
  }
}

// The child half of a stop during a start-up box: the preferences folder
// cannot be made, so "Error creating preferences file." comes up before the
// main window exists; "BOX" once it shows, then it waits for the signal.
TEST(QuitBySignal, ChildShowsAStartUpBoxUntilStopped) {
  if (qgetenv("TIDE_SIGNAL_BOX_CHILD").isEmpty()) GTEST_SKIP() << "run by AStartUpBoxDoesNotKeepTheProgramUp";
  qputenv("XDG_CONFIG_HOME", qgetenv("TIDE_SIGNAL_CONFIG"));
  TestApp* app = testApp();
  ASSERT_NE(app, nullptr);
  bool told = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (told || !box || !box->isVisible() || winMainIfOpen()) return;
    if (!box->text().startsWith("Error creating preferences file.")) return;
    told = true;
    std::fputs("BOX\n", stdout);
    std::fflush(stdout);
  });
  poll.start();
  const int code = app->Run();
  poll.stop();
  EXPECT_TRUE(told);
  EXPECT_EQ(code, 0);
}

// A box of the start-up, before the main window, ends with the program on
// each of the three signals, as every other box does.
TEST(QuitBySignal, AStartUpBoxDoesNotKeepTheProgramUp) {
  QTemporaryDir tmp;
  const QString notAFolder = tmp.filePath("file");
  {
    QFile f(notAFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    Child c = start(
        {QCoreApplication::applicationFilePath(), "--gtest_filter=QuitBySignal.ChildShowsAStartUpBoxUntilStopped"},
        {{"QT_QPA_PLATFORM", "offscreen"},
         {"TIDE_SIGNAL_CONFIG", QFile::encodeName(notAFolder + "/config")},
         {"TIDE_SIGNAL_BOX_CHILD", "1"}});
    ASSERT_GT(c.pid, 0);
    if (!readUntil(c, "BOX", 120)) {
      ::kill(c.pid, SIGKILL);
      finish(c);
      FAIL() << c.output.toStdString();
    }
    ::kill(c.pid, number);
    EXPECT_EQ(finish(c), 0) << c.output.toStdString();
    EXPECT_TRUE(c.output.contains("[  PASSED  ] 1 test")) << c.output.toStdString();
  }
}

// The run's stop request, and how many dates the run has begun to write.
std::atomic<std::atomic<bool>*> childCancel{nullptr};
std::atomic<int> childWrites{0};
std::atomic<bool> childHeld{false};

// The worker's 20th write says "RUNNING" and is held until the signal's stop
// request reaches the run, so the stop always meets a run under way, however
// fast the worker and however slow the parent (a bound keeps a lost signal
// from hanging the child).
void holdTheTwentiethWrite(const OpenedItem&) {
  if (childWrites.fetch_add(1) + 1 != 20) return;
  childHeld = true;
  std::fputs("RUNNING\n", stdout);
  std::fflush(stdout);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!childCancel.load()->load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The child half: the program's start-up, a drop of the folder named by the
// parent, Go, and "RUNNING" once the run is in progress; then its worker
// waits inside an item for the signal.
TEST(QuitBySignal, ChildRunsUntilStopped) {
  const QByteArray folder = qgetenv("TIDE_SIGNAL_CHILD");
  if (folder.isEmpty()) GTEST_SKIP() << "run by ARunInProgressStopsAfterItsItemAndEverythingStaysLocked";
  // The test entry point has its own configuration folder: the parent's is used.
  qputenv("XDG_CONFIG_HOME", qgetenv("TIDE_SIGNAL_CONFIG"));
  TestApp* app = testApp();
  ASSERT_NE(app, nullptr);
  app->writePrefsCount = 0;
  MessageRecorder boxes;
  boxes.answers = {0};  // OK in the "Caution" box
  ScopedBeforeWrite hold(holdTheTwentiethWrite);
  enum { WaitWindow, WaitAdd, Started } step = WaitWindow;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    winMain* w = winMainIfOpen();
    if (!w) return;
    switch (step) {
      case WaitWindow: {
        if (!w->isVisible()) return;
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QFile::decodeName(folder))});
        w->fileListFlow->GroupFiles_DropObject(&mime);
        step = WaitAdd;
        return;
      }
      case WaitAdd:
        if (w->runState.state() != StateIdle || w->fileModel()->size() == 0) return;
        w->chkCreationDate->setChecked(false);
        w->chkModificationDate->setChecked(true);
        w->rbtnDateMode(0)->setChecked(true);
        w->rbtnTimeMode(0)->setChecked(true);
        w->d = DateValue::fromFields(2019, 7, 4, 10, 20, 30);
        w->UpdateDate();
        w->UpdateTime();
        childCancel = &w->runState.Cancel;
        w->pbGo->click();
        step = Started;
        return;
      case Started:
        return;
    }
  });
  poll.start();
  const int code = app->Run();
  poll.stop();
  EXPECT_EQ(step, Started);
  EXPECT_TRUE(childHeld);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(app->writePrefsCount, 1);
}

TEST(QuitBySignal, ARunInProgressStopsAfterItsItemAndEverythingStaysLocked) {
  QTemporaryDir tmp;
  const QString folder = tmp.path() + "/locked";
  ASSERT_TRUE(QDir().mkpath(folder));
  constexpr int kFiles = 4000;
  std::vector<FileItem> files;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = folder + QString("/f%1").arg(i, 4, 10, QChar(u'0'));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    files.push_back(FileItem::fromPath(path));
  }
  QString why;
  if (!files.front().setLocked(true, &why)) GTEST_SKIP() << "cannot lock files here: " << why.toStdString();
  for (const FileItem& f : files) ASSERT_TRUE(f.setLocked(true));
  struct Unlock {
    std::vector<FileItem>& files;
    ~Unlock() {
      for (const FileItem& f : files) f.setLocked(false);
    }
  } unlock{files};

  QTemporaryDir config;
  Child c = start({QCoreApplication::applicationFilePath(), "--gtest_filter=QuitBySignal.ChildRunsUntilStopped"},
                  {{"QT_QPA_PLATFORM", "offscreen"},
                   {"XDG_CONFIG_HOME", QFile::encodeName(config.path())},
                   {"TIDE_SIGNAL_CONFIG", QFile::encodeName(config.path())},
                   {"TIDE_SIGNAL_CHILD", QFile::encodeName(folder)}});
  ASSERT_GT(c.pid, 0);
  if (!readUntil(c, "RUNNING")) {
    ::kill(c.pid, SIGKILL);
    finish(c);
    FAIL() << c.output.toStdString();
  }
  ::kill(c.pid, SIGTERM);
  EXPECT_EQ(finish(c), 0) << c.output.toStdString();
  EXPECT_TRUE(c.output.contains("[  PASSED  ] 1 test")) << c.output.toStdString();

  int changed = 0;
  for (const FileItem& f : files) {
    EXPECT_TRUE(f.locked()) << f.nativePath().toStdString();
    if (f.modificationDate()->year() == 2019) ++changed;
  }
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, kFiles) << "the run was stopped before its end";
  RecordProperty("changed before the stop", changed);
  EXPECT_TRUE(prefsFile(config.path()).contains("<key>Pref_WinMain_Width</key>"));
}

}  // namespace
}  // namespace tide::test

// How long the main window stays busy after each tick of its timer while a
// date run selects the rows it changed, when those rows are scattered; what
// the error-log window costs to open, to hold and to dismiss; and how long
// removing a few scattered rows from a very long list takes.
//
// The real main window is built offscreen as the program opens it; the list
// is filled by a drop on its group, and each run is started as the Go button
// and the Special menu start it, then driven by the window's own timer.
//   1. FILES files, every second one deleted before Go (Creation Date
//      unticked): FILES/2 changed rows in as many ranges, FILES/2 error lines.
//   2. FILES files, a random half deleted before Go.
//   3. "Set folder dates to most recent content" over FOLDERS folders of two
//      files each (every third row is a changed folder).
//   4. BIG files, a default run (both dates ticked): on a volume that cannot
//      take a creation date every file gets its error line; the error log's
//      opening, its memory and its Dismiss.
//   5. The same BIG files, every second one deleted before Go (Creation Date
//      unticked); then again with "Clear List after Processing".
//   6. ROWS rows; 1 to 1,000 scattered rows selected and removed as the
//      remove button does.
//   7. (Run before 6, whose rows have no files behind them.) A tree DEPTH
//      folders deep (one file and the next folder in each, names of 255
//      bytes) against 2 * DEPTH files in one folder, as many rows: Go
//      (Creation Date unticked) over each, three rounds in turn, and the
//      ratio of the two times until idle.
// A tick's figure is the time from its start until the event loop is idle
// again (about to wait for the next event), so the repaint it causes and
// anything else it sets off count with it. The error-log window is dismissed
// with its button as soon as it stands shown; its opening is the figure of
// the tick that opens it and its Dismiss is timed from the click until the
// loop is idle again. Reported per run: the counts used, time until idle, the
// worker's own share, the ticks, the longest tick while the run works, the
// last tick (with the error log), how many ticks passed 100 ms and the
// longest single other event; with TIDE_BENCH_TRACE set, every tick. The
// resident memory is printed before Go, with the error log open and after
// Dismiss. From the Dismiss on, while the memory the run freed goes back
// (and at least a second), the list is repainted every 2 ms, each repaint
// timed, and so is the longest time between two (the window held by
// anything); the same probe once the memory is back is the idle control.
// The time from the click until the memory is back is printed beside it,
// and the load average with each run. The last line states the worst figures.
//
// Preferences and documents go to a temporary folder (XDG_CONFIG_HOME and
// XDG_DATA_HOME), so the user's own are untouched.
//
//   bench_window_selection [files=100000] [folders=20000] [rows=1000000] [big=1000000] [folder for the files]
//                          [depth=3000]
//   (a count of 0 leaves its cases out)
#include "DeepTree.h"
#include "TimedApp.h"
#include "app/WinMainInstance.h"
#include "mainwindow/MainWindow.h"
#include "platform/core/FreedMemory.h"
#include "run/core/RunState.h"
#include "run/winErrLog.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "setup/core/FileListModel.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tide;

namespace {

double ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

// Resident memory of this process in MB.
double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readLine()).section(u' ', 0, 2);
}

bool touch(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// `count` empty files "Picture NNNNNNN.jpg" in `folder`; stops the bench when
// the volume cannot hold them (the figures would be of a smaller list).
std::vector<QString> makeFlat(const QString& folder, int count) {
  QDir().mkpath(folder);
  std::vector<QString> paths;
  paths.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    paths.push_back(QStringLiteral("%1/Picture %2.jpg").arg(folder).arg(i, 7, 10, QChar('0')));
    if (!touch(paths.back())) {
      std::fprintf(stderr, "could not create %s (file %d of %d): the fixture is not what was asked\n",
                   qPrintable(paths.back()), i + 1, count);
      std::exit(1);
    }
  }
  return paths;
}

QString counted(long long n) { return QLocale(QLocale::English).toString(n); }

struct Worst {
  double tickMs = 0;
  QString tickWhere;
  double lastTickMs = 0;
  QString lastTickWhere;
  double dismissMs = 0;
  QString dismissWhere;
  double answerMs = 0;  // the longest the window took to answer while memory went back
  QString answerWhere;
  double removalMs = 0;
  QString removalWhere;
};

class Bench {
public:
  Bench(bench::TimedApp& app, winMain* w) : mApp(app), mW(w) {
    mApp.tickTimer = mW->timerGUI;
    mApp.onEvent = [this](QObject* receiver, QEvent* e) {
      if (e->type() == QEvent::Timer && receiver == mW->timerGUI) {
        if (!mBusy) {
          mBusy = true;
          mBusySince.start();
        }
        mOpenTicks.push_back(mBusySince.nsecsElapsed());
        // The worker's share ends with the last item it worked on, before the
        // tick that finishes the run.
        if (mTiming) mLastTickStartNs = mTotal.nsecsElapsed();
        if (mTiming && mWorkerEndNs < 0 && mW->runState.state() == StateDateRunFinished)
          mWorkerEndNs = mLastTickStartNs;
        return;
      }
      if (e->type() == QEvent::Show && receiver->isWidgetType())
        if (auto* log = qobject_cast<winErrLog*>(receiver)) mErrLog = log;
    };
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [this] { idle(); });
    mProbe.setInterval(2);
    QObject::connect(&mProbe, &QTimer::timeout, [this] { probeOnce(); });
  }
  ~Bench() {
    if (mReturnWaiter.joinable()) mReturnWaiter.join();
  }

  // Drops `folder` on the list's group and waits until the add is done.
  void add(const QString& folder) {
    mW->fileModel()->clear();
    QEventLoop loop;
    mApp.afterTick = [&] {
      if (mW->runState.state() == StateIdle && !mW->timerGUI->isActive()) loop.quit();
    };
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(folder)});
    mApp.recording = true;  // the ticks are seen only while recording
    mW->fileListFlow->GroupFiles_DropObject(&drop);
    if (mW->runState.state() != StateIdle) loop.exec();
    mApp.recording = false;
    mApp.afterTick = nullptr;
    mW->runState.joinWorkers();
    mApp.processEvents();
  }

  // Starts a run as Go (mode 0) or the Special menu does, and times it until
  // idle; returns that time in ms.
  double run(const QString& what, RunMode mode, Worst& worst) {
    QEventLoop loop;
    qint64 idleNs = -1;
    mWorkerEndNs = -1;
    mApp.ticks = 0;
    mApp.longestTickNs = 0;
    mApp.longestOtherNs = 0;
    mTicks.clear();
    mOpenTicks.clear();
    mBusy = false;
    mLogLines = -1;
    mOpenMs = mDismissMs = -1;
    mOpenRss = mAfterDismissRss = 0;
    mReturnedMs = -1;
    mTiming = true;
    mApp.afterTick = [&] {
      if (idleNs < 0 && mW->runState.state() == StateIdle && !mW->timerGUI->isActive()) {
        idleNs = mTotal.nsecsElapsed();
        loop.quit();
      }
    };
    const double rssBefore = residentMb();
    mApp.recording = true;
    mTotal.start();
    mW->Run(mode);
    if (idleNs < 0) loop.exec();
    while (mBusy || mDismissing) mApp.processEvents(QEventLoop::WaitForMoreEvents);  // the paint after the last tick
    while (mProbe.isActive()) mApp.processEvents(QEventLoop::WaitForMoreEvents);
    const Answers whileReturning = mAnswers;
    if (mReturnWaiter.joinable()) mReturnWaiter.join();
    mApp.recording = false;
    mApp.afterTick = nullptr;
    mTiming = false;
    mW->runState.joinWorkers();
    if (mWorkerEndNs < 0) mWorkerEndNs = mLastTickStartNs;  // at the latest when the last tick began
    const double rssAfter = residentMb();
    Answers control;
    if (mLogLines >= 0) {
      startProbe(false);
      while (mProbe.isActive()) mApp.processEvents(QEventLoop::WaitForMoreEvents);
      control = mAnswers;
    }

    const auto selected = mW->lFiles->selectedRowRanges();
    int64_t selectedRows = 0;
    for (const auto& [first, last] : selected) selectedRows += last - first + 1;
    const bool trace = qEnvironmentVariableIsSet("TIDE_BENCH_TRACE");
    double longestRunning = 0, last = mTicks.empty() ? 0 : mTicks.back(), over = 0;
    int overCount = 0;
    for (size_t i = 0; i < mTicks.size(); ++i) {
      if (trace) std::printf("  tick %zu: %.1f ms until idle\n", i + 1, mTicks[i]);
      if (i + 1 < mTicks.size()) longestRunning = std::max(longestRunning, mTicks[i]);
      if (mTicks[i] > 100) {
        ++overCount;
        over += mTicks[i];
      }
    }
    std::printf(
        "%s: %s rows selected in %s ranges, %s error lines shown; %.0f ms until idle (worker done by %.0f ms); "
        "%zu ticks, each until idle: longest %.1f ms while it works, %.1f ms for the last; %d over 100 ms (%.0f ms "
        "in all); longest other event %.1f ms (%s); load average %s\n",
        qPrintable(what), qPrintable(counted(selectedRows)),
        qPrintable(counted(static_cast<long long>(selected.size()))),
        qPrintable(counted(mLogLines < 0 ? 0 : mLogLines)), ms(idleNs), ms(mWorkerEndNs), mTicks.size(), longestRunning,
        last, overCount, over, ms(mApp.longestOtherNs), qPrintable(mApp.longestOther), qPrintable(loadAverage()));
    if (mLogLines >= 0)
      std::printf(
          "  error log: open %.1f ms (the last tick), Dismiss %.1f ms until idle; resident memory %.0f MB before Go, "
          "%.0f MB with the log open, %.0f MB after Dismiss, %.0f MB once idle\n",
          mOpenMs, mDismissMs, rssBefore, mOpenRss, mAfterDismissRss, rssAfter);
    if (mLogLines >= 0)
      std::printf(
          "  from Dismiss on, memory back %.0f ms after the click: %d repaints of the list, longest %.1f ms, longest "
          "wait between two %.1f ms (ending %.0f ms after the click); idle control once it is back: %d repaints, "
          "longest %.1f ms, longest wait %.1f ms\n",
          mReturnedMs, whileReturning.count, whileReturning.repaintMs, whileReturning.gapMs, whileReturning.gapEndMs,
          control.count, control.repaintMs, control.gapMs);
    std::fflush(stdout);
    if (mLogLines >= 0 && std::max(whileReturning.repaintMs, whileReturning.gapMs) > worst.answerMs) {
      worst.answerMs = std::max(whileReturning.repaintMs, whileReturning.gapMs);
      worst.answerWhere = what;
    }
    if (longestRunning > worst.tickMs) {
      worst.tickMs = longestRunning;
      worst.tickWhere = what;
    }
    if (last > worst.lastTickMs) {
      worst.lastTickMs = last;
      worst.lastTickWhere = what;
    }
    if (mDismissMs > worst.dismissMs) {
      worst.dismissMs = mDismissMs;
      worst.dismissWhere = what;
    }
    return ms(idleNs);
  }

private:
  // The event loop is about to wait: every tick still open ends here, and an
  // error log that stands shown is measured and dismissed.
  void idle() {
    if (!mTiming) return;
    const qint64 now = mBusy ? mBusySince.nsecsElapsed() : 0;
    if (mBusy) {
      for (qint64 start : mOpenTicks) mTicks.push_back(ms(now - start));
      mOpenTicks.clear();
      mBusy = false;
    }
    if (mDismissing) {
      mDismissMs = ms(mDismissClock.nsecsElapsed());
      mAfterDismissRss = residentMb();
      mDismissing = false;
      // The log has asked for its memory to go back by now.
      mReturnWaiter = std::thread([this] {
        waitUntilFreedMemoryReturned();
        mReturnedMs = ms(mDismissClock.nsecsElapsed());
        mReturned = true;
      });
    }
    if (mErrLog && mErrLog->isVisible() && !mDismissing && mOpenMs < 0) {
      mOpenMs = mTicks.empty() ? 0 : mTicks.back();
      mOpenRss = residentMb();
      mLogLines = mErrLog->txtErr()->lineCount();
      QPointer<winErrLog> log = mErrLog;
      QTimer::singleShot(0, log, [this, log] {
        mDismissing = true;
        mReturned = false;
        mDismissClock.start();
        startProbe(true);
        log->PushButton1()->click();
      });
    }
  }

  // The window's answers: the list repainted every 2 ms, each repaint timed,
  // and the longest time between two.
  struct Answers {
    int count = 0;
    double repaintMs = 0;
    double gapMs = 0;
    double gapEndMs = 0;  // when the longest wait ended, since the probe started
  };

  // For a second at least, and while memory goes back when `untilReturned`.
  void startProbe(bool untilReturned) {
    mAnswers = {};
    mProbeUntilReturned = untilReturned;
    mLastProbeNs = 0;  // the first wait is counted from the start
    mProbeClock.start();
    mProbe.start();
  }

  void probeOnce() {
    const qint64 start = mProbeClock.nsecsElapsed();
    if (ms(start - mLastProbeNs) > mAnswers.gapMs) {
      mAnswers.gapMs = ms(start - mLastProbeNs);
      mAnswers.gapEndMs = ms(start);
    }
    QElapsedTimer t;
    t.start();
    mW->lFiles->viewport()->repaint();
    mAnswers.repaintMs = std::max(mAnswers.repaintMs, ms(t.nsecsElapsed()));
    ++mAnswers.count;
    mLastProbeNs = mProbeClock.nsecsElapsed();
    const bool spanOver = mLastProbeNs >= 1'000'000'000;
    if (spanOver && (!mProbeUntilReturned || mReturned || mLastProbeNs >= 10'000'000'000)) mProbe.stop();
  }

  bench::TimedApp& mApp;
  winMain* mW;
  bool mTiming = false;
  QElapsedTimer mTotal;      // since the run was requested
  qint64 mWorkerEndNs = -1;  // when the worker was first seen ended
  qint64 mLastTickStartNs = 0;
  bool mBusy = false;  // a tick started and the loop has not been idle since
  QElapsedTimer mBusySince;
  std::vector<qint64> mOpenTicks;  // starts of the ticks not yet idle
  std::vector<double> mTicks;      // each tick until idle, in ms
  QPointer<winErrLog> mErrLog;
  bool mDismissing = false;
  QElapsedTimer mDismissClock;
  long long mLogLines = -1;
  double mOpenMs = -1, mDismissMs = -1, mOpenRss = 0, mAfterDismissRss = 0;
  QTimer mProbe;
  QElapsedTimer mProbeClock;  // since the probe started
  bool mProbeUntilReturned = false;
  qint64 mLastProbeNs = 0;  // when the last repaint ended
  Answers mAnswers;
  std::thread mReturnWaiter;  // waits until the memory is back after a Dismiss
  std::atomic<bool> mReturned{false};
  double mReturnedMs = -1;  // from the click until the memory was back; written by mReturnWaiter
};

// Which dates Go changes: the modification date only, or both.
void chooseDates(winMain* w, bool creation) {
  w->chkCreationDate->setChecked(creation);
  w->chkModificationDate->setChecked(true);
}

void deleteEverySecond(const std::vector<QString>& paths) {
  // Row 0 is the folder itself; rows 1.. are the files in name order.
  for (size_t i = 1; i < paths.size(); i += 2) ::unlink(QFile::encodeName(paths[i]).constData());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  // Made first: the start-up takes no XDG folder that does not exist, and the user's own would be used.
  QDir(home.path()).mkdir("config");
  QDir(home.path()).mkdir("data");
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());

  EarlyStartup();
  bench::TimedApp app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = argc > 2 ? std::atoi(argv[2]) : 20000;
  const long manyRows = argc > 3 ? std::atol(argv[3]) : 1000000;
  const int big = argc > 4 ? std::atoi(argv[4]) : 1000000;
  const int depth = argc > 6 ? std::atoi(argv[6]) : 3000;
  QTemporaryDir tmp(argc > 5 ? QString::fromLocal8Bit(argv[5]) + "/tidebench-XXXXXX"
                             : QDir::tempPath() + "/tidebench-XXXXXX");
  if (!tmp.isValid()) return 1;

  app.Pref_ShowDateColumns = true;
  app.Pref_ShowWarning = false;  // no confirmation box before each run
  winMain* w = winMainInstance();
  w->show();
  w->activateWindow();
  for (int i = 0; i < 10; ++i) app.processEvents();
  // Go changes the modification date to the current date and time.
  chooseDates(w, false);
  w->chkDate->setChecked(true);
  w->ChkTime->setChecked(true);
  w->rbtnDateMode(memberOfMode(DateModeCurrent))->setChecked(true);
  w->rbtnTimeMode(memberOfMode(TimeModeCurrent))->setChecked(true);
  w->chkClearList->setChecked(false);

  Bench bench(app, w);
  Worst worst;
  std::mt19937 random(13);

  // ---- 1 and 2: scattered changed rows among FILES files ----
  for (int pattern = 0; pattern < 2 && files > 0; ++pattern) {
    const QString flat = tmp.path() + QStringLiteral("/Flat%1").arg(pattern);
    const std::vector<QString> paths = makeFlat(flat, files);
    bench.add(flat);
    if (pattern == 0) {
      deleteEverySecond(paths);
    } else {
      std::vector<size_t> order(paths.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      for (size_t i = 0; i < order.size() / 2; ++i) ::unlink(QFile::encodeName(paths[order[i]]).constData());
    }
    bench.run(QStringLiteral("Go over %1 files, %2")
                  .arg(counted(files), pattern == 0 ? "every second one deleted" : "a random half deleted"),
              RunModeNormal, worst);
    QDir(flat).removeRecursively();
  }

  // ---- 3: folders to newest over a tree ----
  if (folders > 0) {
    const QString tree = tmp.path() + QStringLiteral("/Tree");
    for (int f = 0; f < folders; ++f) {
      const QString dir = QStringLiteral("%1/Folder %2").arg(tree).arg(f, 6, 10, QChar('0'));
      QDir().mkpath(dir);
      if (!touch(dir + QStringLiteral("/a.txt")) || !touch(dir + QStringLiteral("/b.txt"))) {
        std::fprintf(stderr, "could not fill %s: the fixture is not what was asked\n", qPrintable(dir));
        return 1;
      }
    }
    bench.add(tree);
    bench.run(
        QStringLiteral("Set folder dates to most recent content over %1 folders of 2 files").arg(counted(folders)),
        RunModeFoldersToNewest, worst);
    QDir(tree).removeRecursively();
  }

  // ---- 4 and 5: BIG files, a default run and then every second one deleted ----
  if (big > 0) {
    const QString flat = tmp.path() + QStringLiteral("/Big");
    const std::vector<QString> paths = makeFlat(flat, big);
    bench.add(flat);
    chooseDates(w, true);
    bench.run(QStringLiteral("Go (both dates) over %1 files").arg(counted(big)), RunModeNormal, worst);
    chooseDates(w, false);
    bench.add(flat);
    deleteEverySecond(paths);
    bench.run(QStringLiteral("Go over %1 files, every second one deleted").arg(counted(big)), RunModeNormal, worst);
    // The same with "Clear List after Processing": the changed rows go at the end.
    for (size_t i = 1; i < paths.size(); i += 2) touch(paths[i]);
    bench.add(flat);
    deleteEverySecond(paths);
    w->chkClearList->setChecked(true);
    bench.run(
        QStringLiteral("Go over %1 files, every second one deleted, Clear List after Processing").arg(counted(big)),
        RunModeNormal, worst);
    w->chkClearList->setChecked(false);
    QDir(flat).removeRecursively();
  }

  // ---- 7: a deep tree against as many flat files ----
  if (depth > 0) {
    const QString deep = tmp.path() + QStringLiteral("/Deep"), shallow = tmp.path() + QStringLiteral("/Shallow");
    QDir().mkpath(deep);
    QDir().mkpath(shallow);
    const int deepFd = ::open(QFile::encodeName(deep).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int shallowFd = ::open(QFile::encodeName(shallow).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bench::makeTree(deepFd, depth);
    const std::vector<std::string> flatNames = bench::makeFlat(shallowFd, 2 * depth);
    chooseDates(w, false);
    for (int round = 1; round <= 3; ++round) {
      bench.add(deep);
      const int64_t treeRows = w->fileModel()->size();
      const double tree =
          bench.run(QStringLiteral("Go over a tree %1 folders deep (%2 rows)").arg(counted(depth), counted(treeRows)),
                    RunModeNormal, worst);
      bench.add(shallow);
      const int64_t flatRows = w->fileModel()->size();
      const double flat = bench.run(
          QStringLiteral("Go over %1 files in one folder (%2 rows)").arg(counted(2 * depth), counted(flatRows)),
          RunModeNormal, worst);
      std::printf("round %d: the tree takes %.2fx the flat folder until idle\n", round, tree / flat);
      std::fflush(stdout);
    }
    w->fileModel()->clear();
    const int deepRw = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bench::removeTree(deepRw, bench::deepFolderName(1));
    ::close(deepRw);
    ::close(deepFd);
    for (const std::string& name : flatNames) ::unlinkat(shallowFd, name.c_str(), 0);
    ::close(shallowFd);
  }

  // ---- 6: removing scattered rows from ROWS rows ----
  w->fileModel()->clear();
  {
    const long chunk = 50000;
    for (long done = 0; done < manyRows; done += chunk) {
      std::vector<FileListRow> rows;
      rows.reserve(static_cast<size_t>(chunk));
      for (long i = done; i < std::min(manyRows, done + chunk); ++i) {
        FileListRow r;
        r.item = FileItem(QByteArray("/home/someone/Pictures/Folder ") + QByteArray::number(i / 1000) + "/Picture " +
                          QByteArray::number(i) + ".jpg");
        r.modification = 3'900'000'000;
        r.creation = 3'900'000'000;
        rows.push_back(std::move(r));
      }
      w->fileModel()->appendRows(std::move(rows));
    }
    w->fileListFlow->UpdateFileCount();
    app.processEvents();
  }
  struct Removal {
    int count;
    bool nearEnd;  // among the last 2% of the rows
  };
  for (const Removal& removal :
       {Removal{1, false}, Removal{2, false}, Removal{8, false}, Removal{64, false}, Removal{256, false},
        Removal{257, false}, Removal{1000, false}, Removal{16, true}, Removal{64, true}, Removal{1000, true}}) {
    const int64_t size = w->fileModel()->size();
    const int64_t from = removal.nearEnd ? size - size / 50 : 0;
    const int count = static_cast<int>(std::min<int64_t>(removal.count, (size - from) / 4));
    if (count < 1) continue;
    std::vector<int64_t> rows;
    std::uniform_int_distribution<int64_t> pick(from, size - 1);
    while (static_cast<int>(rows.size()) < count) {
      const int64_t r = pick(random);
      if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
    }
    // Scattered rows only: no two neighbours, so each is its own range.
    std::sort(rows.begin(), rows.end());
    for (size_t i = 1; i < rows.size(); ++i)
      if (rows[i] <= rows[i - 1] + 1) rows[i] = std::min(size - 1, rows[i - 1] + 2);
    w->lFiles->clearSelection();
    w->lFiles->selectRows(rows);
    w->lFiles->scrollRowToTop(size / 2);
    app.processEvents();
    QElapsedTimer t;
    t.start();
    w->fileListFlow->removeSelected();
    const qint64 removalNs = t.nsecsElapsed();
    t.restart();
    app.processEvents();  // the paint that follows
    const double after = ms(t.nsecsElapsed());
    std::printf("removing %d scattered rows%s from %lld rows: %.1f ms (then %.1f ms of events); %lld rows left\n",
                count, removal.nearEnd ? " near the end" : "", static_cast<long long>(size), ms(removalNs), after,
                static_cast<long long>(w->fileModel()->size()));
    std::fflush(stdout);
    if (ms(removalNs) > worst.removalMs) {
      worst.removalMs = ms(removalNs);
      worst.removalWhere = QStringLiteral("%1 rows%2").arg(count).arg(removal.nearEnd ? " near the end" : "");
    }
  }

  std::printf(
      "worst tick until idle: %.1f ms while a run works (%s), %.1f ms for a run's last tick with its error log (%s); "
      "worst Dismiss: %.1f ms (%s); longest answer while memory went back: %.1f ms (%s); worst removal: %.1f ms (%s); "
      "load average %s\n",
      worst.tickMs, qPrintable(worst.tickWhere), worst.lastTickMs, qPrintable(worst.lastTickWhere), worst.dismissMs,
      qPrintable(worst.dismissWhere), worst.answerMs, qPrintable(worst.answerWhere), worst.removalMs,
      qPrintable(worst.removalWhere), qPrintable(loadAverage()));
  return 0;
}

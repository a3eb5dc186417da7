// How long the main window's timer ticks take while a date run selects the
// rows it changed, when those rows are scattered, and how long removing a few
// scattered rows from a very long list takes.
//
// The real main window is built offscreen as the program opens it; the list
// is filled by a drop on its group, and each run is started as the Go button
// and the Special menu start it, then driven by the window's own timer.
//   1. 100,000 files, every second one deleted before Go: 50,000 changed rows
//      (50,000 ranges) and 50,000 error lines.
//   2. 100,000 files, a random half deleted before Go.
//   3. "Set folder dates to most recent content" over 20,000 folders of two
//      files each (every third row is a changed folder).
//   4. 1,000,000 rows; 1 to 1,000 scattered rows selected and removed as the
//      remove button does.
// Reported per run: time until idle, the worker's own share, the number of
// ticks, the longest tick while the run works, the last tick (the error-log
// window is closed as soon as it opens, so it includes filling that window)
// and the longest other event. The last line states the worst ticks and the
// worst removal.
//
// Preferences and documents go to a temporary folder (XDG_CONFIG_HOME and
// XDG_DATA_HOME), so the user's own are untouched.
//
//   bench_window_selection [files=100000] [folders=20000] [rows=1000000] [folder for the files]
#include "TimedApp.h"
#include "app/WinMainInstance.h"
#include "mainwindow/MainWindow.h"
#include "run/core/RunState.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "setup/core/FileListModel.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

using namespace tide;

namespace {

double ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

void touch(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

struct Worst {
  double tickMs = 0;
  QString tickWhere;
  double lastTickMs = 0;
  QString lastTickWhere;
  double removalMs = 0;
  QString removalWhere;
};

class Bench {
public:
  Bench(bench::TimedApp& app, winMain* w) : app_(app), w_(w) {
    app_.tickTimer = w_->timerGUI;
    // The error-log window is modal: close it as soon as it is shown.
    app_.onEvent = [](QObject* receiver, QEvent* e) {
      if (e->type() != QEvent::Show || !receiver->isWidgetType()) return;
      auto* widget = static_cast<QWidget*>(receiver);
      if (widget->isWindow() && widget->isModal()) QTimer::singleShot(0, widget, [widget] { widget->close(); });
    };
  }

  // Drops `folder` on the list's group and waits until the add is done.
  void add(const QString& folder) {
    w_->fileModel()->clear();
    QEventLoop loop;
    app_.afterTick = [&] {
      if (w_->runState.state() == StateIdle && !w_->timerGUI->isActive()) loop.quit();
    };
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(folder)});
    app_.recording = true;  // the ticks are seen only while recording
    w_->fileListFlow->GroupFiles_DropObject(&drop);
    if (w_->runState.state() != StateIdle) loop.exec();
    app_.recording = false;
    app_.afterTick = nullptr;
    w_->runState.joinWorkers();
    app_.processEvents();
  }

  // Starts a run as Go (mode 0) or the Special menu does, and times it until idle.
  void run(const char* what, int mode, Worst& worst) {
    QElapsedTimer total;
    QEventLoop loop;
    qint64 idleNs = -1;
    qint64 workerEndNs = -1;
    app_.ticks = 0;
    app_.longestTickNs = 0;
    app_.longestOtherNs = 0;
    const bool trace = qEnvironmentVariableIsSet("TIDE_BENCH_TRACE");
    qint64 lastTickNs = 0;     // the tick that ends the run (it fills and shows the error log)
    qint64 runningTickNs = 0;  // the longest of the others
    app_.afterTick = [&] {
      if (trace)
        std::printf("  tick %d: %.1f ms, state %d after it, %zu rows still queued\n", app_.ticks, ms(app_.lastTickNs),
                    static_cast<int>(w_->runState.state()), w_->runState.changedPending());
      if (workerEndNs < 0 && !w_->runState.dateWorkerRunning()) workerEndNs = total.nsecsElapsed();
      if (w_->runState.state() == StateIdle)
        lastTickNs = app_.lastTickNs;
      else
        runningTickNs = std::max(runningTickNs, app_.lastTickNs);
      if (idleNs < 0 && w_->runState.state() == StateIdle && !w_->timerGUI->isActive()) {
        idleNs = total.nsecsElapsed();
        loop.quit();
      }
    };
    app_.recording = true;
    total.start();
    w_->Run(mode);
    if (idleNs < 0) loop.exec();
    app_.processEvents();  // the paint after the last tick
    app_.recording = false;
    app_.afterTick = nullptr;
    w_->runState.joinWorkers();
    const auto selected = w_->lFiles->selectedRowRanges();
    int64_t selectedRows = 0;
    for (const auto& [first, last] : selected) selectedRows += last - first + 1;
    std::printf(
        "%s: %lld rows selected in %zu ranges, %lld error lines; %.0f ms until idle (worker done by %.0f ms), "
        "%d ticks, longest tick %.1f ms while it works and %.1f ms for the last (with the error log), "
        "longest other event %.1f ms (%s)\n",
        what, static_cast<long long>(selectedRows), selected.size(),
        static_cast<long long>(w_->runState.errorLog().size()), ms(idleNs), ms(workerEndNs), app_.ticks,
        ms(runningTickNs), ms(lastTickNs), ms(app_.longestOtherNs), qPrintable(app_.longestOther));
    std::fflush(stdout);
    if (ms(runningTickNs) > worst.tickMs) {
      worst.tickMs = ms(runningTickNs);
      worst.tickWhere = QString::fromLatin1(what);
    }
    if (ms(lastTickNs) > worst.lastTickMs) {
      worst.lastTickMs = ms(lastTickNs);
      worst.lastTickWhere = QString::fromLatin1(what);
    }
  }

  bench::TimedApp& app_;
  winMain* w_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());

  EarlyStartup();
  bench::TimedApp app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = argc > 2 ? std::atoi(argv[2]) : 20000;
  const long manyRows = argc > 3 ? std::atol(argv[3]) : 1000000;
  QTemporaryDir tmp(argc > 4 ? QString::fromLocal8Bit(argv[4]) + "/tidebench-XXXXXX"
                             : QDir::tempPath() + "/tidebench-XXXXXX");
  if (!tmp.isValid()) return 1;

  app.Pref_ShowDateColumns = true;
  app.Pref_ShowWarning = false;  // no confirmation box before each run
  winMain* w = winMainInstance();
  w->show();
  w->activateWindow();
  for (int i = 0; i < 10; ++i) app.processEvents();
  // Go changes the modification date to the current date and time.
  w->chkCreationDate->setChecked(false);
  w->chkModificationDate->setChecked(true);
  w->chkDate->setChecked(true);
  w->ChkTime->setChecked(true);
  w->rbtnDateMode(DateModeCurrent)->setChecked(true);
  w->rbtnTimeMode(TimeModeCurrent)->setChecked(true);
  w->chkClearList->setChecked(false);

  Bench bench(app, w);
  Worst worst;
  std::mt19937 random(13);

  // ---- 1 and 2: scattered changed rows among 100,000 files ----
  for (int pattern = 0; pattern < 2; ++pattern) {
    const QString flat = tmp.path() + QStringLiteral("/Flat%1").arg(pattern);
    QDir().mkpath(flat);
    std::vector<QString> paths;
    for (int i = 0; i < files; ++i) {
      paths.push_back(QStringLiteral("%1/Picture %2.jpg").arg(flat).arg(i, 6, 10, QChar('0')));
      touch(paths.back());
    }
    bench.add(flat);
    // Row 0 is the folder itself; rows 1.. are the files in name order.
    std::vector<char> gone(paths.size(), 0);
    if (pattern == 0) {
      for (size_t i = 1; i < paths.size(); i += 2) gone[i] = 1;
    } else {
      std::vector<size_t> order(paths.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      for (size_t i = 0; i < order.size() / 2; ++i) gone[order[i]] = 1;
    }
    for (size_t i = 0; i < paths.size(); ++i)
      if (gone[i]) ::unlink(QFile::encodeName(paths[i]).constData());
    bench.run(pattern == 0 ? "Go over 100,000 files, every second one deleted"
                           : "Go over 100,000 files, a random half deleted",
              RunModeNormal, worst);
  }

  // ---- 3: folders to newest over a tree ----
  {
    const QString tree = tmp.path() + QStringLiteral("/Tree");
    for (int f = 0; f < folders; ++f) {
      const QString dir = QStringLiteral("%1/Folder %2").arg(tree).arg(f, 5, 10, QChar('0'));
      QDir().mkpath(dir);
      touch(dir + QStringLiteral("/a.txt"));
      touch(dir + QStringLiteral("/b.txt"));
    }
    bench.add(tree);
    bench.run("Set folder dates to most recent content over 20,000 folders of 2 files", RunModeFoldersToNewest, worst);
  }

  // ---- 4: removing scattered rows from 1,000,000 rows ----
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
      "worst tick: %.1f ms while a run works (%s), %.1f ms for a run's last tick with its error log (%s); "
      "worst removal: %.1f ms (%s)\n",
      worst.tickMs, qPrintable(worst.tickWhere), worst.lastTickMs, qPrintable(worst.lastTickWhere), worst.removalMs,
      qPrintable(worst.removalWhere));
  return 0;
}

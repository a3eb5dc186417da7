// Adding trees to the main window's file list, starting a run over what was
// added, and what the rows cost.
//
// The real main window is built offscreen, as the program opens it. Each tree
// is dropped on the list's group (the call a drop makes; the folder chooser
// ends in the same request), and the window's own timer runs the add.
//   1. A tree LEVELS levels deep of 255-byte names, a folder and a file on each
//      level: the peak resident memory of the add over the memory before it.
//   2. A tree of FILES files (100 folders of 10 folders of FILES / 1000 files
//      each): time until idle against a plain getdents+statx walk of the same
//      tree, and the memory the rows hold.
//   3. Go over those rows (modification date only), stopped as soon as the
//      worker runs: the tick that takes the run's snapshot and starts it.
//   4. ROWS rows made as the folder walk makes them, appended to the window's
//      model in blocks of 50,000 as the timer appends them: the longest
//      append with the events that follow it, and the memory per row.
//   5. The whole add of a folder of ROWS files (made here, or the folder of
//      bench_make_fixture flat given as FLAT), dropped on the window as a user
//      would: the reader's hand-over, the rows and the repaints together. The
//      figures that count are the longest main-thread event, the longest time
//      from a tick's start until the event loop is idle again, and the time
//      until idle against a plain getdents+statx walk of the same folder.
// For the adds and the run: the longest tick of the window's timer, the
// longest other event, and the longest time from a tick's start until an
// event posted right after it is handled (the tick with the repaint it
// causes), which is what the user sees as a freeze.
//
// Each tree is checked once it is made: one that is not what was asked for
// (out of inodes or space) stops the benchmark with a message. Preferences
// and documents go to a temporary folder (XDG_CONFIG_HOME and XDG_DATA_HOME),
// so the user's own are untouched.
//
//   bench_file_list_add [files=100000] [rows=1000000] [folder for the trees] [levels=3000] [FLAT]
// With TIDE_BENCH_ROUNDS=N, part 5 adds the folder N times, each beside a plain walk, and prints the
// medians too.
#include "TimedApp.h"
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "mainwindow/MainWindow.h"
#include "run/core/RunState.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "setup/core/FileListModel.h"
#include "setup/core/FolderWalker.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace tide;

namespace {

double ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

[[noreturn]] void stop(const QString& why) {
  std::fprintf(stderr, "bench_file_list_add: %s\n", qPrintable(why));
  std::exit(1);
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QByteArray key = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').first().toLong();
  return 0;
}

// Starts a new peak: the next VmHWM is the peak from now on.
void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void makeFolder(const QByteArray& path) {
  if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
    stop(QStringLiteral("cannot make the folder %1: %2").arg(QFile::decodeName(path), errnoText(errno)));
}

void makeFile(int dirFd, const QByteArray& name, const QByteArray& where) {
  const int fd = ::openat(dirFd, name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0)
    stop(QStringLiteral("cannot make the file %1 in %2: %3")
             .arg(QFile::decodeName(name), QFile::decodeName(where), errnoText(errno)));
  ::close(fd);
}

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The plain walk: getdents64 on each folder and one statx per entry, no
// sorting, no rows. Counts the root too.
long plainWalk(const QByteArray& root) {
  long count = 1;
  std::vector<QByteArray> pending{root};
  std::vector<char> buf(1 << 16);
  while (!pending.empty()) {
    QByteArray dir = std::move(pending.back());
    pending.pop_back();
    int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    for (;;) {
      long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        auto* d = reinterpret_cast<LinuxDirent64*>(buf.data() + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct statx sx {};
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
        ++count;
        if (S_ISDIR(sx.stx_mode)) pending.push_back(dir + '/' + name);
      }
    }
    ::close(fd);
  }
  return count;
}

qint64 timedPlainWalk(const QByteArray& root, long* count) {
  QElapsedTimer t;
  t.start();
  *count = plainWalk(root);
  return std::max<qint64>(1, t.elapsed());
}

// 100 folders of 10 subfolders of (files / 1000) files each; returns the
// number of items in the tree, its root included.
long makeTree(const QByteArray& root, long files) {
  const long perLeaf = std::max(1L, files / 1000);
  makeFolder(root);
  long made = 0, folders = 0;
  for (int a = 0; a < 100 && made < files; ++a) {
    const QByteArray top = root + "/Folder " + QByteArray::number(a).rightJustified(3, '0');
    makeFolder(top);
    ++folders;
    for (int b = 0; b < 10 && made < files; ++b) {
      const QByteArray dir = top + "/Sub " + QByteArray::number(b);
      makeFolder(dir);
      ++folders;
      const int fd = ::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) stop(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(dir), errnoText(errno)));
      for (long c = 0; c < perLeaf && made < files; ++c, ++made)
        makeFile(fd, "Picture " + QByteArray::number(c).rightJustified(4, '0') + ".jpg", dir);
      ::close(fd);
    }
  }
  return 1 + folders + made;
}

// The deep tree's names: every folder and every file has one of these.
const QByteArray& deepFolderName() {
  static const QByteArray name(255, 'd');
  return name;
}
const QByteArray& deepFileName() {
  static const QByteArray name = QByteArray(251, 'f') + ".txt";
  return name;
}

// `levels` folders, each inside the one before, and a file beside each;
// returns the number of items, the root included. Checked level by level.
long makeDeepTree(const QByteArray& root, int levels) {
  makeFolder(root);
  int fd = ::open(root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) stop(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(root), errnoText(errno)));
  for (int level = 1; level <= levels; ++level) {
    makeFile(fd, deepFileName(), QByteArray("level ") + QByteArray::number(level - 1));
    if (::mkdirat(fd, deepFolderName().constData(), 0755) != 0 && errno != EEXIST)
      stop(QStringLiteral("cannot make the folder of level %1: %2").arg(level).arg(errnoText(errno)));
    const int next = ::openat(fd, deepFolderName().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) stop(QStringLiteral("cannot open the folder of level %1: %2").arg(level).arg(errnoText(errno)));
    fd = next;
  }
  ::close(fd);
  return 1 + 2L * levels;
}

// Takes the deep tree apart from the top, as no path reaches its bottom.
void removeDeepTree(const QByteArray& root) {
  const int top = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return;
  ::unlinkat(top, deepFileName().constData(), 0);
  for (;;) {
    const int d = ::openat(top, deepFolderName().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) break;
    ::unlinkat(d, deepFileName().constData(), 0);
    const bool deeper = ::renameat(d, deepFolderName().constData(), top, "next") == 0;
    ::close(d);
    ::unlinkat(top, deepFolderName().constData(), AT_REMOVEDIR);
    if (!deeper) break;
    ::renameat(top, "next", top, deepFolderName().constData());
  }
  ::close(top);
  ::rmdir(root.constData());
}

// What the main thread did while the window's timer ran.
struct Figures {
  int ticks = 0;
  double longestTickMs = 0;
  double firstTickMs = 0;
  double longestOtherMs = 0;
  QString longestOther;
  double longestFreezeMs = 0;  // a tick's start until the events it caused are handled
  double firstFreezeMs = 0;
  qint64 untilIdleNs = 0;

  QString text() const {
    return QStringLiteral(
               "%1 ticks; longest tick %2 ms; longest from a tick until the events it caused are handled %3 ms; "
               "longest other event %4 ms (%5)")
        .arg(ticks)
        .arg(longestTickMs, 0, 'f', 1)
        .arg(longestFreezeMs, 0, 'f', 1)
        .arg(longestOtherMs, 0, 'f', 1)
        .arg(longestOther);
  }
};

class Bench {
public:
  Bench(bench::TimedApp& app, winMain* w) : mApp(app), mW(w) {
    mApp.tickTimer = mW->timerGUI;
    // A tick starts a span; a marker posted after it, behind whatever the
    // tick caused (the repaint), ends it, as an answer to a ping would.
    mApp.onEvent = [this](QObject* receiver, QEvent* e) {
      if (mRecording && mTickStartNs < 0 && receiver == mW->timerGUI && e->type() == QEvent::Timer) {
        mTickStartNs = mClock.nsecsElapsed();
        mSpanTick = mApp.ticks + 1;
      }
      if (receiver == &mMarker && e->type() == QEvent::User && mTickStartNs >= 0) {
        const double spanMs = ms(mClock.nsecsElapsed() - mTickStartNs);
        mTickStartNs = -1;
        if (mSpanTick == 1) mFigures.firstFreezeMs = spanMs;
        mFigures.longestFreezeMs = std::max(mFigures.longestFreezeMs, spanMs);
      }
      if (e->type() == QEvent::Show && receiver->isWidgetType()) {
        // A modal box or window (an error log, a message) is closed as soon as it shows.
        auto* widget = static_cast<QWidget*>(receiver);
        if (widget->isWindow() && widget->isModal()) QTimer::singleShot(0, widget, [widget] { widget->close(); });
      }
    };
    mClock.start();
  }

  // Drops `folder` on the list's group and runs the add until the window is idle.
  Figures add(const QByteArray& folder) {
    return timed([&] {
      QMimeData drop;
      drop.setUrls({QUrl::fromLocalFile(QFile::decodeName(folder))});
      mW->fileListFlow->GroupFiles_DropObject(&drop);
    });
  }

  // Go, stopped as soon as the worker has started (the tick after the snapshot).
  Figures startRun() {
    mOnTick = [this] {
      if (mW->runState.state() == StateDateRunning) mW->runState.Cancel.store(true);
    };
    Figures f = timed([&] { mW->Run(RunModeNormal); });
    mOnTick = nullptr;
    return f;
  }

private:
  template <typename Start>
  Figures timed(Start start) {
    mFigures = {};
    mApp.ticks = 0;
    mApp.longestTickNs = 0;
    mApp.longestOtherNs = 0;
    mApp.longestOther.clear();
    QEventLoop loop;
    bool idle = false;
    const qint64 begin = mClock.nsecsElapsed();
    mApp.afterTick = [&] {
      QCoreApplication::postEvent(&mMarker, new QEvent(QEvent::User), Qt::LowEventPriority);
      if (mApp.ticks == 1) mFigures.firstTickMs = ms(mApp.lastTickNs);
      if (mOnTick) mOnTick();
      if (qEnvironmentVariableIsSet("TIDE_BENCH_TRACE"))
        std::printf("  tick %d at %.0f ms: %.1f ms, state %d, %ld rows, %zu queued\n", mApp.ticks,
                    ms(mClock.nsecsElapsed() - begin), ms(mApp.lastTickNs), static_cast<int>(mW->runState.state()),
                    static_cast<long>(mW->fileModel()->size()), mW->runState.foundPending());
      if (!idle && mW->runState.state() == StateIdle && !mW->timerGUI->isActive()) {
        idle = true;
        mFigures.untilIdleNs = mClock.nsecsElapsed() - begin;
        // Left once the event loop has handled what the last tick caused.
        QTimer::singleShot(0, &loop, [&loop] { loop.quit(); });
      }
    };
    mRecording = true;
    mApp.recording = true;
    start();
    if (!idle) loop.exec();
    mApp.processEvents();
    mApp.sendPostedEvents(&mMarker);
    mApp.recording = false;
    mRecording = false;
    mApp.afterTick = nullptr;
    mW->runState.joinWorkers();
    mFigures.ticks = mApp.ticks;
    mFigures.longestTickMs = ms(mApp.longestTickNs);
    mFigures.longestOtherMs = ms(mApp.longestOtherNs);
    mFigures.longestOther = mApp.longestOther;
    return mFigures;
  }

  bench::TimedApp& mApp;
  winMain* mW;
  QElapsedTimer mClock;
  QObject mMarker;
  qint64 mTickStartNs = -1;
  int mSpanTick = 0;  // the tick that started the span
  bool mRecording = false;
  Figures mFigures;
  std::function<void()> mOnTick;
};

QString count(long n) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(n)); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) stop(QStringLiteral("cannot make a temporary folder"));
  // Made first: the start-up takes no XDG folder that does not exist, and the user's own would be used.
  QDir(home.path()).mkdir("config");
  QDir(home.path()).mkdir("data");
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());

  EarlyStartup();
  bench::TimedApp app(argc, argv);
  const long files = argc > 1 ? std::atol(argv[1]) : 100000;
  const long manyRows = argc > 2 ? std::atol(argv[2]) : 1000000;
  const int levels = argc > 4 ? std::atoi(argv[4]) : 3000;
  QTemporaryDir tmp(argc > 3 && argv[3][0] ? QString::fromLocal8Bit(argv[3]) + "/tidebench-XXXXXX"
                                           : QDir::tempPath() + "/tidebench-XXXXXX");
  if (!tmp.isValid()) stop(QStringLiteral("cannot make a temporary folder for the trees"));
  std::printf("files %s, rows %s, levels %d, trees in %s\n", qPrintable(count(files)), qPrintable(count(manyRows)),
              levels, qPrintable(tmp.path()));

  // ---- the window, as the program opens it on a first start ----
  app.Pref_ShowDateColumns = true;
  app.Pref_ShowWarning = true;
  winMain* w = winMainInstance();
  w->show();
  w->activateWindow();
  for (int i = 0; i < 10; ++i) app.processEvents();
  Bench bench(app, w);
  const auto clearList = [&] {
    w->fileModel()->clear();
    w->fileListFlow->UpdateFileCount();
    app.processEvents();
  };

  // ---- 1: a deep tree of long names ----
  if (levels > 0) {
    const QByteArray deep = QFile::encodeName(tmp.path() + "/Deep");
    std::printf("building a tree %d levels deep of 255-byte names ...\n", levels);
    std::fflush(stdout);
    const long items = makeDeepTree(deep, levels);
    const long before = statusKiB("VmRSS");
    resetPeak();
    const Figures f = bench.add(deep);
    const long peak = statusKiB("VmHWM");
    const long listed = static_cast<long>(w->fileModel()->size());
    if (listed != items)
      stop(QStringLiteral("the deep tree gave %1 rows, not the %2 items it was made of").arg(listed).arg(items));
    std::printf(
        "add of a tree %d levels deep (%s items, paths up to %s bytes): %.0f ms until idle; peak resident memory "
        "%ld MiB over the %ld MiB before the add (%ld KiB)\n  %s\n",
        levels, qPrintable(count(items)), qPrintable(count(static_cast<long>(deep.size()) + 256L * levels)),
        ms(f.untilIdleNs), (peak - before) / 1024, before / 1024, peak - before, qPrintable(f.text()));
    std::fflush(stdout);
    clearList();
    removeDeepTree(deep);
  }

  // ---- 2: a broad tree of FILES files ----
  const QByteArray root = QFile::encodeName(tmp.path() + "/Tree");
  std::printf("building a tree of %s files ...\n", qPrintable(count(files)));
  std::fflush(stdout);
  const long items = makeTree(root, files);
  long plainCount = 0;
  plainWalk(root);  // warms the cache the same way for both walks
  const qint64 plainBeforeMs = timedPlainWalk(root, &plainCount);
  if (plainCount != items)
    stop(QStringLiteral("the tree holds %1 items, not the %2 asked for (out of inodes or space?)")
             .arg(count(plainCount), count(items)));

  const long residentBeforeAdd = statusKiB("VmRSS");
  resetPeak();
  const Figures added = bench.add(root);
  const long listed = static_cast<long>(w->fileModel()->size());
  const long peakAfterAdd = statusKiB("VmHWM");
  const long residentAfterAdd = statusKiB("VmRSS");
  if (listed != items) stop(QStringLiteral("the add gave %1 rows of the %2 items").arg(count(listed), count(items)));
  const qint64 plainAfterMs = timedPlainWalk(root, &plainCount);
  const qint64 plainMs = std::min(plainBeforeMs, plainAfterMs);
  QElapsedTimer walkOnly;
  walkOnly.start();
  long walked = 0;
  {
    std::atomic<bool> never{false};
    WalkFilters filters;
    FolderWalker walker(filters, never, [&walked](FoundItem&&) { ++walked; });
    walker.walk(FileItem(root));
  }
  const qint64 walkMs = walkOnly.elapsed();
  std::printf("add of %s rows (a tree of %s files; drop on the main window): %.0f ms until idle\n  %s\n",
              qPrintable(count(listed)), qPrintable(count(files)), ms(added.untilIdleNs), qPrintable(added.text()));
  std::printf(
      "plain getdents+statx walk of %s items: %lld ms (best of %lld before and %lld after the add); ratio %.2f\n",
      qPrintable(count(plainCount)), static_cast<long long>(plainMs), static_cast<long long>(plainBeforeMs),
      static_cast<long long>(plainAfterMs), ms(added.untilIdleNs) / static_cast<double>(plainMs));
  std::printf("the walk alone (no queue, no rows) of %s items: %lld ms; ratio %.2f\n", qPrintable(count(walked)),
              static_cast<long long>(walkMs), static_cast<double>(walkMs) / static_cast<double>(plainMs));
  std::printf(
      "resident memory: %ld MiB before the add, %ld MiB after it (%.0f bytes a row); peak %ld MiB\n",
      residentBeforeAdd / 1024, residentAfterAdd / 1024,
      static_cast<double>(residentAfterAdd - residentBeforeAdd) * 1024.0 / static_cast<double>(std::max(1L, listed)),
      peakAfterAdd / 1024);
  std::fflush(stdout);

  // ---- 3: the start of a run over those rows ----
  {
    app.Pref_ShowWarning = false;  // no confirmation box
    w->chkCreationDate->setChecked(false);
    w->chkModificationDate->setChecked(true);
    w->chkDate->setChecked(true);
    w->ChkTime->setChecked(true);
    w->rbtnDateMode(memberOfMode(DateModeCurrent))->setChecked(true);
    w->rbtnTimeMode(memberOfMode(TimeModeCurrent))->setChecked(true);
    w->chkClearList->setChecked(false);
    app.processEvents();
    const Figures f = bench.startRun();
    std::printf(
        "start of a run over %s rows (Go, stopped once the worker runs): the tick that takes the snapshot %.1f ms, "
        "%.1f ms with the events it caused; the whole run %.0f ms until idle\n  %s\n",
        qPrintable(count(listed)), f.firstTickMs, f.firstFreezeMs, ms(f.untilIdleNs), qPrintable(f.text()));
    std::fflush(stdout);
  }
  clearList();

  // ---- 4: ROWS rows in the window's model ----
  {
    const long before = statusKiB("VmRSS");
    const long chunk = 50000;
    double longestAppendMs = 0;
    long longestAt = 0;
    const FileItem pictures(QByteArray("/home/someone/Pictures/Holiday 2024"));
    FileItem folder;
    QElapsedTimer t;
    for (long done = 0; done < manyRows; done += chunk) {
      std::vector<FileListRow> rows;
      rows.reserve(static_cast<size_t>(chunk));
      for (long i = done; i < std::min(manyRows, done + chunk); ++i) {
        if (i % 1000 == 0) folder = FileItem(pictures, "Folder " + QByteArray::number(i / 1000), {});
        FileListRow r;
        r.item = FileItem(folder, "Picture " + QByteArray::number(i) + ".jpg", {1, static_cast<uint64_t>(i) + 1});
        r.level = 2;
        r.modification = 3'900'000'000;
        r.creation = 3'900'000'000;
        rows.push_back(std::move(r));
      }
      t.start();
      w->fileModel()->appendRows(std::move(rows));
      app.processEvents();
      const double appendMs = ms(t.nsecsElapsed());
      if (appendMs > longestAppendMs) {
        longestAppendMs = appendMs;
        longestAt = done;
      }
    }
    folder = FileItem();
    const long after = statusKiB("VmRSS");
    std::printf(
        "%s rows in the window's model, appended %s at a time: longest append %.1f ms with its events (onto %s rows); "
        "%ld MiB resident for the rows (%.0f bytes a row); process %ld MiB\n",
        qPrintable(count(static_cast<long>(w->fileModel()->size()))), qPrintable(count(chunk)), longestAppendMs,
        qPrintable(count(longestAt)), (after - before) / 1024,
        static_cast<double>(after - before) * 1024.0 / static_cast<double>(std::max(1L, manyRows)), after / 1024);
  }

  // ---- 5: the whole add of a folder of ROWS files ----
  if (manyRows > 0) {
    clearList();
    QByteArray flat = argc > 5 ? QByteArray(argv[5]) : QByteArray();
    if (flat.isEmpty()) {
      flat = QFile::encodeName(tmp.path() + "/Flat");
      std::printf("building a folder of %s files ...\n", qPrintable(count(manyRows)));
      std::fflush(stdout);
      makeFolder(flat);
      const int fd = ::open(flat.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) stop(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(flat), errnoText(errno)));
      for (long i = 0; i < manyRows; ++i) makeFile(fd, "file" + QByteArray::number(i).rightJustified(7, '0'), flat);
      ::close(fd);
    }
    plainWalk(flat);  // warms the cache the same way for both walks
    long inFolder = 0;
    // On a busy machine one walk or add can take twice another: ROUNDS
    // (TIDE_BENCH_ROUNDS) adds alternate with plain walks, and the medians
    // are compared as well.
    const int rounds = std::max(1, qEnvironmentVariableIntValue("TIDE_BENCH_ROUNDS"));
    std::vector<double> addsMs, plainsMs;
    for (int round = 1; round < rounds; ++round) {
      plainsMs.push_back(static_cast<double>(timedPlainWalk(flat, &inFolder)));
      addsMs.push_back(ms(bench.add(flat).untilIdleNs));
      clearList();
    }
    const qint64 plainBeforeMs = timedPlainWalk(flat, &inFolder);
    const Figures f = bench.add(flat);
    const long listed = static_cast<long>(w->fileModel()->size());
    if (listed != inFolder)
      stop(QStringLiteral("the add gave %1 rows of the %2 items").arg(count(listed), count(inFolder)));
    const qint64 plainAfterMs = timedPlainWalk(flat, &inFolder);
    const qint64 plainMs = std::min(plainBeforeMs, plainAfterMs);
    if (rounds > 1) {
      plainsMs.push_back(static_cast<double>(plainBeforeMs));
      plainsMs.push_back(static_cast<double>(plainAfterMs));
      addsMs.push_back(ms(f.untilIdleNs));
      const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
      };
      std::printf("%d adds, median %.0f ms; %zu plain walks, median %.0f ms; ratio of the medians %.2f\n", rounds,
                  median(addsMs), plainsMs.size(), median(plainsMs), median(addsMs) / median(plainsMs));
    }
    std::printf(
        "whole add of a folder of %s files (drop on the main window): %.0f ms until idle; longest main-thread event "
        "%.1f ms\n  %s\n",
        qPrintable(count(listed - 1)), ms(f.untilIdleNs), std::max(f.longestTickMs, f.longestOtherMs),
        qPrintable(f.text()));
    std::printf(
        "plain getdents+statx walk of that folder: %lld ms (best of %lld before and %lld after the add); ratio %.2f\n",
        static_cast<long long>(plainMs), static_cast<long long>(plainBeforeMs), static_cast<long long>(plainAfterMs),
        ms(f.untilIdleNs) / static_cast<double>(plainMs));
    std::fflush(stdout);
    clearList();
  }
  return 0;
}

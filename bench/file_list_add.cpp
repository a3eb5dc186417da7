// Adding a 100,000-file tree to the main window's file list, against a plain
// getdents+statx walk of the same tree, and the memory of 1,000,000 rows held
// in the window's model.
//
// This benchmark builds the real main window offscreen, as the program opens it,
// and drops the tree's folder on the list's group (the call a drop makes; the
// folder chooser ends in the same request). The window's own timer then runs
// the add. Reported: time until the run state is idle again, the plain walk's
// time and the ratio, the longest tick of the window's timer (every slot its
// timeout reaches), the longest other event handled meanwhile (painting the
// list comes after the tick, in the event loop), and peak resident memory.
//
// Preferences and documents go to a temporary folder (XDG_CONFIG_HOME and
// XDG_DATA_HOME), so the user's own are untouched.
//
//   bench_file_list_add [files=100000] [rows=1000000] [folder for the tree]
#include "app/App.h"
#include "app/WinMainInstance.h"
#include "mainwindow/MainWindow.h"
#include "run/core/RunState.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "setup/core/FileListModel.h"
#include "setup/core/FolderWalker.h"
#include "TimedApp.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace tide;

namespace {

long residentKiB() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// 100 folders of 10 subfolders of (files / 1000) files each.
void makeTree(const QString& root, int files) {
  const int perLeaf = std::max(1, files / 1000);
  int made = 0;
  for (int a = 0; a < 100 && made < files; ++a) {
    for (int b = 0; b < 10 && made < files; ++b) {
      const QString dir = QStringLiteral("%1/Folder %2/Sub %3").arg(root).arg(a, 3, 10, QChar('0')).arg(b);
      QDir().mkpath(dir);
      for (int c = 0; c < perLeaf && made < files; ++c, ++made) {
        const QByteArray path =
            QFile::encodeName(QStringLiteral("%1/Picture %2.jpg").arg(dir).arg(c, 4, 10, QChar('0')));
        int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
      }
    }
  }
}

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The plain walk: getdents64 on each folder and one statx per entry, no sorting, no rows.
long plainWalk(const QByteArray& root) {
  long count = 0;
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

double ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());

  EarlyStartup();
  bench::TimedApp app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const long manyRows = argc > 2 ? std::atol(argv[2]) : 1000000;
  QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + "/tidebench-XXXXXX"
                             : QDir::tempPath() + "/tidebench-XXXXXX");
  if (!tmp.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const QString root = tmp.path() + "/Tree";
  const QByteArray rootPath = QFile::encodeName(root);
  std::printf("building a tree of %d files ...\n", files);
  std::fflush(stdout);
  makeTree(root, files);

  // Warm the cache the same way for both walks.
  long plainCount = 0;
  plainWalk(rootPath);
  const qint64 plainBeforeMs = timedPlainWalk(rootPath, &plainCount);

  // ---- the window, as the program opens it on a first start ----
  app.Pref_ShowDateColumns = true;  // what a first start reads
  app.Pref_ShowWarning = true;
  winMain* w = winMainInstance();
  w->activateWindow();
  for (int i = 0; i < 10; ++i) app.processEvents();
  const long residentBeforeAdd = residentKiB();

  // ---- the add, driven by the window's own timer ----
  app.tickTimer = w->timerGUI;
  QElapsedTimer total;
  qint64 addNs = -1;
  // The program's own kind of event loop (it sleeps between events), left
  // when a tick has brought the state back to idle.
  QEventLoop loop;
  app.afterTick = [&] {
    if (addNs < 0 && w->runState.state() == StateIdle && !w->timerGUI->isActive()) {
      addNs = total.nsecsElapsed();
      loop.quit();
    }
    if (qEnvironmentVariableIsSet("TIDE_BENCH_TRACE"))
      std::printf("  tick %d at %.0f ms: state %d, %ld rows, %zu queued\n", app.ticks, ms(total.nsecsElapsed()),
                  static_cast<int>(w->runState.state()), static_cast<long>(w->fileModel()->size()),
                  w->runState.foundPending());
  };
  app.recording = true;
  total.start();
  {
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(root)});
    w->fileListFlow->GroupFiles_DropObject(&drop);
  }
  if (addNs < 0) loop.exec();
  // The rows painted once more after the last tick, as the event loop does.
  app.processEvents();
  app.recording = false;
  w->runState.joinWorkers();
  const long listed = static_cast<long>(w->fileModel()->size());
  const long peakAfterAdd = std::max(peakKiB(), residentKiB());
  const long residentAfterAdd = residentKiB();

  const qint64 plainAfterMs = timedPlainWalk(rootPath, &plainCount);
  const qint64 plainMs = std::min(plainBeforeMs, plainAfterMs);

  QElapsedTimer walkOnly;
  walkOnly.start();
  long walked = 0;
  WalkFilters filters;
  {
    std::atomic<bool> never{false};
    filters.files = w->chkFiles->isChecked();
    filters.folders = w->chkFolders->isChecked();
    filters.aliases = w->chkAliases->isChecked();
    filters.hidden = w->chkHidden->isChecked();
    filters.contents = w->chkContents->isChecked();
    FolderWalker walker(filters, never, [&walked](FoundItem&&) { ++walked; });
    walker.walk(FileItem::fromPath(root));
  }
  const qint64 walkMs = walkOnly.elapsed();

  std::printf("add of %ld rows (drop on the main window): %.0f ms until idle (%d timer ticks)\n", listed, ms(addNs),
              app.ticks);
  std::printf(
      "plain getdents+statx walk of %ld items: %lld ms (best of %lld before and %lld after the add); ratio %.2f\n",
      plainCount, static_cast<long long>(plainMs), static_cast<long long>(plainBeforeMs),
      static_cast<long long>(plainAfterMs), ms(addNs) / static_cast<double>(plainMs));
  std::printf("the walk alone (no queue, no rows) of %ld items: %lld ms; ratio %.2f\n", walked,
              static_cast<long long>(walkMs), static_cast<double>(walkMs) / static_cast<double>(plainMs));
  std::printf("longest tick of the window's timer: %.1f ms\n", ms(app.longestTickNs));
  std::printf("longest other event meanwhile: %.1f ms (%s)\n", ms(app.longestOtherNs), qPrintable(app.longestOther));
  std::printf("resident memory: %ld MiB with the window open, %ld MiB after the add; peak %ld MiB\n",
              residentBeforeAdd / 1024, residentAfterAdd / 1024, peakAfterAdd / 1024);
  std::fflush(stdout);

  // ---- 1,000,000 rows held in the window's model ----
  w->fileModel()->clear();
  app.processEvents();
  {
    const long before = residentKiB();
    const long chunk = 50000;
    for (long done = 0; done < manyRows; done += chunk) {
      std::vector<FileListRow> rows;
      rows.reserve(static_cast<size_t>(chunk));
      for (long i = done; i < std::min(manyRows, done + chunk); ++i) {
        FileListRow r;
        r.item = FileItem(QByteArray("/home/someone/Pictures/Holiday 2024/Folder ") + QByteArray::number(i / 1000) +
                          "/Picture " + QByteArray::number(i) + ".jpg");
        r.level = 2;
        r.modification = 3'900'000'000;
        r.creation = 3'900'000'000;
        rows.push_back(std::move(r));
      }
      w->fileModel()->appendRows(std::move(rows));
    }
    app.processEvents();
    const long after = residentKiB();
    std::printf("%ld rows in the window's model: %ld MiB resident for the rows (%.0f bytes a row); process %ld MiB\n",
                static_cast<long>(w->fileModel()->size()), (after - before) / 1024,
                static_cast<double>(after - before) * 1024.0 / static_cast<double>(std::max(1L, manyRows)),
                after / 1024);
  }
  return 0;
}

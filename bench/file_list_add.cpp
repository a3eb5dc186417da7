// Adding a 100,000-file tree to the file list, against a plain getdents+statx
// walk of the same tree, and the memory of 1,000,000 rows held in the model.
//
// The add runs as the window runs it: the request, a 50 ms timer that starts
// the reader and drains half of the queue per tick into the model of a shown
// (offscreen) list, and the end of the add. Reported: time until the state is
// idle again, the plain walk's time and the ratio, the longest timer tick
// (including the repaint it triggers), and peak resident memory.
//
//   bench_file_list_add [files=100000] [rows=1000000] [folder for the tree]
#include "run/core/RunState.h"
#include "setup/FileListController.h"
#include "setup/FileListView.h"
#include "setup/core/FolderWalker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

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
        const QByteArray path = QFile::encodeName(QStringLiteral("%1/Picture %2.jpg").arg(dir).arg(c, 4, 10, QChar('0')));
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const long manyRows = argc > 2 ? std::atol(argv[2]) : 1000000;
  QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + "/tidebench-XXXXXX" : QDir::tempPath() + "/tidebench-XXXXXX");
  if (!tmp.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  const QString root = tmp.path() + "/Tree";
  std::printf("building a tree of %d files ...\n", files);
  makeTree(root, files);
  std::fflush(stdout);

  // Warm the cache the same way for both walks.
  plainWalk(QFile::encodeName(root));

  // ---- the add, as the window drives it ----
  RunState run;
  QWidget window;
  window.resize(758, 687);
  auto* view = new FileListView(&window);
  view->setGeometry(10, 10, 738, 600);
  window.show();
  QTimer timer;
  timer.setInterval(50);
  FileListController::Hooks hooks;
  hooks.filters = [] { return WalkFilters{}; };
  hooks.startTimer = [&timer] { timer.start(); };
  hooks.chooser = [&root](bool) { return QStringList{root}; };
  FileListController controller(view, run, hooks);

  qint64 longestTick = 0;
  int ticks = 0;
  QElapsedTimer total;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QElapsedTimer tick;
    tick.start();
    ++ticks;
    switch (run.state()) {
      case StateAddRequested:
        run.Cancel = false;
        run.setState(StateAdding);
        controller.startReader(WalkFilters{});
        break;
      case StateAdding:
        controller.appendFound(false);
        // The tick's cost includes painting what it added (done here at once
        // instead of later in the event loop, so it is measured).
        view->viewport()->repaint();
        break;
      case StateAddFinished:
        timer.stop();
        controller.appendFound(true);
        controller.finishAdd();
        view->viewport()->repaint();
        run.setState(StateIdle);
        break;
      default:
        break;
    }
    longestTick = std::max(longestTick, tick.elapsed());
    if (qEnvironmentVariableIsSet("TIDE_BENCH_TRACE"))
      std::printf("  tick %d at %lld ms: %lld ms, %ld rows, %zu queued\n", ticks, static_cast<long long>(total.elapsed()),
                  static_cast<long long>(tick.elapsed()), static_cast<long>(view->fileModel()->size()), run.foundPending());
  });
  total.start();
  controller.DoAdd(true);
  while (run.state() != StateIdle || timer.isActive()) app.processEvents(QEventLoop::WaitForMoreEvents, 100);
  const qint64 addMs = total.elapsed();
  app.processEvents();
  run.joinWorkers();
  const long listed = view->fileModel()->size();
  const long peakAfterAdd = peakKiB();

  QElapsedTimer plain;
  plain.start();
  const long plainCount = plainWalk(QFile::encodeName(root));
  const qint64 plainMs = std::max<qint64>(1, plain.elapsed());

  QElapsedTimer walkOnly;
  walkOnly.start();
  long walked = 0;
  {
    std::atomic<bool> never{false};
    FolderWalker walker(WalkFilters{}, never, [&walked](WalkedItem&&) { ++walked; });
    walker.walk(FileItem::fromPath(root));
  }
  const qint64 walkMs = walkOnly.elapsed();

  std::printf("add of %ld items: %lld ms until idle (%d ticks)\n", listed, static_cast<long long>(addMs), ticks);
  std::printf("plain getdents+statx walk of %ld items: %lld ms; ratio %.2f\n", plainCount,
              static_cast<long long>(plainMs), static_cast<double>(addMs) / plainMs);
  std::printf("the walk alone (no queue, no rows) of %ld items: %lld ms; ratio %.2f\n", walked,
              static_cast<long long>(walkMs), static_cast<double>(walkMs) / plainMs);
  std::printf("longest timer tick (drain + repaint): %lld ms\n", static_cast<long long>(longestTick));
  std::printf("peak resident memory after the add: %ld MiB\n", peakAfterAdd / 1024);

  // ---- 1,000,000 rows held in the model ----
  delete view;
  app.processEvents();
  {
    FileListModel model;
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
      model.appendRows(std::move(rows));
    }
    const long after = residentKiB();
    std::printf("%ld rows in the model: %ld MiB resident for the rows (%.0f bytes a row)\n", manyRows,
                (after - before) / 1024, (after - before) * 1024.0 / std::max(1L, manyRows));
  }
  return 0;
}

// A tree thousands of folders deep against the same number of items in one
// flat folder: the real date worker's time for each, and their ratio. Each
// folder of the tree holds one file and the next folder, with names of 255
// bytes, so the deepest paths are far longer than PATH_MAX. The rows are
// listed by the program's own folder walk, as an add lists them.
//
//   bench_deep_tree WORK_DIR [DEPTH]      (default 3000; WORK_DIR is filled and emptied)
#include "DeepTree.h"
#include "run/core/DateWorker.h"
#include "run/core/RunState.h"
#include "setup/core/FolderWalker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;
using namespace tide::bench;

namespace {

std::vector<FileItem> listed(const std::string& path) {
  std::atomic<bool> never{false};
  std::vector<FileItem> items;
  FolderWalker walker({}, never, [&items](FoundItem&& f) { items.push_back(std::move(f.item)); });
  walker.walk(FileItem(QByteArray::fromStdString(path)));
  return items;
}

// The worker's body on a thread of its own, best wall time of three.
double runSeconds(const std::vector<FileItem>& items, RunMode mode) {
  auto s = std::make_shared<DateRunSnapshot>();
  s->RunMode = mode;
  s->FolderItemList = items;
  for (const FileItem& i : items) s->FileNames.append(i.name());
  s->choices.date = s->choices.time = true;
  s->choices.modificationDate = true;
  s->choices.dateMode = DateModeAbsolute;
  s->choices.timeMode = TimeModeAbsolute;
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    s->choices.dates.d = DateValue::fromFields(2030 + round, 6, 15, 12, 34, 56);
    RunState rs;
    rs.setState(StateDateRunning);
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] { runDateChange(*s, rs); });
    worker.join();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!rs.errorLog().isEmpty())
      std::fprintf(stderr, "%lld error lines, first: %s\n", static_cast<long long>(rs.errorLog().size()),
                   rs.errorLog().first().toLocal8Bit().constData());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORK_DIR [DEPTH]\n", argv[0]);
    return 2;
  }
  const std::string work = argv[1];
  const int depth = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3000;
  ::mkdir(work.c_str(), 0755);
  const int at = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (at < 0) {
    std::perror(work.c_str());
    return 1;
  }
  ::mkdirat(at, "deep", 0755);
  ::mkdirat(at, "flat", 0755);
  const int deepFd = ::openat(at, "deep", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int flatFd = ::openat(at, "flat", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  makeTree(deepFd, depth);
  makeFlat(flatFd, 2 * depth);

  const std::vector<FileItem> deep = listed(work + "/deep");
  const std::vector<FileItem> flat = listed(work + "/flat");
  std::printf("%d levels: %zu rows in the tree, %zu in the flat folder\n", depth, deep.size(), flat.size());
  std::printf("%-32s %10s %10s %8s\n", "run", "tree s", "flat s", "ratio");
  const struct {
    const char* name;
    RunMode mode;
  } runs[] = {{"normal, modification date", RunModeNormal},
              {"1 folders to newest", RunModeFoldersToNewest},
              {"2 update all to newest", RunModeUpDateAll}};
  for (const auto& r : runs) {
    const double t = runSeconds(deep, r.mode), f = runSeconds(flat, r.mode);
    std::printf("%-32s %10.4f %10.4f %7.1fx\n", r.name, t, f, t / f);
    std::fflush(stdout);
  }
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(u.ru_maxrss) / 1024.0);

  // Empty again.
  const int deepRw = ::openat(at, "deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  removeTree(deepRw, deepFolderName(1));
  ::close(deepRw);
  for (const FileItem& i : flat) ::unlinkat(flatFd, i.nameBytes().constData(), 0);
  ::unlinkat(at, "deep", AT_REMOVEDIR);
  ::unlinkat(at, "flat", AT_REMOVEDIR);
  return 0;
}

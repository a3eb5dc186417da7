// Runs the real date worker (its body on a thread of its own, no widgets) over the fixtures of
// bench_make_fixture and, in the same run, a plain loop of statx + utimensat +
// statx over the same items: the floor of what any implementation must pay.
// Beside it, the flat runs show a plain loop of exactly the system calls the
// worker makes for a modification date (open O_PATH, statx, utimensat on the
// descriptor, statx, close), so the worker's own cost per item is the ratio
// to that. Prints microseconds per item, the ratios, and the peak resident
// memory. Each figure is the best of a few alternating passes.
// "Update all to newest" and "Backdate all to oldest" are also set beside a
// modification-only run of the worker over the same items (their scan for the
// base date is what they pay beyond it); --scan runs only that comparison.
//
//   bench_date_worker [--scan] FLAT_DIR [TREE_DIR]
#include "ListedItems.h"
#include "SortedEntries.h"
#include "platform/core/FileItem.h"
#include "run/core/DateWorker.h"
#include "run/core/RunState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <tuple>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using namespace tide;

namespace {

using bench::Lister;
using bench::sortedEntries;

bool isDir(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Depth-first, every folder before its contents: the order the list is filled in.
void walk(const std::string& path, std::vector<std::string>& out) {
  out.push_back(path);
  if (!isDir(path)) return;
  for (const std::string& name : sortedEntries(path)) walk(path + "/" + name, out);
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time (user + system) of the whole process: unlike wall time it does not
// grow while the machine is busy with other work.
double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

long peakRssKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

bool statxOne(const char* path, struct statx& stx) {
  return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0;
}

// The floor of a modification-date write: read, write, read back and compare.
Timing floorLoop(const std::vector<std::string>& paths, int64_t unixSeconds) {
  const double cpu0 = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  long bad = 0;
  for (const std::string& p : paths) {
    struct statx stx;
    if (!statxOne(p.c_str(), stx)) ++bad;
    timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = unixSeconds;
    ts[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0) ++bad;
    if (!statxOne(p.c_str(), stx) || stx.stx_mtime.tv_sec != unixSeconds) ++bad;
  }
  const Timing t{seconds(std::chrono::steady_clock::now() - start), cpuSeconds() - cpu0};
  if (bad) std::fprintf(stderr, "floor: %ld failures\n", bad);
  return t;
}

// The worker's own system calls for a modification date, in its order, and nothing else.
Timing sameCallsLoop(const std::vector<std::string>& paths, int64_t unixSeconds) {
  const double cpu0 = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  long bad = 0;
  constexpr int kFlags = AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT;
  constexpr unsigned kMask = STATX_BASIC_STATS | STATX_BTIME;
  for (const std::string& p : paths) {
    const int fd = ::open(p.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ++bad;
      continue;
    }
    struct statx stx;
    if (::statx(fd, "", kFlags, kMask, &stx) != 0) ++bad;
    const timespec ts[2] = {{0, UTIME_OMIT}, {unixSeconds, 0}};
    if (::utimensat(fd, "", ts, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) ++bad;
    if (::statx(fd, "", kFlags, kMask, &stx) != 0 || stx.stx_mtime.tv_sec != unixSeconds) ++bad;
    ::close(fd);
  }
  const Timing t{seconds(std::chrono::steady_clock::now() - start), cpuSeconds() - cpu0};
  if (bad) std::fprintf(stderr, "same calls: %ld failures\n", bad);
  return t;
}

// The floor of a folders-to-newest pass: per folder, list it, read every
// child, write the newest child's date on the folder and read it back.
Timing treeFloor(const std::vector<std::string>& folders) {
  const double cpu0 = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    int64_t best = 0;
    for (const std::string& name : sortedEntries(*it)) {
      if (name[0] == '.') continue;
      struct statx stx;
      if (statxOne((*it + "/" + name).c_str(), stx) && !S_ISLNK(stx.stx_mode) && stx.stx_mtime.tv_sec > best)
        best = stx.stx_mtime.tv_sec;
    }
    struct statx stx;
    statxOne(it->c_str(), stx);
    timespec ts[2] = {{0, UTIME_OMIT}, {best, 0}};
    ::utimensat(AT_FDCWD, it->c_str(), ts, AT_SYMLINK_NOFOLLOW);
    statxOne(it->c_str(), stx);
  }
  return {seconds(std::chrono::steady_clock::now() - start), cpuSeconds() - cpu0};
}

struct Outcome {
  Timing time;
  long errors = 0;
  long changed = 0;
};

// The worker's own body (what the date worker thread runs) on a thread of its
// own that notes when the body starts and ends: the wall time is the body's,
// not rounded up to the 50 ms the main thread sleeps between its drains.
Outcome runWorker(const DateRunSnapshot& base, RunMode mode, const std::function<void(DateRunSnapshot&)>& setup) {
  auto s = std::make_shared<DateRunSnapshot>(base);
  s->RunMode = mode;
  if (setup) setup(*s);
  RunState rs;
  rs.setState(StateDateRunning);
  const double cpu0 = cpuSeconds();
  std::chrono::steady_clock::time_point begun, ended;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    begun = std::chrono::steady_clock::now();
    runDateChange(*s, rs);
    ended = std::chrono::steady_clock::now();
    done.store(true, std::memory_order_release);
  });
  long changed = 0;
  // Drain the queue as the timer would, so it never holds the whole run.
  while (!done.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the timer's period
    changed += static_cast<long>(rs.takeChangedHalf().size());
  }
  worker.join();
  const Timing t{seconds(ended - begun), cpuSeconds() - cpu0};
  changed += static_cast<long>(rs.takeAllChanged().size());
  return {t, static_cast<long>(rs.errorLog().size()), changed};
}

constexpr int kRepeats = 3;  // best of: the machine is shared, noise only ever adds

void keepBest(Timing& kept, const Timing& t, bool first) {
  if (first) kept = t;
  kept.wall = std::min(kept.wall, t.wall);
  kept.cpu = std::min(kept.cpu, t.cpu);
}

// Runs the worker, the floor and (when given) the worker's own calls
// alternately and keeps the best time of each.
template <typename Worker, typename Floor>
std::tuple<Outcome, Timing, Timing> best(Worker worker, Floor floor, const std::function<Timing()>& calls = {}) {
  Outcome w;
  Timing f, c;
  for (int i = 0; i < kRepeats; ++i) {
    const Outcome o = worker();
    if (i == 0) w = o;
    keepBest(w.time, o.time, i == 0);
    keepBest(f, floor(), i == 0);
    if (calls) keepBest(c, calls(), i == 0);
  }
  return {w, f, c};
}

// `calls` is zero where there is no same-calls loop to compare with.
void report(const char* name, size_t items, const Outcome& w, const Timing& floor, const Timing& calls) {
  const double n = static_cast<double>(items);
  const double ww = w.time.wall * 1e6 / n, fw = floor.wall * 1e6 / n;
  const double wc = w.time.cpu * 1e6 / n, fc = floor.cpu * 1e6 / n;
  std::printf("%-44s %7zu | %7.2f %7.2f %6.2fx | %7.2f %7.2f %6.2fx |", name, items, ww, fw, ww / fw, wc, fc, wc / fc);
  if (calls.wall > 0) {
    const double cw = calls.wall * 1e6 / n, cc = calls.cpu * 1e6 / n;
    std::printf(" %7.2f %6.2fx %7.2f %6.2fx |", cw, ww / cw, cc, wc / cc);
  } else {
    std::printf(" %7s %7s %7s %7s |", "", "", "", "");
  }
  std::printf(" %7ld %7ld\n", w.changed, w.errors);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const bool scanOnly = argc > 1 && std::strcmp(argv[1], "--scan") == 0;
  if (scanOnly) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [--scan] FLAT_DIR [TREE_DIR]\n", argv[0]);
    return 2;
  }
  const std::string flatDir = argv[1];
  std::vector<std::string> paths;
  for (const std::string& name : sortedEntries(flatDir)) paths.push_back(flatDir + "/" + name);
  if (paths.empty()) {
    std::fprintf(stderr, "no files in %s\n", flatDir.c_str());
    return 1;
  }

  DateRunSnapshot flat;
  Lister listed;
  listed.seed(flatDir);
  for (const std::string& p : paths) {
    flat.FolderItemList.push_back(listed(p));
    flat.FileNames.append(QString::fromStdString(p.substr(p.rfind('/') + 1)));
  }
  // Later than the fixture's creation dates, so a modification-date run has
  // nothing else to write; `early` is before them, so the rules also try the
  // creation date (to keep creation <= modification), which fails on ext4.
  const DateValue target = DateValue::fromFields(2035, 6, 15, 12, 34, 56);
  const DateValue early = DateValue::fromFields(2015, 6, 15, 12, 34, 56);
  int64_t targetUnix = 0, ns = 0;
  target.toUnix(targetUnix, ns);

  std::printf("%-44s %7s | %23s | %23s | %31s | %7s %7s\n", "", "", "wall us/item", "cpu us/item",
              "worker's own calls: wall, cpu", "", "");
  std::printf("%-44s %7s | %7s %7s %7s | %7s %7s %7s | %7s %7s %7s %7s | %7s %7s\n", "run", "items", "worker", "floor",
              "ratio", "worker", "floor", "ratio", "calls", "ratio", "calls", "ratio", "changed", "errors");
  floorLoop(paths, targetUnix - 1);  // warm the caches for both

  auto modificationAbsolute = [&](DateRunSnapshot& s) {
    s.choices.date = s.choices.time = true;
    s.choices.modificationDate = true;
    s.choices.dateMode = DateModeAbsolute;
    s.choices.timeMode = TimeModeAbsolute;
    s.choices.dates.d = target;
  };
  sameCallsLoop(paths, targetUnix - 1);
  Outcome w;
  Timing f, c;

  // The scan for the base date against a modification-only run over the same
  // items, alternately; the floor column is that run here.
  const struct {
    const char* name;
    RunMode mode;
  } scans[] = {
      {"2 update all / modification-only run", RunModeUpDateAll},
      {"3 backdate all / modification-only run", RunModeBackDateAll},
  };
  for (const auto& sc : scans) {
    std::tie(w, f, c) = best([&] { return runWorker(flat, sc.mode, nullptr); },
                             [&] { return runWorker(flat, RunModeNormal, modificationAbsolute).time; });
    report(sc.name, paths.size(), w, f, {});
  }
  if (scanOnly) {
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(peakRssKiB()) / 1024.0);
    return 0;
  }

  std::tie(w, f, c) =
      best([&] { return runWorker(flat, RunModeNormal, modificationAbsolute); },
           [&] { return floorLoop(paths, targetUnix + 1); }, [&] { return sameCallsLoop(paths, targetUnix + 1); });
  report("normal, modification date, absolute", paths.size(), w, f, c);

  std::tie(w, f, c) = best(
      [&] {
        return runWorker(flat, RunModeNormal, [&](DateRunSnapshot& s) {
          modificationAbsolute(s);
          s.choices.dates.d = early;
        });
      },
      [&] { return floorLoop(paths, targetUnix + 1); });
  report("  same, before creation (+ creation write)", paths.size(), w, f, {});

  std::tie(w, f, c) = best(
      [&] {
        return runWorker(flat, RunModeNormal, [&](DateRunSnapshot& s) {
          s.choices.date = true;
          s.choices.modificationDate = true;
          s.choices.dateMode = DateModeOffset;
          s.choices.dates.dDay = 1;
        });
      },
      [&] { return floorLoop(paths, targetUnix + 86400); }, [&] { return sameCallsLoop(paths, targetUnix + 86400); });
  report("normal, modification date, +1 day offset", paths.size(), w, f, c);

  std::tie(w, f, c) = best(
      [&] {
        return runWorker(flat, RunModeNormal, [&](DateRunSnapshot& s) {
          modificationAbsolute(s);
          s.choices.creationDate = true;
        });
      },
      [&] { return floorLoop(paths, targetUnix + 2); });
  report("normal, both dates (creation fails here)", paths.size(), w, f, {});

  const struct {
    const char* name;
    RunMode mode;
  } specials[] = {
      {"2 update all to newest", RunModeUpDateAll},
      {"3 backdate all to oldest", RunModeBackDateAll},
      {"4 modification to creation", RunModeSetModificationToCreation},
      {"5 creation to modification (fails here)", RunModeSetCreationToModification},
      {"6 sequential dates", RunModeSequentialDates},
  };
  for (const auto& sp : specials) {
    std::tie(w, f, c) =
        best([&] { return runWorker(flat, sp.mode, nullptr); }, [&] { return floorLoop(paths, targetUnix + 3); });
    report(sp.name, paths.size(), w, f, {});
  }

  if (argc > 2) {
    std::vector<std::string> rows;
    walk(argv[2], rows);
    DateRunSnapshot tree;
    std::vector<std::string> folders;
    Lister listedInTree;
    for (const std::string& p : rows) {
      tree.FolderItemList.push_back(listedInTree(p));
      tree.FileNames.append(QString::fromStdString(p));
      if (isDir(p)) folders.push_back(p);
    }
    treeFloor(folders);  // warm
    std::tie(w, f, c) =
        best([&] { return runWorker(tree, RunModeFoldersToNewest, nullptr); }, [&] { return treeFloor(folders); });
    std::printf("(tree: %zu rows, %zu folders; per folder)\n", rows.size(), folders.size());
    report("1 folders to newest", folders.size(), w, f, {});
  }
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(peakRssKiB()) / 1024.0);
  return 0;
}

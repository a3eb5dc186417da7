// How long the date worker takes to end after a stop request, in every run
// mode, over the files of a folder made by bench_make_fixture (1,000,000 of
// them for the figure that counts). The worker runs on its own thread exactly
// as a run from the window does; after each delay the stop request is set and
// the time until the worker has ended is taken. The rows are what a user's
// list holds after dropping the folder: the folder first, then its files,
// each made from the folder's item with the identity the walk saw, so
// "folders to newest content" has the folder and its million children to
// examine. Modes 2 and 3 first scan every row for their base date before they
// write anything. The idle control, measured before the modes and again after
// them, is a worker thread of the run state that does nothing but wait for the
// same request (it looks every 100 µs): what the machine's load alone adds to
// every figure at that moment. The load average is printed at the start and
// the end. Nothing here is asserted: the figures are printed, the longest last.
//
//   bench_worker_stop FLAT_DIR [DELAY_MS...]     (default delays: 50 300 1000)
#include "ListedItems.h"
#include "SortedEntries.h"
#include "platform/core/FileItem.h"
#include "run/core/RunState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tide;

namespace {

using bench::Lister;
using bench::sortedEntries;

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string loadAverage() {
  std::string text;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char buffer[128] = {};
    if (std::fgets(buffer, sizeof buffer, f)) text = buffer;
    std::fclose(f);
  }
  // The three averages only.
  std::size_t end = 0;
  for (int field = 0; field < 3 && end != std::string::npos; ++field) end = text.find(' ', end + 1);
  return text.substr(0, end);
}

struct Stop {
  double latencyMs = 0;      // from the stop request until the worker ended
  bool endedBefore = false;  // the run ended before the request (the figure means nothing)
  int64_t progress = 0;
};

Stop stopAfter(const std::shared_ptr<const DateRunSnapshot>& snapshot, int delayMs) {
  RunState rs;
  rs.Cancel = false;
  rs.setState(StateDateRunning);
  rs.startDateRun(snapshot);
  // Drain the queue as the window's timer would, until the delay is over.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
  while (std::chrono::steady_clock::now() < until && rs.dateWorkerRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delayMs, 50)));
    rs.takeChangedHalf();
  }
  Stop s;
  s.endedBefore = !rs.dateWorkerRunning();
  const auto asked = std::chrono::steady_clock::now();
  rs.Cancel = true;
  while (rs.dateWorkerRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  s.latencyMs = ms(std::chrono::steady_clock::now() - asked);
  s.progress = rs.progress().value;
  rs.joinWorkers();
  return s;
}

// The idle control: a worker that only waits for the stop request.
Stop idleStopAfter(int delayMs) {
  RunState rs;
  rs.Cancel = false;
  rs.startReader([](RunState& state) {
    while (!state.Cancel.load(std::memory_order_relaxed)) std::this_thread::sleep_for(std::chrono::microseconds(100));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  Stop s;
  const auto asked = std::chrono::steady_clock::now();
  rs.Cancel = true;
  while (rs.readerRunning()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  s.latencyMs = ms(std::chrono::steady_clock::now() - asked);
  rs.joinWorkers();
  return s;
}

double idleControl(const std::vector<int>& delays) {
  double longest = 0;
  for (const int delay : delays) {
    const Stop stop = idleStopAfter(delay);
    longest = std::max(longest, stop.latencyMs);
    std::printf("%-34s %8d %12.2f %10s\n", "idle control", delay, stop.latencyMs, "-");
    std::fflush(stdout);
  }
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FLAT_DIR [DELAY_MS...]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<int> delays;
  for (int i = 2; i < argc; ++i) delays.push_back(std::max(1, std::atoi(argv[i])));
  if (delays.empty()) delays = {50, 300, 1000};

  auto base = std::make_shared<DateRunSnapshot>();
  Lister listed;
  const FileItem folder = listed(dir);
  base->FolderItemList.push_back(folder);
  base->FileNames.append(folder.name());
  for (const std::string& name : sortedEntries(dir)) {
    base->FolderItemList.push_back(listed(dir + "/" + name));
    base->FileNames.append(QString::fromStdString(name));
  }
  if (base->FolderItemList.size() < 2) {
    std::fprintf(stderr, "no files in %s\n", dir.c_str());
    return 1;
  }
  std::printf("%zu rows in %s; load average %s\n", base->FolderItemList.size(), dir.c_str(), loadAverage().c_str());
  std::printf("%-34s %8s %12s %10s\n", "mode", "delay ms", "stop ms", "at item");
  double control = idleControl(delays);

  const struct {
    const char* name;
    RunMode mode;
  } modes[] = {
      {"0 Go, modification date", RunModeNormal},
      {"1 folders to newest", RunModeFoldersToNewest},
      {"2 update all to newest", RunModeUpDateAll},
      {"3 backdate all to oldest", RunModeBackDateAll},
      {"4 modification to creation", RunModeSetModificationToCreation},
      {"5 creation to modification", RunModeSetCreationToModification},
      {"6 sequential dates", RunModeSequentialDates},
  };
  double longest = 0;
  for (const auto& m : modes) {
    auto s = std::make_shared<DateRunSnapshot>(*base);
    s->RunMode = m.mode;
    s->choices.date = s->choices.time = true;
    s->choices.modificationDate = true;
    s->choices.dateMode = DateModeAbsolute;
    s->choices.timeMode = TimeModeAbsolute;
    s->choices.dates.d = DateValue::fromFields(2031, 3, 4, 5, 6, 7);
    for (const int delay : delays) {
      const Stop stop = stopAfter(s, delay);
      if (stop.endedBefore) {
        std::printf("%-34s %8d %12s %10lld\n", m.name, delay, "(ended)", static_cast<long long>(stop.progress));
        continue;
      }
      longest = std::max(longest, stop.latencyMs);
      std::printf("%-34s %8d %12.2f %10lld\n", m.name, delay, stop.latencyMs, static_cast<long long>(stop.progress));
      std::fflush(stdout);
    }
  }
  control = std::max(control, idleControl(delays));
  std::printf("load average %s\n", loadAverage().c_str());
  std::printf("longest stop: %.2f ms (idle control: %.2f ms)\n", longest, control);
  return 0;
}

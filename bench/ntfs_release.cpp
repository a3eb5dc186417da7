// What it costs to make ntfs-3g let go of the items whose creation dates a
// run wrote, and how many later edits of those items keep their dates once
// the volume is mounted again. On an NTFS image it mounts itself, with ITEMS
// items in one folder and OTHERS in another, each pass starts from a fresh
// mount, writes both dates of every item into ntfs-3g's record (as a run
// does), then gives every item a new modification date from outside, last
// item first (another program's touch), and mounts the volume again:
//   none     the records written through the program's own code, nothing else;
//   release  the same, then the program's release, timed;
//   worker   the real date worker (both dates, absolute), timed as a whole.
// Needs root, ntfs-3g and mkntfs:
//
//   truncate -s 256M /tmp/ntfs.img && mkntfs -F -f -q /tmp/ntfs.img && mkdir -p /mnt/ntfs
//   bench_ntfs_release /tmp/ntfs.img /mnt/ntfs [ITEMS=2000] [OTHERS=0] [MOUNT_TOOL=ntfs-3g]
#include "ListedItems.h"
#include "platform/core/FolderChain.h"
#include "platform/core/NtfsRelease.h"
#include "platform/core/OpenedItem.h"
#include "run/core/DateWorker.h"
#include "run/core/RunState.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tide;

namespace {

std::string gImage, gMount, gTool = "ntfs-3g";

bool runCommand(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The daemon that serves the mount: ntfs-3g writes out what it holds as it ends.
int daemonOfMount() {
  FILE* f = ::popen(("pgrep -f '^" + gTool + " " + gImage + "'").c_str(), "r");
  int pid = 0;
  if (f) {
    if (std::fscanf(f, "%d", &pid) != 1) pid = 0;
    ::pclose(f);
  }
  return pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
}

bool mountVolume() { return runCommand({gTool, gImage, gMount}); }

bool unmountVolume() {
  const int daemon = daemonOfMount();
  const bool ok = runCommand({"umount", gMount});
  if (daemon >= 0) {
    pollfd p{daemon, POLLIN, 0};
    if (ok) ::poll(&p, 1, -1);
    ::close(daemon);
  }
  return ok;
}

bool remount() { return unmountVolume() && mountVolume(); }

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string itemPath(int i) { return gMount + "/run/f" + std::to_string(i); }

std::vector<FileItem> listItems(int items) {
  bench::Lister lister;
  lister.seed(gMount + "/run");
  std::vector<FileItem> out;
  for (int i = 0; i < items; ++i) out.push_back(lister(itemPath(i)));
  return out;
}

// Another program's touch of every item, last first; then the count of items
// that hold it once mounted again.
int editsKept(int items, time_t when) {
  const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  for (int i = items - 1; i >= 0; --i) ::utimensat(AT_FDCWD, itemPath(i).c_str(), times, AT_SYMLINK_NOFOLLOW);
  if (!remount()) return -1;
  int kept = 0;
  for (int i = 0; i < items; ++i) {
    struct stat st {};
    kept += ::lstat(itemPath(i).c_str(), &st) == 0 && st.st_mtime == when ? 1 : 0;
  }
  return kept;
}

void recordPass(int items, bool release, time_t when) {
  double ms = 0;
  size_t looked = 0;
  {
    const std::vector<FileItem> listed = listItems(items);
    std::vector<int64_t> order;
    FolderChain folders;  // holds folders of the volume: gone before it is unmounted
    NtfsRelease releaser;
    for (int i = 0; i < items; ++i) {
      order.push_back(i);
      const OpenedItem item(listed[static_cast<size_t>(i)], folders);
      item.setTimes(UnixTime{1546300800, 0}, UnixTime{1559347200, 0}, false);
      releaser.note(item);
    }
    if (release) {
      const auto t0 = std::chrono::steady_clock::now();
      looked = releaser.letGo(folders, listed, order);
      ms = msSince(t0);
    }
  }
  const int kept = editsKept(items, when);
  if (release)
    std::printf("release  %5d items: let go in %6.1f ms (%zu looks); later edits kept %d, lost %d\n", items, ms, looked,
                kept, items - kept);
  else
    std::printf("none     %5d items: later edits kept %d, lost %d\n", items, kept, items - kept);
}

void workerPass(int items, time_t when) {
  auto s = std::make_shared<DateRunSnapshot>();
  s->RunMode = RunModeNormal;
  s->FolderItemList = listItems(items);
  for (const FileItem& item : s->FolderItemList) s->FileNames.append(item.name());
  s->choices.date = true;
  s->choices.creationDate = true;
  s->choices.modificationDate = true;
  s->choices.dateMode = DateModeAbsolute;
  s->choices.timeMode = TimeModeAbsolute;
  s->choices.dates.d = DateValue::fromFields(2019, 3, 3, 12, 0, 0);
  double ms = 0;
  {
    RunState out;
    const auto t0 = std::chrono::steady_clock::now();
    runDateChange(*s, out);
    ms = msSince(t0);
  }
  s.reset();
  const int kept = editsKept(items, when);
  std::printf("worker   %5d items: run in %8.1f ms; later edits kept %d, lost %d\n", items, ms, kept, items - kept);
}

bool makeItems(const std::string& folder, const char* prefix, int count) {
  ::mkdir(folder.c_str(), 0755);
  for (int i = 0; i < count; ++i) {
    const std::string path = folder + "/" + prefix + std::to_string(i);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IMAGE MOUNT_POINT [ITEMS=2000] [OTHERS=0] [MOUNT_TOOL=ntfs-3g]\n", argv[0]);
    return 2;
  }
  gImage = argv[1];
  gMount = argv[2];
  const int items = argc > 3 ? std::atoi(argv[3]) : 2000;
  const int others = argc > 4 ? std::atoi(argv[4]) : 0;
  if (argc > 5) gTool = argv[5];
  if (!mountVolume()) {
    std::fprintf(stderr, "%s could not mount %s\n", gTool.c_str(), gImage.c_str());
    return 1;
  }
  if (!makeItems(gMount + "/run", "f", items) || !makeItems(gMount + "/others", "o", others) || !remount()) {
    std::fprintf(stderr, "the items could not be made\n");
    unmountVolume();
    return 1;
  }
  std::printf("%s, %d items in the run, %d others on the volume\n", gTool.c_str(), items, others);
  recordPass(items, false, 1680674828);
  recordPass(items, true, 1680674829);
  workerPass(items, 1680674830);
  unmountVolume();
  return 0;
}

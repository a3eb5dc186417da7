// How many locked items an end of the program at a random moment leaves
// unlocked while the program unlocks, writes and locks again an item on a
// thread of its own, as a run does. Each round is a child process whose thread
// goes round the item (unlock, write its modification date, lock again)
// through the program's own code, while the child's main thread ends the
// process after a random pause: a signal sent to the process, a real fault,
// or exit(). Two other processes write and fsync files on the same volume
// meanwhile, so the flag calls queue behind the volume's journal as they do
// beside any other program that writes. The figure is how many rounds left
// the item unlocked (each is locked again before the next round).
//
// Needs root and a volume that takes the immutable flag (ext4, not tmpfs); a
// small ext4 loop image does:
//
//   truncate -s 256M /tmp/relock.img && mkfs.ext4 -q /tmp/relock.img
//   mkdir -p /mnt/relock && mount -o loop /tmp/relock.img /mnt/relock
//   bench_relock_end /mnt/relock [ROUNDS=3000] [END=USR1] [MAX_PAUSE_US=20000] [FREEZE_S=0]
//
// END is a signal's name without SIG (USR1, SEGV, ABRT, QUIT, TERM, ...; SEGV
// and ABRT are a real fault and abort() on the main thread) or "exit".
//
// With FREEZE_S above 0 each round freezes the volume (as fsfreeze -f does,
// for a backup's snapshot) after the pause, ends the child while it is
// frozen, and thaws it FREEZE_S seconds later: the child's thread is then
// held in whichever call it made, the unlock among them, until the thaw.
// FOLDER must then be the root of a volume of its own, such as the loop
// image above: the system's own volume is never frozen.
#include "platform/core/FileItem.h"
#include "platform/core/OpenedItem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tide;

namespace {

bool immutable(const char* path) {
  struct statx sx {};
  return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
         (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

// Writes and fsyncs a file of its own on the volume until killed.
pid_t startFsyncLoop(const std::string& folder, int n) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const std::string path = folder + "/load" + std::to_string(n);
  static char block[64 * 1024];
  std::memset(block, 'x', sizeof block);
  for (unsigned round = 0;; ++round) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ::_exit(1);
    for (int i = 0; i < 16; ++i) {
      block[0] = char(round);
      if (::write(fd, block, sizeof block) < 0) ::_exit(1);
      ::fsync(fd);
    }
    ::close(fd);
  }
}

int signalNamed(const std::string& name) {
  for (int number = 1; number < NSIG; ++number) {
    const char* abbrev = sigabbrev_np(number);
    if (abbrev && name == abbrev) return number;
  }
  return 0;
}

// The child: the thread goes round the item until the main thread ends the
// process, after the pause or, when `frozen` is a pipe, once the parent has
// frozen the volume and says so on it (having been told on `started` that
// the thread goes round).
[[noreturn]] void round(const char* item, const std::string& end, unsigned pauseMicroseconds, int started, int frozen) {
  const struct rlimit noCore { 0, 0 };
  ::setrlimit(RLIMIT_CORE, &noCore);
  const int number = signalNamed(end);
  if (number > 0) ::signal(number, SIG_DFL);
  std::atomic<bool> running{false};
  std::thread([item, &running] {
    const FileItem file{QByteArray(item)};
    for (int64_t second = 1'600'000'000;; ++second) {
      const OpenedItem opened(file);
      opened.setLocked(false);
      opened.setModificationTime({second, 0});
      opened.setLocked(true);
      running.store(true);
    }
  }).detach();
  while (!running.load()) std::this_thread::yield();
  if (frozen >= 0) {
    char byte = 0;
    if (::write(started, &byte, 1) != 1 || ::read(frozen, &byte, 1) != 1) ::_exit(3);
  } else {
    ::usleep(pauseMicroseconds);
  }
  if (end == "exit") std::exit(1);
  if (number == SIGSEGV) {
    volatile uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  }
  if (number == SIGABRT) std::abort();
  ::kill(::getpid(), number);
  for (;;) ::pause();
}

// Whether `folder` is the root of a volume of its own: its parent lies on another.
bool volumeRoot(const std::string& folder) {
  struct stat own {};
  struct stat parent {};
  return ::stat(folder.c_str(), &own) == 0 && ::stat((folder + "/..").c_str(), &parent) == 0 &&
         own.st_dev != parent.st_dev;
}

// One round with the volume frozen: the child is ended while frozen, and the
// volume thawed `freezeSeconds` later. The child's pid, or -1.
pid_t frozenRound(const char* item, const std::string& end, unsigned pauseMicroseconds, int volume,
                  unsigned freezeSeconds) {
  int started[2];
  int frozen[2];
  if (::pipe(started) != 0 || ::pipe(frozen) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(started[0]);
    ::close(frozen[1]);
    round(item, end, pauseMicroseconds, started[1], frozen[0]);
  }
  ::close(started[1]);
  ::close(frozen[0]);
  char byte = 0;
  if (pid > 0 && ::read(started[0], &byte, 1) == 1) {
    ::usleep(pauseMicroseconds);
    if (::ioctl(volume, FIFREEZE, 0) != 0) {
      std::perror("FIFREEZE");
    } else {
      if (::write(frozen[1], &byte, 1) != 1) std::perror("write");
      const timespec hold{time_t(freezeSeconds), 0};
      ::nanosleep(&hold, nullptr);
      if (::ioctl(volume, FITHAW, 0) != 0) std::perror("FITHAW");
    }
  }
  ::close(started[0]);
  ::close(frozen[1]);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [ROUNDS] [END] [MAX_PAUSE_US] [FREEZE_S]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3000;
  const std::string end = argc > 3 ? argv[3] : "USR1";
  const unsigned maxPause = argc > 4 ? unsigned(std::atoi(argv[4])) : 20000;
  const unsigned freezeSeconds = argc > 5 ? unsigned(std::atoi(argv[5])) : 0;
  if (end != "exit" && signalNamed(end) == 0) {
    std::fprintf(stderr, "unknown end: %s\n", end.c_str());
    return 2;
  }
  int volume = -1;
  if (freezeSeconds > 0) {
    if (!volumeRoot(folder)) {
      std::fprintf(stderr, "%s is not the root of a volume of its own: it is not frozen\n", folder.c_str());
      return 2;
    }
    volume = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (volume < 0) {
      std::perror(folder.c_str());
      return 1;
    }
  }
  const std::string item = folder + "/item";
  ::close(::open(item.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  QString why;
  if (!FileItem(QByteArray(item.c_str())).setLocked(true, &why)) {
    std::fprintf(stderr, "cannot lock %s: %s\n", item.c_str(), why.toLocal8Bit().constData());
    return 1;
  }
  const pid_t load[2] = {startFsyncLoop(folder, 0), startFsyncLoop(folder, 1)};
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<unsigned> pause(0, maxPause);
  int unlocked = 0;
  int unexpectedEnds = 0;
  for (int i = 0; i < rounds; ++i) {
    const unsigned micro = pause(random);
    pid_t pid = -1;
    if (freezeSeconds > 0) {
      pid = frozenRound(item.c_str(), end, micro, volume, freezeSeconds);
    } else if ((pid = ::fork()) == 0) {
      round(item.c_str(), end, micro, -1, -1);
    }
    if (pid < 0) {
      ++unexpectedEnds;
      continue;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status) && !(WIFEXITED(status) && WEXITSTATUS(status) == 1)) ++unexpectedEnds;
    if (!immutable(item.c_str())) {
      ++unlocked;
      FileItem(QByteArray(item.c_str())).setLocked(true);
    }
  }
  for (pid_t pid : load) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  FileItem(QByteArray(item.c_str())).setLocked(false);
  std::printf("end %s, pause 0-%u us", end.c_str(), maxPause);
  if (freezeSeconds > 0) std::printf(", volume frozen for %u s", freezeSeconds);
  std::printf(": %d of %d ends left the item unlocked", unlocked, rounds);
  if (unexpectedEnds) std::printf(" (%d rounds ended otherwise)", unexpectedEnds);
  std::printf("\n");
  return 0;
}

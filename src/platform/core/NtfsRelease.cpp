#include "platform/core/NtfsRelease.h"

#include "platform/core/FolderChain.h"
#include "platform/core/OpenedItem.h"
#include "platform/core/UniqueFd.h"

#include <atomic>
#include <deque>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

namespace tide {
namespace {

// Folders of the walk waiting to be listed: enough to find the few hundred
// items a volume needs, however the walk branches, within a few descriptors.
constexpr std::size_t kQueued = 16;
// Steps up from the folder the walk starts at to the volume's root.
constexpr int kClimb = 4096;

uint64_t deviceOf(const struct statx& sx) { return (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor; }

// The looks on one volume, each item counted once, within its calls.
class Looks {
public:
  explicit Looks(uint64_t device) : mDevice(device) {}

  bool done() const { return mSeen.size() >= NtfsRelease::kLooks || mCalls >= NtfsRelease::kCalls; }
  std::size_t count() const { return mSeen.size(); }
  uint64_t device() const { return mDevice; }
  // Spends a call that is not a look (a listing, an open); false when none is left.
  bool spend() { return mCalls++ < NtfsRelease::kCalls; }
  int callsLeft() const { return NtfsRelease::kCalls - mCalls; }

  // A look at `name` in the folder `dirFd` ("": the item of `dirFd` itself),
  // a link itself and never its target, asked of the volume itself; true
  // when it is an item of this volume, `sx` telling what it is. The first
  // look takes what the kernel knows, so a name where another volume is
  // mounted costs that volume no call; only then is ntfs-3g asked.
  bool look(int dirFd, const char* name, struct statx& sx) {
    if (!spend()) return false;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirFd, name, flags | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) != 0 || deviceOf(sx) != mDevice)
      return false;
    if (::statx(dirFd, name, flags | AT_STATX_FORCE_SYNC, STATX_TYPE | STATX_INO, &sx) != 0 || deviceOf(sx) != mDevice)
      return false;
    mSeen.insert(sx.stx_ino);
    return true;
  }

private:
  uint64_t mDevice;
  int mCalls = 0;
  std::unordered_set<uint64_t> mSeen;  // inodes looked at
};

// The inode of the folder behind `fd` when it is one of the volume's; 0 otherwise.
uint64_t folderOnVolume(int fd, uint64_t device) {
  struct statx sx {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) != 0)
    return 0;
  return deviceOf(sx) == device && S_ISDIR(sx.stx_mode) ? sx.stx_ino : 0;
}

// The volume's root: the last folder up from `start` that is still on the volume.
UniqueFd climbToRoot(UniqueFd start, uint64_t device) {
  uint64_t inode = folderOnVolume(start.get(), device);
  if (inode == 0) return {};
  for (int step = 0; step < kClimb; ++step) {
    UniqueFd up(::openat(start.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const uint64_t upInode = up.valid() ? folderOnVolume(up.get(), device) : 0;
    if (upInode == 0 || upInode == inode) break;  // another volume's, or the top of all
    start = std::move(up);
    inode = upInode;
  }
  return start;
}

// Items of the volume from its root down, breadth first, each folder listed
// only as far as the looks left need.
void walkVolume(Looks& looks, UniqueFd start) {
  std::deque<UniqueFd> folders;
  UniqueFd root = climbToRoot(std::move(start), looks.device());
  if (root.valid()) folders.push_back(std::move(root));
  while (!folders.empty() && !looks.done()) {
    const UniqueFd folder = std::move(folders.front());
    folders.pop_front();
    if (!looks.spend()) break;
    const std::size_t wanted = static_cast<std::size_t>(looks.callsLeft());
    std::vector<std::string> names;
    std::atomic<bool> enough{false};
    forEachFolderEntry(
        folder.get(),
        [&](const char* name, unsigned char) {
          names.emplace_back(name);
          if (names.size() >= wanted) enough.store(true, std::memory_order_relaxed);
        },
        &enough);
    for (const std::string& name : names) {
      if (looks.done()) break;
      struct statx sx {};
      if (!looks.look(folder.get(), name.c_str(), sx) || !S_ISDIR(sx.stx_mode) || folders.size() >= kQueued) continue;
      if (!looks.spend()) break;
      // The folder looked at, and nothing else: a link put there meanwhile is not entered.
      UniqueFd sub(::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.valid() && folderOnVolume(sub.get(), looks.device()) == sx.stx_ino) folders.push_back(std::move(sub));
    }
  }
}

}  // namespace

void NtfsRelease::note(const OpenedItem& item) {
  if (!item.wroteDateRecord()) return;
  const uint64_t device = item.openedStat().device;
  for (Volume& v : mVolumes) {
    if (v.device == device) {
      v.last = item.item();
      return;
    }
  }
  mVolumes.push_back({device, item.item()});
}

std::size_t NtfsRelease::letGo(FolderChain& folders, const std::vector<FileItem>& listed,
                               const std::vector<int64_t>& order) {
  std::size_t looked = 0;
  for (const Volume& v : mVolumes) looked += letGo(v, folders, listed, order);
  mVolumes.clear();
  return looked;
}

std::size_t NtfsRelease::letGo(const Volume& volume, FolderChain& folders, const std::vector<FileItem>& listed,
                               const std::vector<int64_t>& order) {
  Looks looks(volume.device);
  for (const int64_t row : order) {
    if (looks.done()) break;
    const FileItem& item = listed[static_cast<std::size_t>(row)];
    if (item.isNull() || item.identity().device != volume.device) continue;
    struct statx sx {};
    const int folder = folders.folderOf(item);
    if (folder >= 0) {
      looks.look(folder, item.nameBytes().constData(), sx);
    } else if (looks.spend()) {
      // An item given by its path alone.
      const UniqueFd own(folders.open(item, O_PATH));
      if (own.valid()) looks.look(own.get(), "", sx);
    }
  }
  if (looks.done()) return looks.count();

  // Too few items of the pass: the volume's others.
  UniqueFd start;
  if (looks.spend()) {
    const int folder = folders.folderOf(volume.last);
    start.reset(folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : folders.open(volume.last, O_PATH | O_DIRECTORY));
  }
  if (start.valid()) walkVolume(looks, std::move(start));
  return looks.count();
}

}  // namespace tide

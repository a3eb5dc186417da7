#pragma once
// ntfs-3g holds the items it opened last (some sixty) in memory. An item whose
// record of dates was written (a creation date, see Volumes.h) is held in a
// state in which ntfs-3g loses the date of every later change of the item,
// another program's save or touch, as it lets go of the item or unmounts the
// volume, however long after; a change made once it has let go of the item
// keeps its date. ntfs-3g lets go of the item it opened longest ago for each
// other item it opens, and a look at an item that asks ntfs-3g itself (not the
// kernel's copy) opens it.
//
// So after a pass that wrote such records, enough other items of each such
// volume are looked at that ntfs-3g holds none of the pass's items any more:
// the pass's own items first, in the pass's order (the first ones are those
// ntfs-3g let go of long ago, so a look at them opens them again), then items
// of the volume from its root down. Only looks, a few hundred at most per
// volume: nothing is written, no link is followed, and nothing of another
// volume is asked (an item counts only when it shows the volume's device).
// A volume with fewer other items than ntfs-3g holds cannot be made to let go.
#include "platform/core/FileItem.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tide {

class FolderChain;
class OpenedItem;

class NtfsRelease {
public:
  // Items ntfs-3g holds at most: Debian's build holds 64.
  static constexpr std::size_t kHeld = 64;
  // Distinct items looked at on each volume. The pass's own items may all
  // still be held, and a look at one then lets go of nothing: twice as many
  // make sure that as many as ntfs-3g holds were opened anew.
  static constexpr std::size_t kLooks = 2 * kHeld;
  // Looks, listings and opens on one volume, whatever the items and folders
  // found: a volume where most looks fail does not keep the pass waiting.
  static constexpr int kCalls = 512;

  // Notes an item the pass is done with: only one whose record of dates was
  // written through it counts.
  void note(const OpenedItem& item);
  // Whether a volume waits to be let go of.
  bool pending() const { return !mVolumes.empty(); }

  // Lets ntfs-3g go of the pass's items on every volume noted, in the order
  // they were first noted. `listed` and `order` are the pass's items and the
  // order it took them in (indexes into `listed`); `folders` reaches them.
  // Returns the distinct items looked at, all volumes together.
  std::size_t letGo(FolderChain& folders, const std::vector<FileItem>& listed, const std::vector<int64_t>& order);

private:
  struct Volume {
    uint64_t device = 0;
    FileItem last;  // the last item noted there: where the walk of the volume starts
  };
  std::size_t letGo(const Volume& volume, FolderChain& folders, const std::vector<FileItem>& listed,
                    const std::vector<int64_t>& order);

  std::vector<Volume> mVolumes;
};

}  // namespace tide

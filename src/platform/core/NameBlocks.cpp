#include "platform/core/NameBlocks.h"

#include <algorithm>
#include <cstring>

namespace tide {

QByteArrayView NameBlocks::keep(QByteArrayView name) {
  const std::size_t size = static_cast<std::size_t>(name.size());
  if (mCapacity - mUsed < size + 1) {
    // Small at first (a deep tree keeps the names of every folder on its
    // path), then growing with the folder up to blocks that are few even
    // for a million names.
    constexpr std::size_t kFirst = std::size_t(1) << 12, kLargest = std::size_t(1) << 20;
    mCapacity = std::max(size + 1, mBlocks.empty() ? kFirst : std::min(2 * mCapacity, kLargest));
    mBlocks.push_back(std::make_unique_for_overwrite<char[]>(mCapacity));
    mUsed = 0;
  }
  char* at = mBlocks.back().get() + mUsed;
  if (size > 0) std::memcpy(at, name.data(), size);
  at[size] = '\0';
  mUsed += size + 1;
  return QByteArrayView(at, name.size());
}

}  // namespace tide

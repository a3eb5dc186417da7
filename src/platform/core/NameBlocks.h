#pragma once
// Names kept packed, one after another, in a few blocks that never move. The
// names of a folder of a million entries take their own bytes and a few dozen
// allocations, and go back in as many frees: an allocation per name, freed one
// by one, took up to a third of a second, which a stop request waited for.
#include <QByteArrayView>

#include <cstddef>
#include <memory>
#include <vector>

namespace tide {

class NameBlocks {
public:
  NameBlocks() = default;
  NameBlocks(NameBlocks&&) noexcept = default;
  NameBlocks& operator=(NameBlocks&&) noexcept = default;
  NameBlocks(const NameBlocks&) = delete;
  NameBlocks& operator=(const NameBlocks&) = delete;

  // A copy of `name` that stays where it is while this object (or the one it
  // is moved to) lives. A NUL follows it, so the system can be handed it as
  // it is (QByteArray::fromRawData).
  QByteArrayView keep(QByteArrayView name);

private:
  std::vector<std::unique_ptr<char[]>> mBlocks;
  std::size_t mUsed = 0;
  std::size_t mCapacity = 0;
};

}  // namespace tide

#pragma once
// One item found by the folder walk: what a list row needs, read off the main
// thread (the list paints from this, never from the disk), and the identity
// that a later run checks before it changes the item.
#include "platform/core/FileItem.h"

#include <cstdint>

namespace tide {

struct FoundItem {
  FileItem item;                // carries the identity from `stat`
  int64_t level = 0;            // 0 for a collected item, 1 for its contents, ...
  FileStat stat;                // one statx of the item itself (links not followed)
  bool targetIsFolder = false;  // for an alias: what it points to is a folder
  // The two dates of `stat` as local readings, converted by the walk so that
  // the main thread, which makes the rows, asks no zone lookups of its own.
  DateValue creation;
  DateValue modification;
};

}  // namespace tide

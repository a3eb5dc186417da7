#include "platform/core/FolderKinds.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tide {

std::size_t FolderKinds::ListedKinds::partOf(QByteArrayView name) {
  // The top bits: each hash places its entries by the low ones. Seeded apart
  // from the hashes' own seed, so the two choices do not go together.
  const std::size_t hash = qHash(name, ~static_cast<std::size_t>(QHashSeed::globalSeed()));
  return hash >> (8 * sizeof(std::size_t) - kPartBits);
}

void FolderKinds::ListedKinds::insert(QByteArrayView name, bool isFolder) {
  if (mParts.empty()) mParts.resize(std::size_t(1) << kPartBits);
  mParts[partOf(name)].insert(mNames.keep(name), isFolder);
}

const bool* FolderKinds::ListedKinds::find(QByteArrayView name) const {
  if (mParts.empty()) return nullptr;
  const QHash<QByteArrayView, bool>& part = mParts[partOf(name)];
  const auto it = part.constFind(name);
  return it == part.constEnd() ? nullptr : &it.value();
}

namespace {

// Entries of a folder whose kind readdir reports; false when it cannot be read.
template <typename Kinds>
bool listKinds(FolderChain& folders, const FileItem& folder, Kinds& out, const std::atomic<bool>* stop) {
  const int fd = folders.open(folder, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  const int error = forEachFolderEntry(
      fd,
      [&](const char* name, unsigned char type) {
        if (type == DT_UNKNOWN) return;  // asked with a statx when its turn comes
        out.insert(QByteArrayView(name, qsizetype(std::strlen(name))), type == DT_DIR);
      },
      stop);
  close(fd);
  return error == 0;
}

}  // namespace

bool FolderKinds::isDirectory(const FileItem& item) {
  // Rows made by the folder walk share their folder's item, so these
  // comparisons mostly compare two references.
  const FileItem parent = item.parent();
  bool answered = false;
  bool result = false;
  if (!parent.isNull()) {
    while (!mStack.empty() && !(mStack.back().folder == parent) && !parent.isInside(mStack.back().folder))
      mStack.pop_back();
    if (!mStack.empty() && mStack.back().folder == parent) {
      Level& level = mStack.back();
      if (!level.listed) {
        level.listed = true;
        level.readable = listKinds(mFolders, level.folder, level.kinds, mStop);
      }
      if (const bool* told = level.readable ? level.kinds.find(item.nameBytes()) : nullptr) {
        answered = true;
        result = *told;
      }
    }
  }
  if (!answered) result = item.isDirectory();
  if (result) {
    // Its contents, if they follow, are told by one listing made when the first of them comes.
    while (!mStack.empty() && !item.isInside(mStack.back().folder)) mStack.pop_back();
    mStack.push_back(Level{item, false, false, {}});
  }
  return result;
}

}  // namespace tide

#include "platform/core/FolderChain.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tide {

FolderChain::~FolderChain() { clear(); }

size_t FolderChain::openCount() const {
  size_t n = 0;
  for (const Entry& e : mChain) n += e.fd >= 0 ? 1 : 0;
  return n;
}

void FolderChain::closeEntry(Entry& e) {
  if (e.fd >= 0) ::close(e.fd);
  e.fd = -1;
}

void FolderChain::clear() {
  for (Entry& e : mChain) closeEntry(e);
  mChain.clear();
  mIndex.clear();
  mFirstOpen = 0;
}

bool FolderChain::truncate(size_t keep) {
  if (keep == 0) {
    clear();
    return true;
  }
  // Climb from the shallowest open folder below the one kept, each folder
  // opened as ".." of its child and checked: the child's descriptor leads to
  // where the child is now, so only a matching identity proves it is the
  // folder that was listed.
  while (mChain[keep - 1].fd < 0) {
    const size_t below = mFirstOpen;
    if (below >= mChain.size() || below == 0) {
      clear();
      return false;
    }
    Entry& up = mChain[below - 1];
    const FileIdentity& listed = up.folder.identity();
    const int fd = listed.known() ? ::openat(mChain[below].fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (fd < 0 || !sameIdentity(listed, identityOf(fd), fd)) {
      if (fd >= 0) ::close(fd);
      clear();
      return false;
    }
    up.fd = fd;
    mFirstOpen = below - 1;
    // The child is given up anyway when it lies below what is kept.
    if (below >= keep) closeEntry(mChain[below]);
  }
  while (mChain.size() > keep) {
    mIndex.erase(mChain.back().folder.mNode);
    closeEntry(mChain.back());
    mChain.pop_back();
  }
  if (mFirstOpen >= mChain.size()) mFirstOpen = mChain.size() - 1;
  return true;
}

bool FolderChain::push(const Node* node, bool* replaced) {
  int fd;
  if (mChain.empty()) {
    // The head: the folders above the listed items, as given (as a path
    // always was); its own identity is checked where it has one.
    fd = openPath(QByteArray::fromRawData(FileItem::nameOf(node), FileItem::nameSizeOf(node)), O_PATH | O_DIRECTORY);
  } else {
    fd = ::openat(mChain.back().fd, FileItem::nameOf(node), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    // A link where a folder was listed.
    if (replaced && (errno == ENOTDIR || errno == ELOOP)) *replaced = true;
    return false;
  }
  const FileIdentity& listed = FileItem::identityOf(node);
  if (listed.known() && !sameIdentity(listed, identityOf(fd), fd)) {
    ::close(fd);
    if (replaced) *replaced = true;
    errno = ENOENT;
    return false;
  }
  mChain.push_back(Entry{FileItem::itemOf(node), fd});
  mIndex[node] = mChain.size() - 1;
  // Only the deepest folders stay open.
  while (mChain.size() - mFirstOpen > kOpenFolders) closeEntry(mChain[mFirstOpen++]);
  return true;
}

int FolderChain::reach(const Node* node, bool* replaced) {
  if (!mChain.empty() && mChain.back().folder.mNode == node) return mChain.back().fd;
  // The folders between `node` and the deepest one the chain already holds.
  mPending.clear();
  const Node* n = node;
  size_t keep = 0;
  for (; n; n = FileItem::parentOf(n)) {
    const auto it = mIndex.find(n);
    if (it != mIndex.end()) {
      keep = it->second + 1;
      break;
    }
    mPending.push_back(n);
  }
  if (!truncate(keep)) {
    // Could not climb back safely: from the head down again, by names.
    mPending.clear();
    for (n = node; n; n = FileItem::parentOf(n)) mPending.push_back(n);
  }
  for (auto it = mPending.rbegin(); it != mPending.rend(); ++it) {
    if (!push(*it, replaced)) return -1;
  }
  return mChain.back().fd;
}

FileStat FolderChain::stat(const FileItem& item) {
  const Node* node = item.mNode;
  if (!node) {
    errno = ENOENT;
    return {};
  }
  const Node* parent = FileItem::parentOf(node);
  if (!parent) return statAt(AT_FDCWD, item.nativePathBytes());
  const int folder = reach(parent, nullptr);
  if (folder < 0) return {};
  return statAt(folder, FileItem::nameOf(node));
}

int FolderChain::folderOf(const FileItem& item) {
  const Node* parent = item.mNode ? FileItem::parentOf(item.mNode) : nullptr;
  if (!parent) {
    errno = ENOENT;
    return -1;
  }
  return reach(parent, nullptr);
}

int FolderChain::open(const FileItem& item, int flags, bool* replaced) {
  if (replaced) *replaced = false;
  const Node* node = item.mNode;
  if (!node) {
    errno = ENOENT;
    return -1;
  }
  const Node* parent = FileItem::parentOf(node);
  if (!parent) return openPath(item.nativePathBytes(), flags | O_NOFOLLOW);
  const int folder = reach(parent, replaced);
  if (folder < 0) return -1;
  return ::openat(folder, FileItem::nameOf(node), flags | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace tide

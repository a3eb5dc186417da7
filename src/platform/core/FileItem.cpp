#include "platform/core/FileItem.h"

#include "platform/core/OpenedItem.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tide {
namespace {

// One statx of a path of any length; the link itself unless `follow`.
bool statItem(const QByteArray& path, struct statx& sx, bool follow = false) {
  if (path.isEmpty()) return false;
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
  if (path.size() < PATH_MAX)
    return statx(AT_FDCWD, path.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  const int fd = openPath(path, O_PATH | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return false;
  const bool ok = statx(fd, "", flags | AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  close(fd);
  return ok;
}

// Removes trailing slashes; the root folder stays "/".
QByteArray trimmed(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  return path;
}

// Lexical clean-up of "." and ".." for a path that may name nothing that exists.
QByteArray cleanPath(const QByteArray& path) {
  const bool absolute = path.startsWith('/');
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty() && parts.last() != "..")
        parts.removeLast();
      else if (!absolute)
        parts.append(part);
      continue;
    }
    parts.append(part);
  }
  QByteArray out = parts.join('/');
  if (absolute) out.prepend('/');
  return out.isEmpty() ? QByteArray(".") : out;
}

// True when `folder` holds `path` at any depth.
bool holds(const QByteArray& folder, const QByteArray& path) {
  if (folder == "/") return path.size() > 1 && path.startsWith('/');
  return path.size() > folder.size() + 1 && path.startsWith(folder) && path.at(folder.size()) == '/';
}

}  // namespace

// One name of a path: the item's own or, at the head of a chain, the part of
// a given path up to its last slash. The name's bytes follow the node in the
// same allocation, so an item costs one small block. The reference count is
// atomic: items travel between the reader, the window and the run.
struct FileItem::Node {
  std::atomic<uint32_t> refs{1};
  uint32_t size = 0;
  Node* parent = nullptr;  // holds one reference; null at the head of a chain
  FileIdentity identity;

  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
  QByteArrayView name() const { return {bytes(), static_cast<qsizetype>(size)}; }
  // A child's name follows this one after a slash, unless this one ends in one ("/", or a head "/a/").
  bool endsWithSlash() const { return size > 0 && bytes()[size - 1] == '/'; }
};

FileItem::Node* FileItem::makeNode(Node* parent, QByteArrayView name, const FileIdentity& identity) {
  if (name.isEmpty() || static_cast<uint64_t>(name.size()) > std::numeric_limits<uint32_t>::max()) return nullptr;
  void* memory = ::operator new(sizeof(Node) + static_cast<size_t>(name.size()) + 1);
  Node* node = new (memory) Node;
  node->size = static_cast<uint32_t>(name.size());
  node->identity = identity;
  char* bytes = reinterpret_cast<char*>(node + 1);
  std::memcpy(bytes, name.data(), static_cast<size_t>(name.size()));
  bytes[name.size()] = '\0';
  retain(parent);
  node->parent = parent;
  return node;
}

void FileItem::retain(Node* node) {
  if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
}

void FileItem::release(Node* node) {
  // Up the chain in a loop: the last item of a tree thousands of levels deep
  // frees every folder above it without a recursion that deep.
  while (node && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    Node* up = node->parent;
    node->~Node();
    ::operator delete(node);
    node = up;
  }
}

FileItem::FileItem(const QByteArray& nativePath) : FileItem(nativePath, FileIdentity{}) {}

FileItem::FileItem(const QByteArray& nativePath, const FileIdentity& identity) {
  const QByteArray path = trimmed(nativePath);
  if (path.isEmpty()) return;
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0 || path == "/") {
    mNode = makeNode(nullptr, path, identity);
    return;
  }
  Node* head = makeNode(nullptr, QByteArrayView(path).first(slash + 1), {});
  mNode = makeNode(head, QByteArrayView(path).sliced(slash + 1), identity);
  release(head);  // the item holds it now
}

FileItem::FileItem(const FileItem& folder, QByteArrayView name, const FileIdentity& identity) {
  if (folder.isNull() || name.isEmpty() || name.contains('/') || name == "." || name == "..") return;
  mNode = makeNode(folder.mNode, name, identity);
}

FileItem::FileItem(const FileItem& other) noexcept : mNode(other.mNode) { retain(mNode); }

FileItem::FileItem(FileItem&& other) noexcept : mNode(std::exchange(other.mNode, nullptr)) {}

FileItem& FileItem::operator=(const FileItem& other) noexcept {
  if (mNode != other.mNode) {
    retain(other.mNode);
    release(std::exchange(mNode, other.mNode));
  }
  return *this;
}

FileItem& FileItem::operator=(FileItem&& other) noexcept {
  if (this != &other) release(std::exchange(mNode, std::exchange(other.mNode, nullptr)));
  return *this;
}

FileItem::~FileItem() { release(mNode); }

FileItem FileItem::fromPath(const QString& path) { return FileItem(QFile::encodeName(path)); }

FileItem FileItem::fromLocalUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // Fully encoded, the path keeps bytes that are not valid UTF-8 as %XX.
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
    path.prepend("//" + QFile::encodeName(host));
  return FileItem(path);
}

const FileIdentity& FileItem::identity() const {
  static const FileIdentity unknown;
  return mNode ? mNode->identity : unknown;
}

QByteArray FileItem::nativePathBytes() const {
  if (!mNode) return {};
  qsizetype total = 0;
  for (const Node* n = mNode; n; n = n->parent) total += n->size + (n->parent && !n->parent->endsWithSlash() ? 1 : 0);
  QByteArray out(total, Qt::Uninitialized);
  char* end = out.data() + total;
  for (const Node* n = mNode; n; n = n->parent) {
    end -= n->size;
    std::memcpy(end, n->bytes(), n->size);
    if (n->parent && !n->parent->endsWithSlash()) *--end = '/';
  }
  return out;
}

QString FileItem::nativePath() const { return QFile::decodeName(nativePathBytes()); }

QByteArray FileItem::nameBytes() const {
  if (!mNode) return {};
  const QByteArrayView own = mNode->name();
  if (mNode->parent || own == "/") return own.toByteArray();
  return own.sliced(own.lastIndexOf('/') + 1).toByteArray();
}

QString FileItem::name() const { return QFile::decodeName(nameBytes()); }

QString FileItem::displayName() const { return name(); }

FileItem FileItem::parent() const {
  if (!mNode) return {};
  if (Node* up = mNode->parent) {
    // A head that ends in a slash is part of a given path, not an item: its
    // item is the path without that slash.
    if (!up->parent && up->endsWithSlash() && up->name() != "/") return FileItem(up->name().toByteArray());
    retain(up);
    return FileItem(up);
  }
  const QByteArrayView path = mNode->name();
  if (path == "/") return {};
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return {};
  if (slash == 0) return FileItem(QByteArray("/"));
  return FileItem(path.first(slash).toByteArray());
}

const FileItem::Node* FileItem::headOf(const Node* n) {
  while (n->parent) n = n->parent;
  return n;
}

size_t FileItem::depthOf(const Node* n) {
  size_t depth = 0;
  for (; n->parent; n = n->parent) ++depth;
  return depth;
}

bool FileItem::sameNamesUp(const Node* a, const Node* b) {
  // A name below a head is one whole component, never empty and without a
  // slash: the same names all the way up to one head are the same path.
  for (; a != b; a = a->parent, b = b->parent)
    if (a->name() != b->name()) return false;
  return true;
}

const FileItem::Node* FileItem::parentOf(const Node* node) { return node->parent; }

const char* FileItem::nameOf(const Node* node) { return node->bytes(); }

qsizetype FileItem::nameSizeOf(const Node* node) { return node->size; }

const FileIdentity& FileItem::identityOf(const Node* node) { return node->identity; }

FileItem FileItem::itemOf(const Node* node) {
  Node* shared = const_cast<Node*>(node);
  retain(shared);
  return FileItem(shared);
}

bool FileItem::isInside(const FileItem& folder) const {
  if (!mNode || !folder.mNode) return false;
  for (const Node* n = mNode->parent; n; n = n->parent)
    if (n == folder.mNode) return true;
  if (headOf(mNode) == headOf(folder.mNode)) {
    const size_t own = depthOf(mNode), theirs = depthOf(folder.mNode);
    if (theirs >= own) return false;
    const Node* up = mNode;
    for (size_t d = own; d > theirs; --d) up = up->parent;
    return sameNamesUp(up, folder.mNode);
  }
  return holds(folder.nativePathBytes(), nativePathBytes());
}

bool operator==(const FileItem& a, const FileItem& b) {
  if (a.mNode == b.mNode) return true;
  if (!a.mNode || !b.mNode) return false;
  if (FileItem::headOf(a.mNode) == FileItem::headOf(b.mNode))
    return FileItem::depthOf(a.mNode) == FileItem::depthOf(b.mNode) && FileItem::sameNamesUp(a.mNode, b.mNode);
  return a.nativePathBytes() == b.nativePathBytes();
}

FileStat FileItem::stat() const {
  if (!mNode) return {};
  return statAt(AT_FDCWD, nativePathBytes());
}

bool FileItem::exists() const {
  struct statx sx {};
  return statItem(nativePathBytes(), sx);
}

bool FileItem::isDirectory() const {
  struct statx sx {};
  return statItem(nativePathBytes(), sx) && S_ISDIR(sx.stx_mode);
}

bool FileItem::isAlias() const {
  struct statx sx {};
  return statItem(nativePathBytes(), sx) && S_ISLNK(sx.stx_mode);
}

bool FileItem::visible() const {
  if (isNull()) return false;
  const QByteArrayView own = mNode->name();
  if (!mNode->parent && own == "/") return true;
  // Told from the bytes, as decoding would, without decoding (this runs once
  // per child in a folder pass): the decoder drops a leading byte-order mark.
  return visibleName(mNode->parent ? own : own.sliced(own.lastIndexOf('/') + 1));
}

bool FileItem::visibleName(QByteArrayView name) {
  const QByteArrayView text = name.startsWith("\xEF\xBB\xBF") ? name.sliced(3) : name;
  return !text.startsWith('.');
}

bool FileItem::locked() const {
  struct statx sx {};
  return statItem(nativePathBytes(), sx) && (sx.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
         (sx.stx_attributes & STATX_ATTR_IMMUTABLE);
}

bool FileItem::setLocked(bool lock, QString* why) const { return OpenedItem(*this).setLocked(lock, why); }

FileItem FileItem::trueItem() const {
  const QByteArray path = nativePathBytes();
  struct statx sx {};
  if (!statItem(path, sx) || !S_ISLNK(sx.stx_mode)) return *this;
  if (char* resolved = realpath(path.constData(), nullptr)) {
    FileItem item{QByteArray(resolved)};
    free(resolved);
    return item;
  }
  // A dangling link or a loop: follow the chain by hand as far as it goes.
  QByteArray current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct statx cur {};
    if (!statItem(current, cur) || !S_ISLNK(cur.stx_mode)) break;
    QByteArray target(static_cast<qsizetype>(cur.stx_size > 0 ? cur.stx_size + 1 : 4096), '\0');
    const ssize_t n = readlink(current.constData(), target.data(), static_cast<size_t>(target.size()));
    if (n <= 0 || n >= target.size()) break;
    target.truncate(n);
    if (target.startsWith('/')) {
      current = cleanPath(target);
    } else {
      const qsizetype slash = current.lastIndexOf('/');
      current = cleanPath(slash < 0 ? target : current.left(slash + 1) + target);
    }
  }
  return FileItem(current);
}

bool FileItem::targetIsDirectory() const {
  struct statx sx {};
  return statItem(nativePathBytes(), sx, true) && S_ISDIR(sx.stx_mode);
}

std::vector<FileItem> FileItem::children(bool* ok) const {
  std::vector<FileItem> out;
  if (ok) *ok = false;
  const int fd = openPath(nativePathBytes(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return out;
  int error = 0;
  const std::vector<QByteArray> names = readFolderNames(fd, &error);
  close(fd);
  out.reserve(names.size());
  for (const QByteArray& n : names) out.emplace_back(*this, n, FileIdentity{});
  if (ok) *ok = error == 0;
  return out;
}

int64_t FileItem::count() const { return static_cast<int64_t>(children().size()); }

FileItem FileItem::child(int64_t index) const {
  if (index < 1) return {};
  const std::vector<FileItem> all = children();
  if (index > static_cast<int64_t>(all.size())) return {};
  return all[static_cast<size_t>(index - 1)];
}

std::optional<DateValue> FileItem::creationDate() const {
  const FileStat st = stat();
  if (!st.exists || !st.hasCreation) return std::nullopt;
  return st.creation();
}

std::optional<DateValue> FileItem::modificationDate() const {
  const FileStat st = stat();
  if (!st.exists) return std::nullopt;
  return st.modification();
}

bool FileItem::setModificationDate(const DateValue& date, QString* why) const {
  return OpenedItem(*this).setModificationDate(date, why);
}

bool FileItem::setCreationDate(const DateValue& date, QString* why) const {
  return OpenedItem(*this).setCreationDate(date, why);
}

}  // namespace tide

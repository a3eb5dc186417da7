#pragma once
// A file-system item addressed by its path. Every query reads the file system
// afresh (nothing is cached), so the worker sees what is on disk now.
//
// An item keeps its own name and a reference to the item of the folder that
// holds it; the full path is put together only when the file system is asked.
// The folder walk makes each item from its folder's, so a million items of a
// tree share their folders' names instead of each keeping a copy of its path,
// and a tree thousands of levels deep costs memory in proportion to its items,
// not to the square of its depth. Copies share; an item is safe to hand to
// another thread.
//
// Linux: a symlink is an alias and is never followed; a dot-name is hidden;
// "locked" is the immutable flag. Creation dates are read with statx (btime)
// or, on ntfs-3g, from system.ntfs_times (both dates, as ntfs-3g will write
// them out), and written only where the volume can store them (ntfs-3g,
// CIFS); elsewhere the write fails with a reason. On ntfs-3g a creation date
// is written into system.ntfs_times, a modification date alone through
// utimensat (see OpenedItem::setTimes).
#include "platform/core/DateValue.h"
#include "platform/core/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <vector>

namespace tide {

class FolderChain;

class FileItem {
public:
  FileItem() = default;  // a null item
  explicit FileItem(const QByteArray& nativePath);
  // An item as it was listed: the run changes it only while its path still
  // leads to this identity (see OpenedItem).
  FileItem(const QByteArray& nativePath, const FileIdentity& identity);
  // The entry `name` of the folder `folder`, as listed with `identity`: keeps
  // the name and shares the folder item. Null when the folder is null or the
  // name is empty, "." or "..", or holds a slash.
  FileItem(const FileItem& folder, QByteArrayView name, const FileIdentity& identity);
  FileItem(const FileItem& other) noexcept;
  FileItem(FileItem&& other) noexcept;
  FileItem& operator=(const FileItem& other) noexcept;
  FileItem& operator=(FileItem&& other) noexcept;
  ~FileItem();
  static FileItem fromPath(const QString& path);  // QFile::encodeName
  // The local file a URL names, from its percent-decoded bytes (a name that
  // is not valid text survives); null for a URL that is not a local file.
  static FileItem fromLocalUrl(const QUrl& url);

  // Device and inode from the listing; unknown for an item made from a path alone.
  const FileIdentity& identity() const;

  bool isNull() const { return mNode == nullptr; }
  QByteArray nativePathBytes() const;  // put together from the folders' names
  QString nativePath() const;          // decoded for display and messages
  QByteArray nameBytes() const;        // last path component, as stored
  QString name() const;                // last path component
  QString displayName() const;         // same as name() on Linux
  FileItem parent() const;             // null for the root folder
  // True when `folder` holds this item at any depth (compared by path; items
  // made from one another are compared without putting their paths together).
  bool isInside(const FileItem& folder) const;

  FileStat stat() const;  // one statx of the path, link not followed
  bool exists() const;
  bool isDirectory() const;
  bool isAlias() const;
  bool visible() const;  // not a dot-name
  // Whether an entry of this name is visible, told from its bytes alone.
  static bool visibleName(QByteArrayView name);
  bool locked() const;
  // Only regular files and folders can be locked; false when the flag could not be changed.
  bool setLocked(bool locked, QString* why = nullptr) const;
  // The item a link points to (followed once, through the whole chain); the item itself otherwise.
  FileItem trueItem() const;
  // Kind of what an alias points to: true when the target is a folder.
  bool targetIsDirectory() const;

  // Children sorted by name case-insensitively, ties by byte order; one readdir per call.
  // ok is false when the folder could not be read.
  std::vector<FileItem> children(bool* ok = nullptr) const;
  // Each of these two lists the folder again: a loop over many children walks children() instead.
  int64_t count() const;                // number of children
  FileItem child(int64_t index) const;  // 1-based, as the children() order; null when out of range

  std::optional<DateValue> creationDate() const;
  std::optional<DateValue> modificationDate() const;
  // False with a reason when the write did not happen; callers verify by reading back.
  // Writes go through OpenedItem: never through a link, and only to the listed item.
  bool setCreationDate(const DateValue& date, QString* why = nullptr) const;
  bool setModificationDate(const DateValue& date, QString* why = nullptr) const;
  // Unix times are those of the local zone on the date's own day (DateValue::toUnix); NTFS
  // holds no dates before 1601.

  // Same path (as with trailing slashes removed).
  friend bool operator==(const FileItem& a, const FileItem& b);

private:
  friend class FolderChain;  // walks the folders of an item without putting its path together
  struct Node;
  explicit FileItem(Node* adopted) : mNode(adopted) {}
  static Node* makeNode(Node* parent, QByteArrayView name, const FileIdentity& identity);
  static void retain(Node* node);
  static void release(Node* node);
  static const Node* headOf(const Node* node);
  static size_t depthOf(const Node* node);
  static bool sameNamesUp(const Node* a, const Node* b);
  // For the folder chain, which follows an item's folders without a path.
  static const Node* parentOf(const Node* node);
  static const char* nameOf(const Node* node);  // NUL-terminated
  static qsizetype nameSizeOf(const Node* node);
  static const FileIdentity& identityOf(const Node* node);
  static FileItem itemOf(const Node* node);  // shares the node

  Node* mNode = nullptr;
};

}  // namespace tide

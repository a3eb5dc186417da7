#pragma once
// A file-system item addressed by its path. Every query reads the file system
// afresh (nothing is cached), so the worker sees what is on disk now.
//
// Linux: a symlink is an alias and is never followed; a dot-name is hidden;
// "locked" is the immutable flag. Creation dates are read with statx (btime)
// or, on ntfs-3g, from system.ntfs_crtime, and written only where the volume
// can store them (ntfs-3g, CIFS); elsewhere the write fails with a reason.
#include "platform/core/DateValue.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tide {

// Everything one statx call tells about an item.
struct FileStat {
  bool exists = false;
  bool isDirectory = false;   // a real folder (not a link to one)
  bool isAlias = false;       // a symlink
  bool isLocked = false;      // immutable flag
  bool hasCreation = false;
  DateValue creation;
  DateValue modification;
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Orders the names of a folder's children: case-insensitively by name, ties
// in byte order. The folder walk and children() share it, so both list
// siblings in the same order.
void sortChildNames(std::vector<QByteArray>& names);

class FileItem {
public:
  FileItem() = default;                         // a null item
  explicit FileItem(const QByteArray& nativePath);
  static FileItem fromPath(const QString& path);  // QFile::encodeName

  bool isNull() const { return path_.isEmpty(); }
  const QByteArray& nativePathBytes() const { return path_; }
  QString nativePath() const;   // decoded for display and messages
  QString name() const;         // last path component
  QString displayName() const;  // same as name() on Linux
  FileItem parent() const;      // null for the root folder

  FileStat stat() const;        // one statx, link not followed
  bool exists() const;
  bool isDirectory() const;
  bool isAlias() const;
  bool visible() const;         // not a dot-name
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
  int64_t count() const;                 // number of children
  FileItem child(int64_t index) const;   // 1-based, as the children() order; null when out of range

  std::optional<DateValue> creationDate() const;
  std::optional<DateValue> modificationDate() const;
  // False with a reason when the write did not happen; callers verify by reading back.
  bool setCreationDate(const DateValue& date, QString* why = nullptr) const;
  bool setModificationDate(const DateValue& date, QString* why = nullptr) const;
  // Unix times are those of the local zone on the date's own day (DateValue::toUnix); NTFS
  // cannot hold creation dates before 1601.

  friend bool operator==(const FileItem& a, const FileItem& b) { return a.path_ == b.path_; }

private:
  QByteArray path_;
};

}  // namespace tide

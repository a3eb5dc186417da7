#pragma once

#include <QByteArray>
#include <QString>

namespace tide {

// Reads a whole small regular file, checking the opened file itself so a file
// swapped in between check and read is never taken. Fails on anything that is
// not a regular file of at most cap bytes; err then holds the system's error
// number (EISDIR for a folder, EFBIG for anything else refused).
bool readSmallFile(const QString& path, qint64 cap, QByteArray& bytes, int& err);
// The same for a path given as the file system's own bytes, which need not be valid text.
bool readSmallFile(const QByteArray& nativePath, qint64 cap, QByteArray& bytes, int& err);
// The same for `name` in the open folder `folder`; a link at the name is
// refused (ELOOP), so a name the caller checked cannot be swapped for one.
bool readSmallFileAt(int folder, const QByteArray& name, qint64 cap, QByteArray& bytes, int& err);

}  // namespace tide

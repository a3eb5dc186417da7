#pragma once

#include "platform/core/AtomicFile.h"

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

// The same for a file of the user's own folders, reached as the writer
// reaches it (walkToName): a link on the way is followed only when the
// running user or root owns it, and one at the last name as `last` says (a
// link kept there is refused with ELOOP). Behind another user's link nothing
// is opened: false with foreignLink set (err EACCES). A path that leads to no
// file (nothing at the name, a folder on the way missing, no folder, or
// closed to us) gives false with err ENOENT, as a look at it would say.
bool readSmallFileChecked(const QString& path, LastName last, qint64 cap, QByteArray& bytes, int& err,
                          bool& foreignLink);

// Why a file behind another user's link is left alone, as the boxes say it.
QString foreignLinkReason();

}  // namespace tide

#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace tide {

// Writes a whole file so that readers see either the previous file or the new
// one, never a short one: the bytes go to a temporary beside the target, are
// flushed and checked, and only then renamed over it. Qt's save file buffers,
// so a full disk shows up only at the flush; a failure there or anywhere else
// throws the temporary away and leaves the previous file as it was.
// makeFolder creates the target's folder first when it is missing.
// On failure err holds the system's error number (EIO when none was given).
struct AtomicWriteOptions {
  bool makeFolder = false;
  // Applied to the new file before it replaces the old one; empty keeps Qt's
  // default (the previous file's permissions, or the umask for a new file).
  QFileDevice::Permissions permissions = {};
};

bool writeFileAtomically(const QString& path, const QByteArray& bytes, int& err,
                         const AtomicWriteOptions& options = {});

}  // namespace tide

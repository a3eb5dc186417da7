#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace tide {

// Writes a whole file so that readers see either the previous file or the new
// one, never a short one: the bytes go to a temporary beside the target, are
// written, synced and checked, and only then renamed over it. A failure
// anywhere throws the temporary away and leaves the previous file as it was.
// makeFolder creates the target's missing folders first.
//
// A link on the way to the file, at its end or at any folder above it, is
// followed only when it belongs to the user the program runs as (or to root,
// who alone can make one in a system folder, and can write any file anyway):
// another user's link could send a file of ours, with our rights, wherever
// that user likes. Such a write fails with EACCES and nothing is written. The
// path is walked once, each step opened without following a link and checked
// on the descriptor it gave, and the file is made and renamed relative to the
// folder found that way, so a link swapped in later changes nothing: the
// rename replaces a link at the final name, it never writes through it.
//
// Temporaries that an earlier write left behind when it was killed (named as
// the target, a dot and six letters, as Qt's save file named them too) are
// removed at the next write of the same file; only regular files of the
// running user that no write holds open are taken.
//
// On failure err holds the system's error number (EIO when none was given).
struct AtomicWriteOptions {
  bool makeFolder = false;
  // Applied to the new file before it replaces the old one; empty keeps the
  // previous file's permissions, or gives a new file the umask's.
  QFileDevice::Permissions permissions = {};
};

bool writeFileAtomically(const QString& path, const QByteArray& bytes, int& err,
                         const AtomicWriteOptions& options = {});

}  // namespace tide

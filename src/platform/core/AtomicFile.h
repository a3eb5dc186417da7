#pragma once

#include "platform/core/ScopedSetting.h"
#include "platform/core/UniqueFd.h"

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
// A temporary that needs a name gets a hidden one of this writer's own
// (".<target>.tidemarker-temp-" and eight letters or digits; a target's name
// too long for that is cut and followed by "~" and a digest of the whole
// name, so the pattern stays the target's own), and one that a
// killed write left behind is removed at the next write of the same file:
// only a regular file of the running user with that name and no other, that
// no write holds. No other name beside the file is ever removed: not the
// user's copies ("<target>.Backup"), nor what older writers left.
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

// Moments inside a write, for tests that need one: a write killed with its
// temporary named, a name changed between the sweep's checks and its removal,
// the file replaced between the open of its name and the look at it.
// The program sets none. The hook gets the folder's descriptor and the name.
enum class AtomicWriteStep {
  NameOpened,          // a name on the way, the last one too, opened for a look, before it is looked at
  TemporaryMade,       // a temporary made with its name (no unnamed files here), before it is locked
  TemporaryNamed,      // the new bytes are in the named temporary, before it replaces the file
  StaleTemporaryHeld,  // a leftover passed every check and is held, before its name is removed
};
using AtomicWriteHook = void (*)(AtomicWriteStep step, int folder, const char* name);
// Returns the previous one.
AtomicWriteHook setAtomicWriteHook(AtomicWriteHook hook);
using ScopedAtomicWriteHook = ScopedSetting<AtomicWriteHook, &setAtomicWriteHook>;

// A name reached by the walk the writer makes: the folder that holds it, held
// open (O_PATH), and the name in it. A rename or removal made relative to
// that folder (renameat, unlinkat) acts in the very folder that was checked,
// whatever becomes of the path meanwhile.
struct CheckedName {
  UniqueFd folder;           // open once the walk succeeded
  QByteArray name;           // the path's last name in that folder
  bool exists = false;       // something was at the name when it was looked at
  bool foreignLink = false;  // the walk stopped at another user's link (its error is EACCES)
};

// What the walk does with a link at the path's last name: follows it as any
// other (to reach what the link leads to, as the writer writes it), or keeps
// it (to rename or remove the link itself).
enum class LastName { Followed, Kept };

// Walks `path` as writeFileAtomically does, without making folders, and keeps
// the folder that holds its last name. Whatever is at that name, a folder too,
// is the caller's to judge. 0 or the system's error number; a missing last
// name is no error (exists is false), a missing folder on the way is ENOENT.
int walkToName(const QString& path, LastName last, CheckedName& out);

}  // namespace tide

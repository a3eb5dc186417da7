#pragma once
// A document type on a freedesktop.org desktop, which reads no registry: a
// shared-mime-info package that names the type, its pattern and icon, a
// desktop entry for the program that opens it, and that program as the type's
// default application in the user's mimeapps.list. Everything goes to the
// user's own folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME); the desktop's caches
// are then rebuilt by its own tools when they are installed.
#include "platform/core/ScopedSetting.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tide::desktop {

struct DocumentType {
  QString mimeType;                  // e.g. "application/x-tidemarker-settings"
  QString comment;                   // the type's name that file managers show
  QString subClassOf;                // the type it is a kind of, e.g. "text/plain"; empty for none
  QStringList extensions;            // with or without their leading dot
  QString iconFile;                  // the document icon (a .ico file); empty for none
  QString desktopId;                 // file name of the desktop entry, e.g. "tidemarker.desktop"
  QString applicationName;           // Name of the desktop entry
  QString applicationIcon;           // the program's icon name in the icon theme, e.g. "tidemarker"
  QStringList applicationIconFiles;  // PNG pictures of the program's icon, one per size wanted
  QString categories;                // Categories of the desktop entry, e.g. "Utility;"
  QString program;                   // full path of the program that opens the documents
};

// Writes the type's package, icons, desktop entry and default-application
// line, then runs update-mime-database and update-desktop-database on the
// folders written (skipped when not installed, or when the writer would not
// write through a link on the way to the folder; their failure changes
// nothing). A program may replace only what it made itself: a desktop entry,
// package or icon of those names that this function did not write, or that
// was changed since (the user's own), is left as it is, as is anything
// behind another user's link, which is not even read. Shows nothing. True
// when every file that had to change was written.
bool registerDocumentType(const DocumentType& type);

// The key that marks a desktop entry as written by registerDocumentType; the
// package and the icons carry it with a digest of what they hold.
inline constexpr char kGeneratedEntryKey[] = "X-Tidemarker-Generated";

// A moment for tests that change a cache tool's folder after it was checked
// and opened, before the tool starts in it: the hook gets the folder's path.
// The program sets none. Returns the previous one.
using ToolStartHook = void (*)(const QString& folder);
ToolStartHook setToolStartHook(ToolStartHook hook);
using ScopedToolStartHook = ScopedSetting<ToolStartHook, &setToolStartHook>;

// Where registerDocumentType puts things, from the environment at the call.
QString mimePackageFile(const QString& mimeType);
QString desktopEntryFile(const QString& desktopId);
QString mimeAppsFile();
// Icon name of a MIME type by the shared-mime-info rule ("/" becomes "-").
QString iconName(const QString& mimeType);

// One argument of a desktop entry's Exec key: quoted and escaped by the
// desktop-entry rules when it needs it, with the string escapes of the key's
// value applied on top, and "%" doubled so no field code is taken from it.
QString execArgument(const QString& argument);

// Makes desktopId the first default application of mimeType in the text of a
// mimeapps.list. Every other line stays byte for byte where it was.
enum class MergeResult { Unchanged, Changed, Malformed };
MergeResult setDefaultApplication(QByteArray& mimeApps, const QString& mimeType, const QString& desktopId);

// The PNG pictures that an icon file holds, one per square size. Pictures
// stored the older way (as bitmaps) are not among them.
struct IconImage {
  int size = 0;
  QByteArray png;
};
QList<IconImage> pngImagesOfIcon(const QByteArray& ico);

}  // namespace tide::desktop

#pragma once
// The program's document file types, built once at start-up, and the table of
// known file types that dialogs and drop targets refer to by type name.
#include <QList>
#include <QString>
#include <QStringList>

namespace tide {

class FileType {
public:
  QString Name;
  QString Extensions;  // each with its leading dot; empty for none
  QString MacType;
  QString MacCreator;
  QString MimeType;
  QString ConformsTo;
  bool Imported = false;

  // The record's text form, its Name. The first call registers the record in
  // the table of known file types; later calls only return the name.
  QString text() const;
  // Extensions as file-dialog patterns: "*.tmk"; "*" for a type without extensions.
  QStringList patterns() const;
  // A file-dialog filter: "Tidemarker Settings (*.tmk)".
  QString nameFilter() const;

private:
  mutable bool mRegistered = false;
};

// The platform's table of known file types.
namespace KnownFileTypes {
// Registered records in registration order.
QList<const FileType*> all();
// The record registered under that name (case-insensitive), nullptr when none.
const FileType* find(const QString& name);
}  // namespace KnownFileTypes

class FileTypes1 {
public:
  // Builds Any and TidemarkerSettings, lists and registers them. Start-up calls
  // it once before the application object exists; later calls change nothing.
  static void Initialize();
  // The wildcard type "special/any": drop targets accepting it take every file and folder.
  static const FileType* Any();
  // The settings document type: "Tidemarker Settings", ".tmk", "TEXT", "qvTM".
  static const FileType* TidemarkerSettings();
  // Every record in creation order, Any first.
  static const QList<const FileType*>& pAllFileTypes();
};

}  // namespace tide

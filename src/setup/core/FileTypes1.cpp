/*
 * Builds two file-type records once and keeps them for the life of the program in a function-local
 * static. Each record adds itself to a shared table of known types the first time its text() runs,
 * so Initialize calls text() on each record to register it. KnownFileTypes reads that table in
 * registration order and finds records by name, ignoring case. patterns and nameFilter turn the
 * semicolon-separated Extensions into file-dialog patterns.
 */
#include "setup/core/FileTypes1.h"

#include <memory>

namespace tide {
namespace {

// A function-local static is built on first use, so the table exists whenever the first record
// registers, whatever the order of static initialisation.
QList<const FileType*>& knownTable() {
  static QList<const FileType*> table;
  return table;
}

struct Records {
  std::unique_ptr<FileType> any;
  std::unique_ptr<FileType> settings;
  QList<const FileType*> all;
};

Records& records() {
  static Records r;
  return r;
}

}  // namespace

QString FileType::text() const {
  // mRegistered is mutable, so a const call can register the record; later calls append nothing,
  // and the table gets no duplicates.
  if (!mRegistered) {
    mRegistered = true;
    knownTable().append(this);
  }
  return Name;
}

QStringList FileType::patterns() const {
  QStringList result;
  for (const QString& ext : Extensions.split(u';', Qt::SkipEmptyParts)) {
    const QString trimmed = ext.trimmed();
    // A leading dot is optional: ".tmk" and "tmk" both give "*.tmk", and blank pieces are skipped.
    result << (trimmed.startsWith(u'.') ? u'*' + trimmed : QStringLiteral("*.") + trimmed);
  }
  if (result.isEmpty()) result << QStringLiteral("*");
  return result;
}

QString FileType::nameFilter() const { return Name + QStringLiteral(" (") + patterns().join(u' ') + u')'; }

QList<const FileType*> KnownFileTypes::all() { return knownTable(); }

const FileType* KnownFileTypes::find(const QString& name) {
  // The first match in registration order wins, so a later record with the same name is never
  // returned.
  for (const FileType* t : knownTable())
    if (t->Name.compare(name, Qt::CaseInsensitive) == 0) return t;
  return nullptr;
}

void FileTypes1::Initialize() {
  Records& r = records();
  // A set Any means Initialize already ran.
  if (r.any) return;

  r.any = std::make_unique<FileType>();
  r.any->Name = QStringLiteral("special/any");
  r.any->Extensions = QString();
  r.any->MacType = QStringLiteral("????");
  r.any->MacCreator = QStringLiteral("????");
  r.any->MimeType = QString();
  r.any->Imported = true;
  r.any->ConformsTo = QString();
  // The records are owned by unique_ptr inside the static, so the raw pointers in both lists stay
  // valid for the whole run.
  r.all.append(r.any.get());
  (void)r.any->text();

  r.settings = std::make_unique<FileType>();
  r.settings->Name = QStringLiteral("Tidemarker Settings");
  r.settings->Extensions = QStringLiteral(".tmk");
  r.settings->MacType = QStringLiteral("TEXT");
  r.settings->MacCreator = QStringLiteral("qvTM");
  r.settings->MimeType = QString();
  r.settings->Imported = true;
  r.settings->ConformsTo = QString();
  r.all.append(r.settings.get());
  (void)r.settings->text();
}

const FileType* FileTypes1::Any() { return records().any.get(); }
const FileType* FileTypes1::TidemarkerSettings() { return records().settings.get(); }
const QList<const FileType*>& FileTypes1::pAllFileTypes() { return records().all; }

}  // namespace tide

/*
 * Collects a program's file association and writes it into a registry root. The association is a
 * ProgID made of company, product and version, with verbs and their command lines, and extensions
 * with their types. Register checks that every part is set, writes the ProgID and then each
 * extension, and only after a successful flush announces that associations changed.
 * AssociateSettingsFileType fills one in for the settings file and tries three registry roots in
 * turn until one registration succeeds. On builds other than Windows it also registers the desktop
 * document type that SettingsDesktopType builds.
 */
#include "fileassoc/core/FileAssociationQV.h"

#include "platform/core/DesktopTypes.h"
#include "platform/core/Environment.h"

#include <QDir>
#include <QFileInfo>

namespace tide {

// Verbs and commands are parallel lists: RegisterProgID pairs entry i of one with entry i of the
// other.
void FileAssociationQV::AddVerb(const QString& verb, const QString& command) {
  mVerbs.append(verb);
  mVerbCommands.append(command);
}

void FileAssociationQV::AddExtension(const QString& name, const QString& longName, const QString& perceivedType,
                                     const QString& mimeType) {
  // Each extension is kept as a map under these four keys, and Register reads it back by the same
  // keys.
  mExt.append({{QStringLiteral("Name"), name},
               {QStringLiteral("Long Name"), longName},
               {QStringLiteral("Perceived Type"), perceivedType},
               {QStringLiteral("MIME Type"), mimeType}});
}

QString FileAssociationQV::ProgID() const {
  // Company "A", product "B" and version 1 give "A.B.1".
  return mCompanyName + u'.' + mProductName + u'.' + QString::number(mVersion);
}

bool FileAssociationQV::Register() {
  // An incomplete association returns false before any root is opened.
  if (mCompanyName.isEmpty() || mProductName.isEmpty() || mVersion == 0 || mExt.isEmpty() || mVerbs.isEmpty() ||
      mFriendlyName.isEmpty())
    return false;
  // One root for the whole registration, made durable once at its end.
  const std::unique_ptr<registry::Root> root = mRegistry.openRoot(mRegistryKey);
  if (!root) return false;
  // Any failed step returns false before the flush and before the change notice.
  if (!RegisterProgID(*root)) return false;
  for (const auto& ext : mExt) {
    if (!RegisterExtension(*root, ext.value(QStringLiteral("Name")), ext.value(QStringLiteral("Long Name")),
                           ext.value(QStringLiteral("Perceived Type")), ext.value(QStringLiteral("MIME Type"))))
      return false;
  }
  if (!root->flush()) return false;
  // The notice follows only a registration that was flushed.
  mRegistry.notifyAssociationsChanged();
  return true;
}

bool FileAssociationQV::RegisterProgID(registry::Root& root) {
  const QString progID = ProgID();
  if (!root.setValue(progID, {}, mFriendlyName)) return false;
  // CurVer names the ProgID itself.
  if (!root.setValue(progID + QStringLiteral("\\CurVer"), {}, progID)) return false;
  // The icon value is written only when an icon path was set.
  if (!mDefaultIcon.isEmpty() && !root.setValue(progID + QStringLiteral("\\DefaultIcon"), {}, mDefaultIcon))
    return false;
  const QString shell = progID + QStringLiteral("\\shell");
  if (!root.createKey(shell)) return false;
  // Register made sure there is at least one verb, so shell always gets a subkey with a command.
  for (qsizetype i = 0; i < mVerbs.size(); ++i) {
    const QString verb = shell + u'\\' + mVerbs[i];
    if (!root.createKey(verb)) return false;
    if (!root.setValue(verb + QStringLiteral("\\command"), {}, mVerbCommands[i])) return false;
  }
  return true;
}

bool FileAssociationQV::RegisterExtension(registry::Root& root, const QString& extension, const QString& longExtension,
                                          const QString& perceivedType, const QString& mimeType) {
  const QString progID = ProgID();
  for (QString ext : {extension, longExtension}) {
    // A missing leading dot is added, so "ini" is written as ".ini".
    if (!ext.startsWith(u'.')) ext.prepend(u'.');
    // When both names are equal, as AssociateSettingsFileType passes them, the same key is written
    // twice with the same values.
    if (!root.setValue(ext, {}, progID)) return false;
    if (!perceivedType.isEmpty() && !root.setValue(ext, QStringLiteral("PerceivedType"), perceivedType)) return false;
    if (!mimeType.isEmpty() && !root.setValue(ext, QStringLiteral("ContentType"), mimeType)) return false;
  }
  return true;
}

void AssociateSettingsFileType(const QString& extension, registry::Registry& registry) {
  FileAssociationQV fa(registry);
  const QString program = QDir::toNativeSeparators(env::executablePath());
  fa.AddExtension(extension, extension, {}, {});
  // With the program at C:\T\T.exe the command is "C:\T\T.exe" "%1". The quotes keep paths with
  // blanks in one piece.
  fa.AddVerb(QStringLiteral("open"), u'"' + program + QStringLiteral("\" \"%1\""));
  fa.setCompanyName(QStringLiteral("Orvanel"));
  fa.setProductName(QStringLiteral("Tidemarker"));
  fa.setFriendlyName(QStringLiteral("Tidemarker Connection Settings"));
  fa.setVersion(1);
  const QString icon = QFileInfo(program).absolutePath() + QStringLiteral("/Tidemarker Resources/DocIcon0.ico");
  // The icon is set only when the file exists next to the program.
  if (QFileInfo(icon).isFile()) fa.setIconPath(QDir::toNativeSeparators(icon));
  for (const char* root :
       {"HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE\\Software\\Classes", "HKEY_CURRENT_USER\\Software\\Classes"}) {
    fa.setRegistryKey(QString::fromLatin1(root));
    // The first root that takes the whole registration ends the loop.
    if (fa.Register()) break;
  }
#ifndef Q_OS_WIN
  // A Linux desktop reads no registry: the same facts go where it looks for
  // them, whatever became of the registry record.
  desktop::registerDocumentType(SettingsDesktopType(extension, program, fa.IconPath(), fa.FriendlyName()));
#endif
}

desktop::DocumentType SettingsDesktopType(const QString& extension, const QString& program, const QString& icon,
                                          const QString& friendlyName) {
  desktop::DocumentType type;
  type.mimeType = QString::fromLatin1(kSettingsMimeType);
  type.comment = friendlyName;
  type.extensions = {extension};
  type.iconFile = icon;
  // The documents are plain text, meant to be edited by hand too.
  type.subClassOf = QStringLiteral("text/plain");
  type.desktopId = QStringLiteral("tidemarker.desktop");
  type.applicationName = QStringLiteral("Tidemarker");
  // The program's own picture, as the About and splash windows show it, in every size the resources hold.
  type.applicationIcon = QStringLiteral("tidemarker");
  const QString resources = QFileInfo(program).absolutePath() + QStringLiteral("/Tidemarker Resources/");
  for (const char* name : {"AboutIcon", "SplashIcon"})
    for (const char* suffix : {".png", "@2x.png", "@3x.png"})
      type.applicationIconFiles.append(resources + QLatin1StringView(name) + QLatin1StringView(suffix));
  type.categories = QStringLiteral("Utility;");
  type.program = program;
  return type;
}

}  // namespace tide

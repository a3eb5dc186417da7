#pragma once
// Writes the registration of a document type: a programmatic identifier
// (company.product.version) with its friendly name, optional icon and shell
// verbs, and the extensions that point to it, all under one chosen registry root.
#include "platform/core/DesktopTypes.h"
#include "platform/core/Registry.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace tide {

class FileAssociationQV {
public:
  explicit FileAssociationQV(registry::Registry& registry = registry::systemRegistry()) : mRegistry(registry) {}
  virtual ~FileAssociationQV() = default;

  virtual void AddVerb(const QString& verb, const QString& command);
  virtual QString CompanyName() const { return mCompanyName; }
  virtual void setCompanyName(const QString& v) { mCompanyName = v; }
  virtual QString FriendlyName() const { return mFriendlyName; }
  virtual void setFriendlyName(const QString& v) { mFriendlyName = v; }
  virtual QString ProductName() const { return mProductName; }
  virtual void setProductName(const QString& v) { mProductName = v; }
  virtual int64_t Version() const { return mVersion; }
  virtual void setVersion(int64_t v) { mVersion = v; }
  // True when the whole registration was written under RegistryKey and the shell was told.
  virtual bool Register();
  virtual void AddExtension(const QString& name, const QString& longName, const QString& perceivedType,
                            const QString& mimeType);
  virtual QString IconPath() const { return mDefaultIcon; }
  virtual void setIconPath(const QString& v) { mDefaultIcon = v; }
  virtual void setRegistryKey(const QString& v) { mRegistryKey = v; }
  virtual QString RegistryKey() const { return mRegistryKey; }

  QString ProgID() const;

private:
  bool RegisterProgID(registry::Root& root);
  bool RegisterExtension(registry::Root& root, const QString& extension, const QString& longExtension,
                         const QString& perceivedType, const QString& mimeType);

  registry::Registry& mRegistry;
  QStringList mVerbs;
  QStringList mVerbCommands;
  QString mCompanyName;
  QString mProductName;
  int64_t mVersion = 0;
  QString mFriendlyName;
  QString mDefaultIcon;
  QList<QMap<QString, QString>> mExt;  // "Name", "Long Name", "Perceived Type", "MIME Type"
  QString mRegistryKey = QStringLiteral("HKEY_CLASSES_ROOT");
};

// Body of App.AssociateFileType: registers the settings document type
// (extension as the document type gives it, e.g. ".tmk") with the running
// program as its opener, under the first of "HKEY_CLASSES_ROOT",
// "HKEY_LOCAL_MACHINE\Software\Classes" and "HKEY_CURRENT_USER\Software\Classes"
// that takes it. Off Windows the desktop reads no registry, so the type is
// also registered with the user's freedesktop.org desktop. Shows nothing
// whatever the outcome.
void AssociateSettingsFileType(const QString& extension, registry::Registry& registry = registry::systemRegistry());

// The settings document type as a freedesktop.org desktop knows it.
inline constexpr char kSettingsMimeType[] = "application/x-tidemarker-settings";
desktop::DocumentType SettingsDesktopType(const QString& extension, const QString& program, const QString& icon,
                                          const QString& friendlyName);

}  // namespace tide

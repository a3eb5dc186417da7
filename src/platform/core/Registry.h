#pragma once
// Registry keys and text values under a root named by its text, such as
// "HKEY_CURRENT_USER\Software\Classes". Every failure is a false, never an
// exception.
//
// Off Windows there is no system registry: "HKEY_CLASSES_ROOT" and
// "HKEY_LOCAL_MACHINE\Software\Classes" refuse writes, and
// "HKEY_CURRENT_USER\Software\Classes" is a small text store in the user's
// application configuration folder, written whole when the root is flushed.
#include <QString>
#include <memory>

namespace tide::registry {

class Root {
public:
  virtual ~Root() = default;
  // Creates the key, and the keys above it, when missing. path: key names below the root joined by "\".
  virtual bool createKey(const QString& path) = 0;
  // Sets a text value of the key, creating the key when missing; an empty name is the key's default value.
  virtual bool setValue(const QString& path, const QString& name, const QString& data) = 0;
  // Makes everything set through this root durable; false when that failed.
  virtual bool flush() = 0;
};

class Registry {
public:
  virtual ~Registry() = default;
  // Opens the root for writing, creating it when missing; null when it cannot be written.
  virtual std::unique_ptr<Root> openRoot(const QString& rootText) = 0;
  // Tells the desktop shell that file associations changed; cannot fail.
  virtual void notifyAssociationsChanged() = 0;
};

// The registry the program uses.
Registry& systemRegistry();

// Off Windows: a registry whose only writable root is
// "HKEY_CURRENT_USER\Software\Classes", kept in the given file.
std::unique_ptr<Registry> makeFileRegistry(const QString& userClassesFile);
// Where systemRegistry() keeps that root off Windows.
QString userClassesFilePath();

}  // namespace tide::registry

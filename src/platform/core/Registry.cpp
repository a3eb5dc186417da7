#include "platform/core/Registry.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStandardPaths>
#include <QStringList>
#include <QStringTokenizer>

#include <cerrno>

namespace tide::registry {
namespace {

const QString kUserClasses = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes");
constexpr qint64 kMaxStoreSize = 4 << 20;

// Key names below a root; empty when the path is not a usable key path.
QStringList splitPath(const QString& path) {
  const QStringList parts = path.split(u'\\');
  for (const QString& part : parts)
    if (part.isEmpty() || part.contains(u'\n') || part.contains(u'\r') || part.contains(u']')) return {};
  return parts;
}

QString quote(const QString& text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u'"')
      out += QStringLiteral("\\\"");
    else if (c == u'\n')
      out += QStringLiteral("\\n");
    else if (c == u'\r')
      out += QStringLiteral("\\r");
    else
      out += c;
  }
  return out + u'"';
}

// Reads a quoted text starting at line[at]; at ends just past the closing quote.
bool unquote(const QString& line, qsizetype& at, QString& out) {
  if (at >= line.size() || line[at] != u'"') return false;
  out.clear();
  for (++at; at < line.size(); ++at) {
    const QChar c = line[at];
    if (c == u'"') {
      ++at;
      return true;
    }
    if (c == u'\\') {
      if (++at >= line.size()) return false;
      const QChar e = line[at];
      if (e == u'n')
        out += u'\n';
      else if (e == u'r')
        out += u'\r';
      else if (e == u'\\' || e == u'"')
        out += e;
      else
        return false;
    } else {
      out += c;
    }
  }
  return false;
}

// The user's classes: keys in the order first created, each with its values
// in the order first set; names compare without letter case, as in the
// registry. Keys and values are found through an index by folded name, so
// reading and writing the store cost about its size.
class FileStore {
public:
  struct Key {
    QString path;
    QList<QPair<QString, QString>> values;  // empty name: the default value
    QHash<QString, qsizetype> valueAt;      // folded name -> index into values
  };

  // No file is an empty store. One behind another user's link is not read
  // (nor then written): it counts as one that cannot be read.
  bool load(const QString& file) {
    QByteArray bytes;
    int err = 0;
    bool foreignLink = false;
    if (!readSmallFileChecked(file, LastName::Followed, kMaxStoreSize, bytes, err, foreignLink)) return err == ENOENT;
    const QString text = QString::fromUtf8(bytes);
    qsizetype current = -1;
    for (const QStringView raw : QStringTokenizer(text, u'\n')) {
      const QStringView line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
      if (line.isEmpty() || line.startsWith(u';')) continue;
      if (line.startsWith(u'[') && line.endsWith(u']')) {
        const QString path = line.mid(1, line.size() - 2).toString();
        if (splitPath(path).isEmpty()) return false;
        current = keyIndex(path);
        continue;
      }
      if (current < 0) return false;
      const QString entry = line.toString();
      QString name, data;
      qsizetype at = 0;
      if (entry.startsWith(QStringLiteral("@="))) {
        at = 1;
      } else if (!unquote(entry, at, name) || name.isEmpty()) {
        return false;
      }
      if (at >= entry.size() || entry[at] != u'=') return false;
      ++at;
      if (!unquote(entry, at, data) || at != entry.size()) return false;
      set(mKeys[current], name, data);
    }
    return true;
  }

  QByteArray text() const {
    QString out = QStringLiteral("; %1, kept by Tidemarker\n").arg(kUserClasses);
    for (const Key& k : mKeys) {
      out += u'[' + k.path + QStringLiteral("]\n");
      for (const auto& [name, data] : k.values)
        out += (name.isEmpty() ? QStringLiteral("@") : quote(name)) + u'=' + quote(data) + u'\n';
    }
    return out.toUtf8();
  }

  // The key's place in the store, added at the end when missing.
  qsizetype keyIndex(const QString& path) {
    const QString folded = path.toCaseFolded();
    if (const auto it = mKeyAt.constFind(folded); it != mKeyAt.cend()) return it.value();
    mKeyAt.insert(folded, mKeys.size());
    mKeys.append(Key{path, {}, {}});
    return mKeys.size() - 1;
  }

  Key& key(const QString& path) { return mKeys[keyIndex(path)]; }

  static void set(Key& k, const QString& name, const QString& data) {
    const QString folded = name.toCaseFolded();
    if (const auto it = k.valueAt.constFind(folded); it != k.valueAt.cend()) {
      k.values[it.value()].second = data;
      return;
    }
    k.valueAt.insert(folded, k.values.size());
    k.values.append({name, data});
  }

private:
  QList<Key> mKeys;
  QHash<QString, qsizetype> mKeyAt;  // folded path -> index into mKeys
};

class FileRoot : public Root {
public:
  explicit FileRoot(QString file) : mFile(std::move(file)) {}
  bool load() { return mStore.load(mFile); }

  bool createKey(const QString& path) override {
    const QStringList parts = splitPath(path);
    if (parts.isEmpty()) return false;
    // As in the registry, the keys above a new key come into being with it.
    for (qsizetype n = 1; n <= parts.size(); ++n) mStore.key(parts.first(n).join(u'\\'));
    return true;
  }

  bool setValue(const QString& path, const QString& name, const QString& data) override {
    if (!createKey(path)) return false;
    FileStore::set(mStore.key(splitPath(path).join(u'\\')), name, data);
    return true;
  }

  bool flush() override {
    int err = 0;
    return writeFileAtomically(mFile, mStore.text(), err, {.makeFolder = true});
  }

private:
  QString mFile;
  FileStore mStore;
};

class FileRegistry : public Registry {
public:
  explicit FileRegistry(QString file) : mFile(std::move(file)) {}

  std::unique_ptr<Root> openRoot(const QString& rootText) override {
    // The machine-wide roots need rights a desktop program does not have here.
    if (rootText.trimmed().compare(kUserClasses, Qt::CaseInsensitive) != 0 || mFile.isEmpty()) return nullptr;
    auto root = std::make_unique<FileRoot>(mFile);
    // A store that cannot be read is left alone rather than overwritten.
    if (!root->load()) return nullptr;
    return root;
  }

  void notifyAssociationsChanged() override {}

private:
  QString mFile;
};

}  // namespace

std::unique_ptr<Registry> makeFileRegistry(const QString& userClassesFile) {
  return std::make_unique<FileRegistry>(userClassesFile);
}

QString userClassesFilePath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  return dir.isEmpty() ? QString() : dir + QStringLiteral("/Classes.ini");
}

Registry& systemRegistry() {
  // Windows would open the real registry here; this build keeps the user's classes in a file.
  static const std::unique_ptr<Registry> registry = makeFileRegistry(userClassesFilePath());
  return *registry;
}

}  // namespace tide::registry

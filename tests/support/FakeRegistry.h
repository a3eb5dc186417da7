#pragma once
// An in-memory registry that refuses the roots a test names, and records
// which roots were opened and what was written under each.
#include "platform/core/Registry.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace tide::test {

class FakeRegistry : public registry::Registry {
public:
  struct Key {
    QMap<QString, QString> values;  // "" is the default value
  };
  struct Store {
    QStringList order;  // key paths in the order first written
    QMap<QString, Key> keys;
    int flushes = 0;
  };

  QSet<QString> refused;       // roots that cannot be opened
  QSet<QString> failingFlush;  // roots whose flush fails
  QStringList opened;          // every openRoot call, in order
  QMap<QString, Store> roots;
  int notifications = 0;

  std::unique_ptr<registry::Root> openRoot(const QString& rootText) override {
    opened.append(rootText);
    if (refused.contains(rootText)) return nullptr;
    return std::make_unique<FakeRoot>(*this, rootText);
  }
  void notifyAssociationsChanged() override { ++notifications; }

private:
  class FakeRoot : public registry::Root {
  public:
    FakeRoot(FakeRegistry& r, QString root) : mR(r), mRoot(std::move(root)) {}
    bool createKey(const QString& path) override {
      Store& s = mR.roots[mRoot];
      if (!s.keys.contains(path)) {
        s.order.append(path);
        s.keys.insert(path, Key{});
      }
      return true;
    }
    bool setValue(const QString& path, const QString& name, const QString& data) override {
      createKey(path);
      mR.roots[mRoot].keys[path].values[name] = data;
      return true;
    }
    bool flush() override {
      ++mR.roots[mRoot].flushes;
      return !mR.failingFlush.contains(mRoot);
    }

  private:
    FakeRegistry& mR;
    QString mRoot;
  };
};

}  // namespace tide::test

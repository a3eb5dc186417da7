#pragma once
// A temporary folder that goes with everything in it when the test ends,
// however it ends, also names that are not valid UTF-8: QTemporaryDir removes
// through QDir, which knows names only as text, cannot name those and so
// leaves the whole folder behind.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

namespace tide::test {

// Removes `path` and everything below it by the bytes of each name, deepest
// first, never following a link. False when something stayed.
inline bool removeTree(const QByteArray& path) {
  const auto removeOne = [](const char* name, const struct stat*, int, struct FTW*) {
    return std::remove(name) == 0 ? 0 : -1;
  };
  return ::nftw(path.constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

class TempDir : public QTemporaryDir {
public:
  using QTemporaryDir::QTemporaryDir;
  ~TempDir() {
    if (isValid() && autoRemove()) removeTree(QFile::encodeName(path()));
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace tide::test

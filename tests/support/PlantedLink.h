#pragma once
// A symbolic link as another user would plant it: made by the test (as root)
// and then given to that user, so the program meets a link it does not own.
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace tide::test {

// Neither root nor the user that runAsNobody drops to.
constexpr uid_t kOtherUser = 65533;

// A link at `at` to `target`, owned by `owner`; false when it could not be made or given.
inline bool plantLink(const QString& target, const QString& at, uid_t owner = kOtherUser) {
  const QByteArray link = QFile::encodeName(at);
  return ::symlink(QFile::encodeName(target).constData(), link.constData()) == 0 &&
         ::lchown(link.constData(), owner, owner) == 0;
}

inline bool isLink(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace tide::test

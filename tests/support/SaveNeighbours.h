#pragma once
// What may lie beside a file the program saves. People keep copies named
// after the file; an older writer's killed save leaves "<name>.XXXXXX"; and a
// leftover of a killed save of ours may have become someone's (linked to a
// second name, its name taken by a folder, given to another user). A save
// must keep every one of them as it was, and remove only its own leftover,
// not the names a step from its pattern either.
#include "platform/core/AtomicFile.h"
#include "support/PlantedLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tide::test {

inline QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Writes `path` in a child process that is killed once the new bytes are in
// the temporary under its name, as a save killed at its worst moment; the
// names that write left in the file's folder.
inline QStringList leaveKilledWrite(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  const QStringList before = namesIn(folder);
  const pid_t pid = ::fork();
  if (pid == 0) {
    setAtomicWriteHook([](AtomicWriteStep step, int, const char*) {
      if (step == AtomicWriteStep::TemporaryNamed) ::raise(SIGKILL);
    });
    int err = 0;
    writeFileAtomically(path, "killed", err);
    ::_exit(0);  // never got that far
  }
  int status = 0;
  pid_t waited = -1;
  do waited = ::waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  EXPECT_TRUE(pid > 0 && waited == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  QStringList left;
  for (const QString& name : namesIn(folder))
    if (!before.contains(name)) left.append(name);
  return left;
}

// The one name a killed write of `path` left: hidden, and telling what and whose it is.
inline QString killedWriteLeftover(const QString& path) {
  const QStringList left = leaveKilledWrite(path);
  EXPECT_EQ(left.size(), 1) << qPrintable(left.join(", "));
  if (left.size() != 1) return {};
  const QString& name = left.constFirst();
  EXPECT_TRUE(name.startsWith('.' + QFileInfo(path).fileName().left(20))) << qPrintable(name);
  EXPECT_TRUE(name.contains(QStringLiteral("tidemarker"), Qt::CaseInsensitive)) << qPrintable(name);
  return name;
}

class SaveNeighbours {
public:
  // Plants the neighbours and a killed write's leftover beside `target`, whose folder exists.
  explicit SaveNeighbours(const QString& target) : mFolder(QFileInfo(target).absolutePath()) {
    const QString name = QFileInfo(target).fileName();
    for (const char* suffix : {".Backup", ".OldVer", ".Copy01", ".backup", ".xniEpI"})
      plantFile(name + suffix, "the user's " + QByteArray(suffix));

    // Leftovers of our own, each someone's by now.
    if (const QString linked = killedWriteLeftover(target); !linked.isEmpty()) {
      qsizetype keep = std::min<qsizetype>(name.size(), 20);  // room for it beside a long name
      if (name.at(keep - 1).isHighSurrogate()) --keep;
      const QString second = name.left(keep) + " kept";
      EXPECT_EQ(::link(path(linked).constData(), path(second).constData()), 0);
      mKept.append({linked, Kind::File, "killed", ::geteuid()});
      mKept.append({second, Kind::File, "killed", ::geteuid()});
    }
    if (const QString folder = killedWriteLeftover(target); !folder.isEmpty()) {
      EXPECT_TRUE(QFile::remove(mFolder + '/' + folder) && QDir(mFolder).mkdir(folder));
      mKept.append({folder, Kind::Folder, {}, ::geteuid()});
    }
    if (::geteuid() == 0) {
      if (const QString theirs = killedWriteLeftover(target); !theirs.isEmpty()) {
        EXPECT_EQ(::chown(path(theirs).constData(), kOtherUser, kOtherUser), 0);
        mKept.append({theirs, Kind::File, "killed", kOtherUser});
      }
    }
    mLeftover = killedWriteLeftover(target);
    if (!mLeftover.isEmpty()) plantNearMisses(name);
  }

  // A failure for each neighbour gone or changed, and for the leftover still there.
  void expectKeptAndLeftoverGone() const {
    for (const Neighbour& n : mKept) {
      SCOPED_TRACE(qPrintable(n.name));
      struct stat st {};
      ASSERT_EQ(::lstat(path(n.name).constData(), &st), 0) << "removed";
      EXPECT_EQ(st.st_uid, n.owner);
      if (n.kind == Kind::Folder) {
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        continue;
      }
      EXPECT_TRUE(S_ISREG(st.st_mode));
      QFile f(mFolder + '/' + n.name);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), n.bytes);
    }
    EXPECT_FALSE(mLeftover.isEmpty());
    EXPECT_FALSE(namesIn(mFolder).contains(mLeftover)) << qPrintable(mLeftover) << " is still there";
  }

private:
  enum class Kind { File, Folder };
  struct Neighbour {
    QString name;
    Kind kind;
    QByteArray bytes;
    uid_t owner;
  };

  QByteArray path(const QString& name) const { return QFile::encodeName(mFolder + '/' + name); }

  // Names a step from the pattern of the leftover, each a regular file of
  // ours with one name, as a sweep that checked the name too loosely would
  // take: made from the real leftover, so they stay near misses of whatever
  // it looks like.
  void plantNearMisses(const QString& target) {
    const QString marker = QStringLiteral(".tidemarker-temp-");
    const qsizetype at = mLeftover.lastIndexOf(marker);
    ASSERT_GT(at, 0) << qPrintable(mLeftover);
    const QString before = mLeftover.left(at);  // "." and the target's name, or its cut and digest
    const QString random = mLeftover.mid(at + marker.size());
    QString otherCase = before;
    for (QChar& c : otherCase) c = c.isLower() ? c.toUpper() : c.toLower();
    QStringList misses = {
        before + marker + random.chopped(1),                         // a random part one letter short
        before + marker + QStringLiteral("abc"),                     // a random part of three letters
        before + marker + random + 'x',                              // a random part one letter long
        before + marker + random + QStringLiteral(".tmp"),           // more after the random part
        before + marker + random.chopped(1) + '-',                   // a random part not all letters and digits
        before + marker + random.chopped(2) + QChar(0xE9),           // ... with a letter of two bytes
        before + QStringLiteral(".tidemarker-tmp-") + random,        // the marker one letter short
        before + QStringLiteral(".tidemarker-temp") + random + 'x',  // ... without its last dash
        before + QStringLiteral(".Tidemarker-temp-") + random,       // the marker in other case
        before + QStringLiteral(".TIDEMARKER-TEMP-") + random,
        otherCase + marker + random,      // the target's name in other case
        before.mid(1) + marker + random,  // not hidden
        before + 'x' + marker + random,   // another target's
        before.chopped(1) + marker + random,
    };
    // A cut name is followed by a digest of the whole name: another digest is another name's.
    const QByteArray bytes = QFile::encodeName(target);
    constexpr qsizetype kOldRoom = 255 - 1 - 17 - 8;  // the longest name held whole
    static const QRegularExpression digest(QStringLiteral("~([0-9a-f]{16})$"));
    const QRegularExpressionMatch m = digest.match(before);
    EXPECT_EQ(m.hasMatch(), bytes.size() > kOldRoom) << qPrintable(mLeftover);
    if (m.hasMatch()) {
      const QString head = before.left(m.capturedStart(1));
      QString other = m.captured(1);
      other.back() = other.back() == '0' ? '1' : '0';
      misses << head + other + marker + random << head + m.captured(1).toUpper() + marker + random;
    }
    // The writers before the digest cut a long name alone, so that leftover may be another name's.
    if (bytes.size() > kOldRoom) {
      qsizetype keep = kOldRoom;
      while (keep > 0 && (uchar(bytes[keep]) & 0xC0) == 0x80) --keep;
      misses << '.' + QFile::decodeName(bytes.left(keep)) + marker + random;
    }
    misses.removeDuplicates();
    for (const QString& miss : misses)
      if (miss != mLeftover) plantFile(miss, "near miss");
  }

  void plantFile(const QString& name, const QByteArray& bytes) {
    if (QFile::encodeName(name).size() > 255) return;  // no volume takes it beside a long name
    QFile f(mFolder + '/' + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    f.write(bytes);
    mKept.append({name, Kind::File, bytes, ::geteuid()});
  }

  QString mFolder;
  QList<Neighbour> mKept;
  QString mLeftover;
};

}  // namespace tide::test

#include "platform/core/AtomicFile.h"
#include "support/AsUser.h"
#include "support/NtfsVolume.h"
#include "support/PlantedLink.h"
#include "support/TinyVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(AtomicFile, WritesReplacesAndMakesItsFolder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a/b/doc.txt");
  int err = -1;
  EXPECT_FALSE(writeFileAtomically(path, "one", err));  // the folder is not made unless asked
  EXPECT_EQ(err, ENOENT);
  ASSERT_TRUE(writeFileAtomically(path, "one", err, {.makeFolder = true}));
  EXPECT_EQ(err, 0);
  ASSERT_TRUE(writeFileAtomically(path, "two", err, {.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner}));
  EXPECT_EQ(readAll(path), "two");
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(entries(dir.filePath("a/b")), QStringList{"doc.txt"});
}

// The write that fails for want of space must leave the previous file whole
// and no temporary beside it, be it smaller than a page or larger.
TEST(AtomicFile, FullVolumeKeepsThePreviousFile) {
  test::TinyVolume volume;
  if (!volume.ready()) GTEST_SKIP() << qPrintable(volume.why());
  const QString path = volume.file("doc.txt");
  int err = 0;
  ASSERT_TRUE(writeFileAtomically(path, "previous contents", err));
  volume.fill();
  for (const qsizetype size : {qsizetype(100), qsizetype(200000)}) {
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(size, 'n'), err)) << size;
    EXPECT_EQ(err, ENOSPC) << size;
    EXPECT_EQ(readAll(path), "previous contents") << size;
    EXPECT_EQ(entries(volume.path()), (QStringList{".filler", "doc.txt"})) << size;  // no temporary left
  }
}

// Where the volume makes no unnamed files (ntfs-3g), the temporary has its
// name from the start: a write that fails for want of space removes it too.
TEST(AtomicFile, FullVolumeWithoutUnnamedFilesLeavesNoTemporary) {
  QString why;
  const std::unique_ptr<test::NtfsVolume> volume = test::NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << why.toStdString();
  const QString folder = volume->path() + QStringLiteral("/d");
  const QString path = folder + QStringLiteral("/doc.txt");
  int err = 0;
  ASSERT_TRUE(writeFileAtomically(path, "previous contents", err, {.makeFolder = true})) << err;
  test::fillVolumeWith(folder + QStringLiteral("/.filler"));
  EXPECT_FALSE(writeFileAtomically(path, QByteArray(1 << 20, 'n'), err));
  EXPECT_EQ(err, ENOSPC);
  EXPECT_EQ(readAll(path), "previous contents");
  EXPECT_EQ(entries(folder), (QStringList{".filler", "doc.txt"}));  // no temporary left
}

using test::isLink;
using test::kOtherUser;
using test::plantLink;

// As root, a link another user planted on the way to a file we write (at its
// end, dangling or not, or at a folder above it, one we would create included)
// is never followed: nothing is written where it points, it stays as it is,
// and the write fails. Links of our own, and root's, are followed as before.
TEST(AtomicFile, LinksAreFollowedOnlyWhenTheyAreOurs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  // Links are planted in the order given; a target that starts "@" is below
  // the test's folder, any other is taken as it is (relative to the link).
  struct Link {
    const char* at;
    const char* to;
    uid_t owner;
  };
  struct Case {
    const char* name;
    QList<Link> links;
    const char* write;    // below the test's folder
    const char* written;  // below "aim", where the write lands; null: refused
  } cases[] = {
      {"another user's link at the file", {{"doc", "@aim/file", kOtherUser}}, "doc", nullptr},
      {"another user's dangling link at the file", {{"doc", "@aim/new", kOtherUser}}, "doc", nullptr},
      {"another user's link at a folder on the way", {{"share", "@aim", kOtherUser}}, "share/Tidemarker/doc", nullptr},
      {"another user's link behind one of ours",
       {{"theirs", "@aim/file", kOtherUser}, {"doc", "@theirs", 0}},
       "doc",
       nullptr},
      {"another user's relative link", {{"doc", "aim/file", kOtherUser}}, "doc", nullptr},
      {"our link at the file", {{"doc", "@aim/file", 0}}, "doc", "file"},
      {"our dangling link at the file", {{"doc", "aim/new", 0}}, "doc", "new"},
      {"our link at a folder on the way", {{"share", "@aim", 0}}, "share/Tidemarker/doc", "Tidemarker/doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("aim")));
    QFile victim(dir.filePath("aim/file"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("theirs");
    victim.close();
    for (const Link& l : c.links) {
      const QString to = QString(l.to).startsWith('@') ? dir.filePath(QString(l.to).mid(1)) : QString(l.to);
      ASSERT_TRUE(plantLink(to, dir.filePath(l.at), l.owner)) << l.at;
    }
    const QString path = dir.filePath(c.write);
    const QStringList linksBefore = entries(dir.path());

    int err = 0;
    const bool ok = writeFileAtomically(path, "ours", err, {.makeFolder = true});
    if (!c.written) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, EACCES);
      EXPECT_EQ(readAll(dir.filePath("aim/file")), "theirs");
      EXPECT_EQ(entries(dir.filePath("aim")), QStringList{"file"});  // nothing made where the link points
    } else {
      EXPECT_TRUE(ok) << err;
      EXPECT_EQ(readAll(dir.filePath("aim/") + c.written), "ours");
      if (QString(c.written) != "file") {
        EXPECT_EQ(readAll(dir.filePath("aim/file")), "theirs");
      }
    }
    // The links themselves stay as they were planted.
    EXPECT_EQ(entries(dir.path()), linksBefore);
    for (const QString& name : linksBefore)
      if (name != "aim") {
        EXPECT_TRUE(isLink(dir.filePath(name))) << qPrintable(name);
      }
  }
}

// An unprivileged user's own links keep working (a dotfile kept elsewhere),
// root's too; another unprivileged user's link is refused.
TEST(AtomicFile, AnUnprivilegedUsersOwnLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of several users";
  QTemporaryDir dir;
  const QByteArray d = QFile::encodeName(dir.path());
  ASSERT_EQ(::chown(d.constData(), 65534, 65534), 0);
  ASSERT_TRUE(plantLink(dir.filePath("mine.target"), dir.filePath("mine"), 65534));
  ASSERT_TRUE(plantLink(dir.filePath("roots.target"), dir.filePath("roots"), 0));
  ASSERT_TRUE(plantLink(dir.filePath("theirs.target"), dir.filePath("theirs"), kOtherUser));
  // A file its owner made read-only stays, though the folder would let it be replaced.
  QFile readOnly(dir.filePath("read-only"));
  ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
  readOnly.write("kept");
  readOnly.close();
  ASSERT_EQ(::chown(QFile::encodeName(readOnly.fileName()).constData(), 65534, 65534), 0);
  ASSERT_TRUE(readOnly.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther));
  int mine = -1, roots = -1, theirs = -1, kept = -1;
  ASSERT_TRUE(test::runAsNobody([&] {
    writeFileAtomically(dir.filePath("mine"), "mine", mine);
    writeFileAtomically(dir.filePath("roots"), "roots", roots);
    writeFileAtomically(dir.filePath("theirs"), "theirs", theirs);
    writeFileAtomically(readOnly.fileName(), "replaced", kept);
  }));
  EXPECT_EQ(kept, EACCES);
  EXPECT_EQ(readAll(readOnly.fileName()), "kept");
  EXPECT_EQ(mine, 0);
  EXPECT_EQ(readAll(dir.filePath("mine.target")), "mine");
  EXPECT_EQ(roots, 0);
  EXPECT_EQ(readAll(dir.filePath("roots.target")), "roots");
  EXPECT_EQ(theirs, EACCES);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("theirs.target")));
  EXPECT_TRUE(isLink(dir.filePath("mine")) && isLink(dir.filePath("roots")) && isLink(dir.filePath("theirs")));
}

// Another user swaps a link in and out at the name while we write, again and
// again: whatever moment each write meets, nothing ever lands where the link
// points. (The check and the write are one: a link that arrives after the
// check is replaced by the rename, never written through.)
TEST(AtomicFile, ALinkSwappedInWhileWritingIsNeverWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  QTemporaryDir dir;
  const QString path = dir.filePath("doc");
  const QString aim = dir.filePath("aim");
  const QString spare = dir.filePath("spare-link");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    const QByteArray p = QFile::encodeName(path), s = QFile::encodeName(spare);
    while (!stop) {
      if (!plantLink(aim, spare, kOtherUser)) ::unlink(s.constData());
      ::rename(s.constData(), p.constData());  // the link takes the name in one step
      std::this_thread::yield();
    }
  });
  constexpr int kWrites = 500;  // the code that followed the link did so within a few
  int written = 0, refused = 0;
  for (int i = 0; i < kWrites && !QFileInfo::exists(aim); ++i) {
    int err = 0;
    if (writeFileAtomically(path, "ours", err))
      ++written;
    else if (err == EACCES)
      ++refused;
    else
      ADD_FAILURE() << "unexpected error " << err;
  }
  stop = true;
  swapper.join();
  EXPECT_FALSE(QFileInfo::exists(aim)) << "written through the link: " << readAll(aim).toStdString();
  EXPECT_EQ(written + refused, kWrites);
}

// A save killed half-way leaves its temporary beside the file; the next save
// removes it. Only what is certainly such a temporary goes: the file's own
// name, a dot and six letters of both cases, a regular file of ours with no
// other name that no write holds. Anything else there is someone's file.
TEST(AtomicFile, TheNextSaveRemovesStaleTemporaries) {
  QTemporaryDir dir;
  auto make = [&](const QString& name, const QByteArray& bytes = "partial") {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    f.write(bytes);
  };
  make("doc", "old");
  make("doc.xniEpI");  // left by Qt's save file
  make("doc.QwErTy");
  make("doc.backup");  // one case: a user's name
  make("doc.BACKUP");
  make("doc.AbCdE");
  make("doc.AbCdEf1");
  make("doc.Ab1dEf");
  make("other.AbCdEf");
  make("doc.HaRdLn");
  ASSERT_EQ(::link(QFile::encodeName(dir.filePath("doc.HaRdLn")).constData(),
                   QFile::encodeName(dir.filePath("second-name")).constData()),
            0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("doc.FoLdEr"));
  ASSERT_TRUE(QFile::link(dir.filePath("doc"), dir.filePath("doc.LiNkEd")));
  make("doc.HeLdOn");  // another write has it open and locked
  const int held = ::open(QFile::encodeName(dir.filePath("doc.HeLdOn")).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    make("doc.ThEiRs");  // another user's
    ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("doc.ThEiRs")).constData(), kOtherUser, kOtherUser), 0);
  }

  int err = 0;
  ASSERT_TRUE(writeFileAtomically(dir.filePath("doc"), "new", err)) << err;
  ::close(held);
  EXPECT_EQ(readAll(dir.filePath("doc")), "new");
  QStringList kept{"doc",        "doc.AbCdE",  "doc.AbCdEf1", "doc.Ab1dEf", "doc.BACKUP",   "doc.FoLdEr",
                   "doc.HaRdLn", "doc.HeLdOn", "doc.LiNkEd",  "doc.backup", "other.AbCdEf", "second-name"};
  if (root) kept.append("doc.ThEiRs");
  kept.sort();
  QStringList now = entries(dir.path());
  now.sort();
  EXPECT_EQ(now, kept);
}

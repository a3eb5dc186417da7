#include "platform/core/AtomicFile.h"
#include "support/AsUser.h"
#include "support/FolderWatch.h"
#include "support/NtfsVolume.h"
#include "support/PlantedLink.h"
#include "support/SaveNeighbours.h"
#include "support/TinyVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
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

// The writer's walk, for a rename or removal beside the writes: it ends in
// the folder that holds the last name, keeps it open, and stops where the
// writer stops. A link at the last name is followed or kept as asked (a kept
// one is the link itself, whoever owns it: renaming it moves nothing of
// theirs).
TEST(AtomicFile, TheWalkEndsInTheFolderTheWriterWouldWriteIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
  struct Case {
    const char* name;
    const char* linkTo;  // a link "link" to this, below the test's folder; null: none
    uid_t owner;
    const char* path;  // below the test's folder
    LastName last;
    int err;
    const char* folder;  // below the test's folder, where the walk ends
    const char* lastName;
    bool exists;
  } cases[] = {
      {"our link at the end, followed", "aim/file", 0, "link", LastName::Followed, 0, "aim", "file", true},
      {"our link at the end, kept", "aim/file", 0, "link", LastName::Kept, 0, ".", "link", true},
      {"their link at the end, kept", "aim/file", kOtherUser, "link", LastName::Kept, 0, ".", "link", true},
      {"their link at the end, followed", "aim/file", kOtherUser, "link", LastName::Followed, EACCES},
      {"their link on the way", "aim", kOtherUser, "link/file", LastName::Kept, EACCES},
      {"our link on the way", "aim", 0, "link/file", LastName::Kept, 0, "aim", "file", true},
      {"a folder missing on the way", nullptr, 0, "missing/file", LastName::Kept, ENOENT},
      {"a missing last name", nullptr, 0, "aim/none", LastName::Kept, 0, "aim", "none", false},
      {"a folder at the end", nullptr, 0, "aim", LastName::Followed, 0, ".", "aim", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("aim")));
    QFile file(dir.filePath("aim/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    if (c.linkTo) {
      ASSERT_TRUE(plantLink(dir.filePath(c.linkTo), dir.filePath("link"), c.owner));
    }
    CheckedName out;
    EXPECT_EQ(walkToName(dir.filePath(c.path), c.last, out), c.err);
    EXPECT_EQ(out.foreignLink, c.err == EACCES);
    if (c.err != 0) {
      EXPECT_EQ(out.folder.get(), -1);
      continue;
    }
    struct stat held {
    }, expected{};
    ASSERT_EQ(::fstat(out.folder.get(), &held), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(c.folder)).constData(), &expected), 0);
    EXPECT_TRUE(held.st_dev == expected.st_dev && held.st_ino == expected.st_ino);
    EXPECT_EQ(out.name, c.lastName);
    EXPECT_EQ(out.exists, c.exists);
  }

  // What is done relative to the folder is done there, whatever the path leads to since.
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.filePath("aim")) && QDir().mkpath(dir.filePath("other")));
  for (const char* name : {"aim/file", "other/file"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(plantLink(dir.filePath("aim"), dir.filePath("link"), 0));
  CheckedName out;
  ASSERT_EQ(walkToName(dir.filePath("link/file"), LastName::Kept, out), 0);
  ASSERT_TRUE(QFile::remove(dir.filePath("link")));
  ASSERT_TRUE(plantLink(dir.filePath("other"), dir.filePath("link"), 0));
  ASSERT_EQ(::renameat(out.folder.get(), out.name.constData(), out.folder.get(), "file.bak"), 0);
  EXPECT_EQ(entries(dir.filePath("aim")), QStringList{"file.bak"});
  EXPECT_EQ(entries(dir.filePath("other")), QStringList{"file"});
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
// removes it, and nothing else: not the user's copies, nor what Qt's save
// file or an older writer left, nor a leftover of ours that has become
// someone's (linked, a folder, another user's, a link now), nor one that a
// write under way holds, nor another file's.
TEST(AtomicFile, TheNextSaveRemovesItsOwnLeftoversOnly) {
  QTemporaryDir dir;
  const QString doc = dir.filePath("doc");
  QStringList kept;
  for (const char* name : {"doc.QwErTy", "doc.BACKUP", "doc.AbCdE", "doc.AbCdEf1", "doc.Ab1dEf", "other.AbCdEf"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
    kept.append(name);
  }
  const QString others = test::killedWriteLeftover(dir.filePath("other"));
  const QString linked = test::killedWriteLeftover(doc);
  ASSERT_TRUE(QFile::remove(dir.filePath(linked)) && QFile::link(doc, dir.filePath(linked)));
  const QString held = test::killedWriteLeftover(doc);
  const int holder = ::open(QFile::encodeName(dir.filePath(held)).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  kept << others << linked << held;
  const test::SaveNeighbours neighbours(doc);

  int err = 0;
  ASSERT_TRUE(writeFileAtomically(doc, "new", err)) << err;
  ::close(holder);
  EXPECT_EQ(readAll(doc), "new");
  neighbours.expectKeptAndLeftoverGone();
  const QStringList now = entries(dir.path());
  for (const QString& name : kept) EXPECT_TRUE(now.contains(name)) << qPrintable(name);
  EXPECT_TRUE(test::isLink(dir.filePath(linked)));
}

// A name near the longest a volume takes still has room for a temporary, and
// what a killed write of it left is still found; the names a step from that
// pattern stay. Names cut for their temporaries are cut between characters of
// every width, wherever the cut falls.
TEST(AtomicFile, ALongNamesLeftoverIsRemovedToo) {
  QStringList names = {
      QString(125, QChar(0xE9)) + ".tmk",  // 254 bytes
      QString(251, 'n') + ".tmk",          // 255
      QString(225, 'n') + ".tmk",          // 229, the longest held whole
      QString(226, 'n') + ".tmk",          // 230, the shortest cut
  };
  // Characters of four bytes, each of whose bytes a cut may meet.
  for (int lead = 0; lead < 4; ++lead)
    names << QString(lead, 'n') + QString::fromUcs4(std::u32string(62, U'\U0001F600').c_str()) + ".tmk";
  for (const QString& name : names) {
    SCOPED_TRACE(QFile::encodeName(name).size());
    ASSERT_LE(QFile::encodeName(name).size(), 255);
    QTemporaryDir dir;
    const QString doc = dir.filePath(name);
    const test::SaveNeighbours neighbours(doc);
    for (const QString& entry : entries(dir.path()))
      EXPECT_FALSE(entry.contains(QChar::ReplacementCharacter)) << qPrintable(entry);
    int err = 0;
    ASSERT_TRUE(writeFileAtomically(doc, "new", err)) << err;
    neighbours.expectKeptAndLeftoverGone();
  }
}

// Two long names that begin alike, cut alike for their temporaries: a save
// of one removes its own killed save's leftover and leaves the other's.
TEST(AtomicFile, LongNamesThatBeginAlikeKeepEachOthersLeftovers) {
  QTemporaryDir dir;
  const QString common(236, 'n');
  const QString one = dir.filePath(common + "-one.tmk"), two = dir.filePath(common + "-two.tmk");
  const QString onesLeftover = test::killedWriteLeftover(one), twosLeftover = test::killedWriteLeftover(two);
  ASSERT_FALSE(onesLeftover.isEmpty() || twosLeftover.isEmpty());
  int err = 0;
  ASSERT_TRUE(writeFileAtomically(one, "one", err)) << err;
  EXPECT_EQ(entries(dir.path()), (QStringList{twosLeftover, QFileInfo(one).fileName()}));
  ASSERT_TRUE(writeFileAtomically(two, "two", err)) << err;
  EXPECT_EQ(entries(dir.path()), (QStringList{QFileInfo(one).fileName(), QFileInfo(two).fileName()}));
}

// The sweep looks at a name before anything there is opened: opening a FIFO
// wakes whoever waits at its other end, opening a device can act by itself.
// A FIFO at a leftover's name is never opened (the folder's watch would see it).
TEST(AtomicFile, TheSweepOpensNothingBeforeItHasLookedAtIt) {
  QTemporaryDir dir;
  const QString doc = dir.filePath("doc");
  const QString fifo = test::killedWriteLeftover(doc);
  ASSERT_FALSE(fifo.isEmpty());
  ASSERT_TRUE(QFile::remove(dir.filePath(fifo)));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(fifo)).constData(), 0600), 0);
  test::FolderWatch watch(dir.path());
  ASSERT_TRUE(watch.ready());
  // The names opened since the last call, as the watch reported them.
  auto opened = [&] {
    QStringList names;
    for (const QString& event : watch.events()) {
      const QString kinds = event.section(u' ', 0, 0);
      if (kinds.split(u'+').contains(QStringLiteral("open"))) names.append(event.section(u' ', 1));
    }
    return names;
  };

  int err = 0;
  ASSERT_TRUE(writeFileAtomically(doc, "new", err)) << err;
  EXPECT_FALSE(opened().contains(fifo));
  EXPECT_EQ(entries(dir.path()), (QStringList{fifo, "doc"}));
  // The watch does see such an open.
  const int reader = ::open(QFile::encodeName(dir.filePath(fifo)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(opened().contains(fifo));
  ::close(reader);
}

namespace {

// What the sweep meets between its checks of a leftover and the removal of
// its name, and where it comes from.
void (*changeName)(int folder, const char* name) = nullptr;
QByteArray renamedOver;

void changeHeldLeftover(AtomicWriteStep step, int folder, const char* name) {
  if (step == AtomicWriteStep::StaleTemporaryHeld && changeName) changeName(folder, name);
}

}  // namespace

// Once the sweep has checked a leftover, its name may change hands: another
// file renamed over it or put there once the leftover moved away, or a second
// name given to the leftover. Either way the name is someone's now and stays.
TEST(AtomicFile, TheSweepRemovesNoNameThatChangedAfterItsChecks) {
  struct Case {
    const char* name;
    void (*change)(int folder, const char* name);
    QByteArray bytes;  // what the name holds after the save
  } cases[] = {
      {"another file renamed over it",
       [](int folder, const char* name) { ::renameat(AT_FDCWD, renamedOver.constData(), folder, name); }, "mine"},
      {"a second name given to it", [](int folder, const char* name) { ::linkat(folder, name, folder, "kept", 0); },
       "killed"},
      {"moved away, another file put in its place",
       [](int folder, const char* name) {
         ::renameat(folder, name, folder, "moved");
         ::renameat(AT_FDCWD, renamedOver.constData(), folder, name);
       },
       "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString doc = dir.filePath("doc");
    const QString leftover = test::killedWriteLeftover(doc);
    ASSERT_FALSE(leftover.isEmpty());
    QFile mine(dir.filePath("mine"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    renamedOver = QFile::encodeName(mine.fileName());
    changeName = c.change;
    const ScopedAtomicWriteHook hook(changeHeldLeftover);
    int err = 0;
    const bool written = writeFileAtomically(doc, "new", err);
    changeName = nullptr;
    ASSERT_TRUE(written) << err;
    EXPECT_EQ(readAll(dir.filePath(leftover)), c.bytes);
  }
}

namespace {

QString secondWritePath;
AtomicWriteStep secondWriteAt;
bool secondWriteDone = false, secondWriteOk = false;

// Saves the same file again at a moment of the first save.
void writeAgainMeanwhile(AtomicWriteStep step, int, const char*) {
  if (step != secondWriteAt || secondWriteDone) return;
  secondWriteDone = true;
  int err = 0;
  secondWriteOk = writeFileAtomically(secondWritePath, "second", err);
}

// Two saves of one file at once (two copies of the program writing their
// preferences): the later one's sweep never takes the temporary of the one
// under way, which then replaces the file.
void expectTheSweepLeavesASaveUnderWay(const QString& folder, AtomicWriteStep at) {
  secondWritePath = folder + "/doc";
  secondWriteAt = at;
  secondWriteDone = secondWriteOk = false;
  const ScopedAtomicWriteHook hook(writeAgainMeanwhile);
  int err = 0;
  EXPECT_TRUE(writeFileAtomically(secondWritePath, "first", err)) << err;
  EXPECT_TRUE(secondWriteDone && secondWriteOk);
  EXPECT_EQ(readAll(secondWritePath), "first");
  EXPECT_EQ(entries(folder), QStringList{"doc"});
}

}  // namespace

TEST(AtomicFile, TheSweepLeavesTheTemporaryOfASaveUnderWay) {
  QTemporaryDir dir;
  expectTheSweepLeavesASaveUnderWay(dir.path(), AtomicWriteStep::TemporaryNamed);
}

// Where the volume makes no unnamed files (ntfs-3g) every temporary has its
// name from the start: a killed save's is removed at the next save, the
// user's copies stay, and a save under way keeps its own.
TEST(AtomicFile, WithoutUnnamedFilesOnlyTheOwnLeftoverIsRemoved) {
  QString why;
  const std::unique_ptr<test::NtfsVolume> volume = test::NtfsVolume::mount(&why);
  if (!volume) GTEST_SKIP() << why.toStdString();
  const QString folder = volume->path() + "/d";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString doc = folder + "/doc";
  const QString leftover = test::killedWriteLeftover(doc);
  ASSERT_FALSE(leftover.isEmpty());
  for (const char* name : {"doc.Backup", "doc.xniEpI"}) {
    QFile f(folder + '/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name);
  }
  int err = 0;
  ASSERT_TRUE(writeFileAtomically(doc, "new", err)) << err;
  EXPECT_EQ(readAll(doc), "new");
  EXPECT_EQ(entries(folder), (QStringList{"doc", "doc.Backup", "doc.xniEpI"}));
  EXPECT_EQ(readAll(folder + "/doc.Backup"), "doc.Backup");
  EXPECT_EQ(readAll(folder + "/doc.xniEpI"), "doc.xniEpI");

  // Also in the moment between the temporary's making and its lock: the
  // other sweep may take it then, and the save goes on under another name.
  for (const AtomicWriteStep at : {AtomicWriteStep::TemporaryMade, AtomicWriteStep::TemporaryNamed}) {
    const QString other = volume->path() + "/other" + QString::number(int(at));
    ASSERT_TRUE(QDir().mkpath(other));
    expectTheSweepLeavesASaveUnderWay(other, at);
  }
}

namespace {

// Another save of the same file that renames its file over the name just as
// this save has opened the name, before it looks at what it opened.
QByteArray replacedName;
int replacements = 0;  // how many of the looks meet one
int looks = 0;

void replaceAtTheLook(AtomicWriteStep step, int folder, const char* name) {
  if (step != AtomicWriteStep::NameOpened || replacedName != name || ++looks > replacements) return;
  const int fd = ::openat(folder, "theirs", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "theirs", 6), 6);
  ::close(fd);
  EXPECT_EQ(::renameat(folder, "theirs", folder, name), 0);
}

}  // namespace

// Two copies of the program saving one file at once: the other's file takes
// the name between this save's open of it and its look. ntfs-3g then finds
// nothing behind what was opened, though the name never went; the name is
// looked at again and the save goes on. Where the name is replaced at every
// look the save fails after a bounded number of them, leaving the other's file.
TEST(AtomicFile, AFileReplacedBetweenTheOpenAndTheLookIsLookedAtAgain) {
  QTemporaryDir local;
  QString why;
  const std::unique_ptr<test::NtfsVolume> ntfs = test::NtfsVolume::mount(&why);
  struct Case {
    const char* name;
    QString folder;
    int replacements;
    bool saved;
  } cases[] = {
      {"on this machine's own volume, replaced once", local.path(), 1, true},
      {"on this machine's own volume, replaced at every look", local.path(), 1000, true},
      {"on ntfs-3g, replaced once", ntfs ? ntfs->path() : QString(), 1, true},
      {"on ntfs-3g, replaced at every look", ntfs ? ntfs->path() : QString(), 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.folder.isEmpty()) continue;
    const QString folder = c.folder + "/d" + QString::number(&c - cases);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString doc = folder + "/doc";
    int err = 0;
    ASSERT_TRUE(writeFileAtomically(doc, "previous", err)) << err;
    replacedName = "doc";
    replacements = c.replacements;
    looks = 0;
    const ScopedAtomicWriteHook hook(replaceAtTheLook);
    EXPECT_EQ(writeFileAtomically(doc, "new", err), c.saved);
    if (c.saved) {
      EXPECT_EQ(err, 0);
      EXPECT_EQ(readAll(doc), "new");
    } else {
      EXPECT_EQ(err, ENOENT);
      EXPECT_LT(looks, c.replacements);
      EXPECT_EQ(readAll(doc), "theirs");
    }
    EXPECT_EQ(entries(folder), QStringList{"doc"});
  }
  if (!ntfs) GTEST_SKIP() << why.toStdString();
}

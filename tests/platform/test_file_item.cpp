#include "platform/core/FileItem.h"
#include "platform/core/OpenedItem.h"
#include "support/AsUser.h"
#include "support/NtfsVolume.h"
#include "support/RunTool.h"
#include "support/ScopedTimeZone.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace tide;

namespace {

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

QByteArray bytes(const QString& s) { return QFile::encodeName(s); }

// By bytes, so names that are not valid text arrive on disk unchanged.
void writeFile(const QByteArray& path, const QByteArray& content = "x") {
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.constData();
  EXPECT_EQ(write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
  close(fd);
}

struct timespec mtimeOf(const QByteArray& path, bool follow = false) {
  struct stat st {};
  EXPECT_EQ(follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st), 0) << path.constData();
  return st.st_mtim;
}

QList<QByteArray> xattrNames(const QByteArray& path) {
  char buffer[4096];
  const ssize_t n = llistxattr(path.constData(), buffer, sizeof buffer);
  QList<QByteArray> names;
  if (n <= 0) return names;
  for (const QByteArray& name : QByteArray(buffer, n).split('\0'))
    if (!name.isEmpty()) names.append(name);
  return names;
}

// Clears the immutable flag directly, so a failing lock test never leaves an
// item behind that the temporary folder cannot delete.
void forceUnlock(const QByteArray& path) {
  const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  close(fd);
}

class FileItemTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mDir.isValid());
    mRoot = bytes(mDir.path());
  }
  QByteArray path(const char* name) const { return mRoot + '/' + name; }
  QTemporaryDir mDir;
  QByteArray mRoot;
};

}  // namespace

TEST_F(FileItemTest, NamesParentsAndLinks) {
  writeFile(path("file.txt"));
  ASSERT_TRUE(QDir().mkdir(QFile::decodeName(path("folder"))));
  ASSERT_EQ(symlink("file.txt", path("link1").constData()), 0);
  ASSERT_EQ(symlink((mRoot + "/link1").constData(), path("link2").constData()), 0);
  ASSERT_EQ(symlink("folder", path("folderlink").constData()), 0);
  ASSERT_EQ(symlink("missing/../gone", path("dangling").constData()), 0);
  ASSERT_EQ(symlink("loopB", path("loopA").constData()), 0);
  ASSERT_EQ(symlink("loopA", path("loopB").constData()), 0);
  writeFile(path(".hidden"));

  const FileItem folder(path("folder") + "//");
  EXPECT_EQ(folder.nativePathBytes(), path("folder"));
  EXPECT_EQ(folder.name(), "folder");
  EXPECT_EQ(folder.displayName(), "folder");
  EXPECT_EQ(folder.parent().nativePathBytes(), mRoot);
  EXPECT_TRUE(folder.isDirectory());
  EXPECT_FALSE(folder.isAlias());
  EXPECT_TRUE(FileItem(QByteArray("/")).parent().isNull());
  EXPECT_EQ(FileItem(QByteArray("/etc")).parent().nativePathBytes(), "/");
  EXPECT_EQ(FileItem::fromPath(QStringLiteral("/tmp/\u00e4")).nativePathBytes(), "/tmp/\xc3\xa4");
  EXPECT_FALSE(FileItem(path(".hidden")).visible());
  EXPECT_TRUE(FileItem(path("file.txt")).visible());
  // Hidden exactly when the shown name starts with a dot, whatever the bytes.
  for (const char* name :
       {".x", "x", "\xEF\xBB\xBF.x", "\xEF\xBB\xBF\xEF\xBB\xBF.x", "\xEF\xBB\xBFx", "\xFF.x", "\xEF\xBB", ".", "x."}) {
    const FileItem item(path(name));
    EXPECT_EQ(item.visible(), !item.name().startsWith(QLatin1Char('.'))) << QByteArray(name).toHex().constData();
  }
  EXPECT_TRUE(FileItem(QByteArray("/")).visible());
  EXPECT_TRUE(FileItem().isNull());
  EXPECT_FALSE(FileItem().exists());
  EXPECT_FALSE(FileItem(path("nothing")).exists());

  struct Case {
    const char* link;
    bool alias = false;
    bool targetIsDirectory = false;
    QByteArray trueItem;
  } cases[] = {
      {.link = "file.txt", .trueItem = path("file.txt")},
      {.link = "link1", .alias = true, .trueItem = path("file.txt")},
      {.link = "link2", .alias = true, .trueItem = path("file.txt")},  // a chain is followed to its end
      {.link = "folderlink", .alias = true, .targetIsDirectory = true, .trueItem = path("folder")},
      {.link = "dangling", .alias = true, .trueItem = path("gone")},
      {.link = "loopA", .alias = true, .trueItem = QByteArray()},  // a loop ends; where does not matter
  };
  // The temporary folder may itself lie behind a link; compare resolved paths.
  char* real = realpath(mRoot.constData(), nullptr);
  const QByteArray realRoot(real);
  free(real);
  for (const Case& c : cases) {
    const FileItem item(path(c.link));
    EXPECT_TRUE(item.exists()) << c.link;
    EXPECT_EQ(item.isAlias(), c.alias) << c.link;
    EXPECT_FALSE(item.isDirectory()) << c.link;
    EXPECT_EQ(item.targetIsDirectory(), c.targetIsDirectory) << c.link;
    const FileItem target = item.trueItem();
    if (!c.trueItem.isEmpty()) {
      QByteArray expected = c.trueItem;
      expected.replace(mRoot, realRoot);
      EXPECT_TRUE(target.nativePathBytes() == c.trueItem || target.nativePathBytes() == expected)
          << c.link << " -> " << target.nativePathBytes().constData();
    }
  }
}

// An item made from its folder's item and its own name is the item its path
// names: the same path, name, visibility and parent, equal to the item made
// from that path and inside the same folders; it keeps its identity and
// outlives the folder item it was made from. Names that are no entry of a
// folder give a null item.
TEST_F(FileItemTest, ItemsMadeFromTheirFolderAreThoseTheirPathNames) {
  ASSERT_EQ(mkdir(path("a").constData(), 0755), 0);
  ASSERT_EQ(mkdir(path("a/b").constData(), 0755), 0);
  writeFile(path("a/b/.c"));
  struct Case {
    QByteArray folder;  // as given by a path
    QList<QByteArray> names;
  } cases[] = {
      {mRoot, {"a", "b", ".c"}},
      {mRoot + "/a//", {"b", "x y", "caf\xe9"}},
      {"/", {"etc", "passwd"}},
      {"relative", {"inner", ".dot"}},
  };
  const FileIdentity id{7, 42};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.constData());
    FileItem folder(c.folder);
    QByteArray expected = folder.nativePathBytes();
    std::vector<FileItem> chain{folder};
    for (const QByteArray& name : c.names) {
      const FileItem made(chain.back(), name, id);
      expected = joinPath(expected, name);
      const FileItem given(expected);
      EXPECT_EQ(made.nativePathBytes(), expected);
      EXPECT_EQ(made.nameBytes(), name);
      EXPECT_EQ(made.name(), given.name());
      EXPECT_EQ(made.visible(), given.visible());
      EXPECT_EQ(made.parent().nativePathBytes(), given.parent().nativePathBytes());
      EXPECT_EQ(made.identity(), id);
      EXPECT_TRUE(made == given);
      EXPECT_TRUE(given == made);
      EXPECT_FALSE(made == chain.back());
      for (const FileItem& up : chain) {
        EXPECT_TRUE(made.isInside(up)) << up.nativePathBytes().constData();
        EXPECT_TRUE(given.isInside(up)) << up.nativePathBytes().constData();
        EXPECT_TRUE(made.isInside(FileItem(up.nativePathBytes())));
        EXPECT_FALSE(up.isInside(made));
      }
      EXPECT_FALSE(made.isInside(made));
      EXPECT_FALSE(made.isInside(FileItem(expected + "x")));
      chain.push_back(made);
    }
    // The deepest item holds its folders by itself.
    const FileItem last = chain.back();
    chain.clear();
    folder = FileItem();
    EXPECT_EQ(last.nativePathBytes(), expected);
    EXPECT_EQ(last.parent().parent().nativePathBytes(), FileItem(expected).parent().parent().nativePathBytes());
  }
  // Two items of one folder with the same name are equal; siblings are not,
  // nor are items as deep as each other under different folders.
  const FileItem top(mRoot);
  const FileItem a(top, "a", {}), b(top, "b", {});
  EXPECT_TRUE(FileItem(a, "x", {}) == FileItem(a, "x", {}));
  EXPECT_FALSE(FileItem(a, "x", {}) == FileItem(a, "y", {}));
  EXPECT_FALSE(FileItem(a, "x", {}) == FileItem(b, "x", {}));
  EXPECT_FALSE(FileItem(FileItem(a, "x", {}), "z", {}).isInside(FileItem(b, "x", {})));
  EXPECT_TRUE(FileItem(top, ".c", {}) == FileItem(mRoot + "/.c"));
  // What a folder listing never holds.
  for (const QByteArray& bad : {QByteArray(), QByteArray("."), QByteArray(".."), QByteArray("x/y"), QByteArray("/")})
    EXPECT_TRUE(FileItem(top, bad, id).isNull()) << bad.constData();
  EXPECT_TRUE(FileItem(FileItem(), "x", id).isNull());
  // The file system is asked through the path the names make.
  const FileItem hidden(FileItem(FileItem(top, "a", {}), "b", {}), ".c", {});
  EXPECT_TRUE(hidden.exists());
  EXPECT_FALSE(hidden.visible());
  EXPECT_TRUE(hidden.parent().isDirectory());
}

// Written dates are read back from the disk, on a file, a folder and a link,
// and a link's date is its own: its target keeps its date.
TEST_F(FileItemTest, ModificationDateWrittenAndReadBackFresh) {
  test::ScopedTimeZone zone(kBerlin);
  writeFile(path("file"));
  writeFile(path("target"));
  ASSERT_TRUE(QDir().mkdir(QFile::decodeName(path("folder"))));
  ASSERT_EQ(symlink("target", path("link").constData()), 0);
  // An access time far in the past shows that writing keeps it.
  const struct timespec oldAccess[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("file").constData(), oldAccess, 0), 0);
  const struct timespec targetBefore = mtimeOf(path("target"));

  struct Case {
    const char* name;
    DateValue date;
  } cases[] = {
      {"file", DateValue::fromFields(2019, 6, 15, 14, 30, 7)},   {"folder", DateValue::fromFields(2001, 1, 2, 3, 4, 5)},
      {"link", DateValue::fromFields(1999, 12, 31, 23, 59, 59)}, {"file", DateValue::fromFields(1904, 1, 1, 0, 0, 0)},
      {"file", DateValue::fromFields(2038, 1, 19, 4, 14, 8)},
  };
  for (const Case& c : cases) {
    const FileItem item(path(c.name));
    QString why;
    ASSERT_TRUE(item.setModificationDate(c.date, &why)) << c.name << ": " << why.toStdString();
    const auto back = FileItem(path(c.name)).modificationDate();
    ASSERT_TRUE(back.has_value()) << c.name;
    EXPECT_EQ(back->sqlDateTime(), c.date.sqlDateTime()) << c.name;
    EXPECT_EQ(back->wholeSeconds(), c.date.wholeSeconds()) << c.name;
    EXPECT_EQ(item.modificationDate()->sqlDateTime(), c.date.sqlDateTime()) << c.name;
  }
  const struct timespec targetAfter = mtimeOf(path("target"));
  EXPECT_EQ(targetAfter.tv_sec, targetBefore.tv_sec);
  EXPECT_EQ(targetAfter.tv_nsec, targetBefore.tv_nsec);
  struct stat st {};
  ASSERT_EQ(::stat(path("file").constData(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);

  // Nothing is cached: a change made behind the item's back shows at once.
  const FileItem file(path("file"));
  const struct timespec elsewhere[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path("file").constData(), elsewhere, 0), 0);
  EXPECT_EQ(file.modificationDate()->sqlDateTime(), "2020-09-13 14:26:40");

  // A summer date moved to a winter day keeps its hour on disk.
  ASSERT_TRUE(file.setModificationDate(DateValue::fromFields(2020, 3, 31, 10)));
  DateValue d = *file.modificationDate();
  EXPECT_DOUBLE_EQ(d.gmtOffset(), 2.0);
  d.setCalendarDate(DateValue::fromFields(2021, 2, 15));
  ASSERT_TRUE(file.setModificationDate(d));
  EXPECT_EQ(file.modificationDate()->sqlDateTime(), "2021-02-15 10:00:00");
  EXPECT_DOUBLE_EQ(file.modificationDate()->gmtOffset(), 1.0);
  // A time in the spring gap is written as the zone normalises it, so it never reads back equal.
  const DateValue gap = DateValue::fromFields(2021, 3, 28, 2, 30);
  ASSERT_TRUE(file.setModificationDate(gap));
  EXPECT_NE(file.modificationDate()->wholeSeconds(), gap.wholeSeconds());

  // Failures say why.
  DateValue invalid = DateValue::fromFields(2020, 1, 1);
  invalid.setYear(100000);
  QString why;
  EXPECT_FALSE(file.setModificationDate(invalid, &why));
  EXPECT_FALSE(why.isEmpty());
  why.clear();
  EXPECT_FALSE(FileItem(path("nothing")).setModificationDate(gap, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(FileItem(path("nothing")).modificationDate().has_value());
}

TEST_F(FileItemTest, CreationDateReadButNotWrittenOnAnOrdinaryVolume) {
  writeFile(path("file"));
  const FileItem file(path("file"));
  const QDateTime birth = QFileInfo(QFile::decodeName(path("file"))).birthTime();
  const auto created = file.creationDate();
  if (!birth.isValid()) {
    EXPECT_FALSE(created.has_value());
  } else {
    ASSERT_TRUE(created.has_value());
    int64_t s = 0, ns = 0;
    ASSERT_TRUE(created->toUnix(s, ns));
    EXPECT_EQ(s, birth.toSecsSinceEpoch());
    // The creation date is not the modification date.
    ASSERT_TRUE(file.setModificationDate(DateValue::fromFields(2035, 5, 5)));
    EXPECT_EQ(file.creationDate()->sqlDateTime(), created->sqlDateTime());
  }

  // Folder and link included: nowhere here may an attribute be left behind.
  ASSERT_TRUE(QDir().mkdir(QFile::decodeName(path("folder"))));
  ASSERT_EQ(symlink("file", path("link").constData()), 0);
  for (const char* name : {"file", "folder", "link"}) {
    QString why;
    EXPECT_FALSE(FileItem(path(name)).setCreationDate(DateValue::fromFields(2001, 2, 3), &why)) << name;
    EXPECT_EQ(why, "This volume cannot store creation dates.") << name;
    EXPECT_TRUE(xattrNames(path(name)).isEmpty()) << name << ": " << xattrNames(path(name)).join(' ').constData();
  }
  if (created) {
    EXPECT_EQ(file.creationDate()->sqlDateTime(), created->sqlDateTime());
  }
}

// One listing, ordered by name without regard to case, ties by bytes; every
// kind of entry is listed, and a folder the user may not read says so.
TEST_F(FileItemTest, ChildrenInNameOrderAndUnreadableFolders) {
  ASSERT_EQ(chmod(mRoot.constData(), 0755), 0);
  const QByteArray list = path("list");
  ASSERT_EQ(mkdir(list.constData(), 0755), 0);
  // QTemporaryDir cannot remove names that are not valid text: they go here.
  struct Remover {
    QByteArray folder;
    ~Remover() {
      unlink((folder + "/\xfe"
                       "1")
                 .constData());
      unlink((folder + "/\xff"
                       "1")
                 .constData());
    }
  } remover{list};
  const QList<QByteArray> names = {"b",
                                   "B",
                                   "a",
                                   "_x",
                                   "Z",
                                   ".hidden",
                                   "\xc3\xa4",
                                   "10",
                                   "9",
                                   "\xff"
                                   "1",
                                   "\xfe"
                                   "1",
                                   "fifo",
                                   "dangling",
                                   "sub"};
  for (const QByteArray& n : names) {
    const QByteArray p = list + '/' + n;
    if (n == "fifo") {
      ASSERT_EQ(mkfifo(p.constData(), 0644), 0);
    } else if (n == "dangling") {
      ASSERT_EQ(symlink("nowhere", p.constData()), 0);
    } else if (n == "sub") {
      ASSERT_EQ(mkdir(p.constData(), 0755), 0);
    } else {
      writeFile(p);
    }
  }
  // Names that are not UTF-8 decode alike and fall back to byte order.
  const QList<QByteArray> expected = {".hidden",
                                      "10",
                                      "9",
                                      "_x",
                                      "a",
                                      "B",
                                      "b",
                                      "dangling",
                                      "fifo",
                                      "sub",
                                      "Z",
                                      "\xc3\xa4",
                                      "\xfe"
                                      "1",
                                      "\xff"
                                      "1"};
  const FileItem folder(list);
  bool ok = false;
  const std::vector<FileItem> children = folder.children(&ok);
  EXPECT_TRUE(ok);
  QList<QByteArray> got;
  for (const FileItem& c : children) {
    EXPECT_EQ(c.parent(), folder);
    got.append(c.nativePathBytes().mid(list.size() + 1));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(folder.count(), int64_t(expected.size()));
  EXPECT_EQ(folder.child(1).nativePathBytes(), list + "/.hidden");
  EXPECT_EQ(folder.child(int64_t(expected.size())).nativePathBytes(), list +
                                                                          "/\xff"
                                                                          "1");
  EXPECT_TRUE(folder.child(0).isNull());
  EXPECT_TRUE(folder.child(int64_t(expected.size()) + 1).isNull());
  EXPECT_EQ(FileItem(list + "/sub").count(), 0);

  // A link to a folder is an item of its own and is not listed through.
  ASSERT_EQ(symlink("list", path("listlink").constData()), 0);
  FileItem(path("listlink")).children(&ok);
  EXPECT_FALSE(ok);
  FileItem(path("missing")).children(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(FileItem(path("missing")).count(), 0);

  const QByteArray closed = path("closed");
  ASSERT_EQ(mkdir(closed.constData(), 0755), 0);
  writeFile(closed + "/inside");
  ASSERT_EQ(chmod(closed.constData(), 0), 0);
  bool closedOk = true, listOk = false;
  size_t closedCount = 99, listCount = 0;
  const bool ran = test::runAsNobody([&] {
    closedCount = FileItem(closed).children(&closedOk).size();
    listCount = FileItem(list).children(&listOk).size();
  });
  ASSERT_EQ(chmod(closed.constData(), 0755), 0);  // so that an owner who is not root can remove it
  ASSERT_TRUE(ran);
  EXPECT_FALSE(closedOk);
  EXPECT_EQ(closedCount, 0u);
  EXPECT_TRUE(listOk);
  EXPECT_EQ(listCount, size_t(expected.size()));
}

// The order every listing gives, against the rule it stands for: each name
// decoded and case-folded as text, the texts compared, ties by bytes. The
// names mix case, letters beyond ASCII (some folding to ASCII, some outside
// the 16-bit range, where code units and code points order differently),
// bytes that are not UTF-8, names alike in their first eight bytes, and
// names that differ only in case.
TEST(ChildNameOrder, FoldedTextThenBytes) {
  const std::vector<QByteArray> pieces = {
      "a",
      "A",
      "b",
      "Z",
      "z",
      "k",
      "K",
      "s",
      "_",
      "-",
      ".",
      " ",
      "0",
      "9",
      "10",
      "~",
      "Picture 000",
      "\xc3\xa4",          // ä
      "\xc3\x84",          // Ä
      "a\xcc\x88",         // a and a combining diaeresis
      "\xc3\x9f",          // ß
      "\xe1\xba\x9e",      // capital sharp s
      "\xc5\xbf",          // long s, folds to s
      "\xe2\x84\xaa",      // Kelvin sign, folds to k
      "\xe2\x84\xab",      // Angstrom sign
      "\xce\xa3",          // capital sigma
      "\xcf\x82",          // final sigma
      "\xd0\x96",          // Cyrillic capital zhe
      "\xef\xbc\xa1",      // fullwidth A
      "\xee\x80\x80",      // private use U+E000
      "\xef\xbf\xbd",      // the replacement character itself
      "\xf0\x9f\x98\x80",  // U+1F600: a surrogate pair, below U+E000 as code units
      "\xf0\x90\x90\x80",  // U+10400, folds to U+10428
      "\xf0\x90\x90\xa8",  // U+10428
      "\xff",
      "\xfe",
      "\x80",
      "\xc3",              // cut short
      "\xe2\x84",          // cut short
      "\xc0\xaf",          // overlong
      "\xed\xa0\x80",      // an encoded surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
  };
  std::vector<QByteArray> names;
  for (const QByteArray& a : pieces) {
    names.push_back(a);
    for (const QByteArray& b : pieces) names.push_back(a + b);
  }
  // Longer names from a fixed sequence, so a failure repeats.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 3000; ++i) {
    QByteArray name = i % 3 ? QByteArray("Picture 0") : QByteArray();
    const uint32_t parts = 1 + next() % 6;
    for (uint32_t p = 0; p < parts; ++p) name += pieces[next() % pieces.size()];
    names.push_back(name);
  }
  names.push_back(QByteArray(255, 'x'));
  names.push_back(QByteArray(254, 'X') + "\xc3\xa4");
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  // All of them (a folder big enough to be ordered by radix first) and a
  // small folder's worth.
  std::vector<QByteArray> few;
  for (size_t i = 0; i < names.size(); i += 40) few.push_back(names[i]);
  ASSERT_GT(names.size(), 4096u);
  for (const std::vector<QByteArray>* set : {&names, &few}) {
    std::vector<QByteArray> expected = *set;
    std::sort(expected.begin(), expected.end(), [](const QByteArray& a, const QByteArray& b) {
      const int c = QFile::decodeName(a).toCaseFolded().compare(QFile::decodeName(b).toCaseFolded());
      return c != 0 ? c < 0 : a < b;
    });
    // Byte order, its reverse, shuffled, and the order itself and its
    // reverse (as volumes that list children as they were made give them).
    for (int round = 0; round < 5; ++round) {
      std::vector<QByteArray> got = round >= 3 ? expected : *set;
      if (round == 1 || round == 4) std::reverse(got.begin(), got.end());
      if (round == 2)
        for (size_t i = got.size() - 1; i > 0; --i) std::swap(got[i], got[next() % (i + 1)]);
      sortChildNames(got);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "round " << round << ", place " << i << " of " << got.size();
    }
  }
}

// Locked is the immutable flag: while it is set no date can be written.
TEST_F(FileItemTest, LockRoundTrip) {
  writeFile(path("file"));
  ASSERT_EQ(mkdir(path("folder").constData(), 0755), 0);
  ASSERT_EQ(mkfifo(path("fifo").constData(), 0644), 0);
  ASSERT_EQ(symlink("file", path("link").constData()), 0);
  struct Unlocker {
    QByteArray a, b;
    ~Unlocker() {
      forceUnlock(a);
      forceUnlock(b);
    }
  } unlocker{path("file"), path("folder")};

  QString why;
  // Locking takes a volume with item flags and root's right to set the flag.
  if (!FileItem(path("file")).setLocked(true, &why)) GTEST_SKIP() << "cannot lock items here: " << why.toStdString();
  ASSERT_TRUE(FileItem(path("file")).setLocked(false, &why)) << why.toStdString();

  const DateValue date = DateValue::fromFields(2010, 10, 10, 10, 10, 10);
  for (const char* name : {"file", "folder"}) {
    const FileItem item(path(name));
    EXPECT_FALSE(item.locked()) << name;
    ASSERT_TRUE(item.setLocked(true, &why)) << name << ": " << why.toStdString();
    EXPECT_TRUE(item.locked()) << name;
    EXPECT_TRUE(item.stat().isLocked) << name;
    why.clear();
    EXPECT_FALSE(item.setModificationDate(date, &why)) << name;
    EXPECT_FALSE(why.isEmpty()) << name;
    EXPECT_NE(item.modificationDate()->wholeSeconds(), date.wholeSeconds()) << name;
    EXPECT_TRUE(item.setLocked(true)) << name;  // locking twice is harmless
    ASSERT_TRUE(item.setLocked(false, &why)) << name << ": " << why.toStdString();
    EXPECT_FALSE(item.locked()) << name;
    EXPECT_TRUE(item.setModificationDate(date)) << name;
    EXPECT_EQ(item.modificationDate()->wholeSeconds(), date.wholeSeconds()) << name;
  }
  // Only files and folders: a FIFO is never opened (it would wait for a writer), a link never followed.
  for (const char* name : {"fifo", "link", "nothing"}) {
    why.clear();
    EXPECT_FALSE(FileItem(path(name)).setLocked(true, &why)) << name;
    EXPECT_FALSE(why.isEmpty()) << name;
    EXPECT_FALSE(FileItem(path(name)).locked()) << name;
  }
  EXPECT_FALSE(FileItem(path("file")).locked());
}

// A real NTFS volume keeps both dates, creation included, and what is read
// back is what it holds once mounted again.
TEST(FileItemNtfs, CreationAndModificationWrittenAndReadBack) {
  QString whySkipped;
  const auto volume = test::NtfsVolume::mount(&whySkipped);
  if (!volume) GTEST_SKIP() << whySkipped.toStdString();
  test::ScopedTimeZone zone(kBerlin);

  const QByteArray root = bytes(volume->path());
  writeFile(root + "/file.txt", "hello");
  ASSERT_EQ(mkdir((root + "/Folder").constData(), 0755), 0);
  writeFile(root + "/Folder/inner");

  const FileItem fresh(root + "/file.txt");
  ASSERT_TRUE(fresh.creationDate().has_value());
  EXPECT_FALSE(*fresh.modificationDate() < *fresh.creationDate());

  struct Case {
    const char* name;
    DateValue creation, modification;
  } cases[] = {
      {"file.txt", DateValue::fromFields(2005, 7, 1, 8, 9, 10), DateValue::fromFields(2020, 3, 31, 10)},
      {"Folder", DateValue::fromFields(1990, 1, 15, 23, 0, 1), DateValue::fromFields(2021, 2, 15, 10)},
      {"Folder/inner", DateValue::fromFields(1904, 1, 1), DateValue::fromFields(1904, 1, 1)},
  };
  for (const Case& c : cases) {
    const QByteArray p = root + '/' + c.name;
    QString why;
    ASSERT_TRUE(FileItem(p).setCreationDate(c.creation, &why)) << c.name << ": " << why.toStdString();
    ASSERT_TRUE(FileItem(p).setModificationDate(c.modification, &why)) << c.name << ": " << why.toStdString();
    const FileItem item(p);
    ASSERT_TRUE(item.creationDate().has_value()) << c.name;
    EXPECT_EQ(item.creationDate()->sqlDateTime(), c.creation.sqlDateTime()) << c.name;
    EXPECT_EQ(item.modificationDate()->sqlDateTime(), c.modification.sqlDateTime()) << c.name;
    EXPECT_EQ(item.stat().creation().wholeSeconds(), c.creation.wholeSeconds()) << c.name;
  }
  // NTFS counts from 1601: earlier dates of either kind are refused with the
  // same reason and nothing is written (ntfs-3g would keep a negative time).
  // 1601 itself is kept.
  for (const bool creation : {true, false}) {
    SCOPED_TRACE(creation ? "creation" : "modification");
    const FileItem item(root + "/file.txt");
    const DateValue early = DateValue::fromFields(1600, 12, 30);
    QString why;
    EXPECT_FALSE(creation ? item.setCreationDate(early, &why) : item.setModificationDate(early, &why));
    EXPECT_EQ(why, "This volume cannot store dates before 1601.");
    EXPECT_EQ(item.creationDate()->sqlDateTime(), "2005-07-01 08:09:10");
    EXPECT_EQ(item.modificationDate()->sqlDateTime(), "2020-03-31 10:00:00");
  }
  const FileItem first(root + "/Folder/inner");
  QString why;
  ASSERT_TRUE(first.setModificationDate(DateValue::fromFields(1601, 1, 2), &why)) << why.toStdString();
  ASSERT_TRUE(first.setCreationDate(DateValue::fromFields(1601, 1, 2), &why)) << why.toStdString();
  cases[2].creation = cases[2].modification = DateValue::fromFields(1601, 1, 2);

  bool ok = false;
  const auto children = FileItem(root).children(&ok);
  EXPECT_TRUE(ok);
  QStringList names;
  for (const FileItem& c : children) names.append(c.name());
  EXPECT_TRUE(names.contains("file.txt") && names.contains("Folder")) << names.join(' ').toStdString();

  // Another program that writes a creation date and then a modification date
  // leaves one that ntfs-3g shows but never writes out: the item reads as it
  // will be kept, not as stat shows it.
  const QByteArray other = root + "/other.txt";
  writeFile(other);
  const timespec kept[2] = {{0, UTIME_OMIT}, {1585648800, 0}};  // 2020-03-31 10:00:00 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, other.constData(), kept, 0), 0);
  const unsigned char crtime[8] = {0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01};  // 1970-01-01 as an NTFS time
  ASSERT_EQ(setxattr(other.constData(), "system.ntfs_crtime", crtime, sizeof crtime, 0), 0);
  const timespec lost[2] = {{0, UTIME_OMIT}, {1613347200, 0}};  // 2021-02-15
  ASSERT_EQ(utimensat(AT_FDCWD, other.constData(), lost, 0), 0);
  EXPECT_EQ(FileItem(other).stat().modificationTime.seconds, 1585648800);

  // Everything read above is what the volume holds once mounted again.
  ASSERT_EQ(volume->remount(), QString());
  for (const Case& c : cases) {
    const FileItem item(root + '/' + c.name);
    EXPECT_EQ(item.creationDate()->sqlDateTime().toStdString(), c.creation.sqlDateTime().toStdString())
        << c.name << " after the remount";
    EXPECT_EQ(item.modificationDate()->sqlDateTime().toStdString(), c.modification.sqlDateTime().toStdString())
        << c.name << " after the remount";
  }
  EXPECT_EQ(FileItem(other).stat().modificationTime.seconds, 1585648800);
}

// Another program gives the item a modification date of its own
// (2021-01-01 12:00:00 UTC) at the moment the program's has just been set.
void anotherProgramsDate(const OpenedItem& item) {
  const timespec theirs[2] = {{0, UTIME_OMIT}, {1609502400, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, bytes(item.nativePath()).constData(), theirs, AT_SYMLINK_NOFOLLOW), 0);
}

// A modification date that another program changes between the program's
// call and its look at ntfs-3g's record of the dates: that program's date
// stands, the record is not written over it, and so ntfs-3g keeps the date of
// a later edit of the item.
TEST(FileItemNtfs, AnotherProgramsDateSetMeanwhileStands) {
  QString whySkipped;
  const auto volume = test::NtfsVolume::mount(&whySkipped);
  if (!volume) GTEST_SKIP() << whySkipped.toStdString();
  const QByteArray file = bytes(volume->path()) + "/raced.txt";
  writeFile(file);
  // As an earlier mount left it: no record of its dates written in this one.
  ASSERT_EQ(volume->remount(), QString());
  {
    const ScopedBeforeSettle step(anotherProgramsDate);
    const OpenedItem item{FileItem(file)};
    ASSERT_TRUE(item.isOpen());
    QString why;
    EXPECT_TRUE(item.setModificationTime({1546300800, 0}, &why)) << why.toStdString();  // 2019-01-01
    EXPECT_FALSE(item.wroteDateRecord());
  }
  EXPECT_EQ(FileItem(file).stat().modificationTime.seconds, 1609502400);

  QString output;
  ASSERT_TRUE(test::runTool(
      test::findSystemTool("touch"),
      {QStringLiteral("-m"), QStringLiteral("-d"), QStringLiteral("@1680674828"), QFile::decodeName(file)}, &output))
      << output.toStdString();
  ASSERT_EQ(volume->remount(), QString());
  EXPECT_EQ(FileItem(file).stat().modificationTime.seconds, 1680674828);
}

// Runs a system tool; false with its own words when it fails.
bool runTool(const char* name, const QStringList& args, QString* output) {
  const QString program = QStandardPaths::findExecutable(
      QString::fromLatin1(name), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
  if (program.isEmpty()) {
    *output = QString::fromLatin1(name) + QStringLiteral(" not found");
    return false;
  }
  return tide::test::runTool(program, args, output);
}

// A loop device over an image file, unmounted and detached when it goes.
struct LoopDevice {
  QByteArray device, mountPoint;
  ~LoopDevice() {
    QString ignored;
    if (!mountPoint.isEmpty()) umount2(mountPoint.constData(), MNT_DETACH);
    if (!device.isEmpty()) runTool("losetup", {QStringLiteral("-d"), QFile::decodeName(device)}, &ignored);
  }
};

// The volume type is remembered per mount, never per device number, which a
// later mount may reuse: one block device first holds ext4 (refused), then
// NTFS through ntfs-3g, with the same device number, which is written to. A
// link on a plain folder pointing into NTFS is refused without touching its
// target, for a second NTFS volume as well.
TEST(FileItemNtfs, VolumeDecisionFollowsMountsAndAsksTheLinkItself) {
  QTemporaryDir plainDir;
  ASSERT_TRUE(plainDir.isValid());
  const QByteArray plain = bytes(plainDir.path());
  const DateValue date = DateValue::fromFields(2003, 4, 5, 6, 7, 8);
  QString why;
  {
    QString output;
    const QString image = plainDir.filePath(QStringLiteral("image"));
    QFile imageFile(image);
    ASSERT_TRUE(imageFile.open(QIODevice::WriteOnly) && imageFile.resize(16 * 1024 * 1024));
    imageFile.close();
    LoopDevice loop;
    if (!runTool("losetup", {QStringLiteral("--find"), QStringLiteral("--show"), image}, &output))
      GTEST_SKIP() << "No loop device: " << output.toStdString();
    loop.device = QFile::encodeName(output);
    const QByteArray mountPoint = plain + "/mnt";
    ASSERT_EQ(mkdir(mountPoint.constData(), 0755), 0);
    ASSERT_TRUE(runTool("mkfs.ext4", {QStringLiteral("-q"), QStringLiteral("-F"), output}, &why)) << why.toStdString();
    ASSERT_EQ(::mount(loop.device.constData(), mountPoint.constData(), "ext4", 0, nullptr), 0) << strerror(errno);
    loop.mountPoint = mountPoint;
    writeFile(mountPoint + "/file");
    const uint64_t ext4Device = FileItem(mountPoint + "/file").stat().device;
    EXPECT_FALSE(FileItem(mountPoint + "/file").setCreationDate(date, &why));
    EXPECT_EQ(why, "This volume cannot store creation dates.");
    ASSERT_EQ(umount2(mountPoint.constData(), 0), 0);
    loop.mountPoint.clear();

    if (!runTool("mkntfs", {QStringLiteral("-Q"), QStringLiteral("-F"), QStringLiteral("-q"), output}, &why))
      GTEST_SKIP() << "mkntfs: " << why.toStdString();
    if (!runTool("ntfs-3g", {output, QFile::decodeName(mountPoint)}, &why))
      GTEST_SKIP() << "ntfs-3g: " << why.toStdString();
    loop.mountPoint = mountPoint;
    writeFile(mountPoint + "/file");
    const FileItem onNtfs(mountPoint + "/file");
    EXPECT_EQ(onNtfs.stat().device, ext4Device);
    why.clear();
    EXPECT_TRUE(onNtfs.setCreationDate(date, &why)) << why.toStdString();
    EXPECT_EQ(onNtfs.creationDate()->sqlDateTime(), date.sqlDateTime());
    runTool("umount", {QFile::decodeName(mountPoint)}, &why);
  }
  writeFile(plain + "/file");
  why.clear();
  EXPECT_FALSE(FileItem(plain + "/file").setCreationDate(date, &why));
  EXPECT_EQ(why, "This volume cannot store creation dates.");

  for (int round = 0; round < 2; ++round) {
    QString whySkipped;
    auto volume = test::NtfsVolume::mount(&whySkipped);
    if (!volume) GTEST_SKIP() << whySkipped.toStdString();
    const QByteArray root = bytes(volume->path());
    writeFile(root + "/file.txt");
    const FileItem onNtfs(root + "/file.txt");
    why.clear();
    ASSERT_TRUE(onNtfs.setCreationDate(date, &why)) << "round " << round << ": " << why.toStdString();
    EXPECT_EQ(onNtfs.creationDate()->sqlDateTime(), date.sqlDateTime()) << "round " << round;

    const QByteArray link = plain + "/link" + QByteArray::number(round);
    ASSERT_EQ(symlink((root + "/file.txt").constData(), link.constData()), 0);
    why.clear();
    EXPECT_FALSE(FileItem(link).setCreationDate(DateValue::fromFields(2010, 1, 1), &why)) << "round " << round;
    EXPECT_EQ(why, "This volume cannot store creation dates.") << "round " << round;
    EXPECT_TRUE(xattrNames(link).isEmpty()) << "round " << round;
    EXPECT_EQ(onNtfs.creationDate()->sqlDateTime(), date.sqlDateTime()) << "round " << round;
  }
  EXPECT_TRUE(xattrNames(plain + "/file").isEmpty());
}

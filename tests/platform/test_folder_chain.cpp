// Items of a deep tree are opened relative to their folder, which the chain
// keeps open from one item to the next with a bounded number of descriptors;
// every folder on the way is the one that was listed, also after the chain
// gave its descriptor back and climbs to it again.
#include "platform/core/FolderChain.h"
#include "platform/core/OpenedItem.h"
#include "support/DeepFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;

namespace {

// The item `name` of `folder` as a listing records it, through the folder's descriptor.
FileItem listedChild(const FileItem& folder, int folderFd, const QByteArray& name) {
  return FileItem(folder, name, statAt(folderFd, name).identity());
}

// A chain of `depth` folders, each named `name` plus its level and holding a
// file "f": the folders from the top, each as listed.
struct DeepTree {
  FileItem root;
  std::vector<FileItem> folders;  // folders[i] is at level i + 1
  std::vector<FileItem> files;    // files[i] lies in folders[i]

  DeepTree(const QByteArray& top, int depth, const QByteArray& name) {
    root = FileItem(top, statAt(AT_FDCWD, top).identity());
    int fd = ::open(top.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    FileItem folder = root;
    for (int i = 0; i < depth; ++i) {
      const QByteArray own = name + QByteArray::number(i + 1);
      EXPECT_EQ(::mkdirat(fd, own.constData(), 0755), 0);
      const int next = ::openat(fd, own.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      folder = listedChild(folder, fd, own);
      ::close(fd);
      fd = next;
      const int f = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      EXPECT_GE(f, 0);
      ::close(f);
      folders.push_back(folder);
      files.push_back(listedChild(folder, fd, "f"));
    }
    ::close(fd);
  }
};

QByteArray bytes(const QString& s) { return QFile::encodeName(s); }

}  // namespace

// Folders far beyond PATH_MAX and beyond the descriptors a process may
// commonly hold (1,200 levels of 251-byte names), walked down and up again
// in the order a listing gives: every item opens as itself, and the chain
// never holds more than its bound.
TEST(FolderChain, DeepTreeOpensEveryItemWithinItsDescriptorBound) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray name(248, 'n');
  const DeepTree tree(bytes(dir.path()), 1200, name);
  const int before = test::openDescriptors();
  {
    FolderChain chain;
    size_t most = 0;
    auto openAndCheck = [&](const FileItem& item) {
      const OpenedItem opened(item, chain);
      ASSERT_TRUE(opened.isOpen()) << item.nativePathBytes().size();
      most = std::max(most, chain.openCount());
    };
    // Down through the folders, then the files on the way back up.
    for (const FileItem& f : tree.folders) openAndCheck(f);
    for (size_t i = tree.files.size(); i-- > 0;) openAndCheck(tree.files[i]);
    // Down again by the files: each one level below the one before.
    for (const FileItem& f : tree.files) openAndCheck(f);
    EXPECT_LE(most, FolderChain::kOpenFolders);
  }
  EXPECT_EQ(test::openDescriptors(), before);
  test::removeFolderChain(bytes(dir.path()), name + "1");
}

// A folder on the way that is not the one listed stops the item there: one
// swapped for a link, one swapped for a new folder of the same name. A climb
// back through a folder that was moved away (its ".." no longer the listed
// folder) does not open its neighbours there but finds the listed ones by name.
TEST(FolderChain, FoldersOnTheWayMustBeTheListedOnes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray top = bytes(dir.path());
  const DeepTree tree(top, 100, "d");
  const QByteArray d4 = tree.folders[3].nativePathBytes();

  FolderChain chain;
  ASSERT_TRUE(OpenedItem(tree.files[99], chain).isOpen());  // the chain now holds only its deepest folders
  // d5 (with everything below it) moves to the top; a new d5 with its own f takes its place.
  ASSERT_EQ(::rename((d4 + "/d5").constData(), (top + "/moved").constData()), 0);
  ASSERT_EQ(::mkdir((d4 + "/d5").constData(), 0755), 0);
  ASSERT_EQ(::close(::open((d4 + "/d5/f").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
  // Climbing from the moved folders leads to the top, not to d4: d4's own file is still found.
  const OpenedItem inD4(tree.files[3], chain);
  ASSERT_TRUE(inD4.isOpen());
  EXPECT_EQ(inD4.openedStat().identity(), tree.files[3].identity());
  // The listed d5 is no longer at its place.
  EXPECT_EQ(OpenedItem(tree.files[4], chain).status(), OpenedItem::Status::Replaced);
  EXPECT_EQ(OpenedItem(tree.files[50], chain).status(), OpenedItem::Status::Replaced);

  // d3 swapped for a link to itself moved aside, before a new pass.
  const QByteArray d3 = tree.folders[2].nativePathBytes();
  ASSERT_EQ(::rename(d3.constData(), (top + "/d1/d2/d3.orig").constData()), 0);
  ASSERT_EQ(::symlink("d3.orig", d3.constData()), 0);
  FolderChain fresh;
  EXPECT_EQ(OpenedItem(tree.files[3], fresh).status(), OpenedItem::Status::Replaced);
  EXPECT_EQ(OpenedItem(tree.folders[2], fresh).status(), OpenedItem::Status::Replaced);
  EXPECT_TRUE(OpenedItem(tree.files[1], fresh).isOpen());
}

#include "platform/core/FileItem.h"
#include "platform/core/FolderKinds.h"
#include "support/AsUser.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tide;

namespace {

QByteArray bytes(const QString& s) { return QFile::encodeName(s); }

void touch(const QByteArray& path) {
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.constData();
  close(fd);
}

// A list filled folder before contents, as the folder reader does, with every
// kind of entry: folders, files, links to folders and files, a dangling link,
// a FIFO, a dot-folder, a name that is not UTF-8, and rows that are not
// inside the folder before them.
std::vector<FileItem> fixture(const QByteArray& root) {
  std::vector<FileItem> rows;
  const auto add = [&](const QByteArray& rel) { rows.emplace_back(rel.isEmpty() ? root : root + '/' + rel); };
  EXPECT_EQ(mkdir((root + "/A").constData(), 0755), 0);
  EXPECT_EQ(mkdir((root + "/A/B").constData(), 0755), 0);
  EXPECT_EQ(mkdir((root + "/A/.hidden").constData(), 0755), 0);
  EXPECT_EQ(mkdir((root + "/A/B/C").constData(), 0755), 0);
  EXPECT_EQ(mkdir((root + "/D").constData(), 0755), 0);
  touch(root + "/A/file");
  touch(root + "/A/B/inner");
  touch(root + "/A/B/C/deep");
  touch(root + "/A/caf\xe9");
  touch(root + "/A/later");
  touch(root + "/D/x");
  EXPECT_EQ(symlink("B", (root + "/A/linkToFolder").constData()), 0);
  EXPECT_EQ(symlink("file", (root + "/A/linkToFile").constData()), 0);
  EXPECT_EQ(symlink("nowhere", (root + "/A/dangling").constData()), 0);
  EXPECT_EQ(mkfifo((root + "/A/fifo").constData(), 0644), 0);
  add("");
  add("A");
  add("A/file");
  add("A/B");
  add("A/B/inner");
  add("A/B/C");
  add("A/B/C/deep");
  add("A/caf\xe9");
  add("A/.hidden");
  add("A/linkToFolder");
  add("A/linkToFolder/inner");  // through a link: its folder was never a folder row
  add("A/linkToFile");
  add("A/dangling");
  add("A/fifo");
  add("A/missing");
  add("A/later");
  add("D/x");  // D is no row: its contents are asked one by one
  add("D");
  add("D/x");
  add("A/B/inner");  // back into a folder left before
  rows.emplace_back(QByteArray("/"));
  return rows;
}

}  // namespace

// Every row gets the answer FileItem::isDirectory gives, in the order the
// reader fills the list and in any other order.
TEST(FolderKinds, SameAnswersAsAStatxPerItem) {
  test::TempDir dir;  // holds a name that is not UTF-8
  ASSERT_TRUE(dir.isValid());
  const std::vector<FileItem> rows = fixture(bytes(dir.path()));
  std::vector<bool> expected;
  for (const FileItem& item : rows) expected.push_back(item.isDirectory());
  ASSERT_EQ(std::count(expected.begin(), expected.end(), true), 7);

  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(7);
  for (int pass = 0; pass < 6; ++pass) {
    if (pass == 1) std::reverse(order.begin(), order.end());
    if (pass > 1) std::shuffle(order.begin(), order.end(), random);
    FolderKinds kinds;
    for (size_t i : order)
      EXPECT_EQ(kinds.isDirectory(rows[i]), expected[i])
          << "pass " << pass << ": " << rows[i].nativePathBytes().constData();
  }
}

// The folder is read when the first of its rows comes: an item replaced before
// that is seen as it is then, and a folder that cannot be read leaves every
// answer to a statx.
TEST(FolderKinds, ReadsTheFolderWhenItsFirstRowComes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray root = bytes(dir.path());
  ASSERT_EQ(mkdir((root + "/F").constData(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/F/sub").constData(), 0755), 0);
  touch(root + "/F/file");
  FolderKinds kinds;
  EXPECT_TRUE(kinds.isDirectory(FileItem(root + "/F")));
  // Swapped before any of F's rows was asked about.
  ASSERT_EQ(rmdir((root + "/F/sub").constData()), 0);
  touch(root + "/F/sub");
  ASSERT_EQ(unlink((root + "/F/file").constData()), 0);
  ASSERT_EQ(mkdir((root + "/F/file").constData(), 0755), 0);
  EXPECT_FALSE(kinds.isDirectory(FileItem(root + "/F/sub")));
  EXPECT_TRUE(kinds.isDirectory(FileItem(root + "/F/file")));

  ASSERT_EQ(chmod(root.constData(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/closed").constData(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/closed/sub").constData(), 0755), 0);
  touch(root + "/closed/file");
  ASSERT_EQ(chmod((root + "/closed").constData(), 0311), 0);  // searchable, not readable
  bool folder = false, sub = false, file = true;
  ASSERT_TRUE(test::runAsNobody([&] {
    FolderKinds other;
    folder = other.isDirectory(FileItem(root + "/closed"));
    sub = other.isDirectory(FileItem(root + "/closed/sub"));
    file = other.isDirectory(FileItem(root + "/closed/file"));
  }));
  EXPECT_TRUE(folder);
  EXPECT_TRUE(sub);
  EXPECT_FALSE(file);
  ASSERT_EQ(chmod((root + "/closed").constData(), 0755), 0);
}

// A folder of thousands of entries with names of every length (they fill
// many blocks and every part of the lookup), and the same folder with the
// stop request set from the start, where no listing tells anything and every
// answer comes from a statx.
TEST(FolderKinds, ManyEntriesAndAStoppedListing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray root = bytes(dir.path()) + "/many";
  ASSERT_EQ(mkdir(root.constData(), 0755), 0);
  std::vector<FileItem> rows{FileItem(root)};
  std::vector<bool> expected{true};
  for (int i = 0; i < 3000; ++i) {
    QByteArray name = QByteArray::number(i) + '-';
    name += QByteArray(std::max<qsizetype>(0, 1 + i % 255 - name.size()), 'n');
    const QByteArray path = root + '/' + name;
    if (i % 3 == 0)
      ASSERT_EQ(mkdir(path.constData(), 0755), 0);
    else
      touch(path);
    rows.emplace_back(path);
    expected.push_back(i % 3 == 0);
  }
  const std::atomic<bool> stopped{true};
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "listed");
    FolderKinds kinds(stop ? &stopped : nullptr);
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(kinds.isDirectory(rows[i]), expected[i]) << rows[i].nativePathBytes().constData();
  }
}
